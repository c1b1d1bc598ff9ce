/*
 * Drives ScoreRankingManager against a store kept in text files in a temporary folder, where
 * boards, friends and names are written by the tests. A request is first queued in the manager;
 * Update starts it, and the store's RunCallbacks delivers the results. Settle alternates the two
 * until the manager is idle. The tests then compare status, rows and files, and the counts of
 * store calls show which requests shared a find. Times are ranked with the lowest first, and user
 * 1 is the local user.
 */
#include "game/ScoreRankingManager.h"
#include "platform/os/Files.h"
#include "platform/store/LocalStorePlatform.h"

#include "support/FakeFiles.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

// The local store, counting the leaderboard calls that reach it.
class CountingStore final : public platform::LocalStorePlatform {
public:
    using LocalStorePlatform::LocalStorePlatform;

    StoreCall FindLeaderboard(const char* name) override
    {
        // Counted before the call, so a find that fails counts as well.
        ++m_finds;
        return LocalStorePlatform::FindLeaderboard(name);
    }
    StoreCall DownloadLeaderboardEntries(LeaderboardHandle board, LeaderboardRequest request, int start,
                                         int end) override
    {
        ++m_downloads;
        // Holds the latest download's arguments; an earlier request is overwritten.
        m_lastRequest = {request, start, end};
        return LocalStorePlatform::DownloadLeaderboardEntries(board, request, start, end);
    }

    int m_finds = 0;
    int m_downloads = 0;
    struct
    {
        LeaderboardRequest request;
        int start;
        int end;
    } m_lastRequest = {};
};

class ScoreRankingManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_temp.Path().empty());
        // The store has to run before the manager is initialized; a fatal failure here also keeps
        // the test body from running.
        ASSERT_TRUE(m_store.Init());
        m_manager.Initialize();
    }

    std::string Root() const { return m_temp.Path() + "/store"; }
    void Write(const std::string& name, const std::string& text)
    {
        // Names such as "users/1/friends" bring folders of their own, which a stream would not
        // create.
        std::filesystem::create_directories(std::filesystem::path(Root() + "/" + name).parent_path());
        // Binary mode keeps the line ends exact for comparison, and the temporary stream closes at
        // the end of the statement, so the text is on disk before the store reads it.
        std::ofstream(Root() + "/" + name, std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const
    {
        // A file that cannot be opened reads as an empty string, which then fails the comparison.
        std::ifstream in(Root() + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // A board whose users 2..count+1 have the times 10, 20, ...
    void WriteBoard(const char* name, int count, const std::string& extra = "")
    {
        // A count of 3 gives "2 10", "3 20" and "4 30". User 1 is left out, so a test can add the
        // local user's line through extra; it goes last in the file whatever its time.
        std::string text;
        for (int i = 1; i <= count; ++i)
            text += std::to_string(i + 1) + " " + std::to_string(i * 10) + "\n";
        Write(std::string("leaderboards/") + name, text + extra);
    }
    // Frames until every request has finished.
    void Settle()
    {
        // The limit of 64 frames turns a request that never finishes into a failed expectation
        // instead of a hang. Update comes first, so what it starts can get its result in the same
        // frame.
        for (int frame = 0; frame < 64 && (m_manager.IsReadingScores() || m_manager.GetStatus() == 0); ++frame) {
            m_manager.Update();
            m_store.RunCallbacks();
        }
    }
    std::vector<int32_t> Ranks()
    {
        // Rows without an entry are left out, so a partly filled window gives a shorter list.
        std::vector<int32_t> ranks;
        for (int row = 0; row < ScoreRankingManager::MaxRows; ++row) {
            if (m_manager.IsRowValid(row))
                ranks.push_back(m_manager.GetRowRank(row));
        }
        return ranks;
    }

    // Declared before m_store, whose initializer calls Root() and so needs the folder to exist.
    // The manager comes last and is therefore destroyed first, while the store is still there.
    TempFolder m_temp;
    CountingStore m_store{Root(), 7};
    ScoreRankingManager m_manager;
};

TEST_F(ScoreRankingManagerTest, RingHoldsTenRequestsAndRefusesTheEleventh)
{
    for (int i = 0; i < ScoreRankingManager::RingSize; ++i)
        EXPECT_TRUE(m_manager.SubmitScore(1, 500 - i)) << i;
    EXPECT_EQ(m_manager.GetStatus(), ScoreRankingManager::StatusInProgress);
    EXPECT_TRUE(m_manager.IsReadingScores());
    // A refused request sets the failure status although ten accepted ones are still waiting.
    EXPECT_FALSE(m_manager.ReadScoresUser(1));
    EXPECT_EQ(m_manager.GetStatus(), ScoreRankingManager::StatusFailure);

    // One request starts per frame; a freed place takes a new one.
    m_manager.Update();
    EXPECT_TRUE(m_manager.SubmitScore(1, 100));
    // The place freed by the one Update has just been taken, so the ring is full again.
    EXPECT_FALSE(m_manager.SubmitScore(1, 100));
    Settle();
    // The requests that finish after the refusal replace its failure status.
    EXPECT_EQ(m_manager.GetStatus(), ScoreRankingManager::StatusSuccess);
    EXPECT_FALSE(m_manager.IsReadingScores());
    // Eleven submissions to the same board share one find.
    EXPECT_EQ(m_store.m_finds, 1);
    // The times 500 down to 491 and then 100 were sent; the lowest stays, on a single line for the
    // user.
    EXPECT_EQ(Read("leaderboards/Sector1a"), "1 100\n");
}

TEST_F(ScoreRankingManagerTest, KeepBestHoldsTheLowerTime)
{
    WriteBoard("TotalCompletionTime", 3);
    EXPECT_TRUE(m_manager.SubmitScore(11, 300));
    Settle();
    EXPECT_TRUE(m_manager.SubmitScore(11, 400));
    Settle();
    // A time that is not better still ends as a success; the board just keeps 300.
    EXPECT_EQ(m_manager.GetStatus(), ScoreRankingManager::StatusSuccess);
    EXPECT_EQ(Read("leaderboards/TotalCompletionTime"), "2 10\n3 20\n4 30\n1 300\n");
    EXPECT_TRUE(m_manager.SubmitScore(11, 15));
    Settle();
    // The 15 replaces 300 and moves the user between 10 and 20, so the file is kept in order of
    // time.
    EXPECT_EQ(Read("leaderboards/TotalCompletionTime"), "2 10\n1 15\n3 20\n4 30\n");
}

TEST_F(ScoreRankingManagerTest, TwoReadsOfOneBoardFindItOnceAndDownloadTwice)
{
    // The times 10 to 50 and the user's 25 make six entries; 25 comes after 10 and 20, hence rank
    // 3 below.
    WriteBoard("Sector3a", 5, "1 25\n");
    EXPECT_TRUE(m_manager.ReadScoresUser(3));
    EXPECT_TRUE(m_manager.ReadScoresUser(3));
    Settle();
    EXPECT_EQ(m_store.m_finds, 1);
    EXPECT_EQ(m_store.m_downloads, 2);
    // Around the user: four above, five below.
    EXPECT_EQ(m_store.m_lastRequest.request, LeaderboardRequestGlobalAroundUser);
    // From rank 3 the window would run from -1 to 8; the board has ranks 1 to 6, so six rows come
    // back.
    EXPECT_EQ(m_store.m_lastRequest.start, -4);
    EXPECT_EQ(m_store.m_lastRequest.end, 5);
    EXPECT_EQ(Ranks(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(m_manager.GetUserRank(), 3);
    EXPECT_EQ(m_manager.GetNumEntries(), 6);
}

TEST_F(ScoreRankingManagerTest, OverallFromRankOneFillsTheTenRowBuffer)
{
    WriteBoard("Sector2a", 15);
    EXPECT_TRUE(m_manager.ReadScoresOverall(2, 1));
    Settle();
    EXPECT_EQ(m_store.m_lastRequest.request, LeaderboardRequestGlobal);
    // The start is one less than the rank asked for. No row has rank 0, so ranks 1 to 10 fill the
    // buffer.
    EXPECT_EQ(m_store.m_lastRequest.start, 0);
    EXPECT_EQ(m_store.m_lastRequest.end, 10);
    EXPECT_EQ(Ranks(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Rows count from 0, so row 9 is the tenth entry, with the time 10 * 10.
    EXPECT_EQ(m_manager.GetRowCompletionTime(9), 100);
    // The size of the whole board, not the number of rows held.
    EXPECT_EQ(m_manager.GetNumEntries(), 15);
    EXPECT_EQ(m_manager.GetMaxRows(), 10);
    // The user has no time on the board: rank 0, never the first place's 1.
    EXPECT_EQ(m_manager.GetUserRank(), 0);

    // A later page is cut to ten rows too.
    EXPECT_TRUE(m_manager.ReadScoresOverall(2, 5));
    Settle();
    // Asked from rank 5, the window starts at 4 and is cut after ten rows, at 13.
    EXPECT_EQ(Ranks(), (std::vector<int32_t>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
}

TEST_F(ScoreRankingManagerTest, FriendsRowsPageThroughTheWindowAndAreCutTo101)
{
    // The user's 55 falls between the fifth time, 50, and the sixth, 60, which gives rank 6 on a
    // board of 201.
    WriteBoard("Sector4a", 200, "1 55\n");
    std::string friends;
    // Users 2 to 160 are 159 friends; with the user that makes 160 rows, more than the 101 that
    // are kept.
    for (int user = 2; user <= 160; ++user)
        friends += std::to_string(user) + "\n";
    Write("users/1/friends", friends);
    Write("users/3/persona", "Wingmate\n");

    EXPECT_TRUE(m_manager.ReadScoresFriends(4, 1));
    Settle();
    EXPECT_EQ(m_store.m_lastRequest.request, LeaderboardRequestFriends);
    EXPECT_EQ(Ranks(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Row 1 is user 3, whose time of 20 is the second best.
    EXPECT_EQ(m_manager.GetRowOnlineName(1), "Wingmate");
    EXPECT_EQ(m_manager.GetUserRank(), 6);
    EXPECT_EQ(m_manager.GetNumEntries(), 201);

    // Moves the window over rows already downloaded, so the new ranks are there without a Settle.
    m_manager.UpdateScoresFriendsIndex(11);
    EXPECT_EQ(Ranks(), (std::vector<int32_t>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    // 160 friends' and the user's rows, cut to 101: the window's last place is row 101.
    m_manager.UpdateScoresFriendsIndex(101);
    EXPECT_EQ(Ranks(), (std::vector<int32_t>{101}));
    // Rows outside 1 to 101 are ignored, and the window stays where it was.
    m_manager.UpdateScoresFriendsIndex(0);
    m_manager.UpdateScoresFriendsIndex(102);
    EXPECT_EQ(Ranks(), (std::vector<int32_t>{101}));

    EXPECT_TRUE(m_manager.ShowPlayerProfile(0));
    // The local user at rank 6 pushes the later ones back by one, so from rank 7 on a user's ID
    // equals the rank and row 101 belongs to user 101.
    EXPECT_EQ(Read("users/1/overlay"), "Achievements 101\n");
    // The window holds a single row here, so row 1 is empty and has no profile to show.
    EXPECT_FALSE(m_manager.ShowPlayerProfile(1));
}

TEST_F(ScoreRankingManagerTest, FailedFindBlocksItsBoardUntilAnotherIsAskedFor)
{
    WriteBoard("Sector1a", 3);
    WriteBoard("Sector2a", 3);
    m_store.SetBoardMissing("Sector1a", true);
    EXPECT_TRUE(m_manager.ReadScoresOverall(1, 1));
    Settle();
    EXPECT_EQ(m_manager.GetStatus(), ScoreRankingManager::StatusFailure);
    // The board can be found again from here on, so the next failure comes from what the manager
    // remembers.
    m_store.SetBoardMissing("Sector1a", false);

    // The same board fails at once, without another find.
    EXPECT_TRUE(m_manager.ReadScoresOverall(1, 1));
    // One Update without RunCallbacks is enough, as the request ends before it reaches the store.
    m_manager.Update();
    EXPECT_EQ(m_manager.GetStatus(), ScoreRankingManager::StatusFailure);
    EXPECT_EQ(m_store.m_finds, 1);

    EXPECT_TRUE(m_manager.ReadScoresOverall(2, 1));
    Settle();
    EXPECT_EQ(m_manager.GetStatus(), ScoreRankingManager::StatusSuccess);
    EXPECT_TRUE(m_manager.ReadScoresOverall(1, 1));
    Settle();
    EXPECT_EQ(m_manager.GetStatus(), ScoreRankingManager::StatusSuccess);
    // The failed find of Sector1a, the one of Sector2a, and a new one for Sector1a after the other
    // board lifted the block.
    EXPECT_EQ(m_store.m_finds, 3);
    EXPECT_EQ(Ranks(), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(ScoreRankingManagerTest, OutOfRangeArgumentsAreRefused)
{
    struct Case
    {
        const char* what;
        std::function<bool(ScoreRankingManager&)> request;
    };
    // Each case lies just outside a range, or far out: boards run from 1 to 11, ranks start at 1
    // and friends rows run from 1 to 101. With INT32_MAX, adding the length of a window would
    // overflow.
    const Case cases[] = {
        {"board 0", [](ScoreRankingManager& m) { return m.SubmitScore(0, 10); }},
        {"board 12", [](ScoreRankingManager& m) { return m.ReadScoresUser(12); }},
        {"board -1", [](ScoreRankingManager& m) { return m.ReadScoresFriends(-1, 1); }},
        {"first rank 0", [](ScoreRankingManager& m) { return m.ReadScoresOverall(1, 0); }},
        {"first rank near the limit", [](ScoreRankingManager& m) { return m.ReadScoresOverall(1, INT32_MAX); }},
        {"first row 0", [](ScoreRankingManager& m) { return m.ReadScoresFriends(1, 0); }},
        {"first row 102", [](ScoreRankingManager& m) { return m.ReadScoresFriends(1, 102); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new manager for each case, so the failure status cannot be left over from the case
        // before.
        ScoreRankingManager manager;
        EXPECT_FALSE(c.request(manager));
        EXPECT_EQ(manager.GetStatus(), ScoreRankingManager::StatusFailure);
        // The refusal comes from the call itself, and nothing is queued.
        EXPECT_FALSE(manager.IsReadingScores());
    }
    EXPECT_EQ(ScoreRankingManager::GetBoardName(0), nullptr);
    EXPECT_STREQ(ScoreRankingManager::GetBoardName(10), "Sector10a");
    EXPECT_STREQ(ScoreRankingManager::GetBoardName(11), "TotalCompletionTime");

    // Twelve entries fill all ten rows, so row 10 below is refused for its index and not for being
    // empty.
    WriteBoard("Sector1a", 12);
    EXPECT_TRUE(m_manager.ReadScoresOverall(1, 1));
    Settle();
    for (const int row : {-1, 10, 1000}) {
        EXPECT_FALSE(m_manager.IsRowValid(row));
        EXPECT_EQ(m_manager.GetRowRank(row), 0);
        EXPECT_EQ(m_manager.GetRowCompletionTime(row), 0);
        EXPECT_EQ(m_manager.GetRowOnlineName(row), "");
        EXPECT_FALSE(m_manager.ShowPlayerProfile(row));
    }
}

TEST_F(ScoreRankingManagerTest, StoreFailuresEndAsStatusTwo)
{
    WriteBoard("Sector5a", 3);
    struct Case
    {
        const char* what;
        std::function<void()> inject;
        std::function<void()> mend;
    };
    // Declared outside the cases because the lambdas capture it by reference; the fake exists from
    // inject to mend.
    std::unique_ptr<FakeFiles> fake;
    const Case cases[] = {
        {"failed upload write",
         [&] {
             fake = std::make_unique<FakeFiles>();
             // The rename fails, and the old three lines must still be on the board afterwards.
             fake->Fail(FakeFiles::Operation::Rename, "a.tmp", platform::kFileErrorDiskFull);
         },
         [&] { fake.reset(); }},
        {"failing find", [&] { m_store.FailNext(platform::LocalStorePlatform::Call::FindLeaderboard); }, [] {}},
        {"failing upload", [&] { m_store.FailNext(platform::LocalStorePlatform::Call::UploadLeaderboardScore); },
         [] {}},
        {"not logged on", [&] { m_store.SetLoggedOn(false); }, [&] { m_store.SetLoggedOn(true); }},
        {"store not running", [&] { m_store.Shutdown(); }, [&] { ASSERT_TRUE(m_store.Init()); }},
    };
    int board = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Another board each time, so every case finds its board again.
        board = board == 5 ? 6 : 5;
        // Written before the fault is injected, so each case starts from the same three lines.
        WriteBoard(ScoreRankingManager::GetBoardName(board), 3);
        c.inject();
        // The submission is accepted even with the store shut down; the failure shows once frames
        // run. A time of 1 would take first place, so a score that got through could not go
        // unnoticed in the file.
        EXPECT_TRUE(m_manager.SubmitScore(board, 1));
        Settle();
        EXPECT_EQ(m_manager.GetStatus(), ScoreRankingManager::StatusFailure);
        EXPECT_EQ(Read(std::string("leaderboards/") + ScoreRankingManager::GetBoardName(board)), "2 10\n3 20\n4 30\n");
        // The store is shared by the cases, so a fault left in place would reach the next one.
        c.mend();
    }
}

TEST_F(ScoreRankingManagerTest, ResultsStillAwaitedAreDroppedWithTheManager)
{
    WriteBoard("Sector1a", 3);
    {
        // Its scope ends with the find still awaited, which is the situation under test.
        ScoreRankingManager doomed;
        EXPECT_TRUE(doomed.ReadScoresOverall(1, 1));
        doomed.Update();
        EXPECT_TRUE(doomed.IsReadingScores());
    }
    // The find's result has no receiver left.
    m_store.RunCallbacks();
    m_store.RunCallbacks();
    EXPECT_EQ(m_store.m_finds, 1);
    // A manager still alive would follow the find with a download; none happens here.
    EXPECT_EQ(m_store.m_downloads, 0);
}

} // namespace
