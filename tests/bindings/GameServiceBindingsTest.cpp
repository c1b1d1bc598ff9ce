/*
 * Runs Lua snippets against the script bindings of the campaign, statistics, save data, store and
 * sound emitter objects and compares the printed results with expected text. Eval gives a
 * snippet's results joined by spaces, or a text starting with "error:", while Error gives an empty
 * text when the snippet ran without one. The fixtures bring singletons and local services into a
 * known state in SetUp and take it back in TearDown. Globals such as p, v, m or e, and the objects
 * behind them, live on from one snippet to the next within a test, so the order of the rows
 * matters.
 */
#include "BindingTestSupport.h"

#include "audio/AudioAssetTypes.h"
#include "audio/SoundEmitterEntity.h"
#include "audio/SoundManager.h"
#include "core/StringUtil.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/entity/EntityHandle.h"
#include "engine/services/ServiceTable.h"
#include "game/AchievementManager.h"
#include "game/LevelSelection.h"
#include "game/ProfileDataJob.h"
#include "game/ProgressionManager.h"
#include "game/SaveDataManager.h"
#include "game/ScoreRankingManager.h"
#include "game/StatsManager.h"
#include "game/VRLevelSelection.h"
#include "game/VRLevelStats.h"
#include "platform/audio/NullAudioSystem.h"
#include "platform/store/LocalStorePlatform.h"
#include "support/AssetTestSupport.h"
#include "support/AudioBankWriter.h"
#include "support/ScopedEnv.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// The campaign as the managers hold it: three entries (a plain one, a story mission, a
// random mission) and a statistics record per entry, the second being the live statistics'.
class ProgressBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        ProgressionManager& progression = ProgressionManager::Instance();
        // The manager is a singleton that outlives the test, so entries left by earlier code would
        // shift the counts and indexes that the rows rely on.
        progression.DeleteLevelSelections();
        progression.AddLevelSelection(new LevelSelection("Mission A", "a.tga"));
        // The third argument makes an entry a story mission and the last is the random mission's
        // difficulty: the rows read true from entry 1 and 2 from entry 2. Entry 0 is a plain
        // LevelSelection so that the cast to the VR type has something to refuse.
        progression.AddLevelSelection(new VRLevelSelection("Mission B", "b.tga", true, 0, -1));
        progression.AddLevelSelection(new VRLevelSelection("Mission C", "c.tga", false, 0, 2));
        StatsManager& stats = StatsManager::Instance();
        stats.DeleteLevelStats();
        stats.AddLevelStats(new LevelStats("Mission A"));
        stats.AddLevelStats(new VRLevelStats("Mission B"));
        // Must come before the script line below, because v is cast from the current record. The
        // list still holds two records afterwards.
        stats.CreateCurrentLevelStats("Mission B");
        // ASSERT stops the test here if a getter or the cast raises an error, since the rows would
        // otherwise fail on unset globals.
        ASSERT_EQ(Error("p = Engine.GetProgressionManager() s = Engine.GetStatsManager() "
                        "v = Engine.CastToVRLevelStats(s:GetCurrentLevelStats())"),
                  "");
    }
    void TearDown() override
    {
        ProgressionManager::Instance().DeleteLevelSelections();
        StatsManager::Instance().DeleteLevelStats();
        // Makes a new current record under an empty name, so Mission B does not stay the live one
        // for whatever runs next.
        StatsManager::Instance().CreateCurrentLevelStats("");
        BindingTest::TearDown();
    }
    // Uses EXPECT, so a failing row is reported with its snippet and the remaining rows still run.
    // As rows build on the state left by earlier ones, the first failure is the one to look at.
    static void ExpectCases(std::initializer_list<SnippetCase> cases)
    {
        for (const SnippetCase& c : cases)
            EXPECT_EQ(Eval(c.m_code), c.m_expected) << c.m_code;
    }
};

