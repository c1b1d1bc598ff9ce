#pragma once

#include "characters/cameras/PlacedEntity.h"
#include "core/Matrix.h"
#include "core/Volume.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityData.h"
#include "gameplay/VolumeEntity.h"
#include "physics/TriggerPhantom.h"

#include <cstdint>

class ChannelDefinition;

// "PlayerTypeFilter": 0 every character (models refused), 1 "Human", 2 "AI", 6 "ModelEntity"
// (non-character models only).
struct PlayerTypeFilter
{
    static constexpr int32_t None = 0;
    static constexpr int32_t Human = 1;
    static constexpr int32_t AI = 2;
    static constexpr int32_t Models = 6;

    // The value of the text (exact); absent or any other text gives 0.
    static int32_t FromText(const char* text);
    // The true player type of a character's player (0 for no player or no character).
    static int32_t PlayerTypeOf(const Entity& character);
};

struct TriggerEntityData : EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.TriggerEntityData";

    Volume m_volume;
    int32_t m_playerTypeFilter = 0;

    void Reset() override;
    // The base record, then "Volume" and "PlayerTypeFilter" of the trigger part.
    void Read(DataReader& reader) override;
};

struct MissionTriggerEntityData : TriggerEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.MissionTriggerEntityData";
    static constexpr uint32_t NameSize = 64;
    static constexpr uint32_t HubFlag = 0x80000000u;
    static constexpr uint32_t DevMissionFlag = 0x40000000u;

    // "MissionId", with bit 31 for "Hub" and bit 30 for "DevMission".
    uint32_t m_missionId = 0;
    char m_name[NameSize] = {};

    void Reset() override;
    void Read(DataReader& reader) override;
};

struct TriggerGateEntityData : EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.TriggerGateEntityData";

    TriggerGate m_gate;
    // 0, 1 or 2; "ModelEntity" reads as 0.
    int32_t m_playerTypeFilter = 0;

    void Reset() override;
    void Read(DataReader& reader) override;
};

// "GateEntityChannel" under "EntityChannel", with "EnteredA", "ExitedA", "EnteredB" and
// "ExitedB" (the gate's handle, then the character's).
class GateEntityChannel {
public:
    static const ChannelDefinition* Instance();
};

// A volume that queues "Entered" and "Exited" (trigger, entity) on its own channel for the
// characters (or, filtered so, the models) that come in and go out.
class TriggerEntity : public VolumeEntity {
public:
    VR_ENTITY_TYPE_MEMBERS();

    // The phantom's update unless triggers are locked, then its drawing when the Registry
    // switch "Entity\Trigger" / "RenderHelpers" is on.
    void Tick(float dt) override;
    void Initialize(const EntityData& data) override;
    const ChannelDefinition* GetChannelDefinition() const override;
    // Also moves the phantom at once.
    void SetProposedWorldMatrix(const Matrix& matrix) override;

    int32_t GetPlayerTypeFilter() const { return m_playerTypeFilter; }

protected:
    static void OnEntered(TriggerPhantom& phantom, EntityHandle* entity, void* trigger);
    static void OnExited(TriggerPhantom& phantom, EntityHandle* entity, void* trigger);
    // Whether the trigger reports the entity's entry (or exit).
    bool Admits(const Entity& entity, bool entering) const;

    int32_t m_playerTypeFilter = 0;
};

// A trigger with a mission id and name that reports exits only.
class MissionTriggerEntity final : public TriggerEntity {
public:
    VR_ENTITY_TYPE_MEMBERS();

    void Initialize(const EntityData& data) override;

    uint32_t GetMissionId() const { return m_missionId; }
    const char* GetMissionName() const { return m_name; }

private:
    static void OnEnteredNothing(TriggerPhantom& phantom, EntityHandle* entity, void* trigger);

    uint32_t m_missionId = 0;
    char m_name[MissionTriggerEntityData::NameSize] = {};
};

// The volume of a gate: one phantom spanning both halves, and the side callbacks it calls.
struct GateVolume
{
    using SideCallback = void (*)(EntityHandle* entity, void* userData);

    Matrix m_orientation = Matrix::Identity;
    Matrix m_gateWorld = Matrix::Identity;
    EntityHandle* m_owner = nullptr;
    TriggerPhantom m_phantom;
    void* m_sideUserData = nullptr;
    SideCallback m_enteredA = nullptr;
    SideCallback m_exitedA = nullptr;
    SideCallback m_enteredB = nullptr;
    SideCallback m_exitedB = nullptr;
};

// A gate plane: characters entering or leaving its volume on the look-axis side (A, the plane
// included) or the other (B) raise "EnteredA", "ExitedA", "EnteredB" or "ExitedB".
class TriggerGateEntity final : public PlacedEntity {
public:
    VR_ENTITY_TYPE_MEMBERS();

    void Tick(float dt) override;
    void Initialize(const EntityData& data) override;
    int32_t Uninitialize() override;
    const ChannelDefinition* GetChannelDefinition() const override;
    void Enable(bool on) override;
    // The gate world becomes the matrix itself; the phantom moves to orientation x matrix.
    void SetProposedWorldMatrix(const Matrix& matrix) override;

    int32_t GetPlayerTypeFilter() const { return m_playerTypeFilter; }
    GateVolume& GetGate() { return m_gate; }

private:
    static void OnSideEntered(TriggerPhantom& phantom, EntityHandle* entity, void* gate);
    static void OnSideExited(TriggerPhantom& phantom, EntityHandle* entity, void* gate);
    static void OnEnteredA(EntityHandle* entity, void* gate);
    static void OnExitedA(EntityHandle* entity, void* gate);
    static void OnEnteredB(EntityHandle* entity, void* gate);
    static void OnExitedB(EntityHandle* entity, void* gate);
    void RaiseForCharacter(const char* event, EntityHandle* entity);

    GateVolume m_gate;
    int32_t m_playerTypeFilter = 0;
};
