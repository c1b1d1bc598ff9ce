#pragma once

#include "core/CriticalSection.h"
#include "core/ZlibCodecB.h"
#include "engine/database/SectorReadAhead.h"
#include "engine/database/SectorRuntime.h"

#include <atomic>
#include <cstdint>

class FileReadStream;
class MemoryArena;

// Opens a database file: reads its header page and sector table into the arena.
struct OpenRequest
{
    char m_name[DatabaseFile::NameCapacity] = {};
    // Where the address of the header page goes once it is read.
    uint8_t** m_headerPage = nullptr;
    MemoryArena* m_arena = nullptr;
    // Opened in place.
    FileReadStream* m_file = nullptr;
    // What the open took from the arena, or null.
    ArenaSpan* m_taken = nullptr;
    // Where the status goes as the request is served, or null.
    std::atomic<int32_t>* m_status = nullptr;
};

// Reads one sector of an open database into the arena.
struct SectorRequest
{
    char m_name[DatabaseFile::NameCapacity] = {};
    FileReadStream* m_file = nullptr;
    int32_t m_sectorIndex = 0;
    const uint8_t* m_headerPage = nullptr;
    MemoryArena* m_arena = nullptr;
    // Where the data was placed.
    SectorPlacement* m_placement = nullptr;
    // Progress published after each chunk; null for synchronous loads.
    SectorProgress* m_progress = nullptr;
    // Where the status goes as the request is served, or null.
    std::atomic<int32_t>* m_status = nullptr;
};

// The "Stream" thread's side of the database: file reads into the caller's arena and
// inflation of a sector's raw deflate stream into its interleaved CPU and GPU pages. The
// stream is read a chunk at a time into two buffers used in turn, the next chunk read on the
// read-ahead thread while the current one inflates. Each call returns a StreamThread status.
class SectorReader {
public:
    static constexpr uint32_t ChunkSize = 256 * 1024;
    // Interleaved pages are inflated a run at a time into this much scratch, then dealt out.
    static constexpr uint32_t ScratchSize = 256 * 1024;

    // Starts the read-ahead thread: build the reader on a thread of normal affinity.
    SectorReader();
    ~SectorReader();
    SectorReader(const SectorReader&) = delete;
    SectorReader& operator=(const SectorReader&) = delete;

    int32_t Open(const OpenRequest& request);
    int32_t ReadSector(const SectorRequest& request);

    // Reports a failed load of the database of that name: one line on standard error with
    // the file and the cause. Returns the status.
    static int32_t ReportFailure(const char* name, int32_t status, const char* format, ...)
        __attribute__((format(printf, 3, 4)));

    // Gives back what a failed load took from its arena, when nothing was taken after it.
    // Safe from any thread: the reader takes from arenas under the same lock.
    void GiveBack(const ArenaSpan& span);

    // True for a name made only of letters, digits, '_', '-', '.', spaces and separators,
    // shorter than the name capacity, not empty, not starting with a separator, without "..".
    static bool IsValidDatabaseName(const char* name);

private:
    // Takes from the arena's committed buffer (at 16-byte address alignment, or at the next
    // page multiple from its start) or its overflow region (committing the pages), and
    // records it in the span; null when it does not fit.
    uint8_t* TakeCommitted(ArenaSpan& span, uint64_t size, bool pageAligned);
    uint8_t* TakeStaging(ArenaSpan& span, uint64_t size);
    ArenaSpan BeginSpan(MemoryArena& arena);
    // The parts of Open and ReadSector after the checks of the request; a sector is placed
    // once its data has room and its placement is written.
    int32_t ReadHeader(const OpenRequest& request, ArenaSpan& span);
    int32_t PlaceSector(const SectorRequest& request, ArenaSpan& span, bool& placed);

    int32_t Inflate(const char* name, int32_t sectorIndex, FileReadStream& file, uint64_t offset,
                    const SectorPlacement& placement, SectorProgress* progress);
    // Copies a run of inflated stream bytes to the pages they belong to.
    static void Emit(const uint8_t* bytes, uint32_t count, const SectorPlacement& placement, uint32_t& cpuDone,
                     uint32_t& gpuDone);

    CriticalSection m_arenaLock;
    ZlibCodecB m_codec;
    // The two read buffers and the scratch, in pages of their own outside the heaps; null
    // when the system refused them.
    uint8_t* m_block = nullptr;
    uint8_t* m_buffers[2] = {};
    uint8_t* m_scratch = nullptr;
    SectorReadAhead m_readAhead;
};
