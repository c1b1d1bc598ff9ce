/*
 * Builds inventory item entities from small in-memory documents and checks what the loaded
 * entities hold, how they answer purchase questions and how the catalogue lists them. A record
 * passes from a writer callback through an Add helper or Build to a typed entity, whose embedded
 * item the tests then read. An inventory refers to its items by id, so the purchase tests add the
 * items first and the inventory after them. The catalogue is a shared singleton: its tests fill
 * the scene before calling Initialize, and UnInitialize empties its lists again.
 */
#include "GameplayTestSupport.h"

#include "core/Registry.h"
#include "core/RegistryValue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace inventory_documents;
using NodeId = DocumentWriter::NodeId;

class InventoryItemTest : public GameplayTest { };

TEST_F(InventoryItemTest, AWeaponRecordReadsItsCommonPartAndItsKindFields)
{
    auto* weapon = AddItem<WeaponInventoryItemEntity>(
        WeaponTypeName, "Laser_Lv2", 1, "Laser", 250, [](DocumentWriter& doc, NodeId kind, NodeId common) {
            // 300 characters go in and 255 are expected back, so a description that is too long is
            // cut, not refused.
            doc.AddString(common, "Description", std::string(300, 'd'));
            // Six conditions are written but four are kept, so "Droid" and "Shield" fall off the
            // end. "rank" and "MISSION" show that kind names match in any letter case, and "Bogus"
            // is a name no kind has.
            const char* kinds[] = {"rank", "Bogus", "Weapon", "MISSION", "Droid", "Shield"};
            for (int i = 0; i < 6; ++i)
                AddPreRequisite(doc, common, kinds[i], "Item" + std::to_string(i));
            ProjectileSpec spec;
            spec.name = "Laser";
            spec.damage = 15.0f;
            AddProjectileType(doc, kind, spec);
            doc.AddEnum(kind, "ShotType", "HeavyShot");
            // Slot0, Slot2 and Slot4 are written as true. Four of the six are kept, which leaves
            // index 2 with status 1 and index 3, the last one, with status 0.
            for (int i = 0; i < 6; ++i)
                AddRestriction(doc, kind, "Slot" + std::to_string(i), i % 2 == 0);
        });
    ASSERT_NE(weapon, nullptr);
    EXPECT_TRUE(weapon->IsA(InventoryItemEntity::TypeDescriptor()));
    EXPECT_EQ(weapon->GetItemType(), InventoryItemType_Weapon);
    // Asking a weapon for another kind's item gives null, so a caller can test the kind through
    // the accessor without a wrong cast.
    EXPECT_EQ(weapon->GetFlightEngineItem(), nullptr);
    const WeaponInventoryItem* item = weapon->GetWeaponItem();
    ASSERT_NE(item, nullptr);
    // The typed and the untyped accessor must lead to the same embedded object. The cast makes
    // both sides base pointers, so their addresses can be compared.
    EXPECT_EQ(static_cast<const InventoryItem*>(item), weapon->GetItem());
    EXPECT_STREQ(item->m_displayName, "Laser");
    EXPECT_EQ(item->m_cost, 250);
    EXPECT_EQ(std::string(item->m_description), std::string(255, 'd'));
    // The count has to stop the test when it is wrong, because the loop below dereferences indices
    // 0 to 3.
    ASSERT_EQ(item->GetNumPreRequisites(), 4);
    const InventoryItemPreRequisiteType kinds[] = {
        InventoryItemPreRequisiteType_Rank, InventoryItemPreRequisiteType_None, InventoryItemPreRequisiteType_Weapon,
        InventoryItemPreRequisiteType_Mission};
    // The descriptions check the positions as well: the unknown kind keeps its place at index 1 as
    // None with "Item1", and the later conditions do not move up.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(item->GetPreRequisiteAtIndex(i)->m_preRequisiteType, kinds[i]);
        EXPECT_EQ(std::string(item->GetPreRequisiteAtIndex(i)->m_description), "Item" + std::to_string(i));
    }
    EXPECT_STREQ(item->m_projectileTypeDesc.m_Name, "Laser");
    EXPECT_EQ(item->m_projectileTypeDesc.m_BaseDamage, 15.0f);
    EXPECT_EQ(item->m_shotType, ProjectileShotType_HeavyShot);
    ASSERT_EQ(item->GetNumRestrictions(), 4);
    EXPECT_STREQ(item->GetRestriction(3)->m_restrictionName, "Slot3");
    EXPECT_EQ(item->GetRestriction(2)->m_status, 1);
    EXPECT_EQ(item->GetRestriction(3)->m_status, 0);

    // Script-reached accessors take any index.
    EXPECT_EQ(item->GetPreRequisiteAtIndex(-1), nullptr);
    // Index 4 is the first one past the four conditions kept, even though the record had six.
    EXPECT_EQ(item->GetPreRequisiteAtIndex(4), nullptr);
    EXPECT_EQ(item->GetRestriction(-1), nullptr);
    EXPECT_EQ(item->GetRestriction(4), nullptr);

    // Uninitialize clears the embedded item.
    RemoveEntity(weapon);
}

