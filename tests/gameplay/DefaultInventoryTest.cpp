/*
 * Checks the stock player inventory by loading a generated scene through the engine's own scene
 * path. SetUp registers the entity types, serialises the writer's entities into a byte payload and
 * loads that payload as an asset. The test then finds the inventory by name and checks its
 * credits, weapon slots and fitted items. Finally it starts the item catalogue over the same live
 * scene and compares its counts.
 */
#include "GameplayTestSupport.h"

#include "engine/database/AssetTypeTable.h"
#include "engine/scene/SceneAsset.h"
#include "support/SceneWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The inventory scene the data tool writes, loaded and made into entities as the game does.
class DefaultInventoryTest : public GameplayTest {
protected:
    void SetUp() override
    {
        GameplayTest::SetUp();
        // Registered before the scene loads, so that each type is known when its entities are
        // made. Register takes a non-const pointer, hence the cast.
        for (const EntityTypeFactory* type :
             {InventoryItemEntity::TypeDescriptor(), FlightEngineInventoryItemEntity::TypeDescriptor(),
              ShieldInventoryItemEntity::TypeDescriptor(), WeaponInventoryItemEntity::TypeDescriptor(),
              DroidInventoryItemEntity::TypeDescriptor(), InventoryEntity::TypeDescriptor()})
            EntityTypeRegistry::Register(const_cast<EntityTypeFactory*>(type));
        SceneWriter scene;
        InventorySceneWriter::AddEntities(scene);
        m_payload = scene.WritePayload();
        SceneAsset::Load(Asset());
        // Has to follow Load and come before any lookup, because the test body asks for the
        // inventory by name straight away.
        SceneManager::Instance().ProcessPendingScenes();
    }

    // The scene goes before the base fixture is torn down, while m_payload still holds the bytes
    // that Asset describes.
    void TearDown() override
    {
        SceneAsset::Unload(Asset());
        GameplayTest::TearDown();
    }

    // The result only points into m_payload, so the vector must not be resized between Load and
    // Unload. Both calls then describe the same bytes.
    AssetData Asset()
    {
        AssetData data;
        data.m_cpu = m_payload.data();
        data.m_cpuSize = static_cast<uint32_t>(m_payload.size());
        return data;
    }

    std::vector<uint8_t> m_payload;
};

TEST_F(DefaultInventoryTest, ThePlayersInventoryHasTheDefaultLoadout)
{
    EntityHandle* handle = SceneManager::Instance().GetEntityFromLookup(InventorySceneWriter::InventoryName);
    ASSERT_NE(handle, nullptr);
    auto* inventory = dynamic_cast<InventoryEntity*>(handle->GetEntity());
    ASSERT_NE(inventory, nullptr);
    EXPECT_EQ(inventory->GetCredits(), 1000);
    EXPECT_EQ(inventory->GetMaxCredits(), 1000);
    ASSERT_EQ(inventory->GetNumWeaponSets(), 3);
    EXPECT_EQ(inventory->GetNumItems(), 8);

    // The shot is both the index asked of the set and the m_shotType that the weapon found there
    // must carry.
    struct Slot
    {
        const char* set;
        int32_t shot;
        const char* weapon;
    };
    const Slot slots[] = {
        {"AttackWeapons", 0, "ChainGun_Lv1"},     {"AttackWeapons", 1, "HeatSeekingMissile_Lv1"},
        {"AssaultWeapons", 0, "ChainGun_Lv1"},    {"AssaultWeapons", 1, "RailGun_Lv1"},
        {"TurretWeapons", 0, "HowitzerBeam_Lv1"}, {"TurretWeapons", 1, "EMPMissile_Lv1"},
    };
    for (const Slot& slot : slots) {
        SCOPED_TRACE(slot.weapon);
        WeaponInventoryItemEntity* weapon = inventory->GetCurrentWeapon(slot.set, slot.shot);
        ASSERT_NE(weapon, nullptr);
        EXPECT_STREQ(weapon->GetName(), slot.weapon);
        EXPECT_EQ(weapon->GetWeaponItem()->m_shotType, slot.shot);
    }

    const ProjectileTypeDesc& chainGun =
        inventory->GetCurrentWeapon("AttackWeapons", 0)->GetWeaponItem()->m_projectileTypeDesc;
    EXPECT_STREQ(chainGun.m_Name, "ChainGun");
    EXPECT_EQ(chainGun.m_simulationType, ProjectileSimulationType_Linear);
    EXPECT_EQ(chainGun.m_numInstances, 8);
    EXPECT_FLOAT_EQ(chainGun.m_rateOfFire, 0.08f);
    EXPECT_EQ(inventory->GetCurrentWeapon("AssaultWeapons", 1)->GetWeaponItem()->m_projectileTypeDesc.m_simulationType,
              ProjectileSimulationType_Hitscan);
    EXPECT_NE(inventory->GetCurrentEngine(), nullptr);
    EXPECT_NE(inventory->GetCurrentShield(), nullptr);
    ASSERT_NE(inventory->GetCurrentDroid(), nullptr);
    EXPECT_STREQ(inventory->GetCurrentSpecialAbility(), "Repair");

    InventoryDatabase& catalogue = InventoryDatabase::Instance();
    // Started only now, since the base SetUp leaves the catalogue uninitialised and it has to
    // count the loaded entities. The six slots above hold five distinct weapons, because
    // ChainGun_Lv1 fills two of them.
    catalogue.Initialize();
    EXPECT_EQ(catalogue.GetNumWeaponEntities(), 5);
    EXPECT_EQ(catalogue.GetNumEntitiesByType(0), 9) << "the shield on sale as well";
}

} // namespace
