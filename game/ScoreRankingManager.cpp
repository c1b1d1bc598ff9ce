/*
 * Runs leaderboard uploads and reads one after another against the store. The public request
 * methods only put a record in the ring; Update takes the oldest once nothing is pending,
 * FindBoard obtains the board's handle, and StartPending issues the upload or download.
 * OnUploaded, OnDownloaded or Fail then clears m_pendingKind, which lets Update take the next
 * request. The row getters read what the last download left, from the buffer m_readKind selects.
 * ValidRow, FindBoard, StartPending and Fail take no lock themselves and rely on their caller
 * holding m_lock.
 */
#include "game/ScoreRankingManager.h"

#include "core/ScopedLock.h"
#include "engine/services/ServiceTable.h"
#include "game/GameServiceTable.h"

#include <algorithm>
#include <cstring>

namespace {

const char* const BoardNames[ScoreRankingManager::BoardCount] = {
    "Sector1a",
    "Sector2a",
    "Sector3a",
    "Sector4a",
    "Sector5a",
    "Sector6a",
    "Sector7a",
    "Sector8a",
    "Sector9a",
    "Sector10a",
    "TotalCompletionTime",
};

// Id 0 stands for no user, which is also what a zeroed row holds.
bool IsValidUser(uint64_t userId)
{
    return userId != 0;
}

} // namespace

ScoreRankingManager& ScoreRankingManager::Instance()
{
    return ServiceOf(&GameServiceTable::m_scoreRanking, []() -> ScoreRankingManager& {
        static ScoreRankingManager manager;
        return manager;
    });
}

const char* ScoreRankingManager::GetBoardName(int32_t board)
{
    // Boards count from 1 and the array from 0, so board 1 reads BoardNames[0] and board 11 the
    // last name.
    return board >= 1 && board <= BoardCount ? BoardNames[board - 1] : nullptr;
}

ScoreRankingManager::ScoreRankingManager() = default;

// The call results still awaited unregister themselves as they go.
ScoreRankingManager::~ScoreRankingManager() = default;

void ScoreRankingManager::Initialize()
{
    ScopedLock hold(m_lock);
    m_initialized = true;
    m_rangeStart = 0;
    m_rangeEnd = 0;
}

void ScoreRankingManager::Shutdown()
{
    ScopedLock hold(m_lock);
    // Cancelled results no longer call back, so m_pendingKind has to be reset below as well; left
    // set, it would keep Update from starting anything again.
    m_found.Cancel();
    m_uploaded.Cancel();
    m_downloaded.Cancel();
    m_handle = 0;
    // No valid board is -1, so the next request cannot match and has to look its board up again.
    m_handleBoard = -1;
    m_write = 0;
    m_read = 0;
    m_waiting = 0;
    m_rowCount = 0;
    m_entryCount = 0;
    m_status = StatusInProgress;
    m_pendingKind = KindNone;
    m_initialized = false;
}

bool ScoreRankingManager::Queue(const Request& request)
{
    ScopedLock hold(m_lock);
    // Checking the board here lets FindBoard use the name later without a null test.
    if (GetBoardName(request.m_board) == nullptr || m_waiting == RingSize) {
        m_status = StatusFailure;
        return false;
    }
    m_ring[m_write] = request;
    // The index wraps within the ring: after slot 9 comes slot 0.
    m_write = (m_write + 1) % RingSize;
    ++m_waiting;
    return true;
}

bool ScoreRankingManager::SubmitScore(int32_t board, int32_t score)
{
    // The fields are range start, range end, read kind, score, board and kind. An upload uses just
    // the last three; Update leaves the read kind and the rows alone for it, so rows already shown
    // stay readable.
    return Queue({0, 0, ReadGlobalPage, score, board, KindUpload});
}

bool ScoreRankingManager::ReadScoresUser(int32_t board)
{
    return Queue({0, 0, ReadUserRelative, 0, board, KindAroundUser});
}

bool ScoreRankingManager::ReadScoresOverall(int32_t board, int32_t firstRank)
{
    // The download asks for ten ranks past the first.
    if (firstRank < 1 || firstRank > INT32_MAX - MaxRows) {
        ScopedLock hold(m_lock);
        m_status = StatusFailure;
        return false;
    }
    return Queue({0, firstRank - 1, ReadGlobalPage, 0, board, KindGlobal});
}

bool ScoreRankingManager::ReadScoresFriends(int32_t board, int32_t firstRow)
{
    if (firstRow < 1 || firstRow > FriendRows) {
        ScopedLock hold(m_lock);
        m_status = StatusFailure;
        return false;
    }
    // The friends download fetches the same block whatever the first row is; the row only sets
    // where the window starts, so row 11 becomes offset 10.
    return Queue({firstRow - 1, 0, ReadUserRelative, 0, board, KindFriends});
}

