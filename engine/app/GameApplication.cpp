/*
 * Gives the engine's game object its identity, its start-up registrations and its default
 * controls. The constructor takes an id and a handle, which the destructor gives back. Setup
 * enters types, channels and managers, then the action data types whose creators were supplied
 * earlier through SetActionDataCreator. Initialize binds the pad defaults and reads the user's
 * language. The table of action data types is shared by all instances, as are the two arenas.
 */
#include "engine/app/GameApplication.h"

#include "core/DynamicEntityID.h"
#include "engine/app/Engine.h"
#include "engine/app/EngineEntityTypes.h"
#include "engine/app/GameLocale.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityHandle.h"
#include "engine/services/InputServices.h"

#include <cstring>

namespace {

struct ActionDataType
{
    const char* m_name;
    ActionDataRegistry::Creator m_creator;
};

// Creators start null and are filled in by SetActionDataCreator. The row order is what
// GetActionDataTypeName indexes.
ActionDataType g_actionDataTypes[GameApplication::ActionDataTypeCount] = {
    {"JX.Data.LuaActionData", nullptr},
    {"JX.Data.PerlinCameraShakeActionData", nullptr},
    {"JX.Data.ScreenCameraShakeActionData", nullptr},
};

struct PadDefault
{
    const char* m_action;
    const char* m_input;
};

// The pad inputs of the interface, camera, pad-test, player-stick and debug actions, bound
// for every user at start.
constexpr PadDefault PadDefaults[] = {
    {"MapKey_UI_Up", "pad13"},
    {"MapKey_UI_Down", "pad15"},
    {"MapKey_UI_Left", "pad16"},
    {"MapKey_UI_Right", "pad14"},
    {"MapKey_UI_Accept", "pad1"},
    {"MapKey_UI_Back", "pad2"},
    {"MapKey_UI_Cancel", "pad4"},
    {"MapKey_UI_Toggle", "pad3"},
    {"MapKey_UI_Start", "pad7"},
    {"MapKey_UI_Select", "pad8"},
    {"MapKey_UI_LeftShoulderBottom", "pad11"},
    {"MapKey_UI_RightShoulderBottom", "pad12"},
    {"MapKey_UI_LeftShoulderTop", "pad6"},
    {"MapKey_UI_RightShoulderTop", "pad5"},
    {"Player_Stick_Move", "ls"},
    {"Player_Stick_Alt", "rs"},
    {"FlyCamera_Move", "ls"},
    {"FlyCamera_Look", "rs"},
    {"FlyCamera_MoveUp", "pad6"},
    {"FlyCamera_MoveDown", "pad5"},
    {"FlyCamera_ZoomIn", "pad12"},
    {"FlyCamera_ZoomOut", "pad11"},
    {"FlyCamera_EnableLook", "pad9"},
    {"AimingCamera_Look", "rs"},
    {"AimingCamera_ZoomIn", "pad6"},
    {"AimingCamera_ZoomOut", "pad11"},
    {"TestButton_FaceS_Button", "pad1"},
    {"TestButton_FaceE_Button", "pad2"},
    {"TestButton_FaceW_Button", "pad3"},
    {"TestButton_FaceN_Button", "pad4"},
    {"TestButton_LeftShoulderTop_Button", "pad6"},
    {"TestButton_RightShoulderTop_Button", "pad5"},
    {"TestButton_Start_Button", "pad7"},
    {"TestButton_BackOrSelect_Button", "pad8"},
    {"TestButton_LeftStick_Button", "pad9"},
    {"TestButton_RightStick_Button", "pad10"},
    {"TestButton_LeftShoulderBottom_Button", "pad11"},
    {"TestButton_RightShoulderBottom_Button", "pad12"},
    {"TestButton_DPadUp_Button", "pad13"},
    {"TestButton_DPadRight_Button", "pad14"},
    {"TestButton_DPadDown_Button", "pad15"},
    {"TestButton_DPadLeft_Button", "pad16"},
    {"DebugKey_A", "pad6"},
    {"DebugKey_B", "pad11"},
};

} // namespace

GameApplication::GameApplication()
{
    // The id has to be made first, because the handle is registered under it.
    DynamicEntityID::MakeDynamic(m_id);
    m_ownHandle = EntityHandle::Register(this, m_id);
}

GameApplication::~GameApplication()
{
    // The handle is cleared only while it still leads to this object, so a binding that has since
    // moved to another entity survives.
    if (m_ownHandle != nullptr && m_ownHandle->GetEntity() == this)
        EntityHandle::ClearHandle(m_id);
}

void GameApplication::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    // Without a registry service the bindings are skipped, but the locale below is still
    // determined.
    if (InputActionRegistryService* actions = InputActionRegistryService::Instance()) {
        actions->Create();
        // One input may serve several actions: pad6 drives MapKey_UI_LeftShoulderTop,
        // FlyCamera_MoveUp and DebugKey_A among others.
        for (const PadDefault& binding : PadDefaults)
            actions->BindPad(binding.m_action, nullptr, binding.m_input, nullptr);
    }
    GameLocale::DetermineUserLocale(m_languageIndex, m_regionCode);
}

const ChannelDefinition* GameApplication::GetChannelDefinition() const
{
    return ChannelInstance();
}

VR_ENTITY_DESCRIPTOR(GameApplication, EntityData, "None", IdentityOnly, nullptr)
VR_ENTITY_IS_A(GameApplication)

void GameApplication::Setup()
{
    // The descriptors are built before the engine stage is registered, so that the stage finds
    // them in the catalogue.
    EngineEntityTypes::Catalogue();
    EntityTypeFactory::RegisterStage(EntityTypeFactory::Stage::Engine);
    Entity::RegisterChannelHandlers();
    ChannelInstance();
    // This virtual call comes before the loop below, so a creator that an override supplies here
    // is still registered.
    CreateManagers();
    for (const ActionDataType& type : g_actionDataTypes)
        if (type.m_creator != nullptr)
            ActionDataRegistry::Register(type.m_name, type.m_creator);
}

MemoryArena& GameApplication::GetGameArena()
{
    // Built on the first call and shared by every caller from then on.
    static MemoryArena arena;
    return arena;
}

MemoryArena& GameApplication::GetLevelArena()
{
    static MemoryArena arena;
    return arena;
}

const ChannelDefinition* GameApplication::ChannelInstance()
{
    static ChannelDefinition* s_definition = nullptr;
    // The factory makes the definition under ChannelName with the entity channel's definition as
    // its second argument; the static pointer keeps one definition for the class rather than one
    // per object.
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        return new ChannelDefinition(ChannelName, EntityChannel::Instance());
    });
}

const char* GameApplication::GetActionDataTypeName(int32_t index)
{
    // Valid indices are 0 to 2; a negative index or 3 gives null.
    return index >= 0 && index < ActionDataTypeCount ? g_actionDataTypes[index].m_name : nullptr;
}

bool GameApplication::SetActionDataCreator(const char* typeName, ActionDataRegistry::Creator creator)
{
    if (typeName == nullptr)
        return false;
    for (ActionDataType& type : g_actionDataTypes) {
        // The match is exact and case-sensitive. A later call for the same name replaces the
        // creator, and a null creator makes Setup pass over the type again.
        if (std::strcmp(type.m_name, typeName) == 0) {
            type.m_creator = creator;
            return true;
        }
    }
    return false;
}
