#pragma once

#include "core/Matrix.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityData.h"
#include "engine/events/ChannelDefinition.h"
#include "script/ObjectScript.h"

class StateMachine;

// The data of a script entity: the base record, then its script assets.
struct ScriptEntityData : EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.ScriptEntityData";

    ObjectScriptDesc m_scripts;

    void Reset() override;
    // The base record, then the descriptor on the record's own part.
    void Read(DataReader& reader) override;
};

// "ScriptEntityChannel" under "EntityChannel": "ObjectiveComplete", "WarpAlert",
// "LockOnWarning" and "ComponentDamaged", which scripts send on script entities' channels.
class ScriptEntityChannel : public ChannelDefinition {
public:
    static constexpr const char* Name = "ScriptEntityChannel";

    static const ChannelDefinition* Instance();

private:
    friend class ScriptEntityChannelMaker;
    ScriptEntityChannel();
};

// A plain scripted level object: a world transform and an object script whose scripts and
// state machine come from its data.
class ScriptEntity : public Entity {
public:
    ScriptEntity() = default;
    ~ScriptEntity() override = default;

    VR_ENTITY_TYPE_MEMBERS();

    void Tick(float dt) override;
    void Initialize(const EntityData& data) override;
    void PostInitialize(const EntityData* data) override;
    void PreUninitialize() override;
    int32_t Uninitialize() override;
    const ChannelDefinition* GetChannelDefinition() const override;
    // "" for the role "AIDecision" (any letter case), else the object script's name.
    const char* GetLuaObjectName(const char* role) const override;
    Matrix& GetWorldMatrix(Matrix& out) const override;

    // The object script's own state machine, or null.
    StateMachine* GetStateMachine() const { return m_objectScript.GetOwnedStateMachine(); }
    ObjectScript& GetObjectScript() { return m_objectScript; }

private:
    ObjectScript m_objectScript;
    Matrix m_worldMatrix = Matrix::Identity;
};
