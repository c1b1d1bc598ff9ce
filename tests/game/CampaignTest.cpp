/*
 * Checks the campaign's two parallel lists, the mission selections and the statistics records,
 * without loading a scene. BuildCampaignTable fills both, and DetermineAllStatus then derives from
 * the statistics and the prerequisites which missions are complete, visible and selectable. The
 * visible, selectable and completed lists report what the latest status pass changed, so the
 * number of passes before a check matters. The remaining tests cover the statistics record itself:
 * its counters, its stored byte layout and the copy made for a restore point.
 */
#include "game/CampaignTable.h"
#include "game/KTGame.h"
#include "game/ProgressionManager.h"
#include "game/StatsManager.h"
#include "game/VRLevelSelection.h"
#include "game/VRLevelStats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Collects the mission names of one of the manager's lists, with the accessor passed in so that
// one loop serves all of them. The count has to belong to the same list, because each result is
// dereferenced without a null check.
std::vector<std::string> Names(int32_t count, LevelSelection* (ProgressionManager::*at)(int32_t) const)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i)
        names.emplace_back((ProgressionManager::Instance().*at)(i)->GetMissionName());
    return names;
}

// An unknown mission gives an empty list, just like a mission without prerequisites, so an empty
// result alone does not prove that the mission exists.
std::vector<std::string> Prerequisites(const char* mission)
{
    const LevelSelection* selection = ProgressionManager::Instance().GetLevelSelection(mission);
    std::vector<std::string> names;
    for (int32_t i = 0; selection != nullptr && i < selection->GetNumPrerequisites(); ++i)
        names.emplace_back(selection->GetPrerequisite(i)->GetMissionName());
    return names;
}

// The mission must be in the table, since the lookup result is dereferenced unchecked. The static
// cast relies on the campaign table creating its records as VRLevelStats.
VRLevelStats& CampaignStats(const char* mission)
{
    return *static_cast<VRLevelStats*>(StatsManager::Instance().GetLevelStats(mission));
}

// Has the same precondition as CampaignStats: the name must be one of the table's missions.
VRLevelSelection& Selection(const char* mission)
{
    return *static_cast<VRLevelSelection*>(ProgressionManager::Instance().GetLevelSelection(mission));
}

// A fresh campaign, built as the first level start builds it.
class CampaignTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both managers are singletons and would carry one test's progress into the next. With
        // both lists deleted, the build starts from nothing.
        ProgressionManager::Instance().DeleteLevelSelections();
        StatsManager::Instance().DeleteLevelStats();
        BuildCampaignTable();
    }
    void TearDown() override
    {
        ProgressionManager::Instance().DeleteLevelSelections();
        StatsManager::Instance().DeleteLevelStats();
    }

    // Lists the missions whose visibility changed in the latest status pass, not every visible
    // mission. A mission that was just hidden is therefore included, and a pass without changes
    // gives an empty list.
    std::vector<std::string> Visible() const
    {
        return Names(ProgressionManager::Instance().GetNumVisibleLevelSelections(),
                     &ProgressionManager::GetVisibleLevelSelectionAtIndex);
    }
    // Like Visible, this reports changes in either direction: a mission that can no longer be
    // selected appears here as well.
    std::vector<std::string> Selectable() const
    {
        return Names(ProgressionManager::Instance().GetNumSelectableLevelSelections(),
                     &ProgressionManager::GetSelectableLevelSelectionAtIndex);
    }
    // Holds the missions that became complete in the latest pass. One completed in an earlier pass
    // is no longer listed.
    std::vector<std::string> Completed() const
    {
        return Names(ProgressionManager::Instance().GetNumCompletedLevelSelections(),
                     &ProgressionManager::GetCompletedLevelSelectionAtIndex);
    }

    // The restore point test needs a game whose current mission can be asked for; no level is ever
    // loaded into it here.
    KTGame m_game;
};

