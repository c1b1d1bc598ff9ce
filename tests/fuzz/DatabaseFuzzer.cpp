// Opens arbitrary bytes as a database file and streams each of its first sectors into a
// fixed arena, then checks that every sector that loads places its records inside its data.
#include "FuzzFolder.h"
#include "core/Log.h"
#include "core/MemoryArena.h"
#include "engine/database/SectorReader.h"
#include "engine/database/StreamThread.h"
#include "platform/os/Files.h"
#include "platform/os/VirtualMemory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
constexpr size_t kBufferSize = 256 * 1024;
constexpr size_t kOverflowSize = 256 * 1024;
constexpr int32_t kMaxSectors = 4;

// The arena's memory and the reader, made once.
struct Fixture
{
    Fixture()
    {
        buffer = platform::AllocateVirtualMemory(kBufferSize);
        overflow = platform::ReserveVirtualMemory(kOverflowSize);
        reader = new SectorReader();
    }

    void* buffer;
    void* overflow;
    SectorReader* reader;
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

// A loaded sector's records and index must lie inside what was placed.
void CheckPlacement(const SectorPlacement& placement, const SectorRecord& sector)
{
    for (uint32_t i = 0; i < sector.m_assetCount; ++i) {
        const AssetRecord& record = placement.m_assets[i];
        if (uint64_t{record.m_cpuOffset} + record.m_cpuSize > placement.m_cpuSize ||
            uint64_t{record.m_gpuOffset} + record.m_gpuSize > placement.m_gpuSize)
            std::abort();
    }
    for (uint64_t i = 0; i <= sector.m_indexMask; ++i)
        if (placement.m_index[i].m_key != 0 && placement.m_index[i].m_record >= sector.m_assetCount)
            std::abort();
}
} // namespace

// Nearly every input fails to load: the reports of the failures would drown the fuzzer's own
// output, so they are dropped here.
void LogError(const char*, ...)
{ }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzz::WriteInput("Database/Fuzz.dx9.database", data, size))
        return 0;
    Fixture& fixture = GetFixture();

    MemoryArena arena;
    arena.Init(fixture.buffer, static_cast<int32_t>(kBufferSize), fixture.overflow,
               static_cast<int32_t>(kOverflowSize));
    DatabaseFile database;
    OpenRequest open;
    std::strcpy(open.m_name, "Fuzz");
    open.m_headerPage = &database.m_headerPage;
    open.m_arena = &arena;
    open.m_file = &database.m_file;
    if (fixture.reader->Open(open) != StreamThread::StatusDone)
        return 0;

    DatabaseHeader header;
    std::memcpy(&header, database.m_headerPage, sizeof(header));
    for (int32_t i = 0; i < kMaxSectors && static_cast<uint32_t>(i) < header.m_sectorCount; ++i) {
        SectorPlacement placement;
        SectorProgress progress;
        SectorRequest request;
        std::strcpy(request.m_name, "Fuzz");
        request.m_file = &database.m_file;
        request.m_sectorIndex = i;
        request.m_headerPage = database.m_headerPage;
        request.m_arena = &arena;
        request.m_placement = &placement;
        request.m_progress = &progress;
        if (fixture.reader->ReadSector(request) != StreamThread::StatusDone)
            continue;
        SectorRecord sector;
        std::memcpy(&sector, database.m_headerPage + sizeof(DatabaseHeader) + i * sizeof(SectorRecord), sizeof(sector));
        CheckPlacement(placement, sector);
        if (progress.m_cpuBytesReady.load() != placement.m_cpuSize ||
            progress.m_gpuBytesReady.load() != placement.m_gpuSize)
            std::abort();
    }
    return 0;
}
