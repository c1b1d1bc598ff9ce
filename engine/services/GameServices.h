#pragma once

#include "engine/services/ServiceTable.h"
#include <cstdint>

// What the engine calls on game flow, progression and platform services.

class AchievementManagerService {
public:
    // The one in the service table, or null.
    static AchievementManagerService* Instance() { return ServicesOf<ServiceTable>().m_achievementsService; }

    virtual ~AchievementManagerService() = default;
    // Creates the manager when absent and starts its worker thread "Achievement".
    virtual void Start() = 0;
    // The per-frame pump.
    virtual void Update() = 0;
    // Joins the worker thread and frees the id map.
    virtual void Shutdown() = 0;
};

class SaveDataManagerService {
public:
    // The one in the service table, or null.
    static SaveDataManagerService* Instance() { return ServicesOf<ServiceTable>().m_saveDataService; }

    virtual ~SaveDataManagerService() = default;
    // State word 0, both per-slot tables zeroed, count 0; the ready flag is left.
    virtual void Clear() = 0;
    virtual void SetReady() = 0;
    virtual void Update(float dt) = 0;
    // Blocks until no save or profile operation is running, except one that waits for an
    // answer from the main thread; runs with fixed steps call it at each frame's end, so an
    // operation ends on the same frame every time.
    virtual void WaitUntilSettled() = 0;
};

// The worker that reads and writes "PRO-DATA.DAT".
class ProfileWorkerService {
public:
    // The one in the service table, or null.
    static ProfileWorkerService* Instance() { return ServicesOf<ServiceTable>().m_profileWorkerService; }

    static constexpr int32_t ReadSucceeded = 1;
    static constexpr int32_t ReadFailed = 3;

    virtual ~ProfileWorkerService() = default;
    // The busy count, raised while the engine joins the worker and reads the file.
    virtual void RaiseBusyCount() = 0;
    virtual void LowerBusyCount() = 0;
    // Waits for a running read or write to end.
    virtual void Join() = 0;
    // Zero-fills the buffer, then reads up to length bytes of the profile file into it;
    // ReadSucceeded or ReadFailed. bytesRead is what the file gave (0 on a failure): the
    // buffer past it is no profile data.
    virtual int32_t ReadProfileDataFile(int32_t length, uint8_t* buffer, int32_t& bytesRead) = 0;
    // Writes length bytes of the buffer as the whole profile file; false when it was not
    // written.
    virtual bool WriteProfileDataFile(int32_t length, const uint8_t* buffer)
    {
        (void)length, (void)buffer;
        return false;
    }
};

// The leaderboard client.
class ScoreRankingManagerService {
public:
    // The one in the service table, or null.
    static ScoreRankingManagerService* Instance() { return ServicesOf<ServiceTable>().m_scoreRankingService; }

    virtual ~ScoreRankingManagerService() = default;
    // Starts the next queued request when none is pending.
    virtual void Update() = 0;
};

class NetworkObjectService {
public:
    // The one in the service table, or null.
    static NetworkObjectService* Instance() { return ServicesOf<ServiceTable>().m_networkService; }

    virtual ~NetworkObjectService() = default;
    // Drains the pending game-message queue.
    virtual void PumpPendingMessages() = 0;
};
