// Streaming one 64 MB sector (32 MB CPU and 32 MB GPU pages, interleaved in one raw deflate
// stream) against inflating the same compressed bytes in one zlib call.
#include "core/MemoryArena.h"
#include "core/ZlibCodecB.h"
#include "datawriter/DatabaseFileWriter.h"
#include "engine/database/AssetDatabase.h"
#include "engine/database/SectorReader.h"
#include "platform/os/Files.h"
#include "platform/os/VirtualMemory.h"

#include <benchmark/benchmark.h>

#include <chrono>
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

// One sector read as the "Stream" thread runs it: the open, reads overlapping the interleaved
// inflation into the CPU pages and the freshly committed GPU staging, which is decommitted
// afterwards as registration does. False when it failed.
bool StreamOnce(Fixture& f, SectorReader& reader, SectorPlacement& placement)
{
    f.ResetArena();
    DatabaseFile database;
    OpenRequest open;
    std::strcpy(open.m_name, "Bench");
    open.m_headerPage = &database.m_headerPage;
    open.m_arena = &f.arena;
    open.m_file = &database.m_file;
    SectorProgress progress;
    SectorRequest request;
    std::strcpy(request.m_name, "Bench");
    request.m_file = &database.m_file;
    request.m_arena = &f.arena;
    request.m_placement = &placement;
    request.m_progress = &progress;
    if (reader.Open(open) != StreamThread::StatusDone)
        return false;
    request.m_headerPage = database.m_headerPage;
    if (reader.ReadSector(request) != StreamThread::StatusDone)
        return false;
    benchmark::DoNotOptimize(placement.m_cpuData[HalfSize - 1]);
    benchmark::DoNotOptimize(placement.m_gpuStaging[HalfSize - 1]);
    return true;
}

void Decommit(SectorPlacement& placement)
{
    platform::DecommitVirtualMemory(placement.m_gpuStaging, placement.m_gpuSize);
}

// zlib alone: the same compressed bytes inflated in one call (in the core library, out of
// the compiler's sight) into a resident buffer. False when it failed.
bool InflateOnce(Fixture& f, ZlibCodecB& codec)
{
    benchmark::DoNotOptimize(f.compressed.data());
    const uint32_t produced = codec.Decompress(f.inflated.data(), SectorSize, f.compressed.data(),
                                               static_cast<uint32_t>(f.compressed.size()));
    benchmark::DoNotOptimize(f.inflated[SectorSize - 1]);
    return produced == SectorSize;
}

// The streamed pages hold the bytes bare inflate made, page by page in turn.
bool SameBytes(const Fixture& f, const SectorPlacement& placement)
{
    constexpr uint32_t Page = DatabaseFileWriter::PageSize;
    for (uint32_t page = 0; page < SectorSize / Page; ++page) {
        const uint8_t* streamed =
            (page % 2 == 0 ? placement.m_cpuData : placement.m_gpuStaging) + static_cast<size_t>(page / 2) * Page;
        if (std::memcmp(streamed, f.inflated.data() + static_cast<size_t>(page) * Page, Page) != 0)
            return false;
    }
    return true;
}

void BM_StreamSector(benchmark::State& state)
{
    Fixture& f = GetFixture();
    auto reader = std::make_unique<SectorReader>();
    for (auto _ : state) {
        SectorPlacement placement;
        if (!StreamOnce(f, *reader, placement))
            state.SkipWithError("sector failed");
        Decommit(placement);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * SectorSize);
}

// The whole synchronous load through the database and its "Stream" thread: open, sector,
// registration (staging decommitted), unload. False when it failed.
bool LoadOnce(Fixture& f, AssetDatabase& database)
{
    f.ResetArena();
    if (!database.LoadSector("Bench", &f.arena, true))
        return false;
    benchmark::DoNotOptimize(database.FindAsset("Cpu", 18));
    database.UnloadSector("Bench");
    return true;
}

// Ours and bare inflate in each iteration, taking turns at going first, so that the load of
// a busy machine falls on both alike. The counters give each one's time per sector and the
// ratio of bare inflate's time to ours.
template <typename Ours> void Beside(benchmark::State& state, Ours ours)
{
    Fixture& f = GetFixture();
    ZlibCodecB codec;
    double bareSeconds = 0;
    double oursSeconds = 0;
    bool bareFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool bare = (turn == 0) == bareFirst;
            const auto start = std::chrono::steady_clock::now();
            if (!(bare ? InflateOnce(f, codec) : ours()))
                state.SkipWithError("load failed");
            (bare ? bareSeconds : oursSeconds) +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        bareFirst = !bareFirst;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["bare_ms"] = 1000 * bareSeconds / n;
    state.counters["ours_ms"] = 1000 * oursSeconds / n;
    state.counters["ratio"] = oursSeconds > 0 ? bareSeconds / oursSeconds : 0;
}

void BM_StreamSectorBesideBareInflate(benchmark::State& state)
{
    Fixture& f = GetFixture();
    auto reader = std::make_unique<SectorReader>();
    // Once, untimed: the streamed pages hold what bare inflate makes of the same bytes.
    ZlibCodecB codec;
    SectorPlacement check;
    if (!StreamOnce(f, *reader, check) || !InflateOnce(f, codec) || !SameBytes(f, check))
        state.SkipWithError("the streamed pages differ from bare inflate's output");
    Decommit(check);
    Beside(state, [&] {
        SectorPlacement placement;
        const bool ok = StreamOnce(f, *reader, placement);
        Decommit(placement);
        return ok;
    });
}

void BM_LoadSectorBesideBareInflate(benchmark::State& state)
{
    Fixture& f = GetFixture();
    AssetDatabase& database = AssetDatabase::Instance();
    Beside(state, [&] { return LoadOnce(f, database); });
}

// The whole synchronous load through the database: open, sector, registration, unload.
void BM_LoadSectorSynchronously(benchmark::State& state)
{
    Fixture& f = GetFixture();
    AssetDatabase& database = AssetDatabase::Instance();
    for (auto _ : state)
        if (!LoadOnce(f, database))
            state.SkipWithError("load failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * SectorSize);
}

void BM_BareInflate(benchmark::State& state)
{
    Fixture& f = GetFixture();
    ZlibCodecB codec;
    for (auto _ : state)
        if (!InflateOnce(f, codec))
            state.SkipWithError("inflate failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * SectorSize);
}

BENCHMARK(BM_StreamSector)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadSectorSynchronously)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareInflate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamSectorBesideBareInflate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadSectorBesideBareInflate)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
