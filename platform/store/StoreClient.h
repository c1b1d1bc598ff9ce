#pragma once

#include <cstddef>
#include <cstdint>

// The store platform's client calls the game makes: the four interfaces, the callback and
// call-result records, and their registration and dispatch. Every callback and call result is
// delivered only inside SteamAPI_RunCallbacks (or the platform's RunCallbacks), on the thread
// that calls it; a result queued while they run waits for the next pass.

using StoreCall = uint64_t;
using LeaderboardHandle = uint64_t;
using LeaderboardEntries = uint64_t;
using ContentHandle = uint64_t;

constexpr StoreCall kNoStoreCall = 0;

// Result codes carried by the statistics callbacks.
enum StoreResult : int32_t {
    StoreResultOk = 1,
    StoreResultFail = 2,
    StoreResultNoConnection = 3,
};

enum LeaderboardUploadMethod : int32_t {
    LeaderboardUploadNone = 0,
    LeaderboardUploadKeepBest = 1,
    LeaderboardUploadForceUpdate = 2,
};

enum LeaderboardRequest : int32_t {
    LeaderboardRequestGlobal = 0,
    LeaderboardRequestGlobalAroundUser = 1,
    LeaderboardRequestFriends = 2,
};

// One downloaded leaderboard row.
struct LeaderboardEntry_t
{
    uint64_t m_userId;
    // 1-based.
    int32_t m_globalRank;
    int32_t m_score;
    int32_t m_detailCount;
    ContentHandle m_content;
};

// Callback 1101: the user's statistics and achievements have arrived (or failed to).
struct StatsReceived
{
    static constexpr int kCallbackId = 1101;
    uint64_t m_gameId;
    StoreResult m_result;
    uint64_t m_userId;
};

// Callback 1102: a StoreStats finished.
struct StatsStored
{
    static constexpr int kCallbackId = 1102;
    uint64_t m_gameId;
    StoreResult m_result;
};

// Callback 1103: an achievement was stored.
struct AchievementStored
{
    static constexpr int kCallbackId = 1103;
    uint64_t m_gameId;
    char m_achievementName[128];
};

// Call result 1104 of FindLeaderboard.
struct LeaderboardFound
{
    static constexpr int kCallbackId = 1104;
    LeaderboardHandle m_leaderboard;
    uint8_t m_found;
};

// Call result 1105 of DownloadLeaderboardEntries.
struct LeaderboardDownloaded
{
    static constexpr int kCallbackId = 1105;
    LeaderboardHandle m_leaderboard;
    LeaderboardEntries m_entries;
    int32_t m_entryCount;
};

// Call result 1106 of UploadLeaderboardScore.
struct LeaderboardUploaded
{
    static constexpr int kCallbackId = 1106;
    uint8_t m_success;
    LeaderboardHandle m_leaderboard;
    int32_t m_score;
    uint8_t m_scoreChanged;
    int32_t m_globalRankNew;
    int32_t m_globalRankPrevious;
};

class ISteamUser {
public:
    virtual ~ISteamUser() = default;
    virtual uint64_t GetSteamID() = 0;
    // The user's data folder, with a trailing '/'; false when it does not fit or is unknown.
    virtual bool GetUserDataFolder(char* buffer, int bufferSize) = 0;
    virtual bool BLoggedOn() = 0;
};

class ISteamUtils {
public:
    virtual ~ISteamUtils() = default;
    virtual uint32_t GetAppID() = 0;
};

// GetAchievement, SetAchievement and StoreStats may be called from any thread; the rest
// from the thread that runs the callbacks.
class ISteamUserStats {
public:
    virtual ~ISteamUserStats() = default;
    // Asks for the user's statistics; callback 1101 follows. False when not logged on.
    virtual bool RequestCurrentStats() = 0;
    virtual bool GetAchievement(const char* name, bool* achieved) = 0;
    virtual bool SetAchievement(const char* name) = 0;
    // Writes what was set; callback 1102 follows (and 1103 for each achievement stored).
    virtual bool StoreStats() = 0;
    // "name" or "desc"; an empty text for an unknown achievement or key. The text stays
    // valid until the statistics are requested again.
    virtual const char* GetAchievementDisplayAttribute(const char* name, const char* key) = 0;
    // The image handle of the achievement's icon; 0 when it has none.
    virtual int GetAchievementIcon(const char* name) = 0;

    virtual StoreCall FindLeaderboard(const char* name) = 0;
    virtual StoreCall UploadLeaderboardScore(LeaderboardHandle leaderboard, LeaderboardUploadMethod method,
                                             int32_t score, const int32_t* details, int detailCount) = 0;
    virtual StoreCall DownloadLeaderboardEntries(LeaderboardHandle leaderboard, LeaderboardRequest request,
                                                 int rangeStart, int rangeEnd) = 0;
    // Valid only inside the download's call result.
    virtual bool GetDownloadedLeaderboardEntry(LeaderboardEntries entries, int index, LeaderboardEntry_t* entry,
                                               int32_t* details, int detailsMax) = 0;
    virtual int GetLeaderboardEntryCount(LeaderboardHandle leaderboard) = 0;
};

