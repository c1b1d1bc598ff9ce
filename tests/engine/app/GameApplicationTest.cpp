/*
 * Checks the base GameApplication: its neutral answers, its entity handle, its place in the
 * channel tree, and what Initialize and Setup register. Initialize creates the object's channel,
 * determines language and region, and binds the default pad inputs through the input action
 * service. Setup enters entity types and action data creators into process-wide registries.
 * Because that state is shared between tests, the fixture empties it before each one, and a test
 * that sets more than this takes it back itself.
 */
#include "engine/app/GameApplication.h"
#include "core/ActionDataRegistry.h"
#include "engine/app/Engine.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/entity/EntityTypeRegistry.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "engine/services/InputServices.h"
#include "support/ServiceSlots.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class GameApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These hold process-wide state, so a type or channel left by an earlier test could
        // otherwise answer the lookups below.
        EventSystem::ResetForTests();
        EntityClassChannel::ForgetAllForTests();
        EntityTypeRegistry::Shutdown();
        ActionDataRegistry::Clear();
    }
};

TEST_F(GameApplicationTest, BaseAnswersAreNeutral)
{
    GameApplication game;
    // Pointers to the six const getters, so that one loop checks them all. Each must answer an
    // empty string rather than null, which lets callers use the text without a test.
    const char* (GameApplication::*names[])() const = {
        &GameApplication::GetDatabaseName,       &GameApplication::GetCheckpointName,
        &GameApplication::GetMissionName,        &GameApplication::GetLastDatabaseName,
        &GameApplication::GetLastCheckpointName, &GameApplication::GetLastMissionName,
    };
    for (auto name : names) {
        ASSERT_NE((game.*name)(), nullptr);
        EXPECT_STREQ((game.*name)(), "");
    }
    // The base gives the same answer for negative, small and large slots, so a caller may pass a
    // slot that does not exist.
    for (int32_t slot : {-1, 0, 4, 5, 1000}) {
        EXPECT_STREQ(game.GetSaveHeaderMissionName(slot), "Error");
        EXPECT_EQ(game.GetSaveHeaderTotalPlayTime(slot), -1);
    }
    EXPECT_FALSE(game.IsLoading());
    EXPECT_EQ(game.GetLocalPlayerCharacter(), nullptr);
    EXPECT_EQ(game.GetInputPrimaryUserIndex(), 0);
}

TEST_F(GameApplicationTest, OwnHandleResolvesFromConstructionAndIsClearedWithTheObject)
{
    // Declared outside the inner scope because the handle is looked at again after the object is
    // gone.
    EntityHandle* handle = nullptr;
    EntityID id;
    {
        GameApplication game;
        id = game.GetEntityID();
        EXPECT_TRUE(id.IsDynamic());
        handle = game.GetHandle();
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->GetEntity(), &game);
        EXPECT_EQ(EntityHandle::Get(id), handle);

        // A second application alive at the same time must get an ID of its own.
        GameApplication second;
        EXPECT_NE(second.GetEntityID(), id);
    }
    // The handle outlives its entity: the ID still finds the same handle, which now answers null.
    // Code holding a handle can therefore notice that the entity has been destroyed.
    EXPECT_EQ(EntityHandle::Get(id), handle);
    EXPECT_EQ(handle->GetEntity(), nullptr);
}

TEST_F(GameApplicationTest, IdentityChannelAndInitialize)
{
    GameApplication game;
    EXPECT_EQ(game.GetType(), GameApplication::TypeDescriptor());
    EXPECT_STREQ(game.GetType()->GetTypeName(), "None");
    EXPECT_TRUE(game.IsA(GameApplication::TypeDescriptor()));
    // The application's type does not count as an Entity type, so a check against Entity's
    // descriptor fails for this object.
    EXPECT_FALSE(game.IsA(Entity::TypeDescriptor()));
    // The caller owns the record that CreateEntityData returns, hence the unique_ptr.
    std::unique_ptr<EntityData> record(GameApplication::TypeDescriptor()->CreateEntityData());
    EXPECT_NE(record, nullptr);

    EntityData data(game.GetEntityID());
    game.Initialize(data);
    ASSERT_NE(game.GetChannel(), nullptr);
    // The chain of parents runs from the object's own channel to the class channel and from there
    // to the channel shared by entities.
    EventChannel* classChannel = game.GetChannel()->GetParent();
    ASSERT_NE(classChannel, nullptr);
    EXPECT_STREQ(classChannel->GetName(), "GameEntityChannel");
    EXPECT_EQ(classChannel->GetParent(), EntityChannel::Instance()->GetChannel());
    EXPECT_EQ(game.GetFlags(), 0x1Cu);
    // The language is one the game supports, the locale determined.
    EXPECT_GE(game.GetLanguageIndex(), 0);
    EXPECT_LE(game.GetLanguageIndex(), 2);
    EXPECT_NE(game.GetRegionCode(), GameApplication::UnknownRegion);
    EXPECT_EQ(game.Uninitialize(), 0);
}

// Records the registry's creation and every pad binding as "action input" (with the pad
// number and modifier when given).
struct PadBindingRecorder : InputActionRegistryService
{
    // Calls in the order they arrive, which lets the test compare order and number as well as the
    // texts.
    std::vector<std::string> calls;
    void Create() override { calls.push_back("Create"); }
    void Shutdown() override { }
    void BindMouseSelectButton(bool) override { }
    // Optional arguments are added only when given, so "MapKey_UI_Up pad13" also proves that
    // neither a pad number nor a modifier was passed. Returning true reports the binding as made.
    bool BindPad(const char* action, const char* pad, const char* input, const char* modifier) override
    {
        std::string call = std::string(action) + " " + input;
        if (pad != nullptr)
            call += " pad=" + std::string(pad);
        if (modifier != nullptr)
            call += " modifier=" + std::string(modifier);
        calls.push_back(call);
        return true;
    }
};