TEST_F(CampaignTest, TheThirtyThreeRowsInTheirOrder)
{
    // Three tutorials and ten sectors with three missions each make 33 rows. The tutorials run
    // from 3 down to 1, and in sector 10 the story mission follows the random ones. From sector 4
    // on, the story level number is two ahead of the sector, so Sector4StoryMission4 plays in
    // Sector_6 while its random missions use Sector_4b and Sector_4c. All rows of a sector share
    // the icon numbered after the story level.
    const struct
    {
        const char* mission;
        bool story;
        const char* checkpoint;
        const char* level;
        const char* icon;
    } rows[] = {
        {"Tutorial3_Turret", true, "Tutorial3_Spawn", "Tutorial_03", "UI_SaveGame_01.png"},
        {"Tutorial2_Assault", true, "Tutorial2_Spawn", "Tutorial_02", "UI_SaveGame_01.png"},
        {"Tutorial1_Attack", true, "Tutorial1_Spawn", "Tutorial_01", "UI_SaveGame_01.png"},
        {"Sector1StoryMission1", true, "Objective1_Spawn", "Sector_1", "UI_SaveGame_01.png"},
        {"Sector1RandomMission1", false, "S1b_Spawn", "Sector_1b", "UI_SaveGame_01.png"},
        {"Sector1RandomMission2", false, "S1c_Spawn", "Sector_1c", "UI_SaveGame_01.png"},
        {"Sector2StoryMission2", true, "Objective1_Spawn", "Sector_2", "UI_SaveGame_02.png"},
        {"Sector2RandomMission1", false, "S2b_Spawn", "Sector_2b", "UI_SaveGame_02.png"},
        {"Sector2RandomMission2", false, "S2c_Spawn", "Sector_2c", "UI_SaveGame_02.png"},
        {"Sector3StoryMission3", true, "Objective1_Spawn", "Sector_3", "UI_SaveGame_03.png"},
        {"Sector3RandomMission1", false, "S3b_Spawn", "Sector_3b", "UI_SaveGame_03.png"},
        {"Sector3RandomMission2", false, "S3c_Spawn", "Sector_3c", "UI_SaveGame_03.png"},
        {"Sector4StoryMission4", true, "Objective1_Spawn", "Sector_6", "UI_SaveGame_06.png"},
        {"Sector4RandomMission1", false, "S4b_Spawn", "Sector_4b", "UI_SaveGame_06.png"},
        {"Sector4RandomMission2", false, "S4c_Spawn", "Sector_4c", "UI_SaveGame_06.png"},
        {"Sector5StoryMission5", true, "Objective1_Spawn", "Sector_7", "UI_SaveGame_07.png"},
        {"Sector5RandomMission1", false, "S5b_Spawn", "Sector_5b", "UI_SaveGame_07.png"},
        {"Sector5RandomMission2", false, "S5c_Spawn", "Sector_5c", "UI_SaveGame_07.png"},
        {"Sector6StoryMission6", true, "Objective1_Spawn", "Sector_8", "UI_SaveGame_08.png"},
        {"Sector6RandomMission1", false, "S6b_Spawn", "Sector_6b", "UI_SaveGame_08.png"},
        {"Sector6RandomMission2", false, "S6c_Spawn", "Sector_6c", "UI_SaveGame_08.png"},
        {"Sector7StoryMission7", true, "Objective1_Spawn", "Sector_9", "UI_SaveGame_09.png"},
        {"Sector7RandomMission1", false, "S7b_Spawn", "Sector_7b", "UI_SaveGame_09.png"},
        {"Sector7RandomMission2", false, "S7c_Spawn", "Sector_7c", "UI_SaveGame_09.png"},
        {"Sector8StoryMission8", true, "Objective1_Spawn", "Sector_10", "UI_SaveGame_10.png"},
        {"Sector8RandomMission1", false, "S8b_Spawn", "Sector_8b", "UI_SaveGame_10.png"},
        {"Sector8RandomMission2", false, "S8c_Spawn", "Sector_8c", "UI_SaveGame_10.png"},
        {"Sector9StoryMission9", true, "Objective1_Spawn", "Sector_11", "UI_SaveGame_11.png"},
        {"Sector9RandomMission1", false, "S9b_Spawn", "Sector_9b", "UI_SaveGame_11.png"},
        {"Sector9RandomMission2", false, "S9c_Spawn", "Sector_9c", "UI_SaveGame_11.png"},
        {"Sector10RandomMission1", false, "S10b_Spawn", "Sector_10b", "UI_SaveGame_12.png"},
        {"Sector10RandomMission2", false, "S10c_Spawn", "Sector_10c", "UI_SaveGame_12.png"},
        {"Sector10StoryMission10", true, "Objective1_Spawn", "Sector_12", "UI_SaveGame_12.png"},
    };
    ProgressionManager& progression = ProgressionManager::Instance();
    StatsManager& stats = StatsManager::Instance();
    ASSERT_EQ(progression.GetNumLevelSelections(), 33);
    ASSERT_EQ(stats.GetNumLevelStats(), 33);
    for (int32_t i = 0; i < 33; ++i) {
        // The dynamic cast also proves that each row is a VRLevelSelection, which the unchecked
        // cast in Selection relies on.
        const auto* row = dynamic_cast<const VRLevelSelection*>(progression.GetLevelSelectionAtIndex(i));
        ASSERT_NE(row, nullptr) << i;
        EXPECT_STREQ(row->GetMissionName(), rows[i].mission) << i;
        EXPECT_EQ(row->IsStoryMission(), rows[i].story) << i;
        EXPECT_STREQ(row->GetCheckpointName(), rows[i].checkpoint) << i;
        EXPECT_STREQ(row->GetDatabaseName(), rows[i].level) << i;
        EXPECT_STREQ(row->GetSaveIconFilename(), rows[i].icon) << i;
        EXPECT_EQ(row->GetNumOptionalMissionsToBeCompleted(), 0) << i;
        EXPECT_EQ(row->GetRandomMissionDifficulty(), -1) << i;
        // Statistics and selections share one order, so the same index means the same mission in
        // both lists.
        EXPECT_STREQ(stats.GetLevelStatsAtIndex(i)->GetMissionName(), rows[i].mission) << i;
    }
    // Valid indexes run from 0 to 32; both ends are probed and give null instead of reading
    // outside the list.
    EXPECT_EQ(progression.GetLevelSelectionAtIndex(33), nullptr);
    EXPECT_EQ(progression.GetLevelSelectionAtIndex(-1), nullptr);
    EXPECT_EQ(stats.GetLevelStatsAtIndex(33), nullptr);
    // Building the table also sets up the current record and the save mission, both naming the
    // first row.
    ASSERT_NE(stats.GetCurrentLevelStats(), nullptr);
    EXPECT_STREQ(stats.GetCurrentLevelStats()->GetMissionName(), "Tutorial3_Turret");
    EXPECT_STREQ(stats.GetSaveMissionName(), "Tutorial3_Turret");

    // A later sector waits for the story mission and the first random mission of every sector
    // before it. The second random missions are not required.
    EXPECT_EQ(Prerequisites("Sector3StoryMission3"),
              (std::vector<std::string>{"Sector1StoryMission1", "Sector1RandomMission1", "Sector2StoryMission2",
                                        "Sector2RandomMission1"}));
    // Within sector 3 the random missions open under the same conditions as the story mission.
    EXPECT_EQ(Prerequisites("Sector3RandomMission2"), Prerequisites("Sector3StoryMission3"));
    std::vector<std::string> last;
    // Builds the expected list for the final mission: two names for each of the sectors 1 to 9
    // make 18, and the first random mission of sector 10 is the 19th. The comparison covers the
    // order too, so the story name goes in before the random one.
    for (int k = 1; k <= 9; ++k) {
        last.push_back("Sector" + std::to_string(k) + "StoryMission" + std::to_string(k));
        last.push_back("Sector" + std::to_string(k) + "RandomMission1");
    }
    last.push_back("Sector10RandomMission1");
    EXPECT_EQ(Prerequisites("Sector10StoryMission10"), last);
    EXPECT_EQ(Prerequisites("Sector1RandomMission2"), (std::vector<std::string>{"Sector1StoryMission1"}));
    EXPECT_EQ(Prerequisites("Tutorial1_Attack"), (std::vector<std::string>{"Tutorial2_Assault"}));
    // The first story mission waits for nothing, so a new campaign opens it alongside the first
    // tutorial.
    EXPECT_TRUE(Prerequisites("Sector1StoryMission1").empty());
}

