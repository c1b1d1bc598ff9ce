/*
 * Lets a level entity run a Lua object. The data record yields a Lua asset, Initialize creates the
 * script object from that asset's name, and both the tick and the channel's event end in the same
 * Execute call. Uninitialize releases the object, and from then on Execute does nothing because
 * there is no instance to call.
 */
#include "script/LuaScriptEntity.h"

#include "core/FieldReader.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/EventChannel.h"
#include "script/LuaAsset.h"
#include "script/ScriptManager.h"

// Data.

void LuaScriptEntityData::Reset()
{
    EntityData::Reset();
    m_luaAsset = nullptr;
}

void LuaScriptEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    // A record without this part keeps the null asset that Reset gave it, and the entity then has
    // no script.
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    m_luaAsset = fields.ReadAssetReference("LuaAsset");
}

// Channel.

class LuaScriptEntityChannelMaker {
public:
    // Stands in for the private constructor: the getter needs a plain function pointer, and this
    // class is the channel's friend.
    static ChannelDefinition* Make() { return new LuaScriptEntityChannel(); }
};

LuaScriptEntityChannel::LuaScriptEntityChannel() : ChannelDefinition(Name, EntityChannel::Instance())
{
    if (m_channel != nullptr)
        m_channel->AddEvent("Execute");
}

const ChannelDefinition* LuaScriptEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, &LuaScriptEntityChannelMaker::Make);
}

void LuaScriptEntityChannel::SetUp()
{
    if (EventChannel* channel = Instance()->GetChannel())
        channel->Subscribe("Execute", &LuaScriptEntity::OnExecute);
}

// Entity.

VR_ENTITY_CLASS(LuaScriptEntity, LuaScriptEntityData, LuaScriptEntityData::TypeName, Engine,
                &LuaScriptEntityChannel::SetUp, Entity)

const ChannelDefinition* LuaScriptEntity::GetChannelDefinition() const
{
    return LuaScriptEntityChannel::Instance();
}

void LuaScriptEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    m_worldMatrix = data.m_worldMatrix;
    SetFlag(FlagTicks, true);
    // Data of another type is accepted and leaves the asset null, so the entity exists but its
    // Execute has no effect.
    const auto* own = dynamic_cast<const LuaScriptEntityData*>(&data);
    m_luaAsset = own != nullptr ? own->m_luaAsset : nullptr;
    if (const char* className = m_luaAsset != nullptr ? LuaAsset::GetName(m_luaAsset) : nullptr)
        m_scriptObject.Create(className);
}

int32_t LuaScriptEntity::Uninitialize()
{
    // The script goes first, while the base entity is still set up.
    m_scriptObject.Release();
    return Entity::Uninitialize();
}

void LuaScriptEntity::Tick(float dt)
{
    (void)dt;
    Execute();
}

void LuaScriptEntity::Execute()
{
    if (m_scriptObject.HasInstance())
        ScriptManager::Instance().CallObjectFunction(&m_scriptObject, "Execute", "");
}

void LuaScriptEntity::OnExecute(EntityHandle* handle)
{
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    // The type check must come before the static_cast, because the event's handle may belong to
    // another kind of entity.
    if (entity != nullptr && entity->IsA(TypeDescriptor()))
        static_cast<LuaScriptEntity*>(entity)->Execute();
}

const char* LuaScriptEntity::GetLuaObjectName(const char* role) const
{
    (void)role;
    return m_scriptObject.GetName();
}

Matrix& LuaScriptEntity::GetProposedWorldMatrix(Matrix& out) const
{
    out = m_worldMatrix;
    return out;
}

Matrix& LuaScriptEntity::GetWorldMatrix(Matrix& out) const
{
    out = m_worldMatrix;
    return out;
}
