#include "audio/SoundManager.h"
#include "core/DynamicEntityID.h"
#include "core/Random.h"
#include "core/RegistryHandle.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/entity/EntityTypeRegistry.h"
#include "engine/entity/StaticConfig.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SectorEntity.h"
#include "game/CampaignTable.h"
#include "game/KTGame.h"
#include "game/ProgressionManager.h"
#include "game/StatsManager.h"
#include "gameplay/GameplayEntityTypes.h"
#include "gameplay/InventoryDatabase.h"
#include "gameplay/InventoryEntity.h"
#include "gameplay/InventoryItemEntity.h"
#include "support/InventoryDocumentWriter.h"
#include "support/SceneTestFixture.h"
#include "support/SceneWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// A scene with the default inventory scene loaded and a fresh campaign.
class CampaignSceneTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // The game object holds a handle: it comes after the handle map's reset.
        m_game = std::make_unique<KTGame>();
        GameplayEntityTypes::Catalogue();
        InventoryDatabase::Instance().UnInitialize();
        for (const EntityTypeFactory* type :
             {InventoryItemEntity::TypeDescriptor(), FlightEngineInventoryItemEntity::TypeDescriptor(),
              ShieldInventoryItemEntity::TypeDescriptor(), WeaponInventoryItemEntity::TypeDescriptor(),
              DroidInventoryItemEntity::TypeDescriptor(), InventoryEntity::TypeDescriptor()})
            EntityTypeRegistry::Register(const_cast<EntityTypeFactory*>(type));
        SceneWriter scene;
        InventorySceneWriter::AddEntities(scene);
        m_payload = scene.WritePayload();
        SceneAsset::Load(Asset());
        GetSceneManager().ProcessPendingScenes();
        GetProgressionManager().DeleteLevelSelections();
        GetStatsManager().DeleteLevelStats();
        BuildCampaignTable();
    }

    void TearDown() override
    {
        GetProgressionManager().DeleteLevelSelections();
        GetStatsManager().DeleteLevelStats();
        m_sectors.clear();
        SceneAsset::Unload(Asset());
        InventoryDatabase::Instance().UnInitialize();
        m_game.reset();
        SceneTest::TearDown();
    }

    AssetData Asset()
    {
        AssetData data;
        data.m_cpu = m_payload.data();
        data.m_cpuSize = static_cast<uint32_t>(m_payload.size());
        return data;
    }

    static InventoryEntity* Inventory()
    {
        EntityHandle* handle = GetSceneManager().GetEntityFromLookup(InventorySceneWriter::InventoryName);
        return handle != nullptr ? dynamic_cast<InventoryEntity*>(handle->GetEntity()) : nullptr;
    }

    // Takes the named entity out of the scene (it stays alive with the scene asset).
    static void Remove(const char* name)
    {
        EntityHandle* handle = GetSceneManager().GetEntityFromLookup(name);
        ASSERT_NE(handle, nullptr) << name;
        GetSceneManager().RemoveEntity(handle);
    }

    SectorEntity* AddSector(const std::string& name)
    {
        SectorEntityData data;
        DynamicEntityID::MakeDynamic(data.m_id);
        std::snprintf(data.m_name, sizeof(data.m_name), "%s", name.c_str());
        std::snprintf(data.m_databaseName, sizeof(data.m_databaseName), "%s", name.c_str());
        data.m_sectorIndex = 1;
        std::unique_ptr<Entity> entity(SectorEntity::TypeDescriptor()->CreateEntity());
        entity->Initialize(data);
        EntityHandle::Register(entity.get(), data.m_id);
        GetSceneManager().AddEntity(EntityHandle::Get(data.m_id));
        m_sectors.push_back(std::move(entity));
        return static_cast<SectorEntity*>(m_sectors.back().get());
    }

    std::vector<uint8_t> m_payload;
    std::vector<std::unique_ptr<Entity>> m_sectors;
    std::unique_ptr<KTGame> m_game;
};

