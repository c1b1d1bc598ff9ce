/*
 * Checks the base game object: its answers when nothing is loaded, the life of its entity handle,
 * the channel that Initialize links under the class channel, and the types that Setup enters in
 * the registries. The registries and channels outlive a single test, so the fixture clears them
 * before a test builds its own GameApplication. What a test registers through static calls has to
 * be taken back by the test itself where the fixture does not clear it.
 */
#include "core/ActionDataRegistry.h"
#include "engine/EntityChannel.h"
#include "engine/EntityClassChannel.h"
#include "engine/EntityData.h"
#include "engine/EntityHandle.h"
#include "engine/EntityTypeFactory.h"
#include "engine/EntityTypeRegistry.h"
#include "engine/EventChannel.h"
#include "engine/EventSystem.h"
#include "engine/GameApplication.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Resets what earlier tests in the same process may have left behind. It runs before the test
// body, so no GameApplication of the test exists while the event system and the registries are
// emptied.
class GameApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EventSystem::ResetForTests();
        EntityClassChannel::ForgetAllForTests();
        EntityTypeRegistry::Shutdown();
        ActionDataRegistry::Clear();
    }
};

TEST_F(GameApplicationTest, BaseAnswersAreNeutral)
{
    GameApplication game;
    // The getters share one signature, so a table of member pointers lets one loop check them all.
    const char* (GameApplication::*names[])() const = {
        &GameApplication::GetDatabaseName,     &GameApplication::GetCheckpointName,
        &GameApplication::GetMissionName,      &GameApplication::GetLastDatabaseName,
        &GameApplication::GetLastCheckpointName, &GameApplication::GetLastMissionName,
    };
    for (auto name : names) {
        // The null check has to stop the test, because a C string comparison is only useful on a
        // real string; the rule is an empty string and not null.
        ASSERT_NE((game.*name)(), nullptr);
        EXPECT_STREQ((game.*name)(), "");
    }
    // Slots below, inside and far above a small range get the same answer, so the base class does
    // not depend on the slot number.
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
    // Handle and id are kept outside the inner scope so that they can be looked at after the game
    // object is destroyed.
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

        GameApplication second;
        EXPECT_NE(second.GetEntityID(), id);
    }
    // The handle outlives its object: the id still finds the same handle, but the handle now
    // answers null. Code that holds a handle therefore has to check GetEntity before each use.
    EXPECT_EQ(EntityHandle::Get(id), handle);
    EXPECT_EQ(handle->GetEntity(), nullptr);
}

TEST_F(GameApplicationTest, IdentityChannelAndInitialize)
{
    GameApplication game;
    EXPECT_EQ(game.GetType(), GameApplication::TypeDescriptor());
    EXPECT_STREQ(game.GetType()->GetTypeName(), "None");
    EXPECT_TRUE(game.IsA(GameApplication::TypeDescriptor()));
    // IsA is true for the object's own type but false for the Entity descriptor, so it cannot be
    // used here to ask whether something is an entity.
    EXPECT_FALSE(game.IsA(Entity::TypeDescriptor()));
    // The caller owns the record that CreateEntityData returns, hence the unique_ptr.
    std::unique_ptr<EntityData> record(GameApplication::TypeDescriptor()->CreateEntityData());
    EXPECT_NE(record, nullptr);

    // The channel is looked at only after Initialize. Its parent is the class channel, and the
    // parent of that is the channel of EntityChannel, which makes a chain of three.
    EntityData data(game.GetEntityID());
    game.Initialize(data);
    ASSERT_NE(game.GetChannel(), nullptr);
    EventChannel* classChannel = game.GetChannel()->GetParent();
    ASSERT_NE(classChannel, nullptr);
    EXPECT_STREQ(classChannel->GetName(), "GameEntityChannel");
    EXPECT_EQ(classChannel->GetParent(), EntityChannel::Instance()->GetChannel());
    // 0x1C is bits 2, 3 and 4 set: 4 + 8 + 16 = 28.
    EXPECT_EQ(game.GetFlags(), 0x1Cu);
    EXPECT_EQ(game.GetLanguageIndex(), GameApplication::UnknownLanguage);
    EXPECT_EQ(game.GetRegionCode(), GameApplication::UnknownRegion);
    EXPECT_EQ(game.Uninitialize(), 0);
}

TEST_F(GameApplicationTest, SetupEntersTheEngineTypesAndTheActionDataTypes)
{
    // A lambda without captures converts to a plain function pointer, so its address can later be
    // compared with what the registry returns.
    ActionData* (*creator)() = []() -> ActionData* { return nullptr; };
    ASSERT_TRUE(GameApplication::SetActionDataCreator("JX.Data.PerlinCameraShakeActionData", creator));
    // A name that is not one of the expected action data types is refused with false.
    EXPECT_FALSE(GameApplication::SetActionDataCreator("JX.Data.OtherActionData", creator));

    GameApplication game;
    // The creator has to be set before Setup, which is the step that carries it into
    // ActionDataRegistry.
    game.Setup();

    EntityTypeFactory* found = nullptr;
    EXPECT_TRUE(EntityTypeRegistry::Find("JX.Data.Level.TriggerEntityData", found));
    EXPECT_TRUE(EntityTypeRegistry::Find("JX.Data.Level.SectorEntityData", found));
    // Setup leaves these four names out, so a lookup fails for them.
    EXPECT_FALSE(EntityTypeRegistry::Find("None", found));
    EXPECT_FALSE(EntityTypeRegistry::Find("JX.Data.Level.EntityData", found));
    EXPECT_FALSE(EntityTypeRegistry::Find("StateMachine", found));
    EXPECT_FALSE(EntityTypeRegistry::Find("JX.Data.Level.ScenarioManagerData", found));
    // Types whose classes have not arrived yet create nothing.
    EXPECT_EQ(EntityTypeRegistry::Create("JX.Data.Level.TriggerEntityData"), nullptr);

    EXPECT_EQ(ActionDataRegistry::Find("JX.Data.PerlinCameraShakeActionData"), creator);
    EXPECT_EQ(ActionDataRegistry::Find("JX.Data.LuaActionData"), nullptr);
    // The creator was handed to a static function and does not belong to the game object. Setting
    // null takes it out again, so that later tests do not meet it.
    GameApplication::SetActionDataCreator("JX.Data.PerlinCameraShakeActionData", nullptr);
}

} // namespace
