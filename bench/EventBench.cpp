// Sending and queueing events against the same work done through plain std::function calls.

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

// The baseline: two std::function calls that each read the payload's words and call the
// same receiver.
void BM_TwoFunctionCalls(benchmark::State& state)
{
    WordSink first;
    WordSink second;
    std::function<void(const void*, uint32_t)> calls[2] = {
        [&first](const void* block, uint32_t size) { SumBlockWords(&first, block, size); },
        [&second](const void* block, uint32_t size) { SumBlockWords(&second, block, size); },
    };
    alignas(16) uint32_t payload[4] = {1, 2, 3, 0};
    for (auto _ : state) {
        const void* block = payload;
        benchmark::DoNotOptimize(block);
        for (const auto& call : calls)
            call(block, sizeof(payload));
    }
    benchmark::DoNotOptimize(first.total + second.total);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TwoFunctionCalls);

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
