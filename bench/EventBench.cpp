// Sending and queueing events; firing one against the same work done through plain
// std::function calls, in one iteration. The baseline takes the engine handler's shape: an
// indirect call per handler that reads its three words from the block in place, bounded by the
// block's size, and calls the receiver.

#include "bench/BenchClock.h"
#include "bench/events/Receivers.h"
#include "engine/events/Event.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventHandler.h"
#include "engine/events/EventSystem.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <functional>

namespace {

// One event with two member handlers of three words each; each handler and each baseline
// function reads three words from the same 16-byte payload and calls WordSink::OnWords,
// which lives in another file.
struct Fixture
{
    EventChannel* channel = nullptr;
    Event* event = nullptr;
    WordSink first;
    WordSink second;
    alignas(16) uint32_t payload[4] = {1, 2, 3, 0};

    explicit Fixture(const char* name)
    {
        channel = EventSystem::Instance().CreateChannel(name, nullptr);
        event = channel->AddEvent("Tick");
        channel->Subscribe("Tick", &first, &WordSink::OnWords);
        channel->Subscribe("Tick", &second, &WordSink::OnWords);
    }
    ~Fixture()
    {
        EventSystem::Instance().ReleaseChannel(channel);
        EventSystem::Instance().FlushQueuedEvents();
    }
};

void BM_SendEventByName(benchmark::State& state)
{
    Fixture f("BenchSendByName");
    for (auto _ : state) {
        const void* block = f.payload;
        benchmark::DoNotOptimize(block);
        f.channel->SendEvent("Tick", block, sizeof(f.payload));
    }
    benchmark::DoNotOptimize(f.first.total);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendEventByName);

void BM_FireEvent(benchmark::State& state)
{
    Fixture f("BenchFire");
    for (auto _ : state) {
        const void* block = f.payload;
        benchmark::DoNotOptimize(block);
        f.event->Fire(block, sizeof(f.payload));
    }
    benchmark::DoNotOptimize(f.first.total);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FireEvent);

// The word at the offset of the block, or 0 when the block ends before it: how a handler reads
// an argument.
inline uint32_t WordAt(const void* block, uint32_t size, uint32_t offset)
{
    uint32_t word = 0;
    if (offset + sizeof(word) <= size)
        std::memcpy(&word, static_cast<const uint8_t*>(block) + offset, sizeof(word));
    return word;
}

// The two sides' loops, each a function of its own that starts a cache line, so that neither
// loop's place in its lines changes with the code the linker puts before it.
[[gnu::noinline, gnu::aligned(64)]] void FireBatch(Event* event, const void* payload, uint32_t size, int count)
{
    for (int i = 0; i < count; ++i) {
        const void* block = payload;
        benchmark::DoNotOptimize(block);
        event->Fire(block, size);
    }
}

using HandlerCall = std::function<void(const void*, uint32_t)>;

[[gnu::noinline, gnu::aligned(64)]] void CallBatch(const HandlerCall (&calls)[2], const void* payload, uint32_t size,
                                                   int count)
{
    for (int i = 0; i < count; ++i) {
        const void* block = payload;
        benchmark::DoNotOptimize(block);
        for (const auto& call : calls)
            call(block, size);
    }
}

// Fire and the handler-shaped calls in each iteration, a batch of each, taking turns at going
// first (TimeBeside): "ours_ns" and "base_ns" are the medians per event and "ratio" the median
// of the pairs' ratios. A batch is long enough (about 0.1 ms) that the clock's own cost, about a
// microsecond a reading here, is lost in it.
void BM_FireEventBesideHandlerCalls(benchmark::State& state)
{
    constexpr int Batch = 25000;
    Fixture f("BenchFireBeside");
    WordSink first;
    WordSink second;
    const auto handler = [](WordSink* sink) {
        return [sink](const void* block, uint32_t size) {
            sink->OnWords(WordAt(block, size, 0), WordAt(block, size, 4), WordAt(block, size, 8));
        };
    };
    const HandlerCall calls[2] = {handler(&first), handler(&second)};
    TimeBeside(
        state, Batch, [&] { FireBatch(f.event, f.payload, sizeof(f.payload), Batch); },
        [&] { CallBatch(calls, f.payload, sizeof(f.payload), Batch); });
    benchmark::DoNotOptimize(f.first.total + first.total);
}
BENCHMARK(BM_FireEventBesideHandlerCalls);

// Queues a frame's worth of records and flushes them; items are events fired.
void BM_QueueAndFlush(benchmark::State& state)
{
    Fixture f("BenchQueue");
    const int64_t perFrame = state.range(0);
    EventSystem& system = EventSystem::Instance();
    for (auto _ : state) {
        for (int64_t i = 0; i < perFrame; ++i) {
            void* slot = f.channel->QueueEvent("Tick", sizeof(f.payload));
            if (slot == nullptr)
                break;
            std::memcpy(slot, f.payload, sizeof(f.payload));
            system.CommitQueuedEvent();
        }
        system.FlushQueuedEvents();
    }
    benchmark::DoNotOptimize(f.first.total);
    state.SetItemsProcessed(state.iterations() * perFrame);
}
BENCHMARK(BM_QueueAndFlush)->Arg(1)->Arg(100)->Arg(680);

} // namespace
