// Streaming one 64 MB sector (32 MB CPU and 32 MB GPU pages, interleaved in one raw deflate
// stream) against inflating the same compressed bytes in one zlib call.
#include "core/MemoryArena.h"
#include "core/ZlibCodecB.h"
#include "datawriter/DatabaseFileWriter.h"
#include "engine/database/AssetDatabase.h"
#include "engine/database/SectorReader.h"
#include "platform/Files.h"
#include "platform/VirtualMemory.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t HalfSize = 32u << 20;
constexpr uint32_t SectorSize = 2 * HalfSize;

// Text-like bytes: words from a small vocabulary with random separators (about 3:1 at level 6).
std::vector<uint8_t> MakeData(uint32_t size, uint32_t seed)
{
    static const char* words[] = {"sector", "asset",  "stream", "page",  "model", "texture", "shader", "scene",
                                  "entity", "vector", "matrix", "sound", "light", "camera",  "pool",   "spawn"};
    std::vector<uint8_t> out;
    out.reserve(size);
    uint32_t state = seed;
    while (out.size() < size) {
        state = state * 1664525u + 1013904223u;
        const char* word = words[(state >> 24) & 15];
        out.insert(out.end(), word, word + std::strlen(word));
        out.push_back(static_cast<uint8_t>(" ,.;\n"[(state >> 8) % 5]));
        if ((state & 0xF) == 0)
            out.push_back(static_cast<uint8_t>(state >> 16));
    }
    out.resize(size);
    return out;
}

struct Fixture
{
    Fixture()
    {
        root = (std::filesystem::temp_directory_path() / ("dbbench-" + std::to_string(::getpid()))).string();
        DatabaseFileWriter writer;
        const int32_t sector = writer.AddSector();
        writer.AddAsset(sector, 18, 1, "Cpu", MakeData(HalfSize, 1), MakeData(HalfSize, 2));
        std::vector<DatabaseFileWriter::SectorLayout> layout;
        const std::vector<uint8_t> file = writer.Write(&layout);
        compressed.assign(file.begin() + static_cast<ptrdiff_t>(layout[0].m_dataOffset),
                          file.begin() + static_cast<ptrdiff_t>(layout[0].m_dataOffset + layout[0].m_dataSize));
        std::filesystem::create_directories(root + "/Database");
        writer.WriteFile(root + "/Database/Bench.dx9.database");
        platform::Files::SetRoot(root.c_str());

        bufferSize = SectorSize + (1u << 20);
        buffer = platform::AllocateVirtualMemory(bufferSize);
        overflow = platform::ReserveVirtualMemory(bufferSize);
        std::memset(buffer, 0, bufferSize);
        inflated.resize(SectorSize);
    }
    ~Fixture()
    {
        platform::ReleaseVirtualMemory(buffer, bufferSize);
        platform::ReleaseVirtualMemory(overflow, bufferSize);
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }

    void ResetArena()
    {
        arena.Init(buffer, static_cast<int32_t>(bufferSize), overflow, static_cast<int32_t>(bufferSize));
    }

    std::string root;
    std::vector<uint8_t> compressed;
    std::vector<uint8_t> inflated;
    size_t bufferSize;
    void* buffer;
    void* overflow;
    MemoryArena arena;
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

// The sector read the "Stream" thread runs: 64 KB file reads, interleaved inflation into the
// CPU pages and the freshly committed GPU staging, which is decommitted afterwards.
void BM_StreamSector(benchmark::State& state)
{
    Fixture& f = GetFixture();
    auto reader = std::make_unique<SectorReader>();
    for (auto _ : state) {
        f.ResetArena();
        DatabaseFile database;
        OpenRequest open;
        std::strcpy(open.m_name, "Bench");
        open.m_headerPage = &database.m_headerPage;
        open.m_arena = &f.arena;
        open.m_file = &database.m_file;
        SectorPlacement placement;
        SectorProgress progress;
        SectorRequest request;
        std::strcpy(request.m_name, "Bench");
        request.m_file = &database.m_file;
        request.m_arena = &f.arena;
        request.m_placement = &placement;
        request.m_progress = &progress;
        if (reader->Open(open) != StreamThread::StatusDone)
            state.SkipWithError("open failed");
        request.m_headerPage = database.m_headerPage;
        if (reader->ReadSector(request) != StreamThread::StatusDone)
            state.SkipWithError("sector failed");
        benchmark::DoNotOptimize(placement.m_cpuData[HalfSize - 1]);
        platform::DecommitVirtualMemory(placement.m_gpuStaging, placement.m_gpuSize);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * SectorSize);
}

// The whole synchronous load through the database: open, sector, registration, unload.
void BM_LoadSectorSynchronously(benchmark::State& state)
{
    Fixture& f = GetFixture();
    AssetDatabase& database = AssetDatabase::Instance();
    for (auto _ : state) {
        f.ResetArena();
        if (!database.LoadSector("Bench", &f.arena, true))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(database.FindAsset("Cpu", 18));
        database.UnloadSector("Bench");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * SectorSize);
}

// zlib alone: the same compressed bytes inflated in one call into a resident buffer.
void BM_BareInflate(benchmark::State& state)
{
    Fixture& f = GetFixture();
    ZlibCodecB codec;
    for (auto _ : state) {
        const uint32_t produced = codec.Decompress(f.inflated.data(), SectorSize, f.compressed.data(),
                                                   static_cast<uint32_t>(f.compressed.size()));
        if (produced != SectorSize)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(f.inflated[SectorSize - 1]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * SectorSize);
}

BENCHMARK(BM_StreamSector)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadSectorSynchronously)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareInflate)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