TEST_F(InventoryItemTest, EngineDroidAndShieldKindFields)
{
    auto* engine = AddItem<FlightEngineInventoryItemEntity>(
        FlightEngineTypeName, "Engine", 1, "Engine", 0, [](DocumentWriter& doc, NodeId kind, NodeId) {
            // Mode i has a top speed of 0.1 * i. Four of the six modes are kept, so Mode3 with 0.3
            // is the last that can be found and Mode4 gives null.
            for (int i = 0; i < 6; ++i)
                AddFlightCharacteristics(doc, kind, "Mode" + std::to_string(i), 0.1f * static_cast<float>(i), 0, 0);
        });
    ASSERT_NE(engine, nullptr);
    const FlightEngineInventoryItem* engineItem = engine->GetFlightEngineItem();
    EXPECT_EQ(engineItem->m_numFlightCharacteristics, 4);
    ASSERT_NE(engineItem->FindFlightCharacteristics("MODE3"), nullptr);
    EXPECT_FLOAT_EQ(engineItem->FindFlightCharacteristics("mode3")->m_TopSpeed, 0.3f);
    EXPECT_EQ(engineItem->FindFlightCharacteristics("Mode4"), nullptr);

    auto* droid = AddDroid("Droid", 2, [](DocumentWriter& doc, NodeId kind) {
        doc.AddString(kind, "SpecialAbility", "Repair");
        doc.AddSingle(kind, "LockOnTimePenalty", 0.5f);
        doc.AddSingle(kind, "SpecialAbilityRateOfFire", 2.0f);
        // The item holds this bonus as a float, but the document carries it as a 32-bit integer.
        // The read does not convert between types, so the value stays at 0 and does not become 3.
        doc.AddInt32(kind, "EnergyBonus", 3);
        AddFlightCharacteristics(doc, kind, "Attack", 0.2f, 0, 0);
    });
    ASSERT_NE(droid, nullptr);
    const DroidInventoryItem* droidItem = droid->GetDroidItem();
    EXPECT_STREQ(droidItem->m_specialAbility, "Repair");
    EXPECT_EQ(droidItem->m_lockOnTimePenalty, 0.5f);
    EXPECT_EQ(droidItem->m_specialAbilityRateOfFire, 2.0f);
    EXPECT_EQ(droidItem->m_energyBonus, 0.0f) << "a field of another type keeps its default";
    EXPECT_EQ(droidItem->m_numFlightCharacteristics, 1);

    ShieldInventoryItemEntity* shield = AddShield("Shield", 3, 0.25f);
    ASSERT_NE(shield, nullptr);
    EXPECT_EQ(shield->GetShieldItem()->m_shieldBonus, 0.25f);
    EXPECT_EQ(shield->GetItemType(), InventoryItemType_Shield);

    // The chain names just the item base type, so the entity has no kind and no embedded item.
    // Code that calls GetItem has to expect null here.
    auto* plain = Build<InventoryItemEntity>("Plain", {ItemTypeName, "JX.Data.Level.EntityData"}, Id(4), nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetItem(), nullptr);
    EXPECT_EQ(plain->GetItemType(), InventoryItemType_None);
    // The check against the root Entity descriptor fails even though this object is an entity, so
    // it cannot serve as a test for "some entity".
    EXPECT_FALSE(plain->IsA(Entity::TypeDescriptor()));
    EXPECT_FALSE(engine->IsA(ShieldInventoryItemEntity::TypeDescriptor()));
}