TEST_F(CampaignSceneTest, ANewGameResetsProgressAndGivesTheDefaultLoadout)
{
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
    const struct
    {
        const char* name;
        const char* removed;
    } cases[] = {
        {"every weapon there", nullptr},
        {"a missing weapon leaves its slot empty", "RailGun_Lv1"},
        {"no inventory: only the progress reset", InventorySceneWriter::InventoryName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InventoryEntity* inventory = Inventory();
        ASSERT_NE(inventory, nullptr);
        inventory->ClearWeaponSets();
        inventory->SetCredits(7);
        GetProgressionManager().GetLevelSelection("Sector4StoryMission4")->SetIsComplete(true);
        GetStatsManager().SetSaveMissionName("Sector4StoryMission4");
        if (c.removed != nullptr)
            Remove(c.removed);

        m_game->ResetSaveData();

        EXPECT_FALSE(GetProgressionManager().GetLevelSelection("Sector4StoryMission4")->IsComplete());
        EXPECT_STREQ(GetStatsManager().GetSaveMissionName(), "Tutorial3_Turret");
        EXPECT_EQ(GetProgressionManager().GetNumVisibleLevelSelections(), 2);
        if (c.removed == InventorySceneWriter::InventoryName) {
            EXPECT_EQ(inventory->GetCredits(), 7);
            EXPECT_EQ(inventory->GetCurrentWeapon("AttackWeapons", 0), nullptr);
            continue;
        }
        EXPECT_EQ(inventory->GetCredits(), 1000);
        EXPECT_EQ(inventory->GetMaxCredits(), 1000);
        for (const Slot& slot : slots) {
            WeaponInventoryItemEntity* weapon = inventory->GetCurrentWeapon(slot.set, slot.shot);
            if (c.removed != nullptr && std::string(slot.weapon) == c.removed) {
                EXPECT_EQ(weapon, nullptr) << slot.weapon;
                continue;
            }
            ASSERT_NE(weapon, nullptr) << slot.weapon;
            EXPECT_STREQ(weapon->GetName(), slot.weapon);
        }
    }
}

TEST_F(CampaignSceneTest, TheDifficultyLoadsOneMatchingSectorDrawnFromTheSharedRandom)
{
    std::vector<SectorEntity*> sectors;
    for (const char* name : {"EasyA", "MediumA", "easyB", "Difficul"})
        sectors.push_back(AddSector(name));
    for (uint32_t seed : {1u, 2u, 77u}) {
        SCOPED_TRACE(seed);
        KTGame game;
        Random::GetShared() = Random(seed);
        game.LoadDifficultySector(0);
        ASSERT_EQ(game.GetDifficultySectorCount(), 2);
        EXPECT_EQ(game.GetDifficultySector(0), EntityHandle::Get(sectors[0]->GetEntityID()));
        EXPECT_EQ(game.GetDifficultySector(1), EntityHandle::Get(sectors[2]->GetEntityID()));
        const int32_t chosen = Random(seed).Next() % 2 == 0 ? 0 : 2;
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(sectors[i]->GetState(), i == chosen ? SectorEntity::StateLoading : SectorEntity::StateUnloaded)
                << i;
        for (SectorEntity* sector : sectors)
            sector->Unload(true);
        for (SectorEntity* sector : sectors)
            sector->OnSectorUnloaded(sector->GetName(), 1);
    }

    // Past 32 matches the first 32 in scene order are kept; a difficulty outside 0..2 is none.
    for (int i = 0; i < 40; ++i)
        AddSector("Difficult" + std::to_string(i));
    KTGame game;
    for (int32_t none : {-2, 3, 100})
        game.LoadDifficultySector(none);
    EXPECT_EQ(game.GetDifficultySectorCount(), 0);
    game.LoadDifficultySector(2);
    ASSERT_EQ(game.GetDifficultySectorCount(), KTGame::MaxDifficultySectors);
    EXPECT_STREQ(game.GetDifficultySector(31)->GetEntity()->GetName(), "Difficult31");
    EXPECT_EQ(game.GetDifficultySector(32), nullptr);
}

TEST_F(CampaignSceneTest, TheOptionVolumesGoToTheirMixGroups)
{
    SoundManager sound;
    SoundManager::SetInstanceForTests(&sound);
    StaticConfig::BindAll();
    const char* groups[] = {"MUSIC", "Ingame", "UI"};
    EntityID owners[3];
    for (int i = 0; i < 3; ++i) {
        DynamicEntityID::MakeDynamic(owners[i]);
        ASSERT_NE(sound.CreateMixGroup(owners[i], groups[i]), nullptr);
    }
    const float volumes[] = {0.25f, 0.5f, 0.75f};
    const char* options[] = {"MusicVolume", "SoundVolume", "UIVolume"};
    for (int i = 0; i < 3; ++i)
        StaticConfig::Find("Shared_Game_Data\\Options", options[i])->GetValue()->SetFloat(volumes[i]);
    GameFlowServices::Get().ApplyMixGroupVolumes();
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(sound.FindMixGroup(groups[i])->m_setVolume, volumes[i]) << groups[i];
    for (const EntityID& owner : owners)
        sound.RemoveMixGroup(owner);
    SoundManager::SetInstanceForTests(nullptr);
}

} // namespace
