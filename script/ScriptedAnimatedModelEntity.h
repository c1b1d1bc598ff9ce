#pragma once

#include "core/AssetReference.h"
#include "core/Matrix.h"
#include "core/Quaternion.h"
#include "core/Vector.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityData.h"
#include "engine/events/ChannelDefinition.h"
#include "script/NetworkStateHistory.h"
#include "script/ObjectScript.h"

#include <cstdint>
#include <memory>

class StateMachine;

// The record of a scripted animated model: the base record, the animated model's anim tree
// and start flag, then its script assets.
struct ScriptedAnimatedModelEntityData : EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.ScriptedAnimatedModelEntityData";
    static constexpr const char* AnimatedModelTypeName = "JX.Data.Level.AnimatedModelEntityData";

    // Reads the animated model's own record (its model, physics and anim-tree fields) from
    // the same data; the models subsystem supplies it.
    using ModelRecordReader = EntityData* (*)(DataReader& reader);

    AssetHandle m_animTreeAsset = nullptr;
    uint32_t m_beginAnimated = 0;
    ObjectScriptDesc m_scripts;
    // The animated model's record, or null without a reader.
    std::unique_ptr<EntityData> m_modelRecord;

    static void SetModelRecordReader(ModelRecordReader reader);

    void Reset() override;
    void Read(DataReader& reader) override;
};

// "ScriptedAnimatedModelEntityChannel" under "AnimatedModelEntityChannel" (under
// "EntityChannel" while the animated models' type is not catalogued): "FireWeapon",
// "ApplyDamage" and "AffectedByEMP".
class ScriptedAnimatedModelEntityChannel : public ChannelDefinition {
public:
    static constexpr const char* Name = "ScriptedAnimatedModelEntityChannel";

    static const ChannelDefinition* Instance();

private:
    friend class ScriptedAnimatedModelEntityChannelMaker;
    explicit ScriptedAnimatedModelEntityChannel(const ChannelDefinition* parent);
};

// The state message the authority writes: rotation, position, the sender's network clock.
struct ScriptedAnimatedModelStateMessage
{
    Quaternion m_rotation;
    Vector m_position;
    float m_sentTime;
};
static_assert(sizeof(ScriptedAnimatedModelStateMessage) == 36);

// The animated model a scripted animated model drives; the models subsystem supplies it
// through ScriptedAnimatedModelEntity::SetAnimatedModelFactory.
class AnimatedModelPart {
public:
    virtual ~AnimatedModelPart() = default;
    // The model, its render instances and the animation state with the model's skeleton.
    virtual void Create(const EntityData& data) = 0;
    // The physics body of the data's physics asset.
    virtual void InitPhysics(const EntityData& data) = 0;
    // Starts an anim tree in a new instance.
    virtual void PlayAnimTree(AssetHandle tree, int32_t slot, bool restart) = 0;
    // The per-frame anim-tree advance, bone matrices and look-at IK.
    virtual void UpdateAnimation(float dt) = 0;
    // Writes the world matrix to the model's render instance.
    virtual void SetRenderTransform(const Matrix& world) = 0;
    // The model's physics body, or null.
    virtual PhysicsComponent* GetPhysicsComponent() { return nullptr; }
    // Releases the anim tree instance and the animation state.
    virtual void Destroy() = 0;
};

// An animated model driven by an object script, whose transform is replicated: the
// authority writes its state; other machines keep the newest received states and
// interpolate their copy from them.
class ScriptedAnimatedModelEntity : public Entity {
public:
    static constexpr int32_t HistorySize = 16;
    static constexpr int32_t SpareVectorCount = 8;
    static constexpr float MaxExtrapolation = NetworkStateHistory::MaxExtrapolation;
    static constexpr int32_t MessageState = 2;
    static constexpr int32_t MessageDamage = 13;
    static constexpr int32_t MessageFireWeapon = 15;
    static constexpr uint32_t FireWeaponBufferSize = 256;

    using ModelFactory = AnimatedModelPart* (*)(ScriptedAnimatedModelEntity& owner);

    ScriptedAnimatedModelEntity();
    ~ScriptedAnimatedModelEntity() override;

    VR_ENTITY_TYPE_MEMBERS();
    // The maker of every new entity's animated model; null (the default) makes none.
    static void SetAnimatedModelFactory(ModelFactory factory);

    void Tick(float dt) override;
    // True on the network authority.
    bool OwnsNetworkState() const;
    // The 36-byte state message on the authority when not attached to a parent, else 0.
    int32_t WriteNetworkState(void* buffer, uint32_t capacity) override;
    // Kinds 2 (state), 13 (damage) and 15 (fire weapon); false for a message too short for
    // its kind, other kinds go to the base.
    bool HandleMessage(int32_t kind, const void* message, uint32_t size) override;
    void Initialize(const EntityData& data) override;
    void PostInitialize(const EntityData* data) override;
    void PreUninitialize() override;
    int32_t Uninitialize() override;
    const ChannelDefinition* GetChannelDefinition() const override;
    // "" for the role "AIDecision" (any letter case), else the object script's name.
    const char* GetLuaObjectName(const char* role) const override;
    Matrix& GetWorldMatrix(Matrix& out) const override;
    // The animated model's body, so contacts with it and enabling physics reach it.
    PhysicsComponent* GetPhysicsComponent() override;

    // The object script's own state machine, or null.
    StateMachine* GetStateMachine() const { return m_objectScript.GetOwnedStateMachine(); }
    ObjectScript& GetObjectScript() { return m_objectScript; }
    // The received states, newest first (null before the first one).
    const NetworkStateRecord* GetStateHistory() const { return m_history; }
    const Vector* GetSpareVectors() const { return m_spareVectors; }
    AnimatedModelPart* GetAnimatedModel() const { return m_model; }

private:
    void InsertState(const ScriptedAnimatedModelStateMessage& message);
    void Interpolate();
    // Fires "ApplyDamage" {source, amount} at once on the own channel.
    void SendApplyDamage(EntityHandle* source, float amount);
    void FreeHistory();

    ObjectScript m_objectScript;
    NetworkStateRecord* m_history = nullptr;
    Vector* m_spareVectors = nullptr;
    AnimatedModelPart* m_model = nullptr;
    Matrix m_worldMatrix = Matrix::Identity;
};
