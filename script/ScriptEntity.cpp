/*
 * Runs an object script on a placed level entity, with the scripts and state machine taken from
 * the entity's data record. The script follows the entity's life: Initialize attaches it to the
 * entity's handle, PostInitialize starts it, Tick advances it, PreUninitialize stops it and
 * Uninitialize releases it. The channel definition adds the events that scripts send on such
 * entities.
 */
#include "script/ScriptEntity.h"

#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/events/EventChannel.h"

// Data.

void ScriptEntityData::Reset()
{
    EntityData::Reset();
    m_scripts = ObjectScriptDesc();
}

void ScriptEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    // A record without this part leaves m_scripts as it was, so a reused object needs Reset first.
    EntityDataPart part(reader, TypeName);
    if (part.Found())
        ObjectScriptDesc::Read(reader, m_scripts);
}

// Channel.

class ScriptEntityChannelMaker {
public:
    static ChannelDefinition* Make() { return new ScriptEntityChannel(); }
};

ScriptEntityChannel::ScriptEntityChannel() : ChannelDefinition(Name, EntityChannel::Instance())
{
    // Without a channel there is nothing to hold the events.
    if (m_channel == nullptr)
        return;
    static constexpr const char* Events[] = {"ObjectiveComplete", "WarpAlert", "LockOnWarning", "ComponentDamaged"};
    for (const char* name : Events)
        m_channel->AddEvent(name);
}

const ChannelDefinition* ScriptEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, &ScriptEntityChannelMaker::Make);
}

// Entity.

VR_ENTITY_CLASS(
    ScriptEntity, ScriptEntityData, ScriptEntityData::TypeName, Engine, []() { ScriptEntityChannel::Instance(); },
    Entity)

const ChannelDefinition* ScriptEntity::GetChannelDefinition() const
{
    return ScriptEntityChannel::Instance();
}

void ScriptEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    m_worldMatrix = data.m_worldMatrix;
    // Data of another type yields null here: the script is still attached, but with no state
    // machine asset.
    const auto* own = dynamic_cast<const ScriptEntityData*>(&data);
    m_objectScript.Attach(GetOwnHandle(), own != nullptr ? own->m_scripts.m_stateMachineAsset : nullptr);
    SetFlag(FlagTicks, true);
}

void ScriptEntity::PostInitialize(const EntityData* data)
{
    Entity::PostInitialize(data);
    const auto* own = dynamic_cast<const ScriptEntityData*>(data);
    // Null or foreign data starts the script with a default descriptor.
    m_objectScript.Start(own != nullptr ? own->m_scripts : ObjectScriptDesc());
}

void ScriptEntity::Tick(float dt)
{
    // The second argument is true where this machine lacks network authority.
    m_objectScript.Tick(dt, !IsNetworkAuthority());
}

void ScriptEntity::PreUninitialize()
{
    m_objectScript.Stop();
}

int32_t ScriptEntity::Uninitialize()
{
    m_objectScript.Release();
    return Entity::Uninitialize();
}

const char* ScriptEntity::GetLuaObjectName(const char* role) const
{
    return m_objectScript.GetLuaObjectName(role);
}

Matrix& ScriptEntity::GetWorldMatrix(Matrix& out) const
{
    // Callers get a copy, so changing it does not move the entity.
    out = m_worldMatrix;
    return out;
}
