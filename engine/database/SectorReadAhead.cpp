/*
 * Runs one file read at a time on a helper thread and, between reads, faults in the pages that
 * will be written next. StartRead fills in the request, raises a flag and wakes Run; FinishRead
 * waits for the done event and returns the byte count. Each StartRead must be followed by its
 * FinishRead before the next, because there is only one set of request fields. Without the thread,
 * StartRead reads directly and no pages are prefaulted.
 */
#include "engine/database/SectorReadAhead.h"

#include "core/FileReadStream.h"
#include "core/ReadStream.h"
#include "core/ScopedLock.h"
#include "platform/os/VirtualMemory.h"

SectorReadAhead::~SectorReadAhead()
{
    // The thread uses this object's events, lock and request fields, so it must end before they
    // are destroyed.
    if (IsRunning())
        Join();
}

uint32_t SectorReadAhead::Read(FileReadStream& file, uint64_t offset, void* buffer, uint32_t size)
{
    // An offset above INT64_MAX would turn negative in the cast, so it counts as a failed read of
    // 0 bytes.
    if (offset > static_cast<uint64_t>(INT64_MAX) || !file.Seek(kSeekBegin, static_cast<int64_t>(offset)))
        return 0;
    return file.Read(buffer, size);
}

bool SectorReadAhead::StartThread()
{
    return IsRunning() || Start(-1, Thread::PriorityNormal, StackSize, "StreamRead");
}

void SectorReadAhead::StartRead(FileReadStream& file, uint64_t offset, void* buffer, uint32_t size)
{
    if (!IsRunning()) {
        m_delivered = Read(file, offset, buffer, size);
        return;
    }
    m_file = &file;
    m_offset = offset;
    m_buffer = buffer;
    m_size = size;
    // Stored last with release order, so that Run, which loads the flag with acquire, sees the
    // four fields above complete.
    m_readWaiting.store(true, std::memory_order_release);
    m_wake.Set();
}

uint32_t SectorReadAhead::FinishRead()
{
    if (IsRunning())
        m_readDone.Wait();
    return m_delivered;
}

void SectorReadAhead::StartPrefault(uint8_t* first, uint64_t firstSize, uint8_t* second, uint64_t secondSize)
{
    {
        ScopedLock lock(m_prefaultLock);
        m_ranges[0] = {first, first != nullptr ? firstSize : 0};
        m_ranges[1] = {second, second != nullptr ? secondSize : 0};
        m_turn = 0;
    }
    if (IsRunning())
        m_wake.Set();
}

void SectorReadAhead::StopPrefault()
{
    // The thread faults a slice in while holding the lock.
    ScopedLock lock(m_prefaultLock);
    m_ranges[0] = {};
    m_ranges[1] = {};
}

bool SectorReadAhead::PrefaultNext()
{
    ScopedLock lock(m_prefaultLock);
    // Passes to the other range once this one is used up. With 600 KB and 100 KB the slices are
    // 256 from the first, 100 from the second, then 256 and 88 from the first.
    if (m_ranges[m_turn].m_left == 0)
        m_turn ^= 1;
    Range& range = m_ranges[m_turn];
    if (range.m_left == 0)
        return false;
    const uint64_t slice = range.m_left < PrefaultSlice ? range.m_left : PrefaultSlice;
    if (!platform::PrefaultVirtualMemory(range.m_next, slice)) {
        // The system cannot: the pages fault in as they are written instead.
        m_ranges[0] = {};
        m_ranges[1] = {};
        return false;
    }
    range.m_next += slice;
    range.m_left -= slice;
    m_turn ^= 1;
    return true;
}

uint32_t SectorReadAhead::Run()
{
    while (!m_stop.load(std::memory_order_acquire)) {
        if (m_readWaiting.load(std::memory_order_acquire)) {
            m_delivered = Read(*m_file, m_offset, m_buffer, m_size);
            // Cleared before the event is set: the caller may start its next read as soon as it
            // wakes, and a later clear would wipe out that request.
            m_readWaiting.store(false, std::memory_order_release);
            m_readDone.Set();
            continue;
        }
        if (!PrefaultNext())
            m_wake.Wait();
    }
    return 0;
}

void SectorReadAhead::RequestStop()
{
    m_stop.store(true, std::memory_order_release);
    m_wake.Set();
}
