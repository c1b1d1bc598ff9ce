/*
 * Runs the achievement manager against a file-backed store in a temporary folder and checks what
 * ends up in the user's file. Unlocks are queued by name, Update wakes a worker, and the worker
 * passes the queue to the store once the user's statistics have arrived. Those statistics come
 * back as a store callback, so a test has to request them and then run the callbacks before a
 * frame can send anything. The last test uses the same store to check the online state that the
 * network server reports.
 */
#include "game/AchievementManager.h"
#include "game/NetworkServer.h"
#include "platform/store/LocalStorePlatform.h"

#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr uint32_t kAppId = 31;

class AchievementManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_temp.Path().empty());
        ASSERT_TRUE(m_store.Init());
    }
    // Shutdown runs while the store and its folder still exist. Tests that already shut the
    // manager down reach this call too, so a repeated Shutdown has to be harmless.
    void TearDown() override { m_manager.Shutdown(); }

    std::string Root() const { return m_temp.Path() + "/store"; }
    void Write(const std::string& name, const std::string& text)
    {
        // Names may be nested, as in "users/1/achievements", and an output stream does not create
        // missing folders itself.
        std::filesystem::create_directories(std::filesystem::path(Root() + "/" + name).parent_path());
        std::ofstream(Root() + "/" + name, std::ios::binary) << text;
    }
    // A file that can't be opened yields no text instead of failing the test, so a file that was
    // never written and an empty one look the same here.
    std::string Read(const std::string& name) const
    {
        std::ifstream in(Root() + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Starts the manager and lets the user's statistics arrive.
    void StartWithStats()
    {
        m_manager.Start();
        m_manager.LoadAchievementData();
        m_store.RunCallbacks();
        ASSERT_TRUE(m_manager.IsInitialized());
    }
    // One frame: the manager's pump, the worker's hand-over, then the store's callbacks.
    bool Frame()
    {
        m_manager.Update();
        // The sending happens on the worker, so the frame waits for it before running callbacks.
        // That way the store's answer, including a failure, reaches the manager within the same
        // frame.
        const bool sent = m_manager.WaitUntilSent(5000);
        m_store.RunCallbacks();
        return sent;
    }

    // Declaration order matters: m_store is initialised through Root(), which reads m_temp, so the
    // folder has to be built first. Destruction runs the other way, with the manager gone before
    // the store and the folder last.
    TempFolder m_temp;
    platform::LocalStorePlatform m_store{Root(), kAppId};
    AchievementManager m_manager;
};

TEST_F(AchievementManagerTest, UnlockTakesKnownNamesOnceAndOnlyAfterStart)
{
    EXPECT_FALSE(m_manager.UnlockAchievement("Pilot"));
    m_manager.Start();
    EXPECT_TRUE(m_manager.UnlockAchievement("Pilot"));
    // A name already waiting in the queue is refused, and the next line shows that names are
    // matched with their case. Only the first call counts, which is why the queue holds 1 after
    // all these attempts.
    EXPECT_FALSE(m_manager.UnlockAchievement("Pilot"));
    EXPECT_FALSE(m_manager.UnlockAchievement("pilot"));
    EXPECT_FALSE(m_manager.UnlockAchievement("NoSuchThing"));
    EXPECT_FALSE(m_manager.UnlockAchievement(nullptr));
    EXPECT_EQ(m_manager.GetQueuedCount(), 1);

    AchievementRecord record = {};
    // The table has twelve rows, so 11 is the last valid index while 12 and -1 are refused. No
    // statistics have arrived yet, so the display name is still the API name.
    ASSERT_TRUE(m_manager.GetRecord(11, record));
    EXPECT_STREQ(record.m_apiName, "Kingpin");
    EXPECT_STREQ(record.m_displayName, "Kingpin");
    EXPECT_EQ(record.m_achieved, 0);
    EXPECT_FALSE(m_manager.GetRecord(12, record));
    EXPECT_FALSE(m_manager.GetRecord(-1, record));
}

TEST_F(AchievementManagerTest, UnlocksBeforeTheStatisticsAreSentOnTheFrameAfterThem)
{
    m_manager.Start();
    EXPECT_TRUE(m_manager.UnlockAchievement("Warrior"));
    m_manager.Update();
    // The worker woke, found no statistics, and left the queue as it was.
    EXPECT_FALSE(m_manager.WaitUntilSent(100));
    EXPECT_EQ(m_manager.GetQueuedCount(), 1);

    // This only asks for the statistics. The answer waits as a callback, so the manager stays
    // uninitialised until RunCallbacks delivers it.
    m_manager.LoadAchievementData();
    EXPECT_FALSE(m_manager.IsInitialized());
    m_store.RunCallbacks();
    EXPECT_TRUE(m_manager.IsInitialized());
    // Still marked: it waits in the queue even though the store has it unset.
    EXPECT_FALSE(m_manager.UnlockAchievement("Warrior"));
    EXPECT_EQ(Read("users/1/achievements"), "");

    EXPECT_TRUE(Frame());
    EXPECT_EQ(Read("users/1/achievements"), "Warrior\n");
}

TEST_F(AchievementManagerTest, TwentyUnlocksInOneFrameAllReachTheStoreFile)
{
    StartWithStats();
    // The names stand in the manager's table order: other tests find Pilot at 0, Modal at 6, Bully
    // at 10 and Kingpin at 11.
    const char* const names[] = {"Pilot",
                                 "Warrior",
                                 "Commander",
                                 "VoidCommander",
                                 "Voidrunner",
                                 "ArmsDealer",
                                 "Modal",
                                 "KraalCollectorMaster",
                                 "KraalCollectorLegend",
                                 "TurretExpert",
                                 "Bully",
                                 "Kingpin"};
    int accepted = 0;
    // Rounds 12 to 19 repeat names 0 to 7, which are already queued, so 12 of the 20 calls are
    // accepted. The store's file lists them alphabetically, not in unlock order.
    for (int i = 0; i < 20; ++i)
        accepted += m_manager.UnlockAchievement(names[i % 12]) ? 1 : 0;
    EXPECT_EQ(accepted, 12);
    EXPECT_TRUE(Frame());
    EXPECT_EQ(Read("users/1/achievements"),
              "ArmsDealer\nBully\nCommander\nKingpin\nKraalCollectorLegend\nKraalCollectorMaster\nModal\nPilot\n"
              "TurretExpert\nVoidCommander\nVoidrunner\nWarrior\n");
}

TEST_F(AchievementManagerTest, RecordsComeFromTheStatistics)
{
    const std::string longDescription(300, 'd');
    // Each line holds the API name, display name and description, separated by tabs. The
    // 300-character description comes back cut to 255.
    Write("achievements.txt", "Pilot\tWings\t" + longDescription + "\n");
    Write("users/1/achievements", "Bully\n");
    StartWithStats();
    AchievementRecord record = {};
    ASSERT_TRUE(m_manager.GetRecord(0, record));
    EXPECT_STREQ(record.m_displayName, "Wings");
    EXPECT_EQ(std::string(record.m_description), std::string(255, 'd'));
    EXPECT_EQ(record.m_achieved, 0);
    // Row 10 is Bully, marked as achieved by the user's file alone. Unlocking it again is refused
    // although it was never queued in this run.
    ASSERT_TRUE(m_manager.GetRecord(10, record));
    EXPECT_EQ(record.m_achieved, 1);
    EXPECT_FALSE(m_manager.UnlockAchievement("Bully"));
}

TEST_F(AchievementManagerTest, CallbacksOfAnotherGameOrFailedOnesAreIgnored)
{
    m_manager.Start();
    // The first callback differs from a good one only in the app id, the second only in the
    // result, so each check is tested by itself. The good one is accepted even though
    // LoadAchievementData was never called.
    platform::StoreCallbacks::Post(StatsReceived{kAppId + 1, StoreResultOk, 1});
    platform::StoreCallbacks::Post(StatsReceived{kAppId, StoreResultFail, 1});
    m_store.RunCallbacks();
    EXPECT_FALSE(m_manager.IsInitialized());
    platform::StoreCallbacks::Post(StatsReceived{kAppId, StoreResultOk, 1});
    m_store.RunCallbacks();
    EXPECT_TRUE(m_manager.IsInitialized());
}

TEST_F(AchievementManagerTest, FailedStoreReadsTheTableAgain)
{
    StartWithStats();
    // The store learns of an achievement behind the manager's back.
    ASSERT_TRUE(SteamUserStats()->SetAchievement("Modal"));
    // A failure reported for another app id must not trigger a reload, so row 6, Modal, still
    // reads as not achieved in the manager's copy.
    platform::StoreCallbacks::Post(StatsStored{kAppId + 1, StoreResultFail});
    m_store.RunCallbacks();
    AchievementRecord record = {};
    ASSERT_TRUE(m_manager.GetRecord(6, record));
    EXPECT_EQ(record.m_achieved, 0);

    m_store.FailNext(platform::LocalStorePlatform::Call::StoreStats);
    EXPECT_TRUE(m_manager.UnlockAchievement("Pilot"));
    // The frame counts as sent although the store fails the call: the worker did hand the queue
    // over. The failure arrives with the callbacks and makes the manager read its table again,
    // which brings in Modal.
    EXPECT_TRUE(Frame());
    ASSERT_TRUE(m_manager.GetRecord(6, record));
    EXPECT_EQ(record.m_achieved, 1);
    EXPECT_FALSE(m_manager.UnlockAchievement("Modal"));
}

TEST_F(AchievementManagerTest, WorkerIsNamedAndEndsWithTheShutdown)
{
    m_manager.Start();
    bool named = false;
    // On Linux each thread of the process has a folder here whose comm file holds its name. The
    // kernel keeps at most 15 characters, and "Achievement" has 11.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        named = named || name == "Achievement";
    }
    EXPECT_TRUE(named);
    // The time limit shows that Shutdown ends an idle worker promptly, without sitting out a long
    // wait.
    const auto start = std::chrono::steady_clock::now();
    m_manager.Shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // Started again after a shutdown, as the engine does on its next run.
    m_manager.Start();
    m_manager.Shutdown();
}

