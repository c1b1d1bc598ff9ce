#pragma once

#include "core/CriticalSection.h"
#include "core/Thread.h"
#include "engine/services/GameServices.h"
#include "platform/os/Event.h"
#include "platform/store/StoreClient.h"

#include <atomic>
#include <cstdint>
#include <vector>

// One of the game's achievements as the store describes it.
struct AchievementRecord
{
    int32_t m_id;
    // The store's name of the achievement.
    const char* m_apiName;
    char m_displayName[128];
    char m_description[256];
    int32_t m_achieved;
    // The store's image handle.
    int32_t m_icon;
};

// Unlocks the game's twelve achievements. An unlock is marked at once and queued; the worker
// thread "Achievement" hands the queue to the store, only once the store has delivered the
// user's statistics, and stores them. The store's callbacks arrive on the main thread and are
// taken only for this game's application id.
class AchievementManager : public AchievementManagerService {
public:
    static constexpr int32_t RecordCount = 12;
    // The worker's stack.
    static constexpr uint32_t WorkerStackSize = 32 * 1024;
    static constexpr int WorkerIdealProcessor = 2;

    // The one manager, built on first use.
    static AchievementManager& Instance();

    AchievementManager();
    ~AchievementManager() override;
    AchievementManager(const AchievementManager&) = delete;
    AchievementManager& operator=(const AchievementManager&) = delete;

    // Initialize: the queue is emptied, every record unmarked, the user's statistics awaited
    // anew, the application id read and the worker started.
    void Start() override;
    // Wakes the worker when unlocks wait and the user is logged on.
    void Update() override;
    // Stops and joins the worker.
    void Shutdown() override;

    // Marks and queues the achievement of that API name (case-sensitive); false for an unknown
    // name, before Start, or when it is unlocked already. True only once the unlock is queued.
    bool UnlockAchievement(const char* apiName);
    // Asks the store for the user's statistics when the user is logged on.
    void LoadAchievementData();
    // The user's statistics have arrived.
    bool IsInitialized();

    // A copy of the record with that id (0..11); false for another id.
    bool GetRecord(int32_t id, AchievementRecord& record);
    // Unlocks waiting for the worker.
    int32_t GetQueuedCount();
    // Waits until the worker has handed every queued unlock to the store (or up to the
    // time-out, ms); true when none waits. For tests.
    bool WaitUntilSent(uint32_t timeoutMs);

private:
    class Worker : public Thread {
    public:
        explicit Worker(AchievementManager& owner) : m_owner(owner) { }
        uint32_t Run() override;
        void RequestStop() override;

    private:
        AchievementManager& m_owner;
    };

    void SendQueued();
    void ReadRecords();
    void OnStatsReceived(const StatsReceived* result);
    void OnStatsStored(const StatsStored* result);
    void OnAchievementStored(const AchievementStored* result);

    CriticalSection m_lock;
    AchievementRecord m_records[RecordCount];
    // Unlocked flag per record; empty before Start.
    std::vector<uint8_t> m_unlocked;
    // Ids waiting for the worker, oldest first; it grows, so no unlock is ever dropped.
    std::vector<int32_t> m_queue;
    uint64_t m_appId = 0;
    bool m_initialized = false;

    Worker m_worker{*this};
    platform::OsEvent m_wake{false, false};
    // Set each time the worker has sent what was queued.
    platform::OsEvent m_sent{false, false};
    std::atomic<bool> m_stop{false};

    StoreCallback<StatsReceived, AchievementManager> m_statsReceived{this, &AchievementManager::OnStatsReceived};
    StoreCallback<StatsStored, AchievementManager> m_statsStored{this, &AchievementManager::OnStatsStored};
    StoreCallback<AchievementStored, AchievementManager> m_achievementStored{this,
                                                                             &AchievementManager::OnAchievementStored};
};