// The rows work on the single record v and add up. With three primary objectives, bits 0 and 2
// give 2 of 3, or 0.667, and bit 1 then makes it 3 of 3. The node counters are capped: five
// increments with four nodes read 4. A count of zero is treated differently by kind: no mining
// nodes means all are collected, at 0 percent, while no bonus objectives means they are not
// complete, even with a bonus bit set.
TEST_F(ProgressBindingsTest, StatisticsCounters)
{
    // Mining bits and the mining count are separate: setting node 3 gives the mask 8 (1 shifted by
    // 3) but leaves the count at 0, and 35 reads the same bit, as 35 mod 32 is 3. Energy of 2.9 is
    // read back as 2. After the fighter writes to classes 3 and -1 the total is 5 + 1 = 6 and the
    // basestars still read 4, which shows that no neighbouring counter was hit. Error texts count
    // the object as argument 1, so the flag of SetPrimaryObjectiveComplete is argument 3.
    ExpectCases({
        // Objectives: bits over the count.
        {"(function() v:SetNumPrimaryObjectives(3) v:SetPrimaryObjectiveComplete(0, true) "
         "v:SetPrimaryObjectiveComplete(2, true) return v:GetNumPrimaryObjectivesCompleted(), "
         "v:ArePrimaryObjectivesComplete(), math.abs(v:GetPrimaryPercentComplete() - 0.667) < 0.001 end)()",
         "2 false true"},
        {"(function() v:SetPrimaryObjectiveComplete(1, true) return v:ArePrimaryObjectivesComplete(), "
         "v:GetPrimaryPercentComplete(), v:AreAllObjectivesComplete(), v:GetPercentComplete() end)()",
         "true 1 false 1"},
        // Bit (index mod 32): 33 reads bit 1, -1 bit 31.
        {"(function() v:SetPrimaryObjectiveComplete(1, false) return v:IsPrimaryObjectiveComplete(33), "
         "v:IsPrimaryObjectiveComplete(0), v:IsPrimaryObjectiveComplete(32) end)()",
         "false true true"},
        {"(function() v:SetBonusObjectiveComplete(-1, true) return v:IsBonusObjectiveComplete(31), "
         "v:GetNumBonusObjectivesCompleted(), v:AreBonusObjectivesComplete(), v:GetBonusPercentComplete() end)()",
         "true 1 false 0"},
        // Node counts never pass the number of nodes.
        {"(function() v:SetNumSalvageNodes(4) for i = 1, 5 do v:IncrementNumSalvageNodesCollected() end "
         "return v:GetNumSalvageNodesCollected(), v:AreAllSalvageNodesCollected(), "
         "v:GetSalvageNodesPercentCollected() end)()",
         "4 true 1"},
        {"v:AreAllMiningNodesCollected(), v:GetMiningNodesPercentCollected(), v:GetNumMiningNodesCollected()",
         "true 0 0"},
        {"(function() v:SetMiningNodeCollected(3, true) return v:GetMiningNodesCollected(), "
         "v:GetNumMiningNodesCollected(), v:IsMiningNodeCollected(3), v:IsMiningNodeCollected(35) end)()",
         "8 0 true true"},
        {"(function() v:SetXPEarned(120) v:AddXP(-50) v:AddSalvageCredits(7) v:AddEnergyConsumed(2.9) "
         "return v:GetXPEarned(), v:GetSalvageCreditsEarned(), v:GetEnergyConsumed() end)()",
         "70 7 2"},
        {"(function() v:IncrementNumRespawns() v:IncrementNumRecharges() v:IncrementNumKraalFrigateDestroyed() "
         "v:SetNumKraalBasestarsDestroyed(3) v:IncrementNumKraalBasestarsDestroyed() return v:GetNumRespawns(), "
         "v:GetNumRecharges(), v:GetNumKraalFrigatesDestroyed(), v:GetNumKraalBasestarsDestroyed() end)()",
         "1 1 1 4"},
        // Fighter classes 0..2; another class reads 0 and changes nothing.
        {"(function() v:SetNumKraalFightersDestroyed(0, 5) v:IncrementNumKraalFightersDestroyed(2) "
         "v:SetNumKraalFightersDestroyed(3, 9) v:SetNumKraalFightersDestroyed(-1, 9) "
         "v:IncrementNumKraalFightersDestroyed(3) v:IncrementNumKraalFightersDestroyed(tonumber('-2147483648')) "
         "return v:GetNumKraalFightersDestroyed(0), v:GetNumKraalFightersDestroyed(2), "
         "v:GetNumKraalFightersDestroyed(3), v:GetNumKraalFightersDestroyed(-1), "
         "v:GetTotalKraalFightersDestroyed(), v:GetNumKraalBasestarsDestroyed() end)()",
         "5 1 0 0 6 4"},
        {"(function() v:SetIconUnlocked(4) return v:IsIconUnlocked(4), v:IsIconUnlocked(5) end)()", "true false"},
        {"v:IsMiningNodeCollected(-1)", "error: number must not be negative"},
        {"v:SetMiningNodeCollected(-1, true)", "error: number must not be negative"},
        {"v:IsIconUnlocked(-3)", "error: number must not be negative"},
        {"v:SetPrimaryObjectiveComplete(1, 1)",
         "error: Error in SetPrimaryObjectiveComplete (arg 3), expected 'bool' got 'number'"},
        {"v.GetXPEarned(5)", "error: Error in GetXPEarned (arg 1), expected 'VRLevelStats const *' got 'number'"},
        {"v.GetXPEarned(s)",
         "error: Error in VRLevelStats_GetXPEarned (arg 1), expected 'VRLevelStats *' got 'StatsManager *'"},
        // The reset keeps the name.
        {"(function() v:SetCompletionTime(99) v:Reset() return v:GetMissionName(), v:GetCompletionTime(), "
         "v:GetXPEarned(), v:GetNumSalvageNodes(), v:GetMiningNodesCollected(), v:IsIconUnlocked(4) end)()",
         "Mission B 0 0 0 0 false"},
    });
}

