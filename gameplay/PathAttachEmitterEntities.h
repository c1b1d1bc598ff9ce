#pragma once

#include "core/Array.h"
#include "core/AssetReference.h"
#include "core/EntityID.h"
#include "core/Matrix.h"
#include "core/PointArray.h"
#include "core/Vector.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityData.h"

#include <cstdint>

class ChannelDefinition;
class EntityHandle;

// The channels of the three classes, under "EntityChannel": "AIPathEntityChannel" (no events
// of its own), "AttachEntityChannel" ("SetSource", handled on the class channel) and
// "EmitterEntityChannel" ("Start" and "Stop" handled on the class channel; "TurnOff",
// "Deactivate_TurnOff", "Started" and "Stopped" only declared).
class AIPathEntityChannel {
public:
    static const ChannelDefinition* Instance();
};

class AttachEntityChannel {
public:
    static const ChannelDefinition* Instance();
};

class EmitterEntityChannel {
public:
    static const ChannelDefinition* Instance();
};

struct AIPathEntityData : EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.AIPathEntityData";
    static constexpr float MinNodeRadius = 0.5f;

    // Local control points.
    PointArray m_path;
    uint32_t m_editorColor = 0;
    float m_deviateDistance = 0.0f;
    float m_tetherDistance = 0.0f;
    float m_engageDistance = 0.0f;
    float m_engageTimer = 0.0f;
    float m_nodeTolerance = 0.0f;
    float m_nodeRadius = 0.0f;

    void Reset() override;
    void Read(DataReader& reader) override;
};

// A path for AI path following: its control points in local and world coordinates (the world
// ones redone when a moved matrix is committed) and the distances the following uses.
class AIPathEntity final : public Entity {
public:
    VR_ENTITY_TYPE_MEMBERS();

    void Tick(float dt) override;
    void Initialize(const EntityData& data) override;
    const ChannelDefinition* GetChannelDefinition() const override;
    Matrix& GetProposedWorldMatrix(Matrix& out) const override
    {
        out = m_proposedWorldMatrix;
        return out;
    }
    Matrix& GetWorldMatrix(Matrix& out) const override
    {
        out = m_worldMatrix;
        return out;
    }
    void SetProposedWorldMatrix(const Matrix& matrix) override;
    // The commit: world = proposed, and the world path again when the matrix was set.
    void PostTickPhysics() override;

    const PointArray& GetLocalPath() const { return m_localPath; }
    const PointArray& GetWorldPath() const { return m_worldPath; }
    uint32_t GetEditorColor() const { return m_editorColor; }
    float GetDeviateDistance() const { return m_deviateDistance; }
    float GetTetherDistance() const { return m_tetherDistance; }
    float GetEngageDistance() const { return m_engageDistance; }
    float GetEngageTimer() const { return m_engageTimer; }
    float GetNodeTolerance() const { return m_nodeTolerance; }
    // At least 0.5.
    float GetNodeRadius() const { return m_nodeRadius; }

private:
    void RebuildWorldPath();

    Matrix m_worldMatrix = Matrix::Identity;
    Matrix m_proposedWorldMatrix = Matrix::Identity;
    PointArray m_localPath;
    PointArray m_worldPath;
    bool m_transformChanged = false;
    uint32_t m_editorColor = 0;
    float m_deviateDistance = 0.0f;
    float m_tetherDistance = 0.0f;
    float m_engageDistance = 0.0f;
    float m_engageTimer = 0.0f;
    float m_nodeTolerance = 0.0f;
    float m_nodeRadius = AIPathEntityData::MinNodeRadius;
};

struct AttachEntityData : EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.AttachEntityData";
    static constexpr int32_t IdCapacity = 25;
    static constexpr uint32_t BoneNameSize = 64;

    int32_t m_attachType = 1;
    EntityIDArray m_attached;
    EntityID m_source;
    // Empty also when the data's name was too long to keep whole.
    char m_boneName[BoneNameSize] = {};

    AttachEntityData();
    void Reset() override;
    void Read(DataReader& reader) override;
};