void ScoreRankingManager::UpdateScoresFriendsIndex(int32_t firstRow)
{
    ScopedLock hold(m_lock);
    // Only the offset moves, with no new download. The next read taken by Update replaces it with
    // its own start.
    if (firstRow >= 1 && firstRow <= FriendRows)
        m_rangeStart = firstRow - 1;
}

bool ScoreRankingManager::IsReadingScores()
{
    ScopedLock hold(m_lock);
    // Relies on the order of Kind: the three read kinds come after KindUpload. Requests still in
    // the ring count whatever their kind.
    return m_waiting > 0 || m_pendingKind > KindUpload;
}

int32_t ScoreRankingManager::GetStatus()
{
    ScopedLock hold(m_lock);
    return m_status;
}

int32_t ScoreRankingManager::GetNumEntries()
{
    ScopedLock hold(m_lock);
    return m_entryCount;
}

// Maps a window row to its record. A global page is stored from index 0, so m_rangeEnd serves only
// to compare with the board's total: with offset 20 and 25 entries, rows 0 to 4 pass and row 5
// does not. User-relative rows are shifted by m_rangeStart instead.
const LeaderboardEntry_t* ScoreRankingManager::ValidRow(int32_t row)
{
    if (row < 0 || row >= MaxRows)
        return nullptr;
    if (m_readKind == ReadGlobalPage) {
        if (static_cast<int64_t>(row) + m_rangeEnd >= m_entryCount || row >= m_rowCount)
            return nullptr;
        return &m_rows[row];
    }
    const int32_t index = row + m_rangeStart;
    // With the offset at 100, row 9 gives index 109, past the buffer's 101 rows; the m_rowCount
    // test stops that before the record is read.
    if (index >= m_entryCount || index >= m_rowCount || !IsValidUser(m_friendRows[index].m_userId))
        return nullptr;
    return &m_friendRows[index];
}

bool ScoreRankingManager::IsRowValid(int32_t row)
{
    ScopedLock hold(m_lock);
    return ValidRow(row) != nullptr;
}

int32_t ScoreRankingManager::GetRowRank(int32_t row)
{
    ScopedLock hold(m_lock);
    const LeaderboardEntry_t* entry = ValidRow(row);
    return entry != nullptr ? entry->m_globalRank : 0;
}

int32_t ScoreRankingManager::GetRowCompletionTime(int32_t row)
{
    ScopedLock hold(m_lock);
    const LeaderboardEntry_t* entry = ValidRow(row);
    return entry != nullptr ? entry->m_score : 0;
}

std::string ScoreRankingManager::GetRowOnlineName(int32_t row)
{
    ScopedLock hold(m_lock);
    const LeaderboardEntry_t* entry = ValidRow(row);
    ISteamFriends* friends = SteamFriends();
    if (entry == nullptr || friends == nullptr)
        return std::string();
    const char* name = friends->GetFriendPersonaName(entry->m_userId);
    // The name is copied into a string while the lock is held, and a null name becomes empty text.
    return name != nullptr ? std::string(name) : std::string();
}

int32_t ScoreRankingManager::GetUserRank()
{
    ScopedLock hold(m_lock);
    ISteamUser* user = SteamUser();
    if (user == nullptr)
        return 0;
    const uint64_t self = user->GetSteamID();
    const LeaderboardEntry_t* rows = m_readKind == ReadGlobalPage ? m_rows : m_friendRows;
    // Searches all the rows read, not just the visible window, so a user at index 40 is found
    // while the window shows 0 to 9.
    for (int32_t i = 0; i < m_rowCount; ++i) {
        if (IsValidUser(rows[i].m_userId) && rows[i].m_userId == self)
            return rows[i].m_globalRank;
    }
    // Not among the rows: 0, since rank 1 is first place.
    return 0;
}

bool ScoreRankingManager::ShowPlayerProfile(int32_t row)
{
    ScopedLock hold(m_lock);
    const LeaderboardEntry_t* entry = ValidRow(row);
    ISteamFriends* friends = SteamFriends();
    if (entry == nullptr || friends == nullptr)
        return false;
    friends->ActivateGameOverlayToUser("Achievements", entry->m_userId);
    return true;
}

void ScoreRankingManager::Update()
{
    ScopedLock hold(m_lock);
    // One store call at a time: m_readKind, the range and the score are single fields that the
    // call in flight still depends on.
    if (m_pendingKind != KindNone || m_waiting == 0)
        return;
    const Request request = m_ring[m_read];
    m_read = (m_read + 1) % RingSize;
    --m_waiting;
    switch (request.m_kind) {
    case KindUpload:
        m_status = StatusInProgress;
        // Must be set before FindBoard, which may go straight on to StartPending, where the kind
        // picks the store call.
        m_pendingKind = KindUpload;
        m_score = request.m_score;
        FindBoard(request.m_board);
        break;
    case KindAroundUser:
    case KindGlobal:
    case KindFriends:
        m_readKind = request.m_readKind;
        m_rangeStart = request.m_rangeStart;
        m_rangeEnd = request.m_rangeEnd;
        // Old rows are cleared when the read starts, not when it is queued, so they stay visible
        // while the request waits.
        std::memset(m_rows, 0, sizeof(m_rows));
        std::memset(m_friendRows, 0, sizeof(m_friendRows));
        m_rowCount = 0;
        m_entryCount = 0;
        m_status = StatusInProgress;
        m_pendingKind = request.m_kind;
        FindBoard(request.m_board);
        break;
    default:
        break;
    }
}

