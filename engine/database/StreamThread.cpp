/*
 * Serves database requests on one thread, in the order they were queued, from a ring of entries.
 * Callers add entries under m_ringLock and get an id back; Run hands each one to the reader and
 * posts its status in the ring and, if given, in the requester's own variable. The write counter
 * is the next id to give out, the read counter the last id served.
 */
#include "engine/database/StreamThread.h"

#include "core/ScopedLock.h"

StreamThread::StreamThread() = default;

StreamThread::~StreamThread()
{
    if (IsRunning())
        Join();
}

uint32_t StreamThread::Queue(Kind kind, const OpenRequest* open, const SectorRequest* sector)
{
    ScopedLock lock(m_ringLock);
    const uint32_t write = m_writeCounter.load(std::memory_order_relaxed);
    // With 16 entries and request 5 the last one served, requests 6 to 20 may wait. Id 21 would
    // land on entry 5 and is refused with 0, which is no valid id.
    if (write - m_readCounter.load(std::memory_order_acquire) >= RingSize)
        return 0;
    Entry& entry = m_ring[write % RingSize];
    if (open != nullptr)
        entry.m_open = *open;
    if (sector != nullptr)
        entry.m_sector = *sector;
    entry.m_kind = kind;
    entry.m_id = write;
    entry.m_status.store(StatusQueued, std::memory_order_relaxed);
    // Stored after the entry is filled, because Run reads entries without the lock once it sees
    // the new count.
    m_writeCounter.store(write + 1, std::memory_order_release);
    m_wake.Set();
    return write;
}

uint32_t StreamThread::QueueOpenRequest(const OpenRequest& request)
{
    return Queue(KindOpen, &request, nullptr);
}

uint32_t StreamThread::QueueSectorRequest(const SectorRequest& request)
{
    return Queue(KindSector, nullptr, &request);
}

int32_t StreamThread::GetRequestStatus(uint32_t id)
{
    ScopedLock lock(m_ringLock);
    const uint32_t read = m_readCounter.load(std::memory_order_acquire);
    if (id == 0 || id >= m_writeCounter.load(std::memory_order_relaxed) || (read >= id && read - id >= RingSize))
        return StatusNone;
    const Entry& entry = m_ring[id % RingSize];
    if (entry.m_id != id)
        return StatusNone;
    return entry.m_status.load(std::memory_order_acquire);
}

uint32_t StreamThread::Run()
{
    while (!m_stop.load(std::memory_order_acquire)) {
        // One wake may stand for several requests, so the inner loop drains the ring before
        // waiting again.
        m_wake.Wait();
        uint32_t read = m_readCounter.load(std::memory_order_relaxed);
        while (!m_stop.load(std::memory_order_acquire) && read < m_writeCounter.load(std::memory_order_acquire) - 1) {
            Entry& entry = m_ring[(read + 1) % RingSize];
            // The requester's own copy of the status outlives the ring entry, which is
            // reused 16 requests later.
            std::atomic<int32_t>* const requester =
                entry.m_kind == KindOpen ? entry.m_open.m_status : entry.m_sector.m_status;
            entry.m_status.store(StatusServing, std::memory_order_release);
            if (requester != nullptr)
                requester->store(StatusServing, std::memory_order_release);
            const int32_t status =
                entry.m_kind == KindOpen ? m_reader.Open(entry.m_open) : m_reader.ReadSector(entry.m_sector);
            entry.m_status.store(status, std::memory_order_release);
            // The last write for the request: the requester may reuse everything after it.
            if (requester != nullptr)
                requester->store(status, std::memory_order_release);
            m_readCounter.store(++read, std::memory_order_release);
            m_served.Set();
        }
    }
    return 0;
}

void StreamThread::GiveBack(const ArenaSpan& span)
{
    m_reader.GiveBack(span);
}

// The flag is set before the wake so that a sleeping Run sees it. A request being served is
// finished first; those still queued are not served.
void StreamThread::RequestStop()
{
    m_stop.store(true, std::memory_order_release);
    m_wake.Set();
}
