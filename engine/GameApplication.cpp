/*
 * Implements the game object as an entity with its own id, type descriptor and channel, plus the
 * registration work done at start-up. Descriptor, channel definition and arenas are function-local
 * statics, created on first use and shared by the whole process. Action data creators are first
 * stored in a table by name, and Setup then passes them to the registry.
 */
#include "engine/GameApplication.h"

#include "core/DynamicEntityID.h"
#include "engine/Engine.h"
#include "engine/EngineEntityTypes.h"
#include "engine/EntityChannel.h"
#include "engine/EntityClassChannel.h"
#include "engine/EntityData.h"
#include "engine/EntityHandle.h"
#include "engine/EntityTypeFactory.h"

#include <cstring>

namespace {

EntityTypeFactoryOf<GameApplication, EntityData>& GameApplicationType()
{
    static EntityTypeFactoryOf<GameApplication, EntityData> type("None", "GameApplication",
                                                                 EntityTypeFactory::Stage::IdentityOnly);
    return type;
}

struct ActionDataType
{
    const char* m_name;
    ActionDataRegistry::Creator m_creator;
};

ActionDataType g_actionDataTypes[GameApplication::ActionDataTypeCount] = {
    {"JX.Data.LuaActionData", nullptr},
    {"JX.Data.PerlinCameraShakeActionData", nullptr},
    {"JX.Data.ScreenCameraShakeActionData", nullptr},
};

} // namespace

GameApplication::GameApplication()
{
    DynamicEntityID::MakeDynamic(m_id);
    // The handle is registered under the id, so the id must be made dynamic first.
    m_ownHandle = EntityHandle::Register(this, m_id);
}

GameApplication::~GameApplication()
{
    // Clears the handle only while it still refers to this object, so an entity that has since
    // taken over the handle keeps it.
    if (m_ownHandle != nullptr && m_ownHandle->GetEntity() == this)
        EntityHandle::ClearHandle(m_id);
}

void GameApplication::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    if (InputActionRegistryService* actions = Engine::Instance().GetServices().m_inputActions)
        actions->Create();
    m_languageIndex = UnknownLanguage;
    m_regionCode = UnknownRegion;
}

const ChannelDefinition* GameApplication::GetChannelDefinition() const
{
    return ChannelInstance();
}

const EntityTypeFactory* GameApplication::GetType() const
{
    return TypeDescriptor();
}

bool GameApplication::IsA(const EntityTypeFactory* type) const
{
    // Compares descriptor addresses and matches this class alone; a base class's descriptor gives
    // false.
    return type == TypeDescriptor();
}

void GameApplication::Setup()
{
    EngineEntityTypes::Catalogue();
    EntityTypeFactory::RegisterStage(EntityTypeFactory::Stage::Engine);
    Entity::RegisterChannelHandlers();
    // Called for its effect only: it requests the channel definition during set-up.
    ChannelInstance();
    CreateManagers();
    // The table starts with null creators and such rows are skipped, so SetActionDataCreator must
    // be called before Setup for a type to be registered.
    for (const ActionDataType& type : g_actionDataTypes)
        if (type.m_creator != nullptr)
            ActionDataRegistry::Register(type.m_name, type.m_creator);
}

MemoryArena& GameApplication::GetGameArena()
{
    static MemoryArena arena;
    return arena;
}

MemoryArena& GameApplication::GetLevelArena()
{
    static MemoryArena arena;
    return arena;
}

const EntityTypeFactory* GameApplication::TypeDescriptor()
{
    return &GameApplicationType();
}

const ChannelDefinition* GameApplication::ChannelInstance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        return new ChannelDefinition(ChannelName, EntityChannel::Instance());
    });
}

const char* GameApplication::GetActionDataTypeName(int32_t index)
{
    // Negative indices and those from ActionDataTypeCount up give null.
    return index >= 0 && index < ActionDataTypeCount ? g_actionDataTypes[index].m_name : nullptr;
}

bool GameApplication::SetActionDataCreator(const char* typeName, ActionDataRegistry::Creator creator)
{
    if (typeName == nullptr)
        return false;
    for (ActionDataType& type : g_actionDataTypes) {
        // The match is exact, including case. A null creator is accepted and makes Setup skip the
        // type again.
        if (std::strcmp(type.m_name, typeName) == 0) {
            type.m_creator = creator;
            return true;
        }
    }
    return false;
}
