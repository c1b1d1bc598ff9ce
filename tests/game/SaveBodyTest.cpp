/*
 * Takes a played campaign through the save buffers and back: statistics, credits and the current
 * mission go into a header and a body, and come out of them again or are refused. Play builds the
 * state, PrepareSaveData copies it into the buffers and marks a restore as pending, ResetSaveData
 * wipes the live statistics, and RestoreSaveData applies the body while that mark stands.
 * Statistics, progression and save slots live in singletons, so the fixture resets what a test
 * leaves in them. The expected files are assembled by the save_files writer.
 */
#include "CampaignSceneFixture.h"
#include "engine/app/Application.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/entity/EntityTypeRegistry.h"
#include "engine/scene/SceneAsset.h"
#include "game/CampaignTable.h"
#include "game/KTGame.h"
#include "game/LevelSelection.h"
#include "game/ProgressionManager.h"
#include "game/SaveDataManager.h"
#include "game/StatsManager.h"
#include "game/VRLevelStats.h"
#include "gameplay/GameplayEntityTypes.h"
#include "gameplay/InventoryDatabase.h"
#include "gameplay/InventoryEntity.h"
#include "gameplay/InventoryItemEntity.h"
#include "support/InventoryDocumentWriter.h"
#include "support/SaveFileWriter.h"
#include "support/SceneTestFixture.h"
#include "support/SceneWriter.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Without a store platform the user id is 0.
constexpr uint64_t User = 0;

VRLevelStats& SaveBodyStats(const char* mission)
{
    // The cast is unchecked and its result is dereferenced at once, so the mission must be one
    // whose statistics exist and are a VRLevelStats.
    return *static_cast<VRLevelStats*>(StatsManager::Instance().GetLevelStats(mission));
}

std::vector<uint8_t> Span(const uint8_t* bytes, size_t size)
{
    return std::vector<uint8_t>(bytes, bytes + size);
}

// The default inventory scene, a fresh campaign and a game object with its save buffers, with
// the slots in a temporary data home.
class SaveBodyTest : public CampaignSceneTest {
protected:
    void SetUp() override
    {
        CampaignSceneTest::SetUp();
        m_game->ResetSaveData();
        m_game->CreateSaveBuffers();
        SaveDataManager::Instance().SetSaveSlot(0);
    }

    void TearDown() override
    {
        // The manager is a singleton that outlives the fixture, so its state and the chosen slot
        // are dropped here, or the next test would start with them.
        SaveDataManager::Instance().Clear();
        SaveDataManager::Instance().SetSaveSlot(-1);
        CampaignSceneTest::TearDown();
    }

    // A played campaign: the first tutorial complete in 120 s with a few counters, the second
    // under way (its 45 s are not counted as play time), 2500 credits.
    void Play()
    {
        VRLevelStats& first = SaveBodyStats("Tutorial3_Turret");
        first.SetCompletionTime(120);
        first.SetCounter(VRLevelStats::NumPrimaryObjectives, 1);
        first.SetCounter(VRLevelStats::PrimaryObjectivesCompleted, 1);
        first.SetCounter(VRLevelStats::XPEarned, 300);
        SaveBodyStats("Sector1StoryMission1").SetCompletionTime(45);
        // The level statuses are worked out from the statistics, so this has to follow the
        // completion times set above.
        ProgressionManager::Instance().DetermineAllStatus();
        ASSERT_TRUE(ProgressionManager::Instance().GetLevelSelection("Tutorial3_Turret")->IsComplete());
        StatsManager::Instance().SetSaveMissionName("Sector1StoryMission1");
        Inventory()->SetCredits(2500);
    }

    // A copy, so a snapshot taken before a load or another PrepareSaveData can be compared with
    // what the buffer holds later.
    std::vector<uint8_t> Body() const { return Span(m_game->GetSaveBodyBuffer(), KTGame::SaveBodySize); }

    TempFolder m_temp;
    // Members are built in the order of declaration, so m_temp has to stand before the two
    // variables that read its path. All three are in place before SetUp runs.
    ScopedEnv m_home{"HOME", m_temp.Path()};
    ScopedEnv m_dataHome{"XDG_DATA_HOME", m_temp.Path() + "/data"};
};

