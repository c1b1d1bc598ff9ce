/*
 * Checks how entity types are found by name, how an entity is built from a database record, and
 * how the game object and two manager singletons identify themselves. The fixture resets the asset
 * database, the event system and the type registry before it sets the game up, as all of them are
 * reached through static calls and would carry over from one test to the next. The record test
 * follows the order that a load needs: find the descriptor, create the data, read it, create the
 * entity, then initialise the entity from the data.
 */
#include "characters/CharacterEntity.h"
#include "characters/CharacterEntityData.h"
#include "core/ActionDataRegistry.h"
#include "engine/database/AssetDatabase.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/entity/EntityTypeRegistry.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "game/KTGame.h"
#include "game/ProgressionManager.h"
#include "game/StatsManager.h"
#include "support/EntityRecordWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

namespace {

// The ten descriptors that only identify their class.
const std::set<std::string> IdentityOnly = {
    "None",
    "JX.Data.Level.EntityData",
    "JX.Data.Level.GroundCharacterEntityData",
    "JX.Data.Level.CameraTuningEntityData",
    "SoundManager",
    "ProgressionManagerEntity",
    "StatsManagerEntity",
    "UIManagerEntity",
    "StateMachine",
};

class GameEntityTypesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The database holds a channel of the event system; it goes first.
        AssetDatabase::ResetForTests();
        EventSystem::ResetForTests();
        EntityClassChannel::ForgetAllForTests();
        EntityTypeRegistry::Shutdown();
        // Setup comes last. The tests look names up straight after it, so a reset or a registry
        // shutdown behind it would take away what they rely on.
        m_game.Setup();
    }
    void TearDown() override { EntityTypeRegistry::Shutdown(); }

    KTGame m_game;
};

TEST_F(GameEntityTypesTest, TheTypeMapHoldsExactlyTheSixtyNineCreatableNames)
{
    int32_t entered = 0;
    int32_t identity = 0;
    std::set<const EntityTypeFactory*> descriptors;
    // The loop walks the catalogue, not the map, so a type that never got into the map is noticed.
    // Comparing the found pointer with the descriptor also catches a name that leads to another
    // type.
    for (int32_t i = 0; i < EntityTypeFactory::GetCatalogueCount(); ++i) {
        const EntityTypeFactory* type = EntityTypeFactory::GetCatalogued(i);
        descriptors.insert(type);
        SCOPED_TRACE(type->GetTypeName());
        EntityTypeFactory* found = nullptr;
        const bool inMap = EntityTypeRegistry::Find(type->GetTypeName(), found);
        if (IdentityOnly.count(type->GetTypeName()) != 0) {
            EXPECT_FALSE(inMap);
            ++identity;
        } else {
            EXPECT_TRUE(inMap);
            EXPECT_EQ(found, type);
            ++entered;
        }
    }
    // These count catalogue entries, not names, so two descriptors sharing a name count twice. 69
    // and 10 make up the 79 entries, and a set of 79 pointers shows that no descriptor is
    // catalogued twice.
    EXPECT_EQ(entered, 69);
    EXPECT_EQ(identity, 10);
    EXPECT_EQ(descriptors.size(), 79u);
    EXPECT_EQ(EntityTypeFactory::GetCatalogueCount(), 79);
}