// The statistics manager frees its records when it is uninitialised (the scene holds it); the
// next level start builds both lists again rather than keeping selections without statistics.
TEST_F(CampaignTest, ATableLeftWithoutItsStatisticsIsBuiltAgain)
{
    const int32_t selections = ProgressionManager::Instance().GetNumLevelSelections();
    const int32_t records = StatsManager::Instance().GetNumLevelStats();
    ASSERT_GT(records, 0);
    // Only one of the two lists is emptied, which leaves selections without records.
    StatsManager::Instance().DeleteLevelStats();
    BuildCampaignTable();
    // The count is the same as before and not doubled, so the leftover selections were dropped
    // before the rebuild.
    EXPECT_EQ(ProgressionManager::Instance().GetNumLevelSelections(), selections);
    EXPECT_EQ(StatsManager::Instance().GetNumLevelStats(), records);
    BuildCampaignTable();
    EXPECT_EQ(StatsManager::Instance().GetNumLevelStats(), records) << "a whole table is kept";
}

TEST_F(CampaignTest, ANewCampaignOpensTheFirstTutorialAndChapterOnly)
{
    // These two missions have no unmet prerequisites. They show up in the lists because the build
    // itself runs a status pass that changes them.
    const std::vector<std::string> open = {"Tutorial3_Turret", "Sector1StoryMission1"};
    EXPECT_EQ(Visible(), open);
    EXPECT_EQ(Selectable(), open);
    EXPECT_TRUE(Completed().empty());
    for (int32_t i = 0; i < ProgressionManager::Instance().GetNumLevelSelections(); ++i)
        EXPECT_FALSE(ProgressionManager::Instance().GetLevelSelectionAtIndex(i)->IsComplete()) << i;

    // A second level start adds no rows; a second pass changes nothing.
    BuildCampaignTable();
    EXPECT_EQ(ProgressionManager::Instance().GetNumLevelSelections(), 33);
    EXPECT_EQ(StatsManager::Instance().GetNumLevelStats(), 33);
    // Nothing has been played since the last pass, so all three lists come back empty although the
    // two missions are still open.
    ProgressionManager::Instance().DetermineAllStatus();
    EXPECT_TRUE(Visible().empty());
    EXPECT_TRUE(Selectable().empty());
    EXPECT_TRUE(Completed().empty());
}