TEST_F(SaveBodyTest, TheFilesOfAFixedStateHaveTheirExactBytes)
{
    Play();
    m_game->PrepareSaveData();

    EXPECT_EQ(Span(m_game->GetSaveHeaderBuffer(0), KTGame::SaveHeaderSize),
              save_files::Header(User, "Sector1StoryMission1", 120));

    std::vector<save_files::Record> records;
    const StatsManager& stats = StatsManager::Instance();
    // Asserted rather than expected, because records[0] and the offset of the inventory behind 33
    // records both depend on the count.
    ASSERT_EQ(stats.GetNumLevelStats(), 33);
    for (int32_t i = 0; i < stats.GetNumLevelStats(); ++i)
        records.push_back({stats.GetLevelStatsAtIndex(i)->GetMissionName()});
    records[0].completionTime = 120;
    records[0].counters[VRLevelStats::NumPrimaryObjectives] = 1;
    records[0].counters[VRLevelStats::PrimaryObjectivesCompleted] = 1;
    records[0].counters[VRLevelStats::XPEarned] = 300;
    for (save_files::Record& record : records)
        if (record.mission == "Sector1StoryMission1")
            record.completionTime = 45;
    // The live inventory supplies its own block, so the comparison below proves where that block
    // lies in the body and not how its fields are encoded.
    std::vector<uint8_t> inventory(save_files::InventorySize);
    uint8_t* cursor = inventory.data();
    ASSERT_EQ(Inventory()->Save(cursor, save_files::InventorySize), save_files::InventorySize);
    EXPECT_EQ(Body(), save_files::Body(User, "Sector1StoryMission1", records, inventory));
    EXPECT_EQ(save_files::InventoryOffset(33), 4960u);
    EXPECT_TRUE(m_game->IsRestorePending());
}

TEST_F(SaveBodyTest, ARestoreBringsBackTheStatisticsAndTheInventory)
{
    Play();
    m_game->PrepareSaveData();
    m_game->ResetSaveData();
    Inventory()->SetCredits(5);
    EXPECT_EQ(SaveBodyStats("Tutorial3_Turret").GetCompletionTime(), 0);

    m_game->RestoreSaveData(0);
    EXPECT_FALSE(m_game->IsRestorePending());
    EXPECT_EQ(SaveBodyStats("Tutorial3_Turret").GetCompletionTime(), 120);
    EXPECT_EQ(SaveBodyStats("Tutorial3_Turret").GetCounter(VRLevelStats::XPEarned), 300);
    EXPECT_TRUE(ProgressionManager::Instance().GetLevelSelection("Tutorial3_Turret")->IsComplete());
    EXPECT_STREQ(StatsManager::Instance().GetSaveMissionName(), "Sector1StoryMission1");
    EXPECT_EQ(Inventory()->GetCredits(), 2500);

    // The body still holds 2500 credits, so a second restore that applied it would overwrite this
    // 9.
    Inventory()->SetCredits(9);
    m_game->RestoreSaveData(0);
    EXPECT_EQ(Inventory()->GetCredits(), 9) << "nothing is pending any more";
}

TEST_F(SaveBodyTest, ADamagedOrForeignBodyAppliesNothing)
{
    struct Case
    {
        const char* name;
        uint32_t offset;
        int32_t value;
    };
    // Each row damages one field of an otherwise good body, for example a count of 32 where the
    // campaign has 33 levels.
    const Case cases[] = {
        {"a statistics count unlike the campaign's", KTGame::SaveBodyCountOffset, 32},
        {"five weapon sets", save_files::InventoryOffset(33), 5},
        {"43 items", save_files::InventoryOffset(33) + InventoryEntity::SaveItemCountOffset, 43},
        {"another owner", 0, 0x12345},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Play();
        // Refills the body for each case, so the bytes damaged by the case before are gone.
        m_game->PrepareSaveData();
        uint8_t* body = m_game->GetSaveBodyBuffer();
        // The value goes in as four bytes, lowest first, whatever the byte order of the machine:
        // 0x12345 becomes 45 23 01 00.
        for (uint32_t i = 0; i < 4; ++i)
            body[c.offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(c.value) >> (8 * i));
        EXPECT_FALSE(KTGame::IsSaveBodyValid(body, KTGame::SaveBodySize));
        m_game->ResetSaveData();
        Inventory()->SetCredits(5);
        testing::internal::CaptureStderr();
        m_game->RestoreSaveData(1);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("nothing of it is applied"), std::string::npos);
        EXPECT_EQ(SaveBodyStats("Tutorial3_Turret").GetCompletionTime(), 0);
        EXPECT_EQ(Inventory()->GetCredits(), 5);
    }
}