TEST_F(GameEntityTypesTest, CreatingAnEntityByNameBuildsItsClassFromItsRecord)
{
    DocumentWriter doc("Scene");
    EntityDataBlock block;
    block.id = "00000007-0000-0000-0000-0000000000aa";
    block.name = "Trooper";
    auto parts = AddEntityRecord(doc, doc.Root(), "Trooper",
                                 {"JX.Data.Level.CharacterEntityData", "JX.Data.Level.ModelEntityData"}, block);
    // A value in the character part shows that the class's own fields are read, besides the id and
    // name from the block.
    doc.AddSingle(parts[0], "Strength", 7.0f);
    LoadedRecord loaded(doc);
    ASSERT_TRUE(loaded.Select("Trooper"));

    EntityTypeFactory* type = nullptr;
    ASSERT_TRUE(EntityTypeRegistry::Find("JX.Data.Level.CharacterEntityData", type));
    // The descriptor hands out raw pointers, which the caller owns. The data is declared before
    // the entity, so it is destroyed after the entity that was initialised from it.
    std::unique_ptr<EntityData> data(type->CreateEntityData());
    ASSERT_NE(data, nullptr);
    data->Read(loaded.doc);
    std::unique_ptr<Entity> entity(type->CreateEntity());
    ASSERT_NE(entity, nullptr);
    entity->Initialize(*data);

    EXPECT_EQ(entity->GetType(), CharacterEntity::TypeDescriptor());
    EXPECT_NE(dynamic_cast<CharacterEntity*>(entity.get()), nullptr);
    EXPECT_STREQ(entity->GetName(), "Trooper");
    auto* record = dynamic_cast<CharacterEntityData*>(data.get());
    ASSERT_NE(record, nullptr);
    EXPECT_FLOAT_EQ(record->m_strength, 7.0f);
    // Read from a document without "Mass": the field's read default, not the reset's 80.
    EXPECT_FLOAT_EQ(record->m_mass, 0.0f);
    ASSERT_NE(entity->GetChannel(), nullptr);
    EXPECT_STREQ(entity->GetChannel()->GetParent()->GetName(), "CharacterEntityChannel");
    entity->Uninitialize();

    // An unknown name gives null, so callers of Create have to check the result.
    EXPECT_EQ(EntityTypeRegistry::Create("JX.Data.Level.NotAType"), nullptr);
}

TEST_F(GameEntityTypesTest, GameObjectAndManagers)
{
    EXPECT_EQ(KTGame::Instance(), &m_game);
    EXPECT_TRUE(m_game.IsA(KTGame::TypeDescriptor()));
    EXPECT_NE(KTGame::TypeDescriptor(), GameApplication::TypeDescriptor());
    // This makes a second game object beside the fixture's, which is why the check of Instance
    // stands before it.
    std::unique_ptr<Entity> created(KTGame::TypeDescriptor()->CreateEntity());
    EXPECT_NE(dynamic_cast<KTGame*>(created.get()), nullptr);

    ProgressionManager& progression = ProgressionManager::Instance();
    EXPECT_EQ(&ProgressionManager::Instance(), &progression);
    EXPECT_EQ(progression.GetType(), ProgressionManager::TypeDescriptor());
    EXPECT_TRUE(progression.IsA(ProgressionManager::TypeDescriptor()));
    EXPECT_FALSE(progression.IsA(Entity::TypeDescriptor()));
    // The managers' descriptors identify their class but build nothing: both are reached through
    // Instance, and creation by descriptor answers null.
    EXPECT_EQ(ProgressionManager::TypeDescriptor()->CreateEntity(), nullptr);
    EXPECT_EQ(StatsManager::TypeDescriptor()->CreateEntity(), nullptr);
    EXPECT_EQ(StatsManager::TypeDescriptor()->CreateEntityData(), nullptr);
    EXPECT_EQ(progression.GetItemList(), progression.GetItemList());

    StatsManager& stats = StatsManager::Instance();
    // Setup gives the manager its channel and Uninitialize takes it away again. The singleton
    // outlives the test, so the pair has to be completed here.
    stats.GetService().Setup();
    EXPECT_TRUE(stats.GetEntityID().IsDynamic());
    ASSERT_NE(stats.GetChannel(), nullptr);
    EXPECT_EQ(stats.GetFlags(), 0x1Cu);
    EXPECT_EQ(stats.GetCurrentLevelStats(), nullptr);
    stats.GetService().Uninitialize();
    EXPECT_EQ(stats.GetChannel(), nullptr);
}

} // namespace