// Lookups by name ignore case, and an unknown name, nil or an index outside the list gives nil
// rather than an error. The casts to the VR types also give nil, both for a plain object and for
// nil, so a script can use them to test the type.
TEST_F(ProgressBindingsTest, ListsNamesAndCasts)
{
    // A second DetermineAllStatus straight after the first ends with no visible entry where the
    // first had some, so the two calls are not the same as one. The optional mission count is
    // called without an object: it is 0 after entry 2 has been reset and 1 once that entry is
    // complete again. The row that leaves it complete therefore has to follow the reset row.
    ExpectCases({
        {"p:GetNumLevelSelections(), p:GetLevelSelection('mission b'):GetMissionName(), "
         "p:GetLevelSelection('Mission Z'), p:GetLevelSelection(nil)",
         "3 Mission B nil nil"},
        {"p:GetLevelSelectionAtIndex(0):GetSaveIconFilename(), p:GetLevelSelectionAtIndex(3), "
         "p:GetLevelSelectionAtIndex(-1), p:GetVisibleLevelSelectionAtIndex(0)",
         "a.tga nil nil nil"},
        {"Engine.CastToVRLevelSelection(p:GetLevelSelectionAtIndex(0)), "
         "Engine.CastToVRLevelSelection(p:GetLevelSelectionAtIndex(1)):IsStoryMission(), "
         "Engine.CastToVRLevelSelection(p:GetLevelSelectionAtIndex(2)):GetRandomMissionDifficulty()",
         "nil true 2"},
        {"(function() p:DetermineAllStatus() local first = p:GetNumVisibleLevelSelections() "
         "p:DetermineAllStatus() return first > 0, p:GetNumVisibleLevelSelections(), "
         "p:GetNumSelectableLevelSelections(), p:GetNumCompletedLevelSelections() end)()",
         "true 0 0 0"},
        {"(function() local e = p:GetLevelSelectionAtIndex(2) e:SetIsComplete(true) e:SetIsVisible(true) "
         "local was = e:IsComplete() e:Reset() return was, e:IsComplete(), e:IsVisible(), "
         "Engine.VRLevelSelection_GetNumOptionalMissionsCompleted() end)()",
         "true false false 0"},
        {"(function() p:GetLevelSelectionAtIndex(2):SetIsComplete(true) "
         "return Engine.VRLevelSelection_GetNumOptionalMissionsCompleted() end)()",
         "1"},
        {"s:GetNumLevelStats(), s:GetLevelStats('MISSION A'):GetMissionName(), s:GetLevelStats('x'), "
         "s:GetLevelStats(nil), s:GetLevelStatsAtIndex(2), s:GetLevelStatsAtIndex(-1)",
         "2 Mission A nil nil nil nil"},
        {"Engine.CastToVRLevelStats(s:GetLevelStatsAtIndex(0)), "
         "Engine.CastToVRLevelStats(s:GetLevelStatsAtIndex(1)):GetMissionName(), Engine.CastToVRLevelStats(nil)",
         "nil Mission B nil"},
        {"Engine.VRLevelSelection_GetNumOptionalMissionsCompleted(1)",
         "error: Error in VRLevelSelection_GetNumOptionalMissionsCompleted expected 0..0 args, got 1"},
    });
}

