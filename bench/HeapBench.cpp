// Named-heap allocation against the C library's malloc, on the same request patterns.

#include "core/HeapScope.h"
#include "core/Memory.h"
#include "core/NamedHeapManager.h"

#include "BenchClock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdlib>
#include <pthread.h>
#include <random>
#include <sched.h>
#include <thread>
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

// One thread's live blocks of one allocator, replaced one a request: one free and one
// allocation each.
template <typename Allocator> struct Window
{
    std::vector<void*> live = std::vector<void*>(LiveBlocks, nullptr);
    size_t next = 0;

    Window(const std::vector<size_t>& sizes, size_t start) : next(start)
    {
        for (size_t i = 0; i < LiveBlocks; ++i)
            live[i] = Allocator::Allocate(sizes[(next + i) % Requests]);
    }
    ~Window()
    {
        for (void* address : live)
            Allocator::Free(address);
    }
    void Churn(const std::vector<size_t>& sizes, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            const size_t slot = next % LiveBlocks;
            Allocator::Free(live[slot]);
            live[slot] = Allocator::Allocate(sizes[next % Requests]);
            benchmark::DoNotOptimize(live[slot]);
            ++next;
        }
    }
};

// Keeps a window of live blocks and replaces one per iteration: one free and one
// allocation per item. Each thread has its own window; the named heap is current throughout.
template <typename Allocator> void Churn(benchmark::State& state, const std::vector<size_t>& sizes, const char* heap)
{
    static const bool heapsReady = (NamedHeapManager::Instance().CreateGameHeaps(), true);
    (void)heapsReady;
    HeapScope scope(heap);
    // Threads start at different places of the size sequence.
    Window<Allocator> window(sizes, static_cast<size_t>(state.thread_index()) * 977);
    for (auto _ : state)
        window.Churn(sizes, 1);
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

// One thread, heap "Engine" and malloc in the same iteration, a batch of requests each, taking
// turns at going first (TimeBeside); each has its own window over the same size sequence.
template <size_t Batch> void ChurnBesideMalloc(benchmark::State& state, const std::vector<size_t>& sizes)
{
    static const bool heapsReady = (NamedHeapManager::Instance().CreateGameHeaps(), true);
    (void)heapsReady;
    HeapScope scope("Engine");
    Window<NamedHeapAllocator> heap(sizes, 0);
    Window<SystemAllocator> system(sizes, 0);
    TimeBeside(
        state, Batch, [&] { heap.Churn(sizes, Batch); }, [&] { system.Churn(sizes, Batch); });
}
void BM_NamedHeapSmallBesideMalloc(benchmark::State& state)
{
    ChurnBesideMalloc<16384>(state, SmallSizes());
}
void BM_NamedHeapMixedBesideMalloc(benchmark::State& state)
{
    ChurnBesideMalloc<16384>(state, MixedSizes());
}

// Two threads churning mixed sizes, heap "Engine" and malloc in turn: in each iteration both
// threads make a batch of requests of one allocator together (they start it at one barrier),
// then of the other, taking turns at going first. Each thread times its batch in its own
// processor time, so that a loaded machine's scheduling weighs on neither side while the
// threads' contention (spinning, cache lines moving between processors) stays in; a batch's
// time is the two threads' sum. "heap_ns" and "malloc_ns" are the medians per request of one
// thread, "ratio" the median of the pairs' ratios; "wall_ratio" the same in wall time.
// Whether the threads met at the heap at all: "heap_overlap" is the part of the heap's batches
// (from the first start to the last end) when both threads were inside theirs, "heap_on_cpu" the
// lesser of the two threads' processor time over its batch's wall time; both are 1 on two idle
// processors, and far below when the threads took turns on shared ones.
void BM_MixedTwoThreadsHeapAgainstMalloc(benchmark::State& state)
{
    constexpr size_t Batch = 20000;
    static const bool heapsReady = (NamedHeapManager::Instance().CreateGameHeaps(), true);
    (void)heapsReady;
    std::barrier<> sync(3);
    std::atomic<int> phase{0};
    double took[2] = {};
    double tookWall[2] = {};
    std::chrono::steady_clock::time_point began[2];
    // The threads meet once more, spinning, after the barrier wakes them, so that each starts its
    // batch when the other is on a processor too, not when the scheduler gets round to it.
    std::atomic<int> started{0};
    auto meet = [&started](int& batches) {
        const int all = 2 * ++batches;
        started.fetch_add(1, std::memory_order_acq_rel);
        // A yield only after tens of milliseconds: the other thread shares this processor.
        for (int spins = 0; started.load(std::memory_order_acquire) < all; ++spins) {
            if (spins < 1 << 20)
                __builtin_ia32_pause();
            else
                std::this_thread::yield();
        }
    };
    // Each thread on a processor of its own (the first two the process may use), so that the
    // scheduler never puts both on one processor where they could only take turns.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof(allowed), &allowed);
    int processors[2] = {-1, -1};
    for (int cpu = 0, found = 0; cpu < CPU_SETSIZE && found < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            processors[found++] = cpu;
    auto worker = [&](int index) {
        if (processors[1] >= 0) {
            cpu_set_t own;
            CPU_ZERO(&own);
            CPU_SET(processors[index], &own);
            pthread_setaffinity_np(pthread_self(), sizeof(own), &own);
        }
        int batches = 0;
        HeapScope scope("Engine");
        Window<NamedHeapAllocator> heap(MixedSizes(), static_cast<size_t>(index) * 977);
        Window<SystemAllocator> system(MixedSizes(), static_cast<size_t>(index) * 977);
        for (;;) {
            sync.arrive_and_wait();
            const int now = phase.load();
            if (now < 0)
                break;
            meet(batches);
            const double start = ThreadSeconds();
            const auto wallStart = std::chrono::steady_clock::now();
            if (now == 0)
                heap.Churn(MixedSizes(), Batch);
            else
                system.Churn(MixedSizes(), Batch);
            took[index] = ThreadSeconds() - start;
            tookWall[index] = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
            began[index] = wallStart;
            sync.arrive_and_wait();
        }
    };
    std::thread first(worker, 0);
    std::thread second(worker, 1);
    std::vector<double> heapTimes, mallocTimes, ratios, wallRatios, heapOnCpu, heapOverlap;
    bool heapFirst = true;
    for (auto _ : state) {
        double seconds[2] = {};
        double wall[2] = {};
        for (int turn = 0; turn < 2; ++turn) {
            const int isMalloc = (turn == 0) == heapFirst ? 0 : 1;
            phase.store(isMalloc);
            const auto start = std::chrono::steady_clock::now();
            sync.arrive_and_wait();
            sync.arrive_and_wait();
            wall[isMalloc] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            seconds[isMalloc] = took[0] + took[1];
            if (isMalloc == 0 && tookWall[0] > 0.0 && tookWall[1] > 0.0) {
                heapOnCpu.push_back(std::min(took[0] / tookWall[0], took[1] / tookWall[1]));
                const double lag = std::chrono::duration<double>(began[1] - began[0]).count();
                const double end[2] = {tookWall[0], lag + tookWall[1]};
                const double both = std::min(end[0], end[1]) - std::max(0.0, lag);
                const double span = std::max(end[0], end[1]) - std::min(0.0, lag);
                heapOverlap.push_back(span > 0.0 ? std::max(both, 0.0) / span : 0.0);
            }
        }
        heapTimes.push_back(seconds[0] * 1e9 / (2 * Batch));
        mallocTimes.push_back(seconds[1] * 1e9 / (2 * Batch));
        ratios.push_back(seconds[1] > 0.0 ? seconds[0] / seconds[1] : 0.0);
        wallRatios.push_back(wall[1] > 0.0 ? wall[0] / wall[1] : 0.0);
        heapFirst = !heapFirst;
    }
    phase.store(-1);
    sync.arrive_and_wait();
    first.join();
    second.join();
    state.counters["heap_ns"] = Median(heapTimes);
    state.counters["malloc_ns"] = Median(mallocTimes);
    state.counters["ratio"] = Median(ratios);
    state.counters["wall_ratio"] = Median(wallRatios);
    state.counters["heap_on_cpu"] = Median(heapOnCpu);
    state.counters["heap_overlap"] = Median(heapOverlap);
}

} // namespace

BENCHMARK(BM_MixedTwoThreadsHeapAgainstMalloc)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NamedHeapSmall)->Threads(1)->Threads(2);
BENCHMARK(BM_NamedHeapSmallLua)->Threads(1)->Threads(2);
BENCHMARK(BM_MallocSmall)->Threads(1)->Threads(2);
BENCHMARK(BM_NamedHeapMixed)->Threads(1)->Threads(2);
BENCHMARK(BM_NamedHeapMixedLua)->Threads(1)->Threads(2);
BENCHMARK(BM_MallocMixed)->Threads(1)->Threads(2);
BENCHMARK(BM_NamedHeapSmallBesideMalloc);
BENCHMARK(BM_NamedHeapMixedBesideMalloc);
