/*
 * Checks the parts of the game flow that need a live scene: resetting a save, choosing a
 * difficulty sector and applying the volume options. Each test first puts the scene or a service
 * into a known state, calls the game once per case and reads the result back from the inventory,
 * the sectors or the mix groups. The campaign singletons and the inventory are set up by the
 * fixture, while services and mix groups made inside a test are taken down by that test.
 */
#include "CampaignSceneFixture.h"
#include "audio/SoundManager.h"
#include "core/DynamicEntityID.h"
#include "core/Random.h"
#include "core/RegistryHandle.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/entity/EntityTypeRegistry.h"
#include "engine/entity/StaticConfig.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SectorEntity.h"
#include "engine/services/ServiceTable.h"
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

TEST_F(CampaignSceneTest, ANewGameResetsProgressAndGivesTheDefaultLoadout)
{
    struct Slot
    {
        const char* set;
        int32_t shot;
        const char* weapon;
    };
    // The default loadout has two slots in each of three weapon sets. ChainGun_Lv1 fills a slot in
    // two of them.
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
    // The cases share one scene and removals last, so their order matters. The inventory has to go
    // last, because Inventory() finds nothing once it has been removed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InventoryEntity* inventory = Inventory();
        ASSERT_NE(inventory, nullptr);
        // Weapons, credits and progress are all moved away from their defaults first, so that a
        // reset which skipped one of them would show.
        inventory->ClearWeaponSets();
        inventory->SetCredits(7);
        ProgressionManager::Instance().GetLevelSelection("Sector4StoryMission4")->SetIsComplete(true);
        StatsManager::Instance().SetSaveMissionName("Sector4StoryMission4");
        if (c.removed != nullptr)
            Remove(c.removed);

        m_game->ResetSaveData();

        EXPECT_FALSE(ProgressionManager::Instance().GetLevelSelection("Sector4StoryMission4")->IsComplete());
        EXPECT_STREQ(StatsManager::Instance().GetSaveMissionName(), "Tutorial3_Turret");
        EXPECT_EQ(ProgressionManager::Instance().GetNumVisibleLevelSelections(), 2);
        // This compares pointers, not text. It works because the table entry was set from the same
        // constant.
        if (c.removed == InventorySceneWriter::InventoryName) {
            // The pointer taken before the removal is still usable, since Remove only takes the
            // entity out of the scene. Credits of 7 and an empty slot show that the reset left it
            // alone.
            EXPECT_EQ(inventory->GetCredits(), 7);
            EXPECT_EQ(inventory->GetCurrentWeapon("AttackWeapons", 0), nullptr);
            continue;
        }
        EXPECT_EQ(inventory->GetCredits(), 1000);
        EXPECT_EQ(inventory->GetMaxCredits(), 1000);
        for (const Slot& slot : slots) {
            WeaponInventoryItemEntity* weapon = inventory->GetCurrentWeapon(slot.set, slot.shot);
            // The null check has to come first, because a string can't be compared with a null
            // pointer.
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
    // Difficulty 0 matches names that begin with "Easy" in any case, so entries 0 and 2 qualify.
    // "Difficul" is one letter short of the prefix for difficulty 2 and serves as a near miss for
    // the later part.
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
        // A second generator with the same seed predicts the single draw. An even number picks the
        // first match, entry 0, and an odd one the second match, entry 2.
        const int32_t chosen = Random(seed).Next() % 2 == 0 ? 0 : 2;
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(sectors[i]->GetState(), i == chosen ? SectorEntity::StateLoading : SectorEntity::StateUnloaded)
                << i;
        // Every sector has to be back in the unloaded state before the next seed. Unload starts
        // that, and the test itself then reports the unload as finished, using the name and the
        // sector index 1 that AddSector gave.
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
    // "Difficul" comes earlier in the scene but does not match, so the kept entries are Difficult0
    // to Difficult31. Index 31 is the last valid one and 32 gives null.
    EXPECT_STREQ(game.GetDifficultySector(31)->GetEntity()->GetName(), "Difficult31");
    EXPECT_EQ(game.GetDifficultySector(32), nullptr);
}

TEST_F(CampaignSceneTest, TheOptionVolumesGoToTheirMixGroups)
{
    SoundManager sound;
    // The service table now points at a local object, so the entry is set back to null before the
    // test returns.
    InstallService(&ServiceTable::m_soundManager, &sound);
    StaticConfig::BindAll();
    const char* groups[] = {"MUSIC", "Ingame", "UI"};
    // Each group gets an owner id of its own, which is also the key for removing it at the end.
    EntityID owners[3];
    for (int i = 0; i < 3; ++i) {
        DynamicEntityID::MakeDynamic(owners[i]);
        ASSERT_NE(sound.CreateMixGroup(owners[i], groups[i]), nullptr);
    }
    // Three different values make a mix-up visible: MusicVolume belongs to MUSIC, SoundVolume to
    // Ingame and UIVolume to UI.
    const float volumes[] = {0.25f, 0.5f, 0.75f};
    const char* options[] = {"MusicVolume", "SoundVolume", "UIVolume"};
    for (int i = 0; i < 3; ++i)
        StaticConfig::Find("Shared_Game_Data\\Options", options[i])->GetValue()->SetFloat(volumes[i]);
    GameFlowServices::Instance().ApplyMixGroupVolumes();
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(sound.FindMixGroup(groups[i])->m_setVolume, volumes[i]) << groups[i];
    for (const EntityID& owner : owners)
        sound.RemoveMixGroup(owner);
    InstallService(&ServiceTable::m_soundManager, nullptr);
}

} // namespace