// The save-data manager of a temporary data home with a game that has a user.
class SaveHost final : public SaveDataHost {
public:
    int32_t GetInputPrimaryUserIndex() const override { return 0; }
    uint64_t GetUserId() const override { return 7; }
    void QueuePause() override { }
    // The indicator calls report success although nothing is drawn.
    bool ShowIndicator(int32_t, const char*) override { return true; }
    bool SetIndicatorAlpha(int32_t, float) override { return true; }
    void ReleaseIndicator(int32_t) override { }
};

// The save manager and the profile job are singletons that are given pointers to members of this
// fixture, the host and the profile buffer. TearDown has to withdraw both before the members are
// destroyed.
class SaveDataBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        // An empty path would turn the file paths built from it into paths at the root of the file
        // system.
        ASSERT_FALSE(m_temp.Path().empty());
        SaveDataManager::Instance().SetHost(&m_host);
        ProfileDataJob::Instance().SetBuffer(m_profile, sizeof(m_profile));
        ASSERT_EQ(Error("m = Engine.GetSaveDataManager()"), "");
    }
    void TearDown() override
    {
        ProfileDataJob::Instance().SetBuffer(nullptr, 0);
        // Clear runs while the host is still set; the host is taken away only afterwards.
        SaveDataManager::Instance().Clear();
        SaveDataManager::Instance().SetHost(nullptr);
        BindingTest::TearDown();
    }
    // Has to be declared before m_dataHome, whose initialiser reads the path. Destruction runs the
    // other way round, so the environment variable is dealt with before the folder object goes.
    TempFolder m_temp;
    ScopedEnv m_dataHome{"XDG_DATA_HOME", m_temp.Path()};
    SaveHost m_host;
    uint8_t m_profile[ProfileDataJob::BufferSize] = {};
};