void ScoreRankingManager::Fail()
{
    m_status = StatusFailure;
    // Without this Update would wait forever for a call that never started or has already failed.
    m_pendingKind = KindNone;
}

void ScoreRankingManager::FindBoard(int32_t board)
{
    // The remembered handle serves its board; after a failed find it is 0 and the board's
    // requests fail at once until another board is asked for.
    if (board == m_handleBoard) {
        StartPending();
        return;
    }
    m_handle = 0;
    // Remembered before the answer arrives, so the handle OnFound stores belongs to this board.
    m_handleBoard = board;
    m_status = StatusInProgress;
    ISteamUserStats* stats = SteamUserStats();
    const StoreCall call = stats != nullptr ? stats->FindLeaderboard(GetBoardName(board)) : kNoStoreCall;
    if (call == kNoStoreCall) {
        Fail();
        return;
    }
    m_found.Set(call, this, &ScoreRankingManager::OnFound);
}

void ScoreRankingManager::StartPending()
{
    ISteamUserStats* stats = SteamUserStats();
    if (m_handle == 0 || stats == nullptr) {
        Fail();
        return;
    }
    StoreCall call = kNoStoreCall;
    switch (m_pendingKind) {
    case KindUpload:
        call = stats->UploadLeaderboardScore(m_handle, LeaderboardUploadKeepBest, m_score, nullptr, 0);
        if (call != kNoStoreCall)
            m_uploaded.Set(call, this, &ScoreRankingManager::OnUploaded);
        break;
    case KindAroundUser:
        // Offsets are relative to the user: four ranks above, the user and five below, ten rows at
        // most.
        call = stats->DownloadLeaderboardEntries(m_handle, LeaderboardRequestGlobalAroundUser, -4, 5);
        break;
    case KindGlobal:
        call = stats->DownloadLeaderboardEntries(m_handle, LeaderboardRequestGlobal, m_rangeEnd, m_rangeEnd + MaxRows);
        break;
    case KindFriends:
        call = stats->DownloadLeaderboardEntries(m_handle, LeaderboardRequestFriends, 0, FriendRows);
        break;
    default:
        break;
    }
    if (call == kNoStoreCall) {
        Fail();
        return;
    }
    // The upload has already registered its own result above; the three reads share this one.
    if (m_pendingKind != KindUpload)
        m_downloaded.Set(call, this, &ScoreRankingManager::OnDownloaded);
}

void ScoreRankingManager::OnFound(const LeaderboardFound* result, bool ioFailure)
{
    ScopedLock hold(m_lock);
    // The result is looked at only once an I/O failure is ruled out.
    if (ioFailure || !result->m_found || result->m_leaderboard == 0) {
        Fail();
        return;
    }
    m_handle = result->m_leaderboard;
    StartPending();
}

void ScoreRankingManager::OnUploaded(const LeaderboardUploaded* result, bool ioFailure)
{
    ScopedLock hold(m_lock);
    m_status = !ioFailure && result->m_success ? StatusSuccess : StatusFailure;
    m_pendingKind = KindNone;
}

void ScoreRankingManager::OnDownloaded(const LeaderboardDownloaded* result, bool ioFailure)
{
    ScopedLock hold(m_lock);
    ISteamUserStats* stats = SteamUserStats();
    // Cleared before the checks, so the early return also frees the pump.
    m_pendingKind = KindNone;
    if (ioFailure || stats == nullptr) {
        m_status = StatusFailure;
        return;
    }
    const bool userRelative = m_readKind == ReadUserRelative;
    LeaderboardEntry_t* rows = userRelative ? m_friendRows : m_rows;
    const int32_t capacity = userRelative ? FriendRows : MaxRows;
    // The store's count is held to the buffer's size, 101 rows for user-relative reads and 10 for
    // a global page.
    const int32_t count = std::clamp(result->m_entryCount, 0, capacity);
    m_rowCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        // Stopping at the first failed row keeps the filled rows contiguous, so m_rowCount bounds
        // them exactly.
        if (!stats->GetDownloadedLeaderboardEntry(result->m_entries, i, &rows[i], nullptr, 0))
            break;
        m_rowCount = i + 1;
    }
    // This is the whole board's total, not the number of rows fetched; ValidRow checks against
    // both.
    m_entryCount = stats->GetLeaderboardEntryCount(m_handle);
    m_status = StatusSuccess;
}