TEST_F(CampaignTest, StatusFollowsTheStoredStatistics)
{
    ProgressionManager& progression = ProgressionManager::Instance();
    // Each case plays some missions by setting counters, then states the flags expected on one
    // mission and the three change lists expected from the pass that follows.
    const struct
    {
        const char* name;
        std::function<void()> play;
        const char* mission;
        bool visible, selectable, complete;
        std::vector<std::string> completed, visibleChanges, selectableChanges;
    } cases[] = {
        // A finished random mission: complete, then hidden and unselectable in the same pass.
        {"finished random mission",
         [] {
             // Sector 1's random missions open only after its story mission, so that one is
             // finished first and given a pass of its own. The story mission's completion is
             // thereby already reported and stays out of the expected lists.
             CampaignStats("Sector1StoryMission1").SetCounter(VRLevelStats::NumPrimaryObjectives, 1);
             CampaignStats("Sector1StoryMission1").SetCounter(VRLevelStats::PrimaryObjectivesCompleted, 1);
             ProgressionManager::Instance().DetermineAllStatus();
             CampaignStats("Sector1RandomMission1").SetCounter(VRLevelStats::NumPrimaryObjectives, 2);
             // The completed counter is a bit mask: 3 is 0b11, which covers both objectives.
             CampaignStats("Sector1RandomMission1").SetCounter(VRLevelStats::PrimaryObjectivesCompleted, 3);
         },
         "Sector1RandomMission1",
         false,
         false,
         true,
         {"Sector1RandomMission1"},
         // ... and chapter 2 opens with it.
         {"Sector1RandomMission1", "Sector2StoryMission2", "Sector2RandomMission1", "Sector2RandomMission2"},
         {"Sector1RandomMission1", "Sector2StoryMission2", "Sector2RandomMission1", "Sector2RandomMission2"}},
        // A finished story mission stays visible and selectable while a bonus is open.
        {"story mission with a bonus open",
         [] {
             CampaignStats("Tutorial3_Turret").SetCounter(VRLevelStats::NumPrimaryObjectives, 1);
             CampaignStats("Tutorial3_Turret").SetCounter(VRLevelStats::PrimaryObjectivesCompleted, 1);
             CampaignStats("Tutorial3_Turret").SetCounter(VRLevelStats::NumBonusObjectives, 2);
             // The value 1 sets one bit of two, so one bonus is still open. The mission keeps its
             // visible and selectable flags, so only Tutorial2_Assault, which it unlocks, appears
             // in the change lists.
             CampaignStats("Tutorial3_Turret").SetCounter(VRLevelStats::BonusObjectivesCompleted, 1);
         },
         "Tutorial3_Turret",
         true,
         true,
         true,
         {"Tutorial3_Turret"},
         {"Tutorial2_Assault"},
         {"Tutorial2_Assault"}},
        {"story mission with every bonus done",
         [] {
             CampaignStats("Tutorial3_Turret").SetCounter(VRLevelStats::NumPrimaryObjectives, 1);
             CampaignStats("Tutorial3_Turret").SetCounter(VRLevelStats::PrimaryObjectivesCompleted, 1);
             CampaignStats("Tutorial3_Turret").SetCounter(VRLevelStats::NumBonusObjectives, 2);
             // With 3, or 0b11, both bonuses are done. The mission stays visible but can no longer
             // be selected, so it is missing from the visible changes and present in the
             // selectable ones.
             CampaignStats("Tutorial3_Turret").SetCounter(VRLevelStats::BonusObjectivesCompleted, 3);
         },
         "Tutorial3_Turret",
         true,
         false,
         true,
         {"Tutorial3_Turret"},
         {"Tutorial2_Assault"},
         {"Tutorial3_Turret", "Tutorial2_Assault"}},
        // Bits without any objective never complete a mission.
        {"no primary objectives",
         [] { CampaignStats("Sector1StoryMission1").SetCounter(VRLevelStats::PrimaryObjectivesCompleted, 7); },
         "Sector1StoryMission1",
         true,
         true,
         false,
         {},
         {},
         {}},
    };
    for (const auto& c : cases) {
        // The reset leaves the campaign as a new game has it, with the opening missions already
        // reported. The pass after play() therefore lists only what the case itself caused.
        ResetCampaignProgress();
        c.play();
        progression.DetermineAllStatus();
        const LevelSelection& selection = Selection(c.mission);
        EXPECT_EQ(selection.IsVisible(), c.visible) << c.name;
        EXPECT_EQ(selection.IsSelectable(), c.selectable) << c.name;
        EXPECT_EQ(selection.IsComplete(), c.complete) << c.name;
        EXPECT_EQ(Completed(), c.completed) << c.name;
        EXPECT_EQ(Visible(), c.visibleChanges) << c.name;
        EXPECT_EQ(Selectable(), c.selectableChanges) << c.name;
        // The counters are cleared after each case so that the next one does not begin with
        // objectives already done.
        for (int32_t i = 0; i < StatsManager::Instance().GetNumLevelStats(); ++i)
            StatsManager::Instance().GetLevelStatsAtIndex(i)->Reset();
    }

    // Lookups ignore case; an unknown name gives null.
    EXPECT_EQ(progression.GetLevelSelection("sector1storymission1"), &Selection("Sector1StoryMission1"));
    EXPECT_EQ(StatsManager::Instance().GetLevelStats("TUTORIAL3_TURRET"), &CampaignStats("Tutorial3_Turret"));
    EXPECT_EQ(progression.GetLevelSelection("Sector11StoryMission11"), nullptr);
    EXPECT_EQ(progression.GetLevelSelection(nullptr), nullptr);
}