// There are five slots, 0 to 4, so 5 is the first index past the end and -1 the first before it.
// Both answer false, and the time stamp is an empty text, which shows as two spaces in a row in
// the expected result.
TEST_F(SaveDataBindingsTest, SlotsStatusesAndProfileJobs)
{
    for (const SnippetCase& c : std::initializer_list<SnippetCase>{
             {"m:GetMaxSaveSlots(), m:GetStatusConfirmOverwrite(), m:GetStatusGenericError(), "
              "m:GetStatusInProgress(), m:GetStatusDataCorrupt(), m:GetStatusNoExistingData()",
              "5 4 3 0 14 9"},
             {"m:IsCorrupt(5), m:IsUserContent(5), m:GenerateTimeStampString(5), m:HasSaveData(5)",
              "false false  false"},
             {"m:IsCorrupt(-1), m:IsUserContent(-1), m:GenerateTimeStampString(-1), "
              "m:HasSaveData(tonumber('-2147483648'))",
              "false false  false"},
             {"(function() m:EnableAutoSave(false) local off = m:IsAutoSaveEnabled() m:EnableAutoSave(true) "
              "return off, m:IsAutoSaveEnabled() end)()",
              "false true"},
             // Every starter answers 0, also when nothing starts (no slot selected).
             {"m:PerformSave(), m:PerformLoad(), m:PerformDelete(), m:CancelOperation(), m:IsOperationComplete()",
              "0 0 0 0 true"},
             {"m:EnableAutoSave(1)", "error: Error in EnableAutoSave (arg 2), expected 'bool' got 'number'"},
             {"m.GetOperationStatus(nil)",
              "error: Error in GetOperationStatus (arg 1), expected 'SaveDataManager const *' got 'nil'"},
         })
        EXPECT_EQ(Eval(c.m_code), c.m_expected) << c.m_code;

    // A profile read of a file that is not there ends as a failure, a write as a success.
    const std::string poll = "while not m:IsProfileOperationComplete() do end return m:GetProfileOperationStatus()";
    // The read has to come before the write, because the write creates the file whose absence
    // makes the read fail. The 3 is the value that GetStatusGenericError returned above. The
    // polling loop has no limit, so an operation that never completes would hang the test.
    EXPECT_EQ(Eval("(function() m:PerformLoadProfile() " + poll + " end)()"), "3");
    EXPECT_EQ(Eval("(function() m:PerformSaveProfile() " + poll + " end)()"), "1");
    // Shows that the write went below the temporary XDG_DATA_HOME and not into the real data
    // folder of the user.
    EXPECT_TRUE(std::filesystem::exists(m_temp.Path() + "/Voidrunners/PRO-DATA.DAT"));
}

// The local store layer in a temporary folder, counting the statistics requests that reach it.
class CountingStore final : public platform::LocalStorePlatform {
public:
    using LocalStorePlatform::LocalStorePlatform;
    bool RequestCurrentStats() override
    {
        // Counts first and then forwards, so the request still takes its normal course and can be
        // answered by RunCallbacks.
        ++m_requests;
        return LocalStorePlatform::RequestCurrentStats();
    }
    int m_requests = 0;
};

class StoreBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        ASSERT_FALSE(m_temp.Path().empty());
        // The store is running before the ranking and achievement managers are started, and
        // TearDown shuts it down after the achievement manager.
        ASSERT_TRUE(m_store.Init());
        ScoreRankingManager::Instance().Initialize();
        AchievementManager::Instance().Start();
    }
    void TearDown() override
    {
        // Lets outstanding leaderboard requests finish before the achievement manager and the
        // store go away.
        Settle();
        AchievementManager::Instance().Shutdown();
        // The leaderboard test has already shut the store down, so there this is a second call.
        m_store.Shutdown();
        BindingTest::TearDown();
    }
    // Writes one leaderboard file below the store's root, with a user id and a completion time on
    // each line in the boards used here.
    void WriteBoard(const std::string& name, const std::string& rows)
    {
        std::filesystem::create_directories(m_temp.Path() + "/store/leaderboards");
        // The stream is a temporary that is closed at the end of the statement, so the rows are on
        // disk before a read is started.
        std::ofstream(m_temp.Path() + "/store/leaderboards/" + name) << rows;
    }
    // Frames until every leaderboard request has finished.
    void Settle()
    {
        // A frame needs both the manager's update and the store's callbacks. The limit of 64 keeps
        // a request that never finishes from hanging the test; the loop then simply ends, and the
        // checks that follow have to notice it.
        for (int frame = 0; frame < 64 && ScoreRankingManager::Instance().IsReadingScores(); ++frame) {
            ScoreRankingManager::Instance().Update();
            m_store.RunCallbacks();
        }
    }
    TempFolder m_temp;
    // Takes its path from m_temp, which therefore has to be declared first.
    CountingStore m_store{m_temp.Path() + "/store", 31};
};

