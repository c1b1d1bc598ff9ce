#pragma once

#include "core/ZlibCodecB.h"
#include "engine/database/SectorRuntime.h"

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
};

// The "Stream" thread's side of the database: file reads into the caller's arena, 64 KB at
// a time into two buffers used in turn, and inflation of a sector's raw deflate stream into
// its interleaved CPU and GPU pages. Each call returns a StreamThread status.
class SectorReader {
public:
    static constexpr uint32_t ChunkSize = 64 * 1024;
    // Interleaved pages are inflated a run at a time into this much scratch, then dealt out.
    static constexpr uint32_t ScratchSize = 256 * 1024;

    SectorReader() = default;
    SectorReader(const SectorReader&) = delete;
    SectorReader& operator=(const SectorReader&) = delete;

    int32_t Open(const OpenRequest& request);
    int32_t ReadSector(const SectorRequest& request);

    // True for a name made only of letters, digits, '_', '-', '.', spaces and separators,
    // shorter than the name capacity, not empty, not starting with a separator, without "..".
    static bool IsValidDatabaseName(const char* name);

private:
    int32_t Inflate(FileReadStream& file, uint64_t offset, const SectorPlacement& placement, SectorProgress* progress);
    uint32_t ReadChunk(FileReadStream& file, uint64_t offset, int buffer);
    // Copies a run of inflated stream bytes to the pages they belong to.
    static void Emit(const uint8_t* bytes, uint32_t count, const SectorPlacement& placement, uint32_t& cpuDone,
                     uint32_t& gpuDone);

    ZlibCodecB m_codec;
    alignas(16) uint8_t m_buffers[2][ChunkSize];
    alignas(16) uint8_t m_scratch[ScratchSize];
};
