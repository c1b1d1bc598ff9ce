/*
 * Exercises type descriptors through their whole life: construction puts each one in a catalogue,
 * destruction takes it out again, and RegisterStage enters one stage's descriptors in
 * EntityTypeRegistry for lookup by data name. The tests also check that a class descriptor builds
 * its entity and its record. The registry and g_channelSetups are global, so the fixture resets
 * them and no test sees another's leftovers.
 */
#include "engine/entity/EntityTypeFactory.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityTypeRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_channelSetups;

class TypeFactoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EntityTypeRegistry::Shutdown();
        g_channelSetups.clear();
    }
    void TearDown() override { EntityTypeRegistry::Shutdown(); }
};

TEST_F(TypeFactoryTest, RegisterStageEntersOnlyItsStageInClassOrder)
{
    using Stage = EntityTypeFactory::Stage;
    // Static class descriptors may already be catalogued, so the counts are measured against this
    // start value and not against zero.
    const int32_t before = EntityTypeFactory::GetCatalogueCount();
    {
        EntityTypeFactory zebra("Test.ZebraData", "Zebra", Stage::Game, [] { g_channelSetups.push_back("Zebra"); });
        EntityTypeFactory apple("Test.AppleData", "Apple", Stage::Game, [] { g_channelSetups.push_back("Apple"); });
        EntityTypeFactory mango("Test.MangoData", "Mango", Stage::Game, [] { g_channelSetups.push_back("Mango"); });
        EntityTypeFactory hidden("Test.HiddenData", "Hidden", Stage::IdentityOnly);
        EXPECT_EQ(EntityTypeFactory::GetCatalogueCount(), before + 4);
        EXPECT_EQ(EntityTypeFactory::FindCatalogued("Test.MangoData"), &mango);

        EXPECT_EQ(EntityTypeFactory::RegisterStage(Stage::Game), 3);
        // Built as Zebra, Apple, Mango yet set up alphabetically, so the result does not hang on
        // construction order.
        EXPECT_EQ(g_channelSetups, (std::vector<std::string>{"Apple", "Mango", "Zebra"}));
        EntityTypeFactory* found = nullptr;
        EXPECT_TRUE(EntityTypeRegistry::Find("Test.ZebraData", found));
        EXPECT_EQ(found, &zebra);
        EXPECT_FALSE(EntityTypeRegistry::Find("Test.HiddenData", found));
        EXPECT_EQ(EntityTypeFactory::RegisterStage(Stage::IdentityOnly), 0);
        // The registry holds pointers to these local descriptors, so it must be emptied before the
        // scope destroys them.
        EntityTypeRegistry::Shutdown();
    }
    // Descriptors that go leave the catalogue.
    EXPECT_EQ(EntityTypeFactory::GetCatalogueCount(), before);
    EXPECT_EQ(EntityTypeFactory::FindCatalogued("Test.MangoData"), nullptr);
}

TEST_F(TypeFactoryTest, ClassDescriptorsCreateTheirClassAndRecord)
{
    const EntityTypeFactory* type = Entity::TypeDescriptor();
    std::unique_ptr<Entity> entity(type->CreateEntity());
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetType(), type);
    std::unique_ptr<EntityData> data(type->CreateEntityData());
    ASSERT_NE(data, nullptr);
    EXPECT_FLOAT_EQ(data->m_tickOrder, 1000.0f);

    alignas(EntityData) unsigned char slot[sizeof(EntityData)];
    type->ConstructEntityDataInPlace(slot);
    auto* inPlace = reinterpret_cast<EntityData*>(slot);
    EXPECT_EQ(inPlace->m_enabledAtStart, 1u);
    // An object constructed in a raw buffer has no owner, so its destructor has to be called by
    // hand.
    inPlace->~EntityData();

    EntityTypeFactory base("Test.BaseData");
    EXPECT_EQ(base.CreateEntity(), nullptr);
    EXPECT_EQ(base.CreateEntityData(), nullptr);
    EXPECT_EQ(base.GetClassName(), nullptr);
}

} // namespace