// Covers the limit on pending requests, the rows of a finished read and the connection status. A
// start function answers 1 when the request was taken and 0 when it was not.
TEST_F(StoreBindingsTest, LeaderboardRingRowsAndRank)
{
    ASSERT_EQ(Error("r = Engine.ScoreRankingManager_Instance()"), "");
    // Ten reads are accepted and the eleventh is refused, hence ten ones and a zero. No frame runs
    // in between, so none of them can finish, and the status reads 2 while they are pending.
    EXPECT_EQ(Eval("(function() local t = {} for i = 1, 11 do t[i] = r:ReadScoresUser(1) end "
                   "return table.concat(t, ''), r:GetStatus(), r:GetMaxRows() end)()"),
              "11111111110 2 10");
    // Empties the ring, which is full at this point, so that the read of the written board can be
    // accepted.
    Settle();
    WriteBoard("Sector2a", "2 10\n3 20\n4 30\n");
    ASSERT_EQ(Eval("r:ReadScoresOverall(2, 1)"), "1");
    Settle();
    // The board has three entries, so row 2 is the last valid one, with the time 30. Row 3 is
    // inside the ten rows but empty, while 10 and -1 lie outside them and read 0 or an empty name.
    // The rows that read the board come before the one with UpdateScoresFriendsIndex, because that
    // call starts a new request and puts the status back to 2.
    for (const SnippetCase& c : std::initializer_list<SnippetCase>{
             {"r:GetStatus(), r:IsReadingScores(), r:GetNumEntries(), r:GetMaxRows()", "1 false 3 10"},
             {"r:IsRowValid(0), r:GetRowRank(0), r:GetRowCompletionTime(2), r:IsRowValid(3)", "true 1 30 false"},
             {"r:GetRowRank(10), r:GetRowOnlineName(-1), r:GetRowCompletionTime(tonumber('-2147483648')), "
              "r:IsRowValid(10)",
              "0  0 false"},
             // The user (id 1) has no time on the board: rank 0, not the first place's 1.
             {"r:GetUserRank()", "0"},
             {"r:ShowPlayerProfile(0), r:ShowPlayerProfile(5)", "1 0"},
             {"r:UpdateScoresFriendsIndex(11), r:SubmitScore(12, 5), r:GetStatus()", "1 0 2"},
             {"r:SubmitScore(1, 'x')", "error: Error in SubmitScore (arg 3), expected 'int' got 'string'"},
             {"Engine.ScoreRankingManager_Instance(1)",
              "error: Error in ScoreRankingManager_Instance expected 0..0 args, got 1"},
             {"Engine.GetNetworkServer():GetConnectionStatus()", "3"},
         })
        EXPECT_EQ(Eval(c.m_code), c.m_expected) << c.m_code;
    // Done last, as the rows above need a running store. The connection status then changes from 3
    // to -1.
    m_store.Shutdown();
    EXPECT_EQ(Eval("Engine.GetNetworkServer():GetConnectionStatus()"), "-1");
}

