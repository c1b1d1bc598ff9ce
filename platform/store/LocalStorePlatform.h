#pragma once

#include "platform/store/StoreClient.h"
#include "platform/store/StorePlatform.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace platform {

// The store platform on small text files of its own under a root folder:
//   <root>/user-id               the user's id in decimal (absent or bad: kDefaultUserId)
//   <root>/users/<id>/           the user data folder, made by Init
//   <root>/users/<id>/persona    the user's name (absent: kDefaultPersona for the user)
//   <root>/users/<id>/friends    one friend's id a line
//   <root>/users/<id>/achievements   one achieved API name a line
//   <root>/users/<id>/overlay    "<page> <user id>": the last overlay page opened, for whom
//   <root>/users/<id>/crash-<time>-<pid>.txt   one file per crash dump
//   <root>/achievements.txt      "<API name>\t<display name>\t<description>" a line
//   <root>/leaderboards/<board>  "<user id> <score>" a line; scores are completion times, the
//                                lower ranks first
//   <root>/store.lock            taken (flock) around every write, so processes never interleave
// Files are replaced whole (temporary file, fsync, rename) through the installed file system.
// A line that is malformed, too long, out of range or holds control bytes is skipped; a file
// that cannot be read counts as empty and is named once on standard error.
// The user is logged on from a successful Init until Shutdown.
class LocalStorePlatform : public StorePlatform,
                           public ISteamUser,
                           public ISteamUtils,
                           public ISteamUserStats,
                           public ISteamFriends {
public:
    static constexpr uint64_t kDefaultUserId = 1;
    static constexpr const char* kDefaultPersona = "Player";
    // The longest line a reader takes; longer ones are skipped.
    static constexpr size_t kMaxLineLength = 512;
    // Rows one download gives at most.
    static constexpr int kMaxDownloadRows = 1024;

    // Calls whose next use can be made to fail (FailNext).
    enum class Call {
        RequestCurrentStats,
        StoreStats,
        FindLeaderboard,
        UploadLeaderboardScore,
        DownloadLeaderboardEntries,
    };

    LocalStorePlatform(std::string rootFolder, uint32_t appId = 0);
    ~LocalStorePlatform() override;

    bool Init() override;
    void RunCallbacks() override;
    void Shutdown() override;
    void SetWarningMessageHook(WarningMessageHook hook) override;
    void SetOverlayNotificationPosition(int position) override;
    std::string GetUserDataFolder() const override;
    bool IsLoggedOn() const override;
    uint64_t GetUserId() const override;
    void SetMiniDumpComment(const char* comment) override;
    bool WriteMiniDump(uint32_t exceptionCode, void* exceptionInfo, uint32_t buildId) override;
    const char* GetLastMiniDumpPath() const override { return m_lastDumpPath; }
    ISteamUser* GetSteamUser() override { return m_running ? this : nullptr; }
    ISteamUserStats* GetSteamUserStats() override { return m_running ? this : nullptr; }
    ISteamFriends* GetSteamFriends() override { return m_running ? this : nullptr; }
    ISteamUtils* GetSteamUtils() override { return m_running ? this : nullptr; }

    // ISteamUser
    uint64_t GetSteamID() override { return m_userId; }
    bool GetUserDataFolder(char* buffer, int bufferSize) override;
    bool BLoggedOn() override;
    // ISteamUtils
    uint32_t GetAppID() override { return m_appId; }
    // ISteamUserStats
    bool RequestCurrentStats() override;
    bool GetAchievement(const char* name, bool* achieved) override;
    bool SetAchievement(const char* name) override;
    bool StoreStats() override;
    const char* GetAchievementDisplayAttribute(const char* name, const char* key) override;
    int GetAchievementIcon(const char* name) override;
    StoreCall FindLeaderboard(const char* name) override;
    StoreCall UploadLeaderboardScore(LeaderboardHandle leaderboard, LeaderboardUploadMethod method, int32_t score,
                                     const int32_t* details, int detailCount) override;
    StoreCall DownloadLeaderboardEntries(LeaderboardHandle leaderboard, LeaderboardRequest request, int rangeStart,
                                         int rangeEnd) override;
    bool GetDownloadedLeaderboardEntry(LeaderboardEntries entries, int index, LeaderboardEntry_t* entry,
                                       int32_t* details, int detailsMax) override;
    int GetLeaderboardEntryCount(LeaderboardHandle leaderboard) override;
    // ISteamFriends
    const char* GetFriendPersonaName(uint64_t userId) override;
    void ActivateGameOverlayToUser(const char* dialog, uint64_t userId) override;
    void ActivateGameOverlay(const char* dialog) override;

    // Queues a call result; it runs inside a later RunCallbacks, never earlier.
    void QueueCallResult(std::function<void()> result);

    // Test hooks.
    void FailNextInit() { m_failNextInit = true; }
    std::string GetInitFailure() const override { return m_initFailure; }
    WarningMessageHook GetWarningMessageHook() const { return m_warningHook; }
    int GetOverlayNotificationPosition() const { return m_overlayPosition; }
    // The user as the store sees it: logged off, the interfaces stay but refuse their calls.
    void SetLoggedOn(bool loggedOn) { m_loggedOn = loggedOn; }
    // The next call of the kind fails: its callback or call result reports the failure.
    void FailNext(Call call);
    // FindLeaderboard does not find the board.
    void SetBoardMissing(const std::string& name, bool missing);

private:
    struct Row
    {
        uint64_t m_userId;
        int32_t m_score;
    };
    struct Board
    {
        std::string m_name;
        int m_entryCount = 0;
    };

    bool TakeFailure(Call call);
    std::string BoardPath(const std::string& name) const;
    // The board's rows, the lowest score first (ties: the lower user id).
    std::vector<Row> ReadBoard(const std::string& name) const;
    bool WriteBoard(const std::string& name, const std::vector<Row>& rows) const;
    std::set<std::string> ReadAchieved(const std::string& folder) const;
    void ReadDisplayTable();
    std::vector<uint64_t> ReadFriends() const;
    const Board* FindBoard(LeaderboardHandle handle) const;

    std::string m_root;
    std::string m_userFolder;
    std::string m_initFailure;
    uint64_t m_userId = 0;
    uint32_t m_appId;
    // Read by the worker threads that call in.
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_loggedOn{true};
    bool m_failNextInit = false;
    WarningMessageHook m_warningHook = nullptr;
    int m_overlayPosition = 0;
    std::vector<std::function<void()>> m_pending;

    // Statistics and achievements: the worker thread calls in too.
    mutable std::mutex m_statsLock;
    bool m_statsLoaded = false;
    std::set<std::string> m_achieved;
    std::set<std::string> m_unstored;
    struct Display
    {
        std::string m_name;
        std::string m_description;
    };
    std::map<std::string, Display> m_display;
    std::map<Call, int> m_failures;

    std::vector<Board> m_boards;
    std::set<std::string> m_missingBoards;
    std::map<LeaderboardEntries, std::vector<LeaderboardEntry_t>> m_downloads;
    LeaderboardEntries m_nextDownload = 1;
    std::map<uint64_t, std::string> m_personas;

    // Fixed buffers, so the crash path needs no allocation.
    char m_dumpFolder[1024] = {};
    char m_comment[kMiniDumpCommentCapacity] = {};
    char m_lastDumpPath[sizeof(m_dumpFolder) + 64] = {};
};

} // namespace platform
