/*
 * Turns unlock requests from the game into calls on the Steam statistics interface, made on a
 * worker thread. UnlockAchievement marks and queues an id, Update wakes the worker while ids wait,
 * and SendQueued offers them to the store. The store's statistics callbacks lead to ReadRecords,
 * which refreshes the records and lets sending begin. Once the manager is built, the records,
 * flags and queue are shared between threads under m_lock, while m_stop is atomic. Start comes
 * before the first unlock; calling it again empties the queue.
 */
#include "game/AchievementManager.h"

#include "core/ScopedLock.h"
#include "engine/services/ServiceTable.h"
#include "game/GameServiceTable.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// The position in this list is the record id, so "Commander" is id 2. Keep all RecordCount entries
// filled: a shorter list still compiles but ends in null, which the strcmp in UnlockAchievement
// cannot take.
const char* const ApiNames[AchievementManager::RecordCount] = {
    "Pilot",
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
    "Kingpin",
};

// Sanitizer frames are several times larger than the worker's own.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t StackScale = 8;
#else
constexpr uint32_t StackScale = 1;
#endif

// A capacity of 128 keeps at most 127 characters plus the terminator, and null text gives an empty
// string. The capacity must be at least 1, since capacity - 1 wraps around at 0.
void CopyBounded(char* target, size_t capacity, const char* text)
{
    const size_t length = text != nullptr ? strnlen(text, capacity - 1) : 0;
    if (length > 0)
        std::memcpy(target, text, length);
    target[length] = '\0';
}

} // namespace

AchievementManager& AchievementManager::Instance()
{
    return ServiceOf(&GameServiceTable::m_achievements, []() -> AchievementManager& {
        static AchievementManager manager;
        return manager;
    });
}

AchievementManager::AchievementManager()
{
    for (int32_t i = 0; i < RecordCount; ++i) {
        AchievementRecord& record = m_records[i];
        record = {};
        record.m_id = i;
        record.m_apiName = ApiNames[i];
        CopyBounded(record.m_displayName, sizeof(record.m_displayName), ApiNames[i]);
    }
}

AchievementManager::~AchievementManager()
{
    Shutdown();
}

void AchievementManager::Start()
{
    {
        ScopedLock hold(m_lock);
        m_queue.clear();
        m_unlocked.assign(RecordCount, 0);
        // A new session waits for the user's statistics again.
        m_initialized = false;
        ISteamUtils* utils = SteamUtils();
        // The application id in the low word of the game id.
        m_appId = utils != nullptr ? utils->GetAppID() : 0;
    }
    // Cleared before the thread starts, because a flag left set by an earlier stop would end Run
    // at its first wake.
    m_stop = false;
    m_worker.Start(WorkerIdealProcessor, Thread::PriorityNormal, WorkerStackSize * StackScale, "Achievement");
}

// Sets the wake event on every call while ids wait and the user is logged on, so ids the store
// refused, or that came before the statistics, are offered again without a timer.
void AchievementManager::Update()
{
    bool waiting = false;
    {
        ScopedLock hold(m_lock);
        waiting = !m_queue.empty();
    }
    ISteamUser* user = SteamUser();
    if (waiting && SteamUserStats() != nullptr && user != nullptr && user->BLoggedOn())
        m_wake.Set();
}

void AchievementManager::Shutdown()
{
    m_worker.Join();
}

bool AchievementManager::UnlockAchievement(const char* apiName)
{
    if (apiName == nullptr)
        return false;
    const auto* name = std::find_if(std::begin(ApiNames), std::end(ApiNames),
                                    [&](const char* known) { return std::strcmp(known, apiName) == 0; });
    if (name == std::end(ApiNames))
        return false;
    const auto id = static_cast<int32_t>(name - std::begin(ApiNames));
    // The test, the mark and the queueing share one hold of the lock, so two threads unlocking the
    // same name cannot both queue it.
    ScopedLock hold(m_lock);
    if (m_unlocked.empty() || m_unlocked[id] != 0)
        return false;
    m_unlocked[id] = 1;
    m_queue.push_back(id);
    return true;
}