class ISteamFriends {
public:
    virtual ~ISteamFriends() = default;
    // The user's name; empty for an unknown one. Valid until the next call for that user.
    virtual const char* GetFriendPersonaName(uint64_t userId) = 0;
    // Opens the overlay on a page ("Achievements", ...) for another user, or for the user.
    virtual void ActivateGameOverlayToUser(const char* dialog, uint64_t userId) = 0;
    virtual void ActivateGameOverlay(const char* dialog) = 0;
};

// The interfaces of the running client; null while it is not running.
ISteamUser* SteamUser();
ISteamUserStats* SteamUserStats();
ISteamFriends* SteamFriends();
ISteamUtils* SteamUtils();

// A receiver of one callback or call-result id.
class StoreCallbackBase {
public:
    explicit StoreCallbackBase(int callbackId) : m_callbackId(callbackId) { }
    virtual ~StoreCallbackBase() = default;
    StoreCallbackBase(const StoreCallbackBase&) = delete;
    StoreCallbackBase& operator=(const StoreCallbackBase&) = delete;

    int GetCallbackId() const { return m_callbackId; }
    // data is the record of the id; ioFailure only for call results whose call failed.
    virtual void Run(const void* data, bool ioFailure, StoreCall call) = 0;

private:
    int m_callbackId;
};

// Callbacks go to every receiver registered for their id; a call result to the one registered
// for its call and id, once. Unregistering drops what is still pending for the receiver.
void SteamAPI_RegisterCallback(StoreCallbackBase* callback, int callbackId);
void SteamAPI_UnregisterCallback(StoreCallbackBase* callback);
void SteamAPI_RegisterCallResult(StoreCallbackBase* callback, StoreCall call);
void SteamAPI_UnregisterCallResult(StoreCallbackBase* callback, StoreCall call);
// Delivers what is pending through the running client.
void SteamAPI_RunCallbacks();

// A callback registered for its lifetime, calling a member of its owner.
template <typename Record, typename Owner> class StoreCallback final : public StoreCallbackBase {
public:
    using Handler = void (Owner::*)(const Record* record);

    StoreCallback(Owner* owner, Handler handler)
        : StoreCallbackBase(Record::kCallbackId), m_owner(owner), m_handler(handler)
    {
        SteamAPI_RegisterCallback(this, Record::kCallbackId);
    }
    ~StoreCallback() override { SteamAPI_UnregisterCallback(this); }

    void Run(const void* data, bool, StoreCall) override { (m_owner->*m_handler)(static_cast<const Record*>(data)); }

private:
    Owner* m_owner;
    Handler m_handler;
};

// The awaited result of one asynchronous call, calling a member of its owner once.
template <typename Record, typename Owner> class StoreCallResult final : public StoreCallbackBase {
public:
    using Handler = void (Owner::*)(const Record* record, bool ioFailure);

    StoreCallResult() : StoreCallbackBase(Record::kCallbackId) { }
    ~StoreCallResult() override { Cancel(); }

    // Awaits the call's result (an invalid call awaits nothing); a result still awaited is
    // dropped.
    void Set(StoreCall call, Owner* owner, Handler handler)
    {
        Cancel();
        if (call == kNoStoreCall)
            return;
        m_call = call;
        m_owner = owner;
        m_handler = handler;
        SteamAPI_RegisterCallResult(this, call);
    }
    void Cancel()
    {
        if (m_call != kNoStoreCall)
            SteamAPI_UnregisterCallResult(this, m_call);
        m_call = kNoStoreCall;
    }
    bool IsActive() const { return m_call != kNoStoreCall; }

    void Run(const void* data, bool ioFailure, StoreCall) override
    {
        m_call = kNoStoreCall;
        (m_owner->*m_handler)(static_cast<const Record*>(data), ioFailure);
    }

private:
    StoreCall m_call = kNoStoreCall;
    Owner* m_owner = nullptr;
    Handler m_handler = nullptr;
};

namespace platform {

// The dispatch queue behind the calls above, for a client implementation. Posting is safe
// from any thread; Dispatch runs on the callback thread.
class StoreCallbacks {
public:
    // A callback for every receiver of its id.
    static void PostCallback(int callbackId, const void* record, size_t size);
    // A new call handle, never kNoStoreCall.
    static StoreCall NewCall();
    // The result of a call, for its receiver.
    static void PostCallResult(StoreCall call, int callbackId, const void* record, size_t size, bool ioFailure);
    // Delivers what was posted before this call; what is posted meanwhile waits.
    static void Dispatch();
    // Drops everything pending.
    static void Clear();
    static size_t GetPendingCount();

    template <typename Record> static void Post(const Record& record)
    {
        PostCallback(Record::kCallbackId, &record, sizeof(record));
    }
    template <typename Record> static void PostResult(StoreCall call, const Record& record, bool ioFailure)
    {
        PostCallResult(call, Record::kCallbackId, &record, sizeof(record), ioFailure);
    }
};

} // namespace platform