// Unlocking works before the statistics have arrived, as IsInitialized is still false in the first
// row. That row also sets the globals a and b for the later ones. Names are compared with case, so
// 'pilot' is not 'Pilot'. The number 5 passes as a string, since Lua converts numbers to strings,
// and merely matches no achievement, while a table is refused with an error.
TEST_F(StoreBindingsTest, AchievementsUnlockOnceByTheirExactName)
{
    for (const SnippetCase& c : std::initializer_list<SnippetCase>{
             {"(function() a = Engine.AchievementManager_Instance() b = Engine.AchievementManager_Instance() "
              "return a:IsInitialized() end)()",
              "false"},
             // One object: the second handle sees the first one's unlock.
             {"a:UnlockAchievement('Pilot'), b:UnlockAchievement('Pilot'), a:UnlockAchievement('Pilot')",
              "true false false"},
             {"a:UnlockAchievement('pilot'), a:UnlockAchievement('NoSuchThing'), a:UnlockAchievement(nil)",
              "false false false"},
             {"a:UnlockAchievement(5)", "false"},
             {"a:UnlockAchievement({})",
              "error: Error in UnlockAchievement (arg 2), expected 'char const *' got 'table'"},
         })
        EXPECT_EQ(Eval(c.m_code), c.m_expected) << c.m_code;

    // Statistics are asked for until they have arrived, then no more.
    ASSERT_EQ(Error("a:LoadAchievementData()"), "");
    // SetUp, the unlock attempts and this load have together made exactly one request.
    EXPECT_EQ(m_store.m_requests, 1);
    m_store.RunCallbacks();
    EXPECT_EQ(Eval("a:IsInitialized()"), "true");
    ASSERT_EQ(Error("a:LoadAchievementData()"), "");
    // The count would be 2 if the second load had asked again.
    EXPECT_EQ(m_store.m_requests, 1);
}

// A sound emitter of a looping event on the null sound layer.
class EmitterBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        // Load and Unload call handlers through AssetTypeTable, so the audio types have to be
        // registered before the first asset is loaded.
        AudioAssetTypes::Register();
        InstallService(&ServiceTable::m_soundManager, &m_manager);
        // Has to be set before Initialize, which needs the layer. The lambda captures the fixture,
        // so TearDown replaces the factory before the fixture is destroyed.
        SoundManager::SetLayerFactory([this] { return platform::audio::CreateNullEventSystem(&m_control); });
        m_manager.Initialize();
        ASSERT_TRUE(m_manager.IsActive());
        AudioProjectWriter project("Level.fev");
        project.AddCategory("Ingame");
        AudioEventSpec hum;
        // A looping sound does not run out by itself, so the playing and paused checks do not
        // depend on the length of the tone.
        hum.m_looping = true;
        // The same name is given to the wave asset built below; the two must match for the event
        // to find its sound.
        hum.m_waves = {"Tone0.wav"};
        project.AddEvent(project.AddGroup(AudioProjectWriter::Top, "Level"), "Hum", hum);
        m_project = asset_bytes::Designer(project.Write());
        AudioBankWriter bank;
        bank.AddSubSound(8000, 1, 16, AudioBankWriter::Tone(8000, 440.0f, 0.5f, 0.5f));
        m_tone = asset_bytes::Wav(0, "Tone0.wav", bank.Write());
        Load(AssetTypeTable::TypeDesigner, m_project);
        Load(AssetTypeTable::TypeWav, m_tone);

        SoundEmitterEntityData data;
        // The emitter refers to its project by the address of the loaded bytes, so m_project must
        // not be resized or reassigned while the emitter is in use.
        data.m_sound.m_soundAsset = m_project.data();
        // The path is made of the group "Level" and the event "Hum" added to the project above;
        // the copy is bounded by the size of the field.
        StringCopy(data.m_sound.m_eventName, "Level/Hum", sizeof(data.m_sound.m_eventName));
        data.m_sound.m_outerRadius = -1.0f;
        data.m_id = EntityID::Dynamic(77);
        m_emitter.Initialize(data);
        // The handle for this id is fetched and given to the script below, so the emitter has to
        // be registered first.
        EntityHandle::Register(&m_emitter, data.m_id);
        m_emitter.PostInitialize(&data);
        // The type name has to be the one the binding expects, as arguments are checked by type.
        // The script gets a handle, not the emitter, and casts it in the next step.
        SetGlobalObject("handle", EntityHandle::Get(data.m_id), "EntityHandle *");
        ASSERT_EQ(Error("e = Engine.CastToSoundEmitterEntity(handle)"), "");
    }
    // Undoes SetUp roughly in reverse: the emitter goes first, while the manager and its assets
    // still exist, and the wave is unloaded before the project. The handle, the factory and the
    // service entry all lead to members of this fixture and must not outlive it.
    void TearDown() override
    {
        m_emitter.Uninitialize();
        EntityHandle::ClearHandle(m_emitter.GetEntityID());
        Unload(AssetTypeTable::TypeWav, m_tone);
        Unload(AssetTypeTable::TypeDesigner, m_project);
        m_manager.Shutdown();
        SoundManager::SetLayerFactory(nullptr);
        InstallService(&ServiceTable::m_soundManager, nullptr);
        BindingTest::TearDown();
    }
    // Points into the vector without copying, so load and unload are given the same address as
    // long as the vector is left alone.
    static AssetData DataOf(std::vector<uint8_t>& bytes)
    {
        AssetData data;
        data.m_cpu = bytes.data();
        data.m_cpuSize = static_cast<uint32_t>(bytes.size());
        return data;
    }
    static void Load(uint32_t type, std::vector<uint8_t>& bytes) { AssetTypeTable::Get(type)->m_load(DataOf(bytes)); }
    static void Unload(uint32_t type, std::vector<uint8_t>& bytes)
    {
        AssetTypeTable::Get(type)->m_unload(DataOf(bytes));
    }
    // Asks the sound layer's event directly, so the tests see the effect of the binding and not
    // just its return. Needs a started emitter, because the instance found for its handle is
    // dereferenced.
    bool Paused()
    {
        bool paused = false;
        m_manager.GetInstance(m_emitter.GetSoundHandle())->m_event->getPaused(&paused);
        return paused;
    }

    // Declared before m_manager and so destroyed after it, since the layer is created with a
    // pointer to this object.
    platform::audio::NullAudioControl m_control;
    SoundManager m_manager;
    std::vector<uint8_t> m_project;
    std::vector<uint8_t> m_tone;
    SoundEmitterEntity m_emitter;
};