TEST(VRLevelStatsTest, PercentCompleteAndObjectiveCounts)
{
    VRLevelStats stats("Mission");
    // A record without objectives reports zero percent, so the empty total never acts as a
    // divisor.
    EXPECT_EQ(stats.GetPercentComplete(), 0.0f);
    stats.SetCounter(VRLevelStats::NumPrimaryObjectives, 3);
    stats.SetCounter(VRLevelStats::NumBonusObjectives, 1);
    // Each set bit is one finished objective: 0b101 means the first and third. Two of three
    // primaries and none of one bonus give 2 / 4 = 0.5.
    stats.SetCounter(VRLevelStats::PrimaryObjectivesCompleted, 0b101);
    EXPECT_FLOAT_EQ(stats.GetPercentComplete(), 0.5f);
    EXPECT_EQ(stats.GetNumPrimaryObjectivesCompleted(), 2);
    EXPECT_FALSE(stats.ArePrimaryObjectivesComplete());
    stats.SetCounter(VRLevelStats::PrimaryObjectivesCompleted, 0b111);
    stats.SetCounter(VRLevelStats::BonusObjectivesCompleted, 1);
    EXPECT_TRUE(stats.AreAllObjectivesComplete());
    // The finished bits from above are still set, yet a negative total must give zero and not a
    // negative or oversized share.
    stats.SetCounter(VRLevelStats::NumPrimaryObjectives, -4);
    stats.SetCounter(VRLevelStats::NumBonusObjectives, 0);
    EXPECT_EQ(stats.GetPercentComplete(), 0.0f);
    // Counters outside the list are refused.
    stats.SetCounter(VRLevelStats::CounterCount, 5);
    EXPECT_EQ(stats.GetCounter(VRLevelStats::CounterCount), 0);
}

