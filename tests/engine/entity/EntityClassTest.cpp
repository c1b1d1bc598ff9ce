/*
 * Builds three small entity classes with the entity class macros and checks the descriptors and
 * members they get. Apple names a data record, so its descriptor creates both an entity and a
 * record; Seed names none, so its descriptor creates neither and the record it builds in place is
 * Fruit's. What IsA answers follows the classes listed in the macro rows and not C++ inheritance,
 * which several cases below pin down.
 */
#include "engine/entity/EntityClass.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityData.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts runs of Apple's set-up lambda. Nothing sets it back to zero, so a test has to compare it
// with a value read just before the call.
int g_appleSetups = 0;

struct FruitData : EntityData
{
    static constexpr const char* TypeName = "Test.FruitData";
    float m_ripeness = 0.5f;
};

struct AppleData : FruitData
{
    // Hides the inherited TypeName; without it AppleData::TypeName would still compile and give
    // the fruit's name.
    static constexpr const char* TypeName = "Test.AppleData";
    int32_t m_seeds = 5;
};

class Fruit : public Entity {
public:
    VR_ENTITY_TYPE_MEMBERS();
};

class Apple : public Fruit {
public:
    VR_ENTITY_TYPE_MEMBERS();
};

// Keeps the fruit's data record; creates nothing.
class Seed : public Fruit {
public:
    VR_ENTITY_IDENTITY_MEMBERS();
};

// The classes after the set-up argument are the further ones IsA accepts. Fruit lists none, so it
// does not even count as an Entity, while Apple lists both Fruit and Entity.
VR_ENTITY_CLASS(Fruit, FruitData, FruitData::TypeName, IdentityOnly, nullptr)
VR_ENTITY_CLASS(
    Apple, AppleData, AppleData::TypeName, Engine, []() { ++g_appleSetups; }, Fruit, Entity)
VR_ENTITY_DESCRIPTOR(Seed, void, "Test.Seed", IdentityOnly, nullptr)
VR_ENTITY_IS_A(Seed)

TEST(EntityClassTest, DescriptorsCarryTheRowAndCreateTheClassAndItsRecord)
{
    using Stage = EntityTypeFactory::Stage;
    const EntityTypeFactory* apple = Apple::TypeDescriptor();
    EXPECT_EQ(Apple::TypeDescriptor(), apple) << "built once";
    EXPECT_STREQ(apple->GetTypeName(), "Test.AppleData");
    EXPECT_STREQ(apple->GetClassName(), "Apple");
    EXPECT_EQ(apple->GetStage(), Stage::Engine);
    EXPECT_EQ(EntityTypeFactory::FindCatalogued("Test.AppleData"), apple);
    const int setups = g_appleSetups;
    apple->SetUpClassChannel();
    EXPECT_EQ(g_appleSetups, setups + 1);
    EXPECT_EQ(Fruit::TypeDescriptor()->GetStage(), Stage::IdentityOnly);

    std::unique_ptr<Entity> made(apple->CreateEntity());
    EXPECT_NE(dynamic_cast<Apple*>(made.get()), nullptr);
    std::unique_ptr<EntityData> record(apple->CreateEntityData());
    // The cast checks the record's real type, and the ASSERT stops the test before a null pointer
    // is read.
    auto* appleRecord = dynamic_cast<AppleData*>(record.get());
    ASSERT_NE(appleRecord, nullptr);
    EXPECT_EQ(appleRecord->m_seeds, 5);

    const EntityTypeFactory* seed = Seed::TypeDescriptor();
    EXPECT_STREQ(seed->GetClassName(), "Seed");
    EXPECT_EQ(seed->CreateEntity(), nullptr);
    EXPECT_EQ(seed->CreateEntityData(), nullptr);
}

TEST(EntityClassTest, IsAAnswersForTheClassAndTheListedClassesOnly)
{
    Fruit fruit;
    Apple apple;
    Seed seed;
    // The rows hold references to the three entities above, which therefore have to be declared
    // first and outlive the table.
    const struct
    {
        const char* name;
        const Entity& entity;
        const EntityTypeFactory* type;
        bool isA;
    } cases[] = {
        {"fruit is fruit", fruit, Fruit::TypeDescriptor(), true},
        {"fruit is no entity (not listed)", fruit, Entity::TypeDescriptor(), false},
        {"fruit is no apple", fruit, Apple::TypeDescriptor(), false},
        {"apple is apple", apple, Apple::TypeDescriptor(), true},
        {"apple is fruit", apple, Fruit::TypeDescriptor(), true},
        {"apple is entity", apple, Entity::TypeDescriptor(), true},
        {"seed is seed", seed, Seed::TypeDescriptor(), true},
        {"seed is no fruit (not listed)", seed, Fruit::TypeDescriptor(), false},
        {"nothing is null", apple, nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.entity.IsA(c.type), c.isA) << c.name;
    EXPECT_EQ(apple.GetType(), Apple::TypeDescriptor());
    EXPECT_EQ(seed.GetType(), Seed::TypeDescriptor());
}

TEST(EntityClassTest, ConstructDataInPlaceMakesTheClassRecord)
{
    Apple apple;
    // Raw bytes with the record's size and alignment. The record is built inside them, so its
    // destructor is called by hand and nothing is deleted.
    alignas(AppleData) unsigned char slot[sizeof(AppleData)];
    apple.ConstructDataInPlace(slot);
    auto* record = reinterpret_cast<AppleData*>(slot);
    EXPECT_EQ(record->m_seeds, 5);
    EXPECT_FLOAT_EQ(record->m_ripeness, 0.5f);
    EXPECT_FLOAT_EQ(record->m_tickOrder, 1000.0f);
    record->~AppleData();
    // A null slot must be accepted; the check is that the call returns.
    apple.ConstructDataInPlace(nullptr);

    // A class without the member keeps its base's: the fruit's record.
    Seed seed;
    // Sized for FruitData and not for a record of Seed's own, because Seed inherits the function
    // that fills it.
    alignas(FruitData) unsigned char fruitSlot[sizeof(FruitData)];
    seed.ConstructDataInPlace(fruitSlot);
    auto* fruitRecord = reinterpret_cast<FruitData*>(fruitSlot);
    EXPECT_FLOAT_EQ(fruitRecord->m_ripeness, 0.5f);
    fruitRecord->~FruitData();
}

} // namespace