TEST_F(AchievementManagerTest, ARestartWaitsForTheStatisticsAgainBeforeSending)
{
    StartWithStats();
    m_manager.Shutdown();
    m_manager.Start();
    // Statistics from the earlier session don't count after a restart. Unlocks are accepted again
    // at once but stay queued until a new request is answered.
    EXPECT_FALSE(m_manager.IsInitialized());
    EXPECT_TRUE(m_manager.UnlockAchievement("Pilot"));
    m_manager.Update();
    EXPECT_FALSE(m_manager.WaitUntilSent(100)) << "nothing is sent before the statistics of this session";
    EXPECT_EQ(Read("users/1/achievements").find("Pilot"), std::string::npos);
    m_manager.LoadAchievementData();
    m_store.RunCallbacks();
    EXPECT_TRUE(Frame());
    EXPECT_NE(Read("users/1/achievements").find("Pilot"), std::string::npos);
}

TEST_F(AchievementManagerTest, ConnectionStatusIsOnlineOnlyWhileLoggedOn)
{
    NetworkServer server;
    EXPECT_EQ(server.GetConnectionStatus(), NetworkServer::ConnectionStatus_Online);
    m_store.SetLoggedOn(false);
    EXPECT_EQ(server.GetConnectionStatus(), NetworkServer::ConnectionStatus_Offline);
    // Logging on again first means the final offline result can only come from the store's
    // shutdown, not from the login flag.
    m_store.SetLoggedOn(true);
    m_store.Shutdown();
    EXPECT_EQ(server.GetConnectionStatus(), NetworkServer::ConnectionStatus_Offline);
}

} // namespace