TEST_F(InventoryItemTest, CopyFromTakesTheKindFieldsOnlyFromTheSameKind)
{
    WeaponInventoryItemEntity* weapon = AddWeapon("Gun", 1, "HeavyShot", {{"Turret", true}});
    ASSERT_NE(weapon, nullptr);
    // A bare item without an entity. Its bonus is set to 0.5 first, so that a copy from a weapon
    // that touched the shield's own field would show.
    ShieldInventoryItem shield;
    shield.m_shieldBonus = 0.5f;
    shield.CopyFrom(*weapon->GetWeaponItem());
    EXPECT_STREQ(shield.m_displayName, "Gun");
    EXPECT_EQ(shield.m_shieldBonus, 0.5f);

    WeaponInventoryItem copy;
    // With the same kind on both sides the copy takes the kind fields too: shot type, restrictions
    // and projectile description.
    copy.CopyFrom(*weapon->GetWeaponItem());
    EXPECT_EQ(copy.m_shotType, ProjectileShotType_HeavyShot);
    EXPECT_EQ(copy.GetNumRestrictions(), 1);
    EXPECT_STREQ(copy.m_projectileTypeDesc.m_Name, "Gun");
    // Reset has to clear the common part and the kind part alike: the restriction count goes from
    // 1 to 0 and both names become empty.
    copy.Reset();
    EXPECT_STREQ(copy.m_displayName, "");
    EXPECT_EQ(copy.GetNumRestrictions(), 0);
    EXPECT_STREQ(copy.m_projectileTypeDesc.m_Name, "");
}

// An item of cost 100 with one condition, against an inventory of 100 credits owning a droid
// "Helper" (shown as "Little Helper") and a weapon "Blaster".
TEST_F(InventoryItemTest, CanPurchaseCases)
{
    DroidInventoryItemEntity* droid = AddDroid("Helper", 1, nullptr);
    ASSERT_NE(droid, nullptr);
    // The display name is overwritten in place to differ from the entity name "Helper", so the
    // cases below can tell a match by one name from a match by the other.
    std::snprintf(droid->GetDroidItem()->m_displayName, InventoryItem::DisplayNameSize, "Little Helper");
    WeaponInventoryItemEntity* blaster = AddWeapon("Blaster", 2, "LightShot");
    ASSERT_NE(blaster, nullptr);
    InventoryEntity* inventory = AddInventory("Inventory", 3, {}, {Id(1), Id(2)}, 100);
    ASSERT_NE(inventory, nullptr);

    Registry& registry = GetRegistry();
    registry.FindOrCreateValue("Player", "Rank")->SetInt(5);
    registry.FindOrCreateValue("Player", "Title")->SetString("Captain");
    registry.FindOrCreateValue("Missions\\Done", "A")->SetInt(12);
    registry.FindOrCreateValue("Missions\\Done", "B")->SetString("Sector1StoryMission1");
    registry.FindOrCreateValue("MissionsOther", "C")->SetInt(99);

    // An empty type means the item gets no condition. The two paths are handed to CanPurchase as
    // they stand, null included.
    struct Case
    {
        const char* what;
        int32_t cost;
        const char* type;
        const char* description;
        const char* rankPath;
        const char* missionPath;
        bool expected;
    };
    // The price is compared first and inclusively: 100 against 100 credits passes, while 101 fails
    // even though its rank condition of 0 would be met. The registry rank is 5, so a condition of
    // 5 passes and 6 fails. A rank that cannot be read (null path, no value, a string value) lets
    // the purchase through, whereas a mission condition with a null path blocks it.
    const Case cases[] = {
        {"cost equal to the credits", 100, "", "", nullptr, nullptr, true},
        {"one credit more, before any condition", 101, "Rank", "0", nullptr, nullptr, false},
        {"rank reached", 100, "Rank", "5", "Player\\Rank", nullptr, true},
        {"rank in any letter case", 100, "rANK", "6", "Player\\Rank", nullptr, false},
        {"a null rank path passes", 100, "Rank", "6", nullptr, nullptr, true},
        {"a rank path without a value passes", 100, "Rank", "6", "Player\\Nothing", nullptr, true},
        {"a rank value of another type passes", 100, "Rank", "6", "Player\\Title", nullptr, true},
        {"a null mission path fails", 100, "Mission", "12", nullptr, nullptr, false},
        {"a mission by number", 100, "Mission", "12", nullptr, "Missions\\Done", true},
        {"a mission by name in any case", 100, "Mission", "SECTOR1STORYMISSION1", nullptr, "Missions\\Done", true},
        {"a mission nobody completed", 100, "Mission", "13", nullptr, "Missions\\Done", false},
        {"a droid by its entity name", 100, "Droid", "helper", nullptr, nullptr, true},
        {"a droid by its display name", 100, "Droid", "little helper", nullptr, nullptr, true},
        {"a weapon named like the condition is no droid", 100, "Droid", "Blaster", nullptr, nullptr, false},
        {"an owned weapon", 100, "Weapon", "Blaster", nullptr, nullptr, true},
        {"an engine that is not owned", 100, "FlightEngine", "Helper", nullptr, nullptr, false},
        {"an unknown condition passes", 100, "Bogus", "x", nullptr, nullptr, true},
    };
    // Ids start at 10 to stay clear of 1 to 3, which the droid, the weapon and the inventory hold.
    // The 17 cases use 10 to 26, below the 99 used at the end.
    int n = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* item = AddItem<ShieldInventoryItemEntity>(ShieldTypeName, "Item" + std::to_string(n), n, "Item", c.cost,
                                                        [&](DocumentWriter& doc, NodeId, NodeId common) {
                                                            if (c.type[0] != '\0')
                                                                AddPreRequisite(doc, common, c.type, c.description);
                                                        });
        ++n;
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->CanPurchase(inventory, c.rankPath, c.missionPath), c.expected);
    }

    // Without an embedded item there is no cost and no condition to fail, so the purchase passes.
    // A null inventory is refused even then.
    auto* plain = Build<InventoryItemEntity>("Plain", {ItemTypeName, "JX.Data.Level.EntityData"}, Id(99), nullptr);
    EXPECT_TRUE(plain->CanPurchase(inventory, nullptr, nullptr)) << "an entity without an item";
    EXPECT_FALSE(plain->CanPurchase(nullptr, nullptr, nullptr)) << "no inventory buys nothing";
}

