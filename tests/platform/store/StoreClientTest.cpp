#include "platform/store/StoreClient.h"
#include "platform/os/Files.h"
#include "platform/store/LocalStorePlatform.h"

#include "support/FakeFiles.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

using namespace platform;

namespace {

constexpr uint32_t kAppId = 4242;

// Records every record of one id it receives, as a callback or as awaited call results.
template <typename Record> class Receiver final : public StoreCallbackBase {
public:
    Receiver() : StoreCallbackBase(Record::kCallbackId) { }
    ~Receiver() override
    {
        for (const StoreCall call : m_calls)
            SteamAPI_UnregisterCallResult(this, call);
        SteamAPI_UnregisterCallback(this);
    }

    void Listen() { SteamAPI_RegisterCallback(this, Record::kCallbackId); }
    void Await(StoreCall call)
    {
        SteamAPI_RegisterCallResult(this, call);
        m_calls.push_back(call);
    }
    void Run(const void* data, bool ioFailure, StoreCall) override
    {
        m_got.push_back({*static_cast<const Record*>(data), ioFailure});
        if (m_onRun)
            m_onRun();
    }

    std::vector<std::pair<Record, bool>> m_got;
    std::function<void()> m_onRun;

private:
    std::vector<StoreCall> m_calls;
};

class StoreClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_temp.Path().empty());
        ASSERT_TRUE(m_store.Init());
    }

    std::string Root() const { return m_temp.Path() + "/store"; }

    void Write(const std::string& name, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(Root() + "/" + name).parent_path());
        std::ofstream(Root() + "/" + name, std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(Root() + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    LeaderboardHandle Find(const char* name)
    {
        Receiver<LeaderboardFound> found;
        found.Await(SteamUserStats()->FindLeaderboard(name));
        m_store.RunCallbacks();
        if (found.m_got.size() != 1 || found.m_got[0].second || !found.m_got[0].first.m_found)
            return 0;
        return found.m_got[0].first.m_leaderboard;
    }
    LeaderboardUploaded Upload(LeaderboardHandle board, int32_t score,
                               LeaderboardUploadMethod method = LeaderboardUploadKeepBest)
    {
        Receiver<LeaderboardUploaded> uploaded;
        uploaded.Await(SteamUserStats()->UploadLeaderboardScore(board, method, score, nullptr, 0));
        m_store.RunCallbacks();
        EXPECT_EQ(uploaded.m_got.size(), 1u);
        return uploaded.m_got.empty() ? LeaderboardUploaded{} : uploaded.m_got[0].first;
    }
    // The rows of a download, as its call result sees them.
    std::vector<LeaderboardEntry_t> Download(LeaderboardHandle board, LeaderboardRequest request, int start, int end)
    {
        Receiver<LeaderboardDownloaded> downloaded;
        std::vector<LeaderboardEntry_t> rows;
        downloaded.m_onRun = [&] {
            const LeaderboardDownloaded& result = downloaded.m_got.back().first;
            for (int i = 0; i < result.m_entryCount; ++i) {
                LeaderboardEntry_t entry = {};
                EXPECT_TRUE(SteamUserStats()->GetDownloadedLeaderboardEntry(result.m_entries, i, &entry, nullptr, 0));
                rows.push_back(entry);
            }
        };
        downloaded.Await(SteamUserStats()->DownloadLeaderboardEntries(board, request, start, end));
        m_store.RunCallbacks();
        EXPECT_EQ(downloaded.m_got.size(), 1u);
        return rows;
    }
    static std::vector<std::pair<uint64_t, int32_t>> UsersAndScores(const std::vector<LeaderboardEntry_t>& rows)
    {
        std::vector<std::pair<uint64_t, int32_t>> pairs;
        for (const LeaderboardEntry_t& row : rows)
            pairs.emplace_back(row.m_userId, row.m_score);
        return pairs;
    }

    TempFolder m_temp;
    LocalStorePlatform m_store{Root(), kAppId};
};

TEST_F(StoreClientTest, InterfacesExistOnlyWhileTheClientRuns)
{
    EXPECT_NE(SteamUser(), nullptr);
    EXPECT_NE(SteamUserStats(), nullptr);
    EXPECT_NE(SteamFriends(), nullptr);
    ASSERT_NE(SteamUtils(), nullptr);
    EXPECT_EQ(SteamUtils()->GetAppID(), kAppId);
    EXPECT_EQ(SteamUser()->GetSteamID(), LocalStorePlatform::kDefaultUserId);
    EXPECT_TRUE(SteamUser()->BLoggedOn());
    char folder[1024];
    ASSERT_TRUE(SteamUser()->GetUserDataFolder(folder, sizeof(folder)));
    EXPECT_EQ(folder, m_store.GetUserDataFolder());
    char tiny[4];
    EXPECT_FALSE(SteamUser()->GetUserDataFolder(tiny, sizeof(tiny)));

    m_store.SetLoggedOn(false);
    EXPECT_FALSE(SteamUser()->BLoggedOn());
    EXPECT_FALSE(SteamUserStats()->RequestCurrentStats());
    m_store.SetLoggedOn(true);

    m_store.Shutdown();
    EXPECT_EQ(SteamUser(), nullptr);
    EXPECT_EQ(SteamUserStats(), nullptr);
    EXPECT_EQ(SteamFriends(), nullptr);
    EXPECT_EQ(SteamUtils(), nullptr);
}

TEST_F(StoreClientTest, ResultsArriveOnlyInsideRunCallbacksAndLaterOnesWait)
{
    Receiver<LeaderboardFound> first;
    Receiver<LeaderboardFound> second;
    first.m_onRun = [&] { second.Await(SteamUserStats()->FindLeaderboard("Sector2a")); };
    first.Await(SteamUserStats()->FindLeaderboard("Sector1a"));
    EXPECT_TRUE(first.m_got.empty());
    m_store.RunCallbacks();
    ASSERT_EQ(first.m_got.size(), 1u);
    // The find started inside the callback waits for the next pass.
    EXPECT_TRUE(second.m_got.empty());
    SteamAPI_RunCallbacks();
    ASSERT_EQ(second.m_got.size(), 1u);
    EXPECT_NE(first.m_got[0].first.m_leaderboard, second.m_got[0].first.m_leaderboard);
    m_store.RunCallbacks();
    EXPECT_EQ(first.m_got.size(), 1u);
    EXPECT_EQ(second.m_got.size(), 1u);
}

TEST_F(StoreClientTest, UnregisteredAndMismatchedReceiversGetNothing)
{
    Receiver<LeaderboardFound> dropped;
    const StoreCall call = SteamUserStats()->FindLeaderboard("Sector1a");
    dropped.Await(call);
    SteamAPI_UnregisterCallResult(&dropped, call);
    // A receiver of another id registered for the same call.
    Receiver<LeaderboardUploaded> otherId;
    otherId.Await(call);
    // Nobody awaits this one.
    SteamUserStats()->FindLeaderboard("Sector2a");
    m_store.RunCallbacks();
    EXPECT_TRUE(dropped.m_got.empty());
    EXPECT_TRUE(otherId.m_got.empty());
    EXPECT_EQ(StoreCallbacks::GetPendingCount(), 0u);

    // Callbacks reach only the receivers of their id, until they unregister.
    Receiver<StatsReceived> stats;
    Receiver<StatsStored> stored;
    stats.Listen();
    stored.Listen();
    StoreCallbacks::Post(StatsReceived{kAppId, StoreResultOk, 1});
    m_store.RunCallbacks();
    EXPECT_EQ(stats.m_got.size(), 1u);
    EXPECT_TRUE(stored.m_got.empty());
    StoreCallbacks::Post(StatsReceived{kAppId, StoreResultOk, 1});
    SteamAPI_UnregisterCallback(&stats);
    m_store.RunCallbacks();
    EXPECT_EQ(stats.m_got.size(), 1u);
}

TEST_F(StoreClientTest, ScoresKeepTheBestCompletionTimeAndRank)
{
    Write("leaderboards/Sector1a", "7 300\n8 100\n");
    const LeaderboardHandle board = Find("Sector1a");
    ASSERT_NE(board, 0u);
    EXPECT_EQ(SteamUserStats()->GetLeaderboardEntryCount(board), 2);

    LeaderboardUploaded uploaded = Upload(board, 200);
    EXPECT_TRUE(uploaded.m_success);
    EXPECT_TRUE(uploaded.m_scoreChanged);
    EXPECT_EQ(uploaded.m_globalRankNew, 2);
    // A slower time keeps the best one.
    uploaded = Upload(board, 250);
    EXPECT_TRUE(uploaded.m_success);
    EXPECT_FALSE(uploaded.m_scoreChanged);
    EXPECT_EQ(uploaded.m_score, 200);
    uploaded = Upload(board, 50);
    EXPECT_TRUE(uploaded.m_scoreChanged);
    EXPECT_EQ(uploaded.m_globalRankPrevious, 2);
    EXPECT_EQ(uploaded.m_globalRankNew, 1);
    EXPECT_EQ(Read("leaderboards/Sector1a"), "1 50\n8 100\n7 300\n");
    uploaded = Upload(board, 400, LeaderboardUploadForceUpdate);
    EXPECT_EQ(uploaded.m_globalRankNew, 3);
    EXPECT_EQ(SteamUserStats()->GetLeaderboardEntryCount(board), 3);
}

TEST_F(StoreClientTest, DownloadsGiveGlobalAroundTheUserAndFriendsRows)
{
    std::string text;
    for (int user = 2; user <= 30; ++user)
        text += std::to_string(user) + " " + std::to_string(user * 10) + "\n";
    Write("leaderboards/Sector3a", text + "1 155\n");
    Write("users/1/friends", "5\n29\n999\n");
    const LeaderboardHandle board = Find("Sector3a");

    const auto global = Download(board, LeaderboardRequestGlobal, 0, 3);
    EXPECT_EQ(UsersAndScores(global), (std::vector<std::pair<uint64_t, int32_t>>{{2, 20}, {3, 30}, {4, 40}}));
    EXPECT_EQ(global[0].m_globalRank, 1);

    // The user ranks 15th (155 between 150 and 160).
    const auto around = Download(board, LeaderboardRequestGlobalAroundUser, -1, 1);
    EXPECT_EQ(UsersAndScores(around), (std::vector<std::pair<uint64_t, int32_t>>{{15, 150}, {1, 155}, {16, 160}}));
    EXPECT_EQ(around[1].m_globalRank, 15);

    const auto friends = Download(board, LeaderboardRequestFriends, 0, 101);
    EXPECT_EQ(UsersAndScores(friends), (std::vector<std::pair<uint64_t, int32_t>>{{5, 50}, {1, 155}, {29, 290}}));
    EXPECT_EQ(friends[2].m_globalRank, 29);

    // Rows are gone once the pass that delivered them ends.
    Receiver<LeaderboardDownloaded> late;
    late.Await(SteamUserStats()->DownloadLeaderboardEntries(board, LeaderboardRequestGlobal, 1, 2));
    m_store.RunCallbacks();
    ASSERT_EQ(late.m_got.size(), 1u);
    LeaderboardEntry_t entry = {};
    EXPECT_FALSE(SteamUserStats()->GetDownloadedLeaderboardEntry(late.m_got[0].first.m_entries, 0, &entry, nullptr, 0));
}

TEST_F(StoreClientTest, DamagedLinesAreSkipped)
{
    const std::string huge(1 << 20, '9');
    const std::string board = "3 30\n"
                              "x 10\n"
                              "4 -\n"
                              "5 10 extra\n"
                              "18446744073709551616 10\n"
                              "6 2147483648\n" +
        huge + " 1\n" + "7 1" + std::string("\0\x01", 2) + "\n" + "0 5\n" + "3 1\n" + "8 -2147483648\r\n";
    Write("leaderboards/Sector4a", board);
    const LeaderboardHandle handle = Find("Sector4a");
    EXPECT_EQ(UsersAndScores(Download(handle, LeaderboardRequestGlobal, 1, 100)),
              (std::vector<std::pair<uint64_t, int32_t>>{{8, INT32_MIN}, {3, 30}}));

    Write("users/9/persona", huge + "\nFirst Officer\n");
    EXPECT_STREQ(SteamFriends()->GetFriendPersonaName(9), "First Officer");
    EXPECT_STREQ(SteamFriends()->GetFriendPersonaName(1), LocalStorePlatform::kDefaultPersona);
    EXPECT_STREQ(SteamFriends()->GetFriendPersonaName(12345), "");
}

TEST_F(StoreClientTest, UnreadableFileCountsAsEmptyAndIsNamedOnce)
{
    Write("leaderboards/Sector5a", "3 30\n");
    const LeaderboardHandle board = Find("Sector5a");
    FakeFiles fake;
    fake.Fail(FakeFiles::Operation::Read, "leaderboards/Sector5a", kFileErrorAccessDenied);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Download(board, LeaderboardRequestGlobal, 1, 10).empty());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("leaderboards/Sector5a"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

    // Nor is it written over by an upload.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Upload(board, 10).m_success);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Read("leaderboards/Sector5a"), "3 30\n");
}

TEST_F(StoreClientTest, FailedWriteKeepsTheOldFileAndReportsFailure)
{
    Write("leaderboards/Sector6a", "3 30\n");
    const LeaderboardHandle board = Find("Sector6a");
    for (const FakeFiles::Operation operation :
         {FakeFiles::Operation::Write, FakeFiles::Operation::Sync, FakeFiles::Operation::Rename}) {
        SCOPED_TRACE(static_cast<int>(operation));
        FakeFiles fake;
        fake.Fail(operation, "Sector6a.tmp", kFileErrorDiskFull);
        EXPECT_FALSE(Upload(board, 10).m_success);
        EXPECT_EQ(Read("leaderboards/Sector6a"), "3 30\n");
        EXPECT_FALSE(std::filesystem::exists(Root() + "/leaderboards/Sector6a.tmp"));
    }
    EXPECT_TRUE(Upload(board, 10).m_success);
}

TEST_F(StoreClientTest, WritesFlushTheirFolderAfterTheRenameAndReportWhenItFails)
{
    const LeaderboardHandle board = Find("Sector8a");
    {
        FakeFiles fake;
        EXPECT_TRUE(Upload(board, 40).m_success);
        const std::vector<std::string> calls = fake.GetCalls();
        const auto rename = std::find(calls.begin(), calls.end(), "Rename Sector8a.tmp Sector8a");
        ASSERT_NE(rename, calls.end());
        EXPECT_NE(std::find(rename, calls.end(), "SyncFolder leaderboards"), calls.end());
    }
    FakeFiles fake;
    fake.Fail(FakeFiles::Operation::SyncFolder, "/leaderboards", kFileErrorDiskFull);
    EXPECT_FALSE(Upload(board, 30).m_success);
}

TEST_F(StoreClientTest, InjectedFaultsReachTheCallResults)
{
    m_store.SetBoardMissing("Sector7a", true);
    EXPECT_EQ(Find("Sector7a"), 0u);
    EXPECT_EQ(Find("../users"), 0u);
    m_store.SetBoardMissing("Sector7a", false);
    const LeaderboardHandle board = Find("Sector7a");
    ASSERT_NE(board, 0u);

    struct Case
    {
        LocalStorePlatform::Call call;
        bool loggedOn;
    };
    for (const Case c : {Case{LocalStorePlatform::Call::FindLeaderboard, true},
                         Case{LocalStorePlatform::Call::UploadLeaderboardScore, true},
                         Case{LocalStorePlatform::Call::DownloadLeaderboardEntries, true},
                         Case{LocalStorePlatform::Call::FindLeaderboard, false}}) {
        SCOPED_TRACE(static_cast<int>(c.call));
        if (c.loggedOn)
            m_store.FailNext(c.call);
        m_store.SetLoggedOn(c.loggedOn);
        Receiver<LeaderboardFound> found;
        Receiver<LeaderboardUploaded> uploaded;
        Receiver<LeaderboardDownloaded> downloaded;
        found.Await(SteamUserStats()->FindLeaderboard("Sector7a"));
        uploaded.Await(SteamUserStats()->UploadLeaderboardScore(board, LeaderboardUploadKeepBest, 5, nullptr, 0));
        downloaded.Await(SteamUserStats()->DownloadLeaderboardEntries(board, LeaderboardRequestGlobal, 1, 10));
        m_store.RunCallbacks();
        ASSERT_EQ(found.m_got.size() + uploaded.m_got.size() + downloaded.m_got.size(), 3u);
        const int failures = found.m_got[0].second + uploaded.m_got[0].second + downloaded.m_got[0].second;
        EXPECT_EQ(failures, c.loggedOn ? 1 : 3);
        m_store.SetLoggedOn(true);
    }
}

TEST_F(StoreClientTest, AchievementsNeedTheStatisticsAndAreStoredWithTheirCallbacks)
{
    Write("achievements.txt", "Pilot\tPilot's wings\tFinish the first sector\nbad line\n");
    Write("users/1/achievements", "Warrior\n");
    ISteamUserStats* stats = SteamUserStats();
    bool achieved = true;
    EXPECT_FALSE(stats->GetAchievement("Pilot", &achieved));
    EXPECT_FALSE(stats->SetAchievement("Pilot"));

    Receiver<StatsReceived> received;
    Receiver<StatsStored> stored;
    Receiver<AchievementStored> achievement;
    received.Listen();
    stored.Listen();
    achievement.Listen();
    ASSERT_TRUE(stats->RequestCurrentStats());
    m_store.RunCallbacks();
    ASSERT_EQ(received.m_got.size(), 1u);
    EXPECT_EQ(received.m_got[0].first.m_gameId, kAppId);
    EXPECT_EQ(received.m_got[0].first.m_result, StoreResultOk);

    EXPECT_TRUE(stats->GetAchievement("Warrior", &achieved));
    EXPECT_TRUE(achieved);
    EXPECT_TRUE(stats->GetAchievement("Pilot", &achieved));
    EXPECT_FALSE(achieved);
    EXPECT_STREQ(stats->GetAchievementDisplayAttribute("Pilot", "name"), "Pilot's wings");
    EXPECT_STREQ(stats->GetAchievementDisplayAttribute("Pilot", "desc"), "Finish the first sector");
    EXPECT_STREQ(stats->GetAchievementDisplayAttribute("Bully", "name"), "Bully");
    EXPECT_STREQ(stats->GetAchievementDisplayAttribute("Bully", "desc"), "");
    EXPECT_EQ(stats->GetAchievementIcon("Pilot"), 0);

    EXPECT_TRUE(stats->SetAchievement("Pilot"));
    EXPECT_FALSE(stats->SetAchievement("Pi\nlot"));
    EXPECT_TRUE(stats->StoreStats());
    EXPECT_TRUE(achievement.m_got.empty());
    m_store.RunCallbacks();
    ASSERT_EQ(achievement.m_got.size(), 1u);
    EXPECT_STREQ(achievement.m_got[0].first.m_achievementName, "Pilot");
    ASSERT_EQ(stored.m_got.size(), 1u);
    EXPECT_EQ(stored.m_got[0].first.m_result, StoreResultOk);
    EXPECT_EQ(Read("users/1/achievements"), "Pilot\nWarrior\n");

    // A failed store says so and writes nothing.
    stats->SetAchievement("Bully");
    m_store.FailNext(LocalStorePlatform::Call::StoreStats);
    EXPECT_TRUE(stats->StoreStats());
    m_store.RunCallbacks();
    ASSERT_EQ(stored.m_got.size(), 2u);
    EXPECT_EQ(stored.m_got[1].first.m_result, StoreResultFail);
    EXPECT_EQ(Read("users/1/achievements"), "Pilot\nWarrior\n");
    {
        FakeFiles fake;
        fake.Fail(FakeFiles::Operation::Rename, "achievements.tmp", kFileErrorDiskFull);
        EXPECT_TRUE(stats->StoreStats());
        m_store.RunCallbacks();
    }
    ASSERT_EQ(stored.m_got.size(), 3u);
    EXPECT_EQ(stored.m_got[2].first.m_result, StoreResultFail);
    EXPECT_EQ(Read("users/1/achievements"), "Pilot\nWarrior\n");

    m_store.FailNext(LocalStorePlatform::Call::RequestCurrentStats);
    EXPECT_TRUE(stats->RequestCurrentStats());
    m_store.RunCallbacks();
    ASSERT_EQ(received.m_got.size(), 2u);
    EXPECT_EQ(received.m_got[1].first.m_result, StoreResultFail);
}

// A child process that stores achievements through a store of its own and exits.
void StoreInChild(const std::string& root, const std::vector<const char*>& names)
{
    LocalStorePlatform store(root, kAppId);
    if (!store.Init() || !SteamUserStats()->RequestCurrentStats())
        _exit(2);
    store.RunCallbacks();
    for (const char* name : names) {
        if (!SteamUserStats()->SetAchievement(name) || !SteamUserStats()->StoreStats())
            _exit(3);
        store.RunCallbacks();
    }
    store.Shutdown();
    _exit(0);
}

TEST_F(StoreClientTest, AchievementStoredByOneProcessIsReadByAnotherAndWritesNeverInterleave)
{
    const std::vector<const char*> first = {"Pilot",         "Warrior",    "Commander",
                                            "VoidCommander", "Voidrunner", "ArmsDealer"};
    const std::vector<const char*> second = {
        "Modal", "KraalCollectorMaster", "KraalCollectorLegend", "TurretExpert", "Bully", "Kingpin"};
    std::vector<pid_t> children;
    for (const auto* names : {&first, &second}) {
        const pid_t child = fork();
        if (child == 0)
            StoreInChild(Root(), *names);
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    ASSERT_TRUE(SteamUserStats()->RequestCurrentStats());
    m_store.RunCallbacks();
    for (const auto* names : {&first, &second}) {
        for (const char* name : *names) {
            bool achieved = false;
            EXPECT_TRUE(SteamUserStats()->GetAchievement(name, &achieved));
            EXPECT_TRUE(achieved) << name;
        }
    }
}

TEST_F(StoreClientTest, OverlayKeepsTheLastPageAndForWhom)
{
    SteamFriends()->ActivateGameOverlayToUser("Achievements", 77);
    EXPECT_EQ(Read("users/1/overlay"), "Achievements 77\n");
    SteamFriends()->ActivateGameOverlay("Achievements");
    EXPECT_EQ(Read("users/1/overlay"), "Achievements 1\n");
    SteamFriends()->ActivateGameOverlay("../x\n");
    EXPECT_EQ(Read("users/1/overlay"), "Achievements 1\n");
}

TEST_F(StoreClientTest, PersonaIsReadFromTheUsersFolder)
{
    EXPECT_STREQ(SteamFriends()->GetFriendPersonaName(1), LocalStorePlatform::kDefaultPersona);
    EXPECT_FALSE(std::filesystem::exists(Root() + "/users/1/persona"));
    m_store.Shutdown();
    Write("users/1/persona", "Wing Leader\n");
    LocalStorePlatform again(Root(), kAppId);
    ASSERT_TRUE(again.Init());
    EXPECT_STREQ(SteamFriends()->GetFriendPersonaName(SteamUser()->GetSteamID()), "Wing Leader");
}

} // namespace
