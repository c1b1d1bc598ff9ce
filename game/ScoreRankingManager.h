#pragma once

#include "core/CriticalSection.h"
#include "engine/services/GameServices.h"
#include "platform/store/StoreClient.h"

#include <cstdint>
#include <string>

// The leaderboard client: mission completion times go up to the store's boards and rows come
// back for the results screens. Requests wait in a ring of RingSize; the per-frame pump starts
// one at a time, and the store's call results (delivered by its callback pump on the main
// thread) finish it. Scripts poll GetStatus.
class ScoreRankingManager : public ScoreRankingManagerService {
public:
    static constexpr int BoardCount = 11;
    static constexpr int RingSize = 10;
    static constexpr int MaxRows = 10;
    static constexpr int FriendRows = 101;

    static constexpr int32_t StatusInProgress = 0;
    static constexpr int32_t StatusSuccess = 1;
    static constexpr int32_t StatusFailure = 2;

    // The one manager, built on first use.
    static ScoreRankingManager& Instance();
    // The board's name for an index 1..BoardCount ("Sector1a".."Sector10a",
    // "TotalCompletionTime"); null for another index.
    static const char* GetBoardName(int32_t board);

    ScoreRankingManager();
    ~ScoreRankingManager() override;
    ScoreRankingManager(const ScoreRankingManager&) = delete;
    ScoreRankingManager& operator=(const ScoreRankingManager&) = delete;

    void Initialize();
    // Forgets the found board, the queued requests and the rows: a store started again hands
    // out new handles.
    void Shutdown();

    // Each queues a request: true, or false with status 2 when the ring is full or an argument
    // is out of range (a board outside 1..11, a first rank below 1, a first row outside 1..101).
    bool SubmitScore(int32_t board, int32_t score);
    bool ReadScoresUser(int32_t board);
    bool ReadScoresOverall(int32_t board, int32_t firstRank);
    bool ReadScoresFriends(int32_t board, int32_t firstRow);
    // Moves the 10-row window over the 101 friends' rows (first row 1..101; others are ignored).
    void UpdateScoresFriendsIndex(int32_t firstRow);

    bool IsReadingScores();
    int32_t GetStatus();
    int32_t GetNumEntries();
    int32_t GetMaxRows() const { return MaxRows; }
    // Rows 0..9 of the window; an invalid row reads 0 or an empty text.
    bool IsRowValid(int32_t row);
    int32_t GetRowRank(int32_t row);
    int32_t GetRowCompletionTime(int32_t row);
    std::string GetRowOnlineName(int32_t row);
    // The user's global rank among the rows read; 0 when the user is not among them.
    int32_t GetUserRank();
    // Opens the store overlay's "Achievements" page for the row's user; true when opened.
    bool ShowPlayerProfile(int32_t row);

    void Update() override;

private:
    enum Kind : int32_t { KindNone = 0, KindUpload = 1, KindAroundUser = 2, KindGlobal = 3, KindFriends = 4 };
    enum ReadKind : int32_t { ReadGlobalPage = 0, ReadUserRelative = 1 };

    struct Request
    {
        int32_t m_rangeStart;
        int32_t m_rangeEnd;
        int32_t m_readKind;
        int32_t m_score;
        int32_t m_board;
        int32_t m_kind;
    };

    bool Queue(const Request& request);
    // The row's record when it is valid; null otherwise.
    const LeaderboardEntry_t* ValidRow(int32_t row);
    // Finds the board of a taken request, or goes on at once with the remembered handle.
    void FindBoard(int32_t board);
    // Starts the upload or download of the pending request on the found board.
    void StartPending();
    void Fail();

    void OnFound(const LeaderboardFound* result, bool ioFailure);
    void OnUploaded(const LeaderboardUploaded* result, bool ioFailure);
    void OnDownloaded(const LeaderboardDownloaded* result, bool ioFailure);

    CriticalSection m_lock;
    StoreCallResult<LeaderboardFound, ScoreRankingManager> m_found;
    StoreCallResult<LeaderboardUploaded, ScoreRankingManager> m_uploaded;
    StoreCallResult<LeaderboardDownloaded, ScoreRankingManager> m_downloaded;
    LeaderboardHandle m_handle = 0;
    int32_t m_handleBoard = -1;

    Request m_ring[RingSize] = {};
    int32_t m_write = 0;
    int32_t m_read = 0;
    // (write - read) mod RingSize cannot tell a full ring from an empty one.
    int32_t m_waiting = 0;

    LeaderboardEntry_t m_rows[MaxRows] = {};
    LeaderboardEntry_t m_friendRows[FriendRows] = {};
    // Rows the last download filled in the buffer of its read kind.
    int32_t m_rowCount = 0;
    int32_t m_entryCount = 0;
    int32_t m_status = StatusInProgress;
    int32_t m_pendingKind = KindNone;
    int32_t m_readKind = ReadGlobalPage;
    int32_t m_rangeStart = 0;
    int32_t m_rangeEnd = 0;
    int32_t m_score = 0;
    bool m_initialized = false;
};