// Makes a list of entities follow a source entity (or one of its bones) every tick: by
// position only, by full transform, or placed relative to the camera and turned towards the
// source. The offsets are taken when an entity is first attached.
class AttachEntity final : public Entity {
public:
    enum AttachType : int32_t { PositionOnly = 0, FullTransform = 1, PointAt = 2 };

    struct Attachment
    {
        Matrix m_offset;
        EntityHandle* m_entity;
    };

    VR_ENTITY_TYPE_MEMBERS();
    ~AttachEntity() override;

    void Tick(float dt) override;
    void PostInitialize(const EntityData* data) override;
    int32_t Uninitialize() override;
    const ChannelDefinition* GetChannelDefinition() const override;

    // Drops the gone attachments, finds the source (stopping when it is not in the scene),
    // ticks after it, and attaches the listed entities not attached yet.
    void Rebuild();
    // The "SetSource" handler: the source becomes the handle's entity (none for null).
    static void OnSetSource(EntityHandle* attach, EntityHandle* source);
    // "PositionOnly" 0, "FullTransform" 1, "PointAt" 2; any other text or none, 1.
    static int32_t AttachTypeFromText(const char* text);

    int32_t GetAttachType() const { return m_attachType; }
    int32_t GetAttachmentCount() const { return m_attachments.GetSize(); }
    const Attachment& GetAttachment(int32_t i) const { return m_attachments[i]; }
    EntityHandle* GetSource() const { return m_sourceHandle; }
    const char* GetBoneName() const { return m_boneName; }

private:
    Matrix SourceMatrix() const;
    void Free();

    EntityIDArray m_attachedIds;
    EntityID m_sourceId;
    int32_t m_attachType = FullTransform;
    Array<Attachment> m_attachments;
    EntityHandle* m_sourceHandle = nullptr;
    char* m_boneName = nullptr;
};

struct ParticleEmitterEntityData : EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.ParticleEmitterEntityData";

    AssetHandle m_emitterAsset = nullptr;

    void Reset() override;
    void Read(DataReader& reader) override;
};

// Starts and stops a particle effect of its emitter asset at its own transform. Every emitter
// between Initialize and Uninitialize is in one process-wide list that scripts search by name.
class ParticleEmitterEntity final : public Entity {
public:
    static constexpr int32_t ListCapacity = 10;
    static constexpr int32_t ListGrowBy = 10;

    VR_ENTITY_TYPE_MEMBERS();
    ~ParticleEmitterEntity() override;

    void Initialize(const EntityData& data) override;
    int32_t Uninitialize() override;
    const ChannelDefinition* GetChannelDefinition() const override;
    // The world matrix of the record's copy (the effect does not follow later moves).
    Matrix& GetWorldMatrix(Matrix& out) const override
    {
        out = m_worldMatrix;
        return out;
    }

    // Stops the running effect, spawns a new one, then enables the entity.
    void Start();
    // Stops the running effect and disables the entity.
    void Stop();
    void TurnOff(float unused)
    {
        (void)unused;
        Stop();
    }
    // Hands the gravity to the running effect.
    void SetGravity(const Vector& gravity);
    // Makes the running effect follow the entity (its bone when named).
    void SetTrackingData(EntityHandle* entity, const char* boneName);
    // Every emitter of the running effect takes the alpha; nothing without one.
    void SetObjectAlpha(float alpha);
    bool IsEmitterOn() const { return m_effect != 0; }
    int32_t GetEffect() const { return m_effect; }
    AssetHandle GetEmitterAsset() const { return m_emitterAsset; }

    // The list, in registration order (a leaving emitter's place taken by the last one).
    static int32_t GetEmitterCount();
    static ParticleEmitterEntity* GetEmitter(int32_t index);
    static int32_t GetListCapacity();
    // The class channel's "Start" and "Stop" handlers.
    static void OnStart(EntityHandle* emitter);
    static void OnStop(EntityHandle* emitter);

private:
    Matrix m_worldMatrix = Matrix::Identity;
    AssetHandle m_emitterAsset = nullptr;
    int32_t m_effect = 0;
    bool m_listed = false;
};