// The record is a 64-byte name, a 4-byte completion time at offset 64 and twenty 4-byte counters
// from offset 68: 64 + 4 + 80 = 148. Stored data depends on this layout, so a new field or a
// changed order breaks the reading of existing records.
TEST(VRLevelStatsTest, TheStoredRecordIsOneHundredFortyEightLittleEndianBytes)
{
    VRLevelStats stats("Sector2StoryMission2");
    // Four different bytes make the byte order visible: the low byte 0x04 lands at offset 64 and
    // the high byte 0x01 at offset 67.
    stats.SetCompletionTime(0x01020304);
    for (uint32_t i = 0; i < VRLevelStats::CounterCount; ++i)
        stats.SetCounter(i, static_cast<int32_t>(100 + i));
    EXPECT_EQ(stats.GetStoredSize(), 148u);

    // Two bytes more than a record needs, so that a write past the end would show in record[148].
    uint8_t record[150] = {};
    uint8_t* cursor = record;
    // One byte too few makes Write refuse as a whole: it returns 0, leaves the cursor in place and
    // stores nothing, not even the start of the name.
    EXPECT_EQ(stats.Write(cursor, 147), 0u);
    EXPECT_EQ(cursor, record);
    EXPECT_EQ(record[0], 0);
    ASSERT_EQ(stats.Write(cursor, sizeof(record)), 148u);
    // The cursor is moved past the record, so several records can be written one after the other.
    EXPECT_EQ(cursor, record + 148);
    EXPECT_STREQ(reinterpret_cast<const char*>(record), "Sector2StoryMission2");
    EXPECT_EQ(record[63], 0);
    EXPECT_EQ(record[64], 0x04);
    EXPECT_EQ(record[67], 0x01);
    EXPECT_EQ(record[68], 100);
    // Counter 19 is the last one, at offset 68 + 76 = 144, and holds 100 + 19. The value fits in
    // one byte, so checking the low byte is enough.
    EXPECT_EQ(record[68 + 4 * 19], 119);
    EXPECT_EQ(record[148], 0);

    VRLevelStats read("Other");
    const uint8_t* in = record;
    // Read follows the same rule as Write: with too few bytes it returns 0 and changes neither the
    // record nor the cursor.
    EXPECT_EQ(read.Read(in, 100), 0u);
    EXPECT_STREQ(read.GetMissionName(), "Other");
    EXPECT_EQ(in, record);
    ASSERT_EQ(read.Read(in, 148), 148u);
    EXPECT_EQ(in, record + 148);
    EXPECT_STREQ(read.GetMissionName(), "Sector2StoryMission2");
    EXPECT_EQ(read.GetCompletionTime(), 0x01020304);
    for (uint32_t i = 0; i < VRLevelStats::CounterCount; ++i)
        EXPECT_EQ(read.GetCounter(i), static_cast<int32_t>(100 + i)) << i;

    // A name that fills its field without a zero byte is cut inside it.
    std::memset(record, 'N', 64);
    in = record;
    ASSERT_EQ(read.Read(in, 148), 148u);
    // All 64 bytes are filled, but one place is needed for the closing zero, so 63 characters
    // remain.
    EXPECT_EQ(std::string(read.GetMissionName()), std::string(63, 'N'));
}

