// Inflating a 64 MB raw deflate stream through CompressedReadStream against zlib's inflate
// of the same bytes, both into a 64 KB buffer.
#include "core/CompressedReadStream.h"
#include "core/MemoryReadStream.h"
#include "core/ZlibCodecB.h"

#include <benchmark/benchmark.h>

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

void BM_CompressedReadStream(benchmark::State& state)
{
    const Data& data = GetData();
    std::vector<uint8_t> out(kOutputSize);
    for (auto _ : state) {
        MemoryReadStream source(data.packed.data(), static_cast<uint32_t>(data.packed.size()));
        ZlibCodecB codec;
        CompressedReadStream stream;
        stream.Open(&source, &codec);
        size_t total = 0;
        while (const uint32_t got = stream.Read(out.data(), static_cast<uint32_t>(out.size())))
            total += got;
        if (total != kPlainSize)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPlainSize));
    state.counters["packed_MB"] = static_cast<double>(data.packed.size()) / (1 << 20);
}

void BM_BareInflate(benchmark::State& state)
{
    const Data& data = GetData();
    std::vector<uint8_t> out(kOutputSize);
    for (auto _ : state) {
        z_stream stream{};
        inflateInit2(&stream, -15);
        stream.next_in = const_cast<Bytef*>(data.packed.data());
        stream.avail_in = static_cast<uInt>(data.packed.size());
        int result = Z_OK;
        while (result == Z_OK) {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            result = inflate(&stream, Z_NO_FLUSH);
        }
        if (stream.total_out != kPlainSize)
            state.SkipWithError("short inflate");
        inflateEnd(&stream);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPlainSize));
}
} // namespace

BENCHMARK(BM_BareInflate)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CompressedReadStream)->Unit(benchmark::kMillisecond)->MinTime(2.0);