TEST_F(GameApplicationTest, InitializeBindsTheDefaultPadInputsForEveryUser)
{
    Engine::ResetForTests();
    PadBindingRecorder recorder;
    // Declared after the recorder, so it is destroyed first, while the recorder it was given still
    // exists.
    ServiceSlots slots;
    slots.Install(&ServiceTable::m_inputActionsService, &recorder);

    GameApplication game;
    game.Initialize(EntityData(game.GetEntityID()));
    const std::vector<std::string> expected = {
        "Create",
        "MapKey_UI_Up pad13",
        "MapKey_UI_Down pad15",
        "MapKey_UI_Left pad16",
        "MapKey_UI_Right pad14",
        "MapKey_UI_Accept pad1",
        "MapKey_UI_Back pad2",
        "MapKey_UI_Cancel pad4",
        "MapKey_UI_Toggle pad3",
        "MapKey_UI_Start pad7",
        "MapKey_UI_Select pad8",
        "MapKey_UI_LeftShoulderBottom pad11",
        "MapKey_UI_RightShoulderBottom pad12",
        "MapKey_UI_LeftShoulderTop pad6",
        "MapKey_UI_RightShoulderTop pad5",
        "Player_Stick_Move ls",
        "Player_Stick_Alt rs",
        "FlyCamera_Move ls",
        "FlyCamera_Look rs",
        "FlyCamera_MoveUp pad6",
        "FlyCamera_MoveDown pad5",
        "FlyCamera_ZoomIn pad12",
        "FlyCamera_ZoomOut pad11",
        "FlyCamera_EnableLook pad9",
        "AimingCamera_Look rs",
        "AimingCamera_ZoomIn pad6",
        "AimingCamera_ZoomOut pad11",
        "TestButton_FaceS_Button pad1",
        "TestButton_FaceE_Button pad2",
        "TestButton_FaceW_Button pad3",
        "TestButton_FaceN_Button pad4",
        "TestButton_LeftShoulderTop_Button pad6",
        "TestButton_RightShoulderTop_Button pad5",
        "TestButton_Start_Button pad7",
        "TestButton_BackOrSelect_Button pad8",
        "TestButton_LeftStick_Button pad9",
        "TestButton_RightStick_Button pad10",
        "TestButton_LeftShoulderBottom_Button pad11",
        "TestButton_RightShoulderBottom_Button pad12",
        "TestButton_DPadUp_Button pad13",
        "TestButton_DPadRight_Button pad14",
        "TestButton_DPadDown_Button pad15",
        "TestButton_DPadLeft_Button pad16",
        "DebugKey_A pad6",
        "DebugKey_B pad11",
    };
    // Compares the whole list: a missing, extra, repeated or reordered binding fails, and so does
    // one made before Create.
    EXPECT_EQ(recorder.calls, expected);
    game.Uninitialize();
    // The engine is reset again at the end, so that nothing of this run is carried into the next
    // test.
    Engine::ResetForTests();
}

TEST_F(GameApplicationTest, SetupEntersTheEngineTypesAndTheActionDataTypes)
{
    // The lambda captures nothing and so converts to a plain function pointer. The test needs its
    // address, to recognise it in the registry later.
    ActionData* (*creator)() = []() -> ActionData* { return nullptr; };
    ASSERT_TRUE(GameApplication::SetActionDataCreator("JX.Data.PerlinCameraShakeActionData", creator));
    // A name that the application does not know is refused with false.
    EXPECT_FALSE(GameApplication::SetActionDataCreator("JX.Data.OtherActionData", creator));

    GameApplication game;
    game.Setup();

    EntityTypeFactory* found = nullptr;
    // Setup enters the sector type. The names looked up next stay absent, among them "None", the
    // type name of the application itself.
    EXPECT_TRUE(EntityTypeRegistry::Find("JX.Data.Level.SectorEntityData", found));
    EXPECT_FALSE(EntityTypeRegistry::Find("None", found));
    EXPECT_FALSE(EntityTypeRegistry::Find("JX.Data.Level.EntityData", found));
    EXPECT_FALSE(EntityTypeRegistry::Find("StateMachine", found));
    EXPECT_FALSE(EntityTypeRegistry::Find("JX.Data.Level.ScenarioManagerData", found));
    // The game's stage is left to the game.
    EXPECT_FALSE(EntityTypeRegistry::Find("JX.Data.Level.VRScenarioManagerData", found));

    // The class channel that the engine's descriptors bring, under "EntityChannel".
    EventChannel* channel = EventSystem::Instance().FindChannel("GameEntityChannel");
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->GetParent(), EntityChannel::Instance()->GetChannel());

    // Setup hands the creator set above to the registry under its own name. A type for which no
    // creator was set, such as the Lua one, stays absent.
    EXPECT_EQ(ActionDataRegistry::Find("JX.Data.PerlinCameraShakeActionData"), creator);
    EXPECT_EQ(ActionDataRegistry::Find("JX.Data.LuaActionData"), nullptr);
    // The creator was set through a static function, so it is withdrawn here to keep it out of a
    // later test's Setup.
    GameApplication::SetActionDataCreator("JX.Data.PerlinCameraShakeActionData", nullptr);
}

} // namespace