TEST_F(InventoryItemTest, IsPurchasedAsksTheInventorysItems)
{
    WeaponInventoryItemEntity* owned = AddWeapon("Owned", 1, "LightShot");
    WeaponInventoryItemEntity* other = AddWeapon("Other", 2, "LightShot");
    // The inventory lists just the first weapon and has no credits: ownership is a matter of the
    // item list, not of money or of being in the scene.
    InventoryEntity* inventory = AddInventory("Inventory", 3, {}, {Id(1)}, 0);
    ASSERT_NE(inventory, nullptr);
    EXPECT_TRUE(owned->IsPurchased(inventory));
    EXPECT_FALSE(other->IsPurchased(inventory));
    EXPECT_FALSE(owned->IsPurchased(nullptr));
}

class InventoryDatabaseTest : public GameplayTest { };

TEST_F(InventoryDatabaseTest, TheCatalogueListsTheSceneItemsByKindInSceneOrder)
{
    // The kinds are interleaved so that the order within a kind can be told from the position in
    // the scene: Heavy1 is third in the scene but second among the weapons.
    AddWeapon("Light1", 1, "LightShot", {{"Turret", true}});
    AddEngine("Engine", 2);
    AddWeapon("Heavy1", 3, "HeavyShot", {{"Turret", true}});
    AddWeapon("Light2", 4, "LightShot", {{"Turret", false}});
    AddShield("Shield", 5, 0.1f);
    AddWeapon("Light3", 6, "LightShot");
    AddDroid("Droid", 7);
    Build<InventoryItemEntity>("Plain", {ItemTypeName, "JX.Data.Level.EntityData"}, Id(8), nullptr);
    Add("NotAnItem");

    InventoryDatabase& catalogue = InventoryDatabase::Instance();
    catalogue.Initialize();
    // Four weapons, an engine, a shield, a droid and the plain item make 8. The plain item has no
    // kind and counts just here, and "NotAnItem" is left out.
    EXPECT_EQ(catalogue.GetNumEntitiesByType(0), 8);
    EXPECT_EQ(catalogue.GetNumEntitiesByType(7), 8) << "any other type selects all items";
    EXPECT_EQ(catalogue.GetNumWeaponEntities(), 4);
    EXPECT_EQ(catalogue.GetNumFlightEngineEntities(), 1);
    EXPECT_EQ(catalogue.GetNumShieldEntities(), 1);
    EXPECT_EQ(catalogue.GetNumDroidEntities(), 1);
    EXPECT_EQ(catalogue.GetNumEntitiesByType(InventoryItemType_Weapon), 4);
    EXPECT_EQ(catalogue.GetEntityByType(InventoryItemType_Droid, 0), catalogue.GetDroidEntity(0));
    EXPECT_STREQ(catalogue.GetWeaponEntity(1)->GetEntity()->GetName(), "Heavy1");
    EXPECT_EQ(catalogue.GetNumFilteredWeaponEntities(), 0) << "empty until the filter starts";

    // Every accessor takes any index.
    EXPECT_EQ(catalogue.GetWeaponEntity(4), nullptr);
    EXPECT_EQ(catalogue.GetWeaponEntity(-1), nullptr);
    // Eight items have the indices 0 to 7, so 8 is the first one past the end.
    EXPECT_EQ(catalogue.GetEntityByType(0, 8), nullptr);
    EXPECT_EQ(catalogue.GetEntityByType(1, -1), nullptr);
    EXPECT_EQ(catalogue.GetFilteredWeaponEntity(0), nullptr);
    EXPECT_EQ(catalogue.GetShieldEntity(1), nullptr);
    EXPECT_EQ(catalogue.GetDroidEntity(42), nullptr);
    EXPECT_EQ(catalogue.GetFlightEngineEntity(1), nullptr);

    // Starting the filter selects all four weapons, and each AddWeaponFilter call then narrows
    // that selection. The name may be a shot type as well as a restriction: "heavyshot" with false
    // drops Heavy1 and leaves three.
    catalogue.StartWeaponFilter();
    catalogue.AddWeaponFilter("heavyshot", false);
    ASSERT_EQ(catalogue.GetNumFilteredWeaponEntities(), 3);
    const char* light[] = {"Light1", "Light2", "Light3"};
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(catalogue.GetFilteredWeaponEntity(i)->GetEntity()->GetName(), light[i]);
    // This narrows the three that are left, not the whole catalogue. Light1 has Turret true,
    // Light2 has it false and Light3 lacks it, so one remains.
    catalogue.AddWeaponFilter("TURRET", true);
    ASSERT_EQ(catalogue.GetNumFilteredWeaponEntities(), 1);
    EXPECT_STREQ(catalogue.GetFilteredWeaponEntity(0)->GetEntity()->GetName(), "Light1");

    // Starting again forgets the earlier narrowing. Without that, Heavy1 could not come back,
    // since the first filter removed it.
    catalogue.StartWeaponFilter();
    catalogue.AddWeaponFilter("HeavyShot", true);
    ASSERT_EQ(catalogue.GetNumFilteredWeaponEntities(), 1);
    EXPECT_STREQ(catalogue.GetFilteredWeaponEntity(0)->GetEntity()->GetName(), "Heavy1");
    catalogue.StartWeaponFilter();
    catalogue.AddWeaponFilter("Turret", false);
    EXPECT_EQ(catalogue.GetNumFilteredWeaponEntities(), 2) << "a weapon without the restriction counts as false";

    // The catalogue outlives the test, so its lists have to be emptied before the scene's entities
    // go away.
    catalogue.UnInitialize();
    EXPECT_EQ(catalogue.GetNumEntitiesByType(0), 0);
    EXPECT_EQ(catalogue.GetNumFilteredWeaponEntities(), 0);
}

TEST_F(InventoryDatabaseTest, FiftyItemEntitiesListTheFirstFortyTwo)
{
    // Names count from 0 and ids from 1, so the last entry listed is "Shield41" with id 42. The
    // eight shields after it are left out without an error.
    for (int i = 0; i < 50; ++i)
        ASSERT_NE(AddShield("Shield" + std::to_string(i), i + 1, 0.0f), nullptr);
    InventoryDatabase& catalogue = InventoryDatabase::Instance();
    catalogue.Initialize();
    EXPECT_EQ(catalogue.GetNumEntitiesByType(0), 42);
    EXPECT_EQ(catalogue.GetNumShieldEntities(), 42);
    EXPECT_STREQ(catalogue.GetShieldEntity(41)->GetEntity()->GetName(), "Shield41");
}

} // namespace
