#pragma once

#include "characters/cameras/PlacedEntity.h"
#include "core/EntityID.h"
#include "core/Matrix.h"
#include "core/Volume.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityData.h"
#include "physics/TriggerPhantom.h"

#include <cstdint>

// The kind of a character's player: 0 none, 1 local human, 2 AI, 3 ghost, 4 network human,
// 5 script-driven. The game's players answer it once a source is installed; until then every
// character reads as 0.
class PlayerKindSource {
public:
    static constexpr int32_t LocalHuman = 1;

    virtual ~PlayerKindSource() = default;
    virtual int32_t GetPlayerKind(const Entity& character) const = 0;

    // The answer of the source in the service table; 0 without one.
    static int32_t KindOf(const Entity& character);
};

// The trigger part of the record ("Volume", "PlayerTypeFilter") and the camera choice.
struct CameraTriggerEntityData : EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.CameraTriggerEntityData";
    static constexpr const char* TriggerTypeName = "JX.Data.Level.TriggerEntityData";
    // "PlayerTypeFilter": 0 every character, 1 "Human", 2 "AI", 6 "ModelEntity" (models only).
    static constexpr int32_t FilterModels = 6;

    Volume m_volume;
    int32_t m_playerTypeFilter = 0;
    int32_t m_transitionToBehavior = 0;
    EntityID m_startingRegion;
    int32_t m_blendType = 0;
    float m_blendRate = 0.3f;
    uint32_t m_resetToDefault = 0;

    void Reset() override;
    void Read(DataReader& reader) override;
};

// A trigger volume that switches the main camera to a behaviour when the local player's
// character enters it, and raises the trigger's "Entered" and "Exited" as every trigger does.
class CameraTriggerEntity final : public PlacedEntity {
public:
    CameraTriggerEntity();
    ~CameraTriggerEntity() override;

    // The volume's update, unless triggers are locked.
    void Tick(float dt) override;
    void Initialize(const EntityData& data) override;
    int32_t Uninitialize() override;
    const ChannelDefinition* GetChannelDefinition() const override;
    // IsA: its own type and the trigger entities' type.
    VR_ENTITY_TYPE_MEMBERS();
    void Enable(bool on) override;
    // Also moves the volume at once.
    void SetProposedWorldMatrix(const Matrix& matrix) override;

    int32_t GetBehaviorIndex() const { return m_behaviorIndex; }
    int32_t GetPlayerTypeFilter() const { return m_playerTypeFilter; }
    TriggerPhantom& GetPhantom() { return m_phantom; }

private:
    static void OnCameraTriggerEntered(TriggerPhantom& phantom, EntityHandle* entity, void* trigger);
    static void OnTriggerExited(TriggerPhantom& phantom, EntityHandle* entity, void* trigger);
    // The trigger's filter: whether the entity's entry (or exit) is raised.
    bool Admits(const Entity& entity, bool entering) const;
    void Raise(const char* event, EntityHandle* entity);

    TriggerPhantom m_phantom;
    int32_t m_playerTypeFilter = 0;
    int32_t m_behaviorIndex = 0;
    EntityID m_startingRegion;
    int32_t m_blendType = 0;
    float m_blendRate = 0.3f;
    int32_t m_resetToDefault = 0;
};

struct CameraRegionEntityData : EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.CameraRegionEntityData";

    EntityID m_camera;
    int32_t m_primaryAlignment = 0;
    int32_t m_secondaryAlignment = 1;
    Volume m_volume;
    float m_blendRate = 0.3f;
    uint32_t m_keepOldCameraMatrix = 1;
    int32_t m_blendType = 0;

    void Reset() override;
    void Read(DataReader& reader) override;
};

// A volume with alignment settings, a blend and a camera entity, kept for the region camera;
// it draws itself for debugging.
class CameraRegionEntity final : public PlacedEntity {
public:
    static constexpr uint32_t Color = 0xFFFCA200u;

    void Tick(float dt) override;
    void Initialize(const EntityData& data) override;
    void PostInitialize(const EntityData* data) override;
    VR_ENTITY_TYPE_MEMBERS();
    void DrawVolume() const;
    // The debug point half way to the face the primary alignment names.
    Vector GetAlignmentPoint() const;

    int32_t GetPrimaryAlignment() const { return m_primaryAlignment; }
    int32_t GetSecondaryAlignment() const { return m_secondaryAlignment; }
    const Vector& GetDimensions() const { return m_dimensions; }
    int32_t GetBlendType() const { return m_blendType; }
    float GetBlendRate() const { return m_blendRate; }
    EntityHandle* GetCamera() const { return m_camera; }
    bool KeepsOldCameraMatrix() const { return m_keepOldCameraMatrix != 0; }

private:
    int32_t m_primaryAlignment = 0;
    int32_t m_secondaryAlignment = 1;
    Vector m_dimensions = Vector::ZeroVector;
    int32_t m_blendType = 0;
    float m_blendRate = 0.3f;
    EntityHandle* m_camera = nullptr;
    int32_t m_keepOldCameraMatrix = 1;
};
