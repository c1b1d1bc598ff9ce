#pragma once

#include "core/CriticalSection.h"
#include "core/Thread.h"
#include "platform/os/Event.h"

#include <atomic>
#include <cstdint>

class FileReadStream;

// The reads of the "Stream" thread, made on a thread of their own so that the read of the
// next chunk of a sector overlaps the inflation of the chunk before. While no read waits it
// faults in the pages the sector is inflated into, ahead of the inflation.
class SectorReadAhead final : public Thread {
public:
    static constexpr uint32_t StackSize = 64 * 1024;
    // Pages are faulted in this many bytes at a time, so a read waits for one slice at most.
    static constexpr uint64_t PrefaultSlice = 256 * 1024;

    SectorReadAhead() = default;
    ~SectorReadAhead() override;

    // Starts the thread. Called by the reader's owner rather than from the "Stream" thread,
    // so that it does not take that thread's processor affinity; false when it cannot run.
    bool StartThread();
    // Starts reading up to size bytes at offset into the buffer; one read at a time, each
    // collected by FinishRead. Without the thread the read is made at once.
    void StartRead(FileReadStream& file, uint64_t offset, void* buffer, uint32_t size);
    // Waits for the read started last: the bytes delivered, 0 at the end of the file or on
    // a failure.
    uint32_t FinishRead();
    // Faults in the pages of both ranges between reads, a slice of each in turn (pages of
    // two kinds are inflated alternately).
    void StartPrefault(uint8_t* first, uint64_t firstSize, uint8_t* second, uint64_t secondSize);
    // Returns once no page of those ranges will be faulted in any more.
    void StopPrefault();

    uint32_t Run() override;
    void RequestStop() override;

private:
    struct Range
    {
        uint8_t* m_next = nullptr;
        uint64_t m_left = 0;
    };

    static uint32_t Read(FileReadStream& file, uint64_t offset, void* buffer, uint32_t size);
    // Faults in the next slice; false when there is nothing left to do.
    bool PrefaultNext();

    platform::OsEvent m_wake{false, false};
    platform::OsEvent m_readDone{false, false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_readWaiting{false};
    FileReadStream* m_file = nullptr;
    uint64_t m_offset = 0;
    void* m_buffer = nullptr;
    uint32_t m_size = 0;
    uint32_t m_delivered = 0;

    CriticalSection m_prefaultLock;
    Range m_ranges[2];
    int m_turn = 0;
};