TEST_F(EmitterBindingsTest, StartStopPauseAndTheHandle)
{
    // Pausing before the start raises no error and creates no sound: the handle stays 0.
    EXPECT_EQ(Eval("(function() e:Pause(true) return e:GetSoundHandle() end)()"), "0");
    EXPECT_EQ(Eval("(function() e:Start() return e:GetSoundHandle() ~= 0 end)()"), "true");
    EXPECT_TRUE(m_manager.IsSoundPlaying(m_emitter.GetSoundHandle()));
    ASSERT_EQ(Error("e:Pause(true)"), "");
    EXPECT_TRUE(Paused());
    ASSERT_EQ(Error("e:Pause(false)"), "");
    EXPECT_FALSE(Paused());
    // Kept because Stop sets the emitter's own handle to 0, and the old value is needed to ask the
    // manager whether that sound has really ended.
    const uint32_t handle = m_emitter.GetSoundHandle();
    EXPECT_EQ(Eval("(function() e:Stop() return e:GetSoundHandle() end)()"), "0");
    EXPECT_FALSE(m_manager.IsSoundPlaying(handle));
    // The bool check takes no numbers, so 0 is refused rather than read as true or false.
    EXPECT_EQ(Eval("e:Pause(0)"), "error: Error in Pause (arg 2), expected 'bool' got 'number'");
    EXPECT_EQ(Eval("e.GetSoundHandle(false)"),
              "error: Error in GetSoundHandle (arg 1), expected 'SoundEmitterEntity const *' got 'boolean'");
}

} // namespace
