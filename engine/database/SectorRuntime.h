#pragma once

#include "core/FileReadStream.h"
#include "engine/database/AssetDatabaseFormat.h"

#include <atomic>
#include <cstdint>

class MemoryArena;

// What a load took from its arena: the used counts of the committed buffer and of the
// overflow region before and after. A failed load gives it back while nothing was taken
// after it.
struct ArenaSpan
{
    MemoryArena* m_arena = nullptr;
    int32_t m_usedBefore = 0;
    int32_t m_usedAfter = 0;
    int32_t m_overflowBefore = 0;
    int32_t m_overflowAfter = 0;
};

// Where the "Stream" thread placed a sector's data in its arena. Written by the thread
// before it publishes progress or finishes the request; read by the main thread after.
struct SectorPlacement
{
    const AssetRecord* m_assets = nullptr;
    const AssetIndexEntry* m_index = nullptr;
    uint8_t* m_cpuData = nullptr;
    uint8_t* m_gpuStaging = nullptr;
    uint32_t m_cpuSize = 0;
    uint32_t m_gpuSize = 0;
    // The directory, CPU data and staging taken from the arena.
    ArenaSpan m_taken;
};

// What of a streamed sector is complete: placement, then CPU and GPU bytes, each
// published with release order after the bytes it covers were written.
struct SectorProgress
{
    std::atomic<bool> m_placed{false};
    std::atomic<uint32_t> m_cpuBytesReady{0};
    std::atomic<uint32_t> m_gpuBytesReady{0};

    void Reset()
    {
        m_placed.store(false, std::memory_order_relaxed);
        m_cpuBytesReady.store(0, std::memory_order_relaxed);
        m_gpuBytesReady.store(0, std::memory_order_relaxed);
    }
};

struct DatabaseFile;

// The run-time side of one sector record of an open database.
struct SectorRuntime
{
    enum State : int32_t {
        NotLoaded = 0,
        Loading = 1,
        Loaded = 2,
    };

    DatabaseFile* m_database = nullptr;
    int32_t m_sectorIndex = 0;
    const SectorRecord* m_record = nullptr;
    SectorPlacement m_placement;
    State m_state = NotLoaded;
};

// One open database file. Owned by its slot; its address stays put while slots move.
struct DatabaseFile
{
    static constexpr uint32_t NameCapacity = 64;

    char m_name[NameCapacity] = {};
    // Opened and read by the "Stream" thread; the header page is null until the open is done.
    FileReadStream m_file;
    uint8_t* m_headerPage = nullptr;
    // The header page and sector table taken from the arena.
    ArenaSpan m_headerTaken;
    // Made on the main thread once the open is done.
    SectorRuntime* m_sectors = nullptr;
    int32_t m_sectorCount = 0;
};
