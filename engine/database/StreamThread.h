#pragma once

#include "core/CriticalSection.h"
#include "core/Thread.h"
#include "engine/database/SectorReader.h"
#include "platform/os/Event.h"

#include <atomic>
#include <cstdint>

// The database's "Stream" thread: a ring of 16 requests filled by the main thread and
// served in order (file reads and inflation) on the thread. Request ids are the write
// counter's values (1, 2, 3, ...); 0 means refused.
class StreamThread final : public Thread {
public:
    static constexpr uint32_t RingSize = 16;

    enum Status : int32_t {
        StatusNone = 0, // id 0, never issued, or long since reused
        StatusQueued = 1,
        StatusServing = 2,
        StatusDone = 3,
        StatusReadError = 5, // cannot open, a read failed or came short, damaged data
        StatusArenaFull = 6, // the arena's committed buffer is full
        StatusOverflowFull = 7, // the arena's overflow region is full
        StatusBadHeader = 8, // the first two words are not 3 and 10
    };

    StreamThread();
    ~StreamThread() override;

    // Copy the request into the ring and wake the thread; the id, or 0 when 15 requests wait.
    uint32_t QueueOpenRequest(const OpenRequest& request);
    uint32_t QueueSectorRequest(const SectorRequest& request);
    // The request's status; StatusNone for id 0 and for ids 16 or more below those served.
    int32_t GetRequestStatus(uint32_t id);
    // Waits until the thread ends a request, at most timeoutMs; for one waiting thread (the
    // main thread's synchronous loads).
    void WaitForServed(uint32_t timeoutMs) { m_served.Wait(timeoutMs); }
    // Gives back what a failed load took from its arena (see SectorReader::GiveBack).
    void GiveBack(const ArenaSpan& span);

    uint32_t Run() override;
    void RequestStop() override;

private:
    enum Kind : int32_t {
        KindOpen = 0,
        KindSector = 1,
    };

    struct Entry
    {
        OpenRequest m_open;
        SectorRequest m_sector;
        Kind m_kind = KindOpen;
        uint32_t m_id = 0;
        std::atomic<int32_t> m_status{StatusNone};
    };

    uint32_t Queue(Kind kind, const OpenRequest* open, const SectorRequest* sector);

    platform::OsEvent m_wake{false, false};
    platform::OsEvent m_served{false, false};
    CriticalSection m_ringLock;
    std::atomic<uint32_t> m_writeCounter{1};
    std::atomic<uint32_t> m_readCounter{0};
    std::atomic<bool> m_stop{false};
    Entry m_ring[RingSize];
    SectorReader m_reader;
};