TEST_F(CampaignTest, TheRestorePointRoundTripsTheCurrentMission)
{
    StatsManager& stats = StatsManager::Instance();
    // The live record is separate from the table's record for the same mission. Progress made in
    // it reaches the table through CreateRestorePoint and comes back through RestoreLevelStats.
    VRLevelStats* live = stats.GetCurrentLevelStats();
    ASSERT_NE(live, nullptr);
    live->SetMissionName("Tutorial3_Turret");
    live->SetCompletionTime(75);
    live->SetCounter(VRLevelStats::XPEarned, 40);
    // Without a current selection the current level decides, and no level is loaded: nothing
    // matches until the first mission has no level either.
    ASSERT_STREQ(m_game.GetMissionName(), "");
    stats.CreateRestorePoint();
    // The table's record still has its initial time although the live one says 75, so a restore
    // point without a matching mission copies nothing.
    EXPECT_EQ(CampaignStats("Tutorial3_Turret").GetCompletionTime(), 0);

    // With this change the first mission counts as the current one, and the next restore point
    // copies the live record into its table entry.
    ProgressionManager::Instance().GetLevelSelection("Tutorial3_Turret")->SetDatabaseName("");
    stats.CreateRestorePoint();
    EXPECT_EQ(CampaignStats("Tutorial3_Turret").GetCompletionTime(), 75);
    EXPECT_EQ(CampaignStats("Tutorial3_Turret").GetCounter(VRLevelStats::XPEarned), 40);

    // The live record is wiped and renamed so that the values checked below can only have come
    // from the table. The wrong name does not mislead the restore, which brings the mission's own
    // name back along with the time and the counter.
    live->Reset();
    live->SetMissionName("Elsewhere");
    stats.RestoreLevelStats();
    EXPECT_STREQ(live->GetMissionName(), "Tutorial3_Turret");
    EXPECT_EQ(live->GetCompletionTime(), 75);
    EXPECT_EQ(live->GetCounter(VRLevelStats::XPEarned), 40);
}

} // namespace