TEST_F(SaveBodyTest, HeadersParseTheirNameAndPlayTime)
{
    uint8_t* header = m_game->GetSaveHeaderBuffer(2);
    const std::vector<uint8_t> bytes = save_files::Header(User, "Sector2StoryMission2", 777);
    std::memcpy(header, bytes.data(), bytes.size());
    m_game->RestoreSaveHeaderData();
    EXPECT_STREQ(m_game->GetSaveHeaderMissionName(2), "Sector2StoryMission2");
    EXPECT_EQ(m_game->GetSaveHeaderTotalPlayTime(2), 777);

    // One zero byte is enough: the rest of the old name stays in the buffer behind it and must not
    // be read.
    header[KTGame::SaveHeaderNameOffset] = 0;
    m_game->RestoreSaveHeaderData();
    EXPECT_STREQ(m_game->GetSaveHeaderMissionName(2), "") << "a name whose first byte is 0 is empty";
    EXPECT_EQ(m_game->GetSaveHeaderTotalPlayTime(2), 777) << "and the play time still counts";

    m_game->ClearSaveHeader(2);
    EXPECT_STREQ(m_game->GetSaveHeaderMissionName(2), "");
    EXPECT_EQ(m_game->GetSaveHeaderTotalPlayTime(2), 0);
    // One below and one above the slots 0 to 4: the getters answer with empty values, and the
    // clear has to accept the number too.
    for (int32_t slot : {-1, 5}) {
        EXPECT_STREQ(m_game->GetSaveHeaderMissionName(slot), "");
        EXPECT_EQ(m_game->GetSaveHeaderTotalPlayTime(slot), 0);
        m_game->ClearSaveHeader(slot);
    }
}

TEST_F(SaveBodyTest, ALoadChangesNoLiveStateAndALevelUnloadBeforeTheRestoreLosesIt)
{
    // PerformSave starts nothing without a primary user, so one is set first.
    m_game->SetInputPrimaryUserIndex(0);
    Play();
    m_game->PrepareSaveData();
    SaveDataManager& saves = SaveDataManager::Instance();
    saves.PerformSave();
    saves.WaitUntilIdle();
    ASSERT_EQ(saves.GetOperationStatus(), SaveDataManager::StatusSuccess);
    const std::vector<uint8_t> saved = Body();

    // Puts other bytes in the body and uses up the pending mark, so the checks after the load can
    // tell the loaded bytes from the earlier ones and would notice a load that sets the mark.
    m_game->ResetSaveData();
    Inventory()->SetCredits(5);
    m_game->PrepareSaveData();
    m_game->RestoreSaveData(1);
    ASSERT_FALSE(m_game->IsRestorePending());
    saves.PerformLoad();
    saves.WaitUntilIdle();
    ASSERT_EQ(saves.GetOperationStatus(), SaveDataManager::StatusSuccess);
    EXPECT_EQ(Body(), saved);
    EXPECT_FALSE(m_game->IsRestorePending()) << "the load leaves the flag as it was";
    EXPECT_EQ(Inventory()->GetCredits(), 5) << "and changes no live state";

    // A level unload refills the body from the live game: the loaded bytes are gone.
    m_game->PrepareSaveData();
    EXPECT_NE(Body(), saved);
    m_game->RestoreSaveData(1);
    EXPECT_EQ(Inventory()->GetCredits(), 5);
    EXPECT_EQ(SaveBodyStats("Tutorial3_Turret").GetCompletionTime(), 0);
}

} // namespace
