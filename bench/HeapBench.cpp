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
// allocation per item.
template <typename Allocator> void Churn(benchmark::State& state, const std::vector<size_t>& sizes)
{
    NamedHeapManager::Instance().CreateGameHeaps();
    HeapScope scope("Engine");
    std::vector<void*> live(LiveBlocks, nullptr);
    for (size_t i = 0; i < LiveBlocks; ++i)
        live[i] = Allocator::Allocate(sizes[i]);
    size_t next = 0;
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

void BM_NamedHeapSmall(benchmark::State& state)
{
    Churn<NamedHeapAllocator>(state, SmallSizes());
}
void BM_MallocSmall(benchmark::State& state)
{
    Churn<SystemAllocator>(state, SmallSizes());
}
void BM_NamedHeapMixed(benchmark::State& state)
{
    Churn<NamedHeapAllocator>(state, MixedSizes());
}
void BM_MallocMixed(benchmark::State& state)
{
    Churn<SystemAllocator>(state, MixedSizes());
}

} // namespace

BENCHMARK(BM_NamedHeapSmall);
BENCHMARK(BM_MallocSmall);
BENCHMARK(BM_NamedHeapMixed);
BENCHMARK(BM_MallocMixed);
