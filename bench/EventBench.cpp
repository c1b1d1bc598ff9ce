#include "engine/events/Event.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventHandler.h"
#include "engine/events/EventSystem.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

namespace {

// Both kinds of receiver do the same work with the same 16-byte payload: sum its words.
struct Sink
{
    uint32_t total = 0;
    void OnWords(uint32_t a, uint32_t b, uint32_t c) { total += a + b + c; }
};

struct VirtualReceiver
{
    virtual ~VirtualReceiver() = default;
    virtual void OnPayload(const void* block, uint32_t size) = 0;
};

struct WordSumReceiver final : VirtualReceiver
{
    uint32_t total = 0;
    void OnPayload(const void* block, uint32_t size) override
    {
        uint32_t words[4] = {};
        std::memcpy(words, block, size < 16 ? size : 16);
        total += words[0] + words[1] + words[2];
    }
};

struct Fixture
{
    EventChannel* channel = nullptr;
    Event* event = nullptr;
    Sink first;
    Sink second;
    alignas(16) uint32_t payload[4] = {1, 2, 3, 0};

    explicit Fixture(const char* name)
    {
        channel = EventSystem::Instance().CreateChannel(name, nullptr);
        event = channel->AddEvent("Tick");
        channel->Subscribe("Tick", &first, &Sink::OnWords);
        channel->Subscribe("Tick", &second, &Sink::OnWords);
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
    for (auto _ : state)
        f.channel->SendEvent("Tick", f.payload, sizeof(f.payload));
    benchmark::DoNotOptimize(f.first.total);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendEventByName);

void BM_FireEvent(benchmark::State& state)
{
    Fixture f("BenchFire");
    for (auto _ : state)
        f.event->Fire(f.payload, sizeof(f.payload));
    benchmark::DoNotOptimize(f.first.total);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FireEvent);

void BM_TwoVirtualCalls(benchmark::State& state)
{
    WordSumReceiver first;
    WordSumReceiver second;
    VirtualReceiver* receivers[2] = {&first, &second};
    alignas(16) uint32_t payload[4] = {1, 2, 3, 0};
    for (auto _ : state) {
        benchmark::DoNotOptimize(receivers);
        for (VirtualReceiver* receiver : receivers)
            receiver->OnPayload(payload, sizeof(payload));
    }
    benchmark::DoNotOptimize(first.total + second.total);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TwoVirtualCalls);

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
