// Inflating a 64 MB raw deflate stream through CompressedReadStream against zlib's inflate
// of the same bytes, both into a 64 KB buffer. The stream reads its inner stream 4096 bytes
// at a time, so the baseline that does the same work hands inflate the packed bytes in
// pieces of 4096 (straight from memory, without the stream's copy); the library given all of
// the input at once is measured too, for what the pieces cost.
#include "BenchClock.h"
#include "core/CompressedReadStream.h"
#include "core/MemoryReadStream.h"
#include "core/ZlibCodecB.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>
#include <zlib.h>

namespace {
constexpr size_t kPlainSize = 64u << 20;
constexpr size_t kOutputSize = 64u << 10;

struct Data
{
    std::vector<uint8_t> packed;

    Data()
    {
        // Text-like bytes with some noise: roughly what sector pages compress like.
        std::vector<uint8_t> plain(kPlainSize);
        uint32_t state = 1;
        for (size_t i = 0; i < plain.size(); ++i) {
            state = state * 1103515245u + 12345u;
            plain[i] = (state >> 28) < 3 ? static_cast<uint8_t>(state >> 16) : "mesh vertex index "[i % 18];
        }
        z_stream stream{};
        deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        packed.resize(deflateBound(&stream, static_cast<uLong>(plain.size())));
        stream.next_in = plain.data();
        stream.avail_in = static_cast<uInt>(plain.size());
        stream.next_out = packed.data();
        stream.avail_out = static_cast<uInt>(packed.size());
        deflate(&stream, Z_FINISH);
        packed.resize(stream.total_out);
        deflateEnd(&stream);
    }
};

const Data& GetData()
{
    static const Data data;
    return data;
}

// The whole stream through CompressedReadStream over a MemoryReadStream; false on a short read.
bool ReadThroughStream(const Data& data, std::vector<uint8_t>& out)
{
    MemoryReadStream source(data.packed.data(), static_cast<uint32_t>(data.packed.size()));
    ZlibCodecB codec;
    CompressedReadStream stream;
    stream.Open(&source, &codec);
    size_t total = 0;
    while (const uint32_t got = stream.Read(out.data(), static_cast<uint32_t>(out.size())))
        total += got;
    benchmark::DoNotOptimize(out.data());
    return total == kPlainSize;
}

// The whole stream through bare inflate, its input handed over piece bytes at a time (all of
// it at once when piece is 0); false on a short inflate.
bool BareInflate(const Data& data, std::vector<uint8_t>& out, size_t piece)
{
    const uint8_t* next = data.packed.data();
    const uint8_t* const end = next + data.packed.size();
    if (piece == 0)
        piece = data.packed.size();
    z_stream stream{};
    inflateInit2(&stream, -15);
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        while (result == Z_OK && stream.avail_out != 0) {
            if (stream.avail_in == 0 && next != end) {
                const size_t size = std::min(piece, static_cast<size_t>(end - next));
                stream.next_in = const_cast<Bytef*>(next);
                stream.avail_in = static_cast<uInt>(size);
                next += size;
            }
            result = inflate(&stream, Z_NO_FLUSH);
        }
        benchmark::DoNotOptimize(out.data());
    }
    const bool whole = stream.total_out == kPlainSize;
    inflateEnd(&stream);
    return whole;
}

void BM_CompressedReadStream(benchmark::State& state)
{
    const Data& data = GetData();
    std::vector<uint8_t> out(kOutputSize);
    for (auto _ : state)
        if (!ReadThroughStream(data, out))
            state.SkipWithError("short read");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPlainSize));
    state.counters["packed_MB"] = static_cast<double>(data.packed.size()) / (1 << 20);
}

// range(0): the size of the pieces the input is handed over in; 0 for all of it at once.
void BM_BareInflate(benchmark::State& state)
{
    const Data& data = GetData();
    std::vector<uint8_t> out(kOutputSize);
    for (auto _ : state)
        if (!BareInflate(data, out, static_cast<size_t>(state.range(0))))
            state.SkipWithError("short inflate");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPlainSize));
}

// The stream, the same-work bare inflate (4096-byte pieces) and bare inflate given all of its
// input at once, in each iteration, taking turns at going first, each timed in this thread's
// processor time, so the load of a busy machine falls on all alike. The counters are the run's
// medians of each one's time and of the ratios within an iteration: ours to the pieces
// ("ratio") and ours to the whole input ("ratio_whole").
void BM_CompressedReadStreamBesideBareInflate(benchmark::State& state)
{
    const Data& data = GetData();
    std::vector<uint8_t> out(kOutputSize);
    enum Side { Ours, Pieces, Whole, SideCount };
    std::vector<double> times[SideCount];
    std::vector<double> ratios;
    std::vector<double> wholeRatios;
    int first = 0;
    for (auto _ : state) {
        double seconds[SideCount] = {};
        for (int turn = 0; turn < SideCount; ++turn) {
            const int side = (first + turn) % SideCount;
            const double start = ThreadSeconds();
            const bool whole = side == Ours
                ? ReadThroughStream(data, out)
                : BareInflate(data, out, side == Pieces ? CompressedReadStream::kInputBufferSize : 0);
            if (!whole)
                state.SkipWithError("short read");
            seconds[side] = ThreadSeconds() - start;
        }
        for (int side = 0; side < SideCount; ++side)
            times[side].push_back(seconds[side]);
        ratios.push_back(seconds[Pieces] > 0 ? seconds[Ours] / seconds[Pieces] : 0);
        wholeRatios.push_back(seconds[Whole] > 0 ? seconds[Ours] / seconds[Whole] : 0);
        first = (first + 1) % SideCount;
    }
    state.counters["ours_ms"] = 1000 * Median(times[Ours]);
    state.counters["bare_ms"] = 1000 * Median(times[Pieces]);
    state.counters["whole_ms"] = 1000 * Median(times[Whole]);
    state.counters["ratio"] = Median(ratios);
    state.counters["ratio_whole"] = Median(wholeRatios);
}
} // namespace

BENCHMARK(BM_BareInflate)
    ->Arg(0)
    ->Arg(CompressedReadStream::kInputBufferSize)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_CompressedReadStream)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CompressedReadStreamBesideBareInflate)->Unit(benchmark::kMillisecond)->MinTime(9.0);