void AchievementManager::LoadAchievementData()
{
    ISteamUserStats* stats = SteamUserStats();
    ISteamUser* user = SteamUser();
    if (stats != nullptr && user != nullptr && user->BLoggedOn())
        stats->RequestCurrentStats();
}

bool AchievementManager::IsInitialized()
{
    ScopedLock hold(m_lock);
    return m_initialized;
}

bool AchievementManager::GetRecord(int32_t id, AchievementRecord& record)
{
    if (id < 0 || id >= RecordCount)
        return false;
    ScopedLock hold(m_lock);
    record = m_records[id];
    return true;
}

int32_t AchievementManager::GetQueuedCount()
{
    ScopedLock hold(m_lock);
    return static_cast<int32_t>(m_queue.size());
}

// SendQueued holds the lock for its whole pass, so a count of 0 means the pass is over. A refused
// id stays queued and keeps this waiting. Each wait is limited to 10 ms, so the deadline is
// checked even when m_sent is not set.
bool AchievementManager::WaitUntilSent(uint32_t timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (GetQueuedCount() != 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        m_sent.Wait(10);
    }
    return true;
}

uint32_t AchievementManager::Worker::Run()
{
    for (;;) {
        m_owner.m_wake.Wait();
        // Tested before sending, so ids still queued at a stop are not handed over.
        if (m_owner.m_stop)
            return 0;
        m_owner.SendQueued();
        m_owner.m_sent.Set();
    }
}

void AchievementManager::Worker::RequestStop()
{
    // The flag goes first: a worker woken before it is set could miss the stop and wait again.
    m_owner.m_stop = true;
    m_owner.m_wake.Set();
}

void AchievementManager::SendQueued()
{
    ScopedLock hold(m_lock);
    // Before the user's statistics arrive the store cannot take them; they wait.
    ISteamUserStats* stats = SteamUserStats();
    if (!m_initialized || stats == nullptr)
        return;
    // With ids 2, 5 and 7 queued and 5 refused, the queue becomes just 5 and one StoreStats covers
    // the other two.
    std::vector<int32_t> refused;
    int32_t sent = 0;
    for (const int32_t id : m_queue) {
        if (stats->SetAchievement(m_records[id].m_apiName))
            ++sent;
        else
            refused.push_back(id);
    }
    // What the store refused is offered again on a later wake.
    m_queue.swap(refused);
    if (sent > 0)
        stats->StoreStats();
}

void AchievementManager::ReadRecords()
{
    ScopedLock hold(m_lock);
    ISteamUserStats* stats = SteamUserStats();
    if (stats == nullptr)
        return;
    m_initialized = true;
    // The statistics can arrive before Start has sized the flags, and the loop below indexes them
    // by id.
    if (m_unlocked.empty())
        m_unlocked.assign(RecordCount, 0);
    for (AchievementRecord& record : m_records) {
        bool achieved = false;
        stats->GetAchievement(record.m_apiName, &achieved);
        record.m_achieved = achieved ? 1 : 0;
        CopyBounded(record.m_displayName, sizeof(record.m_displayName),
                    stats->GetAchievementDisplayAttribute(record.m_apiName, "name"));
        CopyBounded(record.m_description, sizeof(record.m_description),
                    stats->GetAchievementDisplayAttribute(record.m_apiName, "desc"));
        record.m_icon = stats->GetAchievementIcon(record.m_apiName);
        // An unlock still waiting for the worker stays marked.
        const bool queued = std::find(m_queue.begin(), m_queue.end(), record.m_id) != m_queue.end();
        // An id neither achieved nor queued loses its mark, so after a failed store it can be
        // unlocked again.
        m_unlocked[record.m_id] = achieved || queued ? 1 : 0;
    }
}

void AchievementManager::OnStatsReceived(const StatsReceived* result)
{
    if (result->m_gameId != m_appId || result->m_result != StoreResultOk)
        return;
    ReadRecords();
}

void AchievementManager::OnStatsStored(const StatsStored* result)
{
    // A failed store: the table is read again from the store.
    if (result->m_gameId == m_appId && result->m_result != StoreResultOk)
        ReadRecords();
}

void AchievementManager::OnAchievementStored(const AchievementStored*)
{ }
