// Named-heap allocation against the C library's malloc, on the same request patterns.

#include "core/HeapScope.h"
#include "core/Memory.h"
#include "core/NamedHeapManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr size_t LiveBlocks = 256;
constexpr size_t Requests = 4096;

// Sizes cycled through by every run, so both allocators see the same sequence.
std::vector<size_t> MakeSizes(size_t lo, size_t hi)
{
    std::mt19937 rng(1234);
    std::uniform_int_distribution<size_t> pick(lo, hi);
    std::vector<size_t> sizes(Requests);
    for (size_t& size : sizes)
        size = pick(rng);
    return sizes;
}

const std::vector<size_t>& SmallSizes()
{
    static const std::vector<size_t> sizes = MakeSizes(16, 128);
    return sizes;
}

const std::vector<size_t>& MixedSizes()
{
    static const std::vector<size_t> sizes = MakeSizes(8, 2048);
    return sizes;
}

struct NamedHeapAllocator
{
    static void* Allocate(size_t size) { return MemAlloc(size); }
    static void Free(void* address) { MemFree(address); }
};

struct SystemAllocator
{
    static void* Allocate(size_t size) { return std::malloc(size); }
    static void Free(void* address) { std::free(address); }
};

// Keeps a window of live blocks and replaces one per iteration: one free and one
// allocation per item. Each thread has its own window; the named heap is current throughout.
template <typename Allocator> void Churn(benchmark::State& state, const std::vector<size_t>& sizes, const char* heap)
{
    static const bool heapsReady = (NamedHeapManager::Instance().CreateGameHeaps(), true);
    (void)heapsReady;
    HeapScope scope(heap);
    std::vector<void*> live(LiveBlocks, nullptr);
    // Threads start at different places of the size sequence.
    size_t next = static_cast<size_t>(state.thread_index()) * 977;
    for (size_t i = 0; i < LiveBlocks; ++i)
        live[i] = Allocator::Allocate(sizes[(next + i) % Requests]);
    for (auto _ : state) {
        const size_t slot = next % LiveBlocks;
        Allocator::Free(live[slot]);
        live[slot] = Allocator::Allocate(sizes[next % Requests]);
        benchmark::DoNotOptimize(live[slot]);
        ++next;
    }
    for (void* address : live)
        Allocator::Free(address);
    state.SetItemsProcessed(state.iterations());
}

// "Engine" is the first heap of the manager (best fit); "Lua" the fifth (first fit). Both have
// a pool for every small size class.
void BM_NamedHeapSmall(benchmark::State& state)
{
    Churn<NamedHeapAllocator>(state, SmallSizes(), "Engine");
}
void BM_NamedHeapSmallLua(benchmark::State& state)
{
    Churn<NamedHeapAllocator>(state, SmallSizes(), "Lua");
}
void BM_MallocSmall(benchmark::State& state)
{
    Churn<SystemAllocator>(state, SmallSizes(), "Engine");
}
void BM_NamedHeapMixed(benchmark::State& state)
{
    Churn<NamedHeapAllocator>(state, MixedSizes(), "Engine");
}
void BM_NamedHeapMixedLua(benchmark::State& state)
{
    Churn<NamedHeapAllocator>(state, MixedSizes(), "Lua");
}
void BM_MallocMixed(benchmark::State& state)
{
    Churn<SystemAllocator>(state, MixedSizes(), "Engine");
}

} // namespace

BENCHMARK(BM_NamedHeapSmall)->Threads(1)->Threads(2);
BENCHMARK(BM_NamedHeapSmallLua)->Threads(1)->Threads(2);
BENCHMARK(BM_MallocSmall)->Threads(1)->Threads(2);
BENCHMARK(BM_NamedHeapMixed)->Threads(1)->Threads(2);
BENCHMARK(BM_NamedHeapMixedLua)->Threads(1)->Threads(2);
BENCHMARK(BM_MallocMixed)->Threads(1)->Threads(2);
