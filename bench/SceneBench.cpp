// The scene's entity ticks against a bare loop of the same virtual calls over the same
// entities in the same order. Every allocation goes through the named heaps as in the game
// (game/app/GlobalNew.cpp is linked in): entities are general blocks of "Engine", their
// handles blocks of its small pools, made in load order.

#include "BenchClock.h"
#include "bench/scene/CountingEntity.h"
#include "core/DynamicEntityID.h"
#include "core/HeapScope.h"
#include "core/NamedHeapManager.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/EventSystem.h"
#include "engine/scene/SceneManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr int FrameCount = 1000;
// The scene sizes every benchmark runs at. Entities, their handles, channels and the scene's
// lists all live in "Engine" (16 MB), which holds about 14,300 of them in a fresh process, but
// only about 11,700 once the smaller scenes have run in the same process (about 2 MB of what
// they made stays allocated): the largest size stays below that, so every repetition of every
// size has the whole scene.
constexpr int64_t EntityCounts[] = {1000, 2500, 5000, 10000};

enum class Order { FollowsAddresses, Shuffled };

// Entities made one after another; their tick orders either rise with the order they were
// made in (7 distinct orders, so runs of equal keys) or are a shuffle of it, so the tick
// list jumps about in memory as a scene assembled from many sectors would.
struct Scene
{
    std::vector<CountingEntity*> entities;

    Scene(Order order, int count)
    {
        NamedHeapManager::Instance().CreateGameHeaps();
        SceneManager::ResetForTests();
        SceneManager& scene = SceneManager::Instance();
        scene.Initialize();
        HeapScope heap("Engine");
        std::vector<int> ranks(count);
        std::iota(ranks.begin(), ranks.end(), 0);
        if (order == Order::Shuffled)
            std::shuffle(ranks.begin(), ranks.end(), std::mt19937(99));
        for (int i = 0; i < count; ++i) {
            EntityData data;
            DynamicEntityID::MakeDynamic(data.m_id);
            std::snprintf(data.m_name, sizeof(data.m_name), "Entity%d", i);
            data.m_tickOrder =
                order == Order::Shuffled ? static_cast<float>(ranks[i]) : static_cast<float>(i * 7 / count) * 100.0f;
            auto* entity = new CountingEntity();
            entity->Initialize(data);
            entity->SetFlag(Entity::FlagTicks, true);
            scene.AddEntity(EntityHandle::Register(entity, data.m_id));
            entities.push_back(entity);
        }
    }
    ~Scene()
    {
        SceneManager& scene = SceneManager::Instance();
        for (CountingEntity* entity : entities) {
            scene.RemoveEntity(EntityHandle::ClearHandle(entity->GetEntityID()));
            entity->Uninitialize();
            delete entity;
        }
        // Released channels and unbound handles go, so that the next fixture has the room.
        EventSystem::Instance().FlushQueuedEvents();
        EntityHandle::PurgeUnbound();
    }

    // False (the benchmark's error said) when the scene could not take every entity: its heap
    // has said why.
    bool Whole(benchmark::State& state) const
    {
        if (SceneManager::Instance().GetEntityCount() == static_cast<int32_t>(entities.size()))
            return true;
        state.SkipWithError("the scene's heap is full (see its report): not every entity is in the scene");
        return false;
    }

    // The entities in the scene's tick order.
    static std::vector<Entity*> TickOrder()
    {
        SceneManager& scene = SceneManager::Instance();
        std::vector<Entity*> order;
        for (int32_t i = 0; i < scene.GetEntityCount(); ++i)
            order.push_back(scene.GetEntityHandleByIndex(i)->GetEntity());
        return order;
    }
};

void BM_SceneUpdate(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(1));
    Scene fixture(static_cast<Order>(state.range(0)), count);
    if (!fixture.Whole(state))
        return;
    SceneManager& scene = SceneManager::Instance();
    for (auto _ : state) {
        for (int frame = 0; frame < FrameCount; ++frame)
            scene.Update();
    }
    state.SetItemsProcessed(state.iterations() * FrameCount * count);
}

// The bare loop: the same virtual tick over the same objects, in the scene's order.
void BM_BareVirtualTicks(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(1));
    Scene fixture(static_cast<Order>(state.range(0)), count);
    if (!fixture.Whole(state))
        return;
    const std::vector<Entity*> order = Scene::TickOrder();
    for (auto _ : state) {
        for (int frame = 0; frame < FrameCount; ++frame) {
            for (Entity* entity : order)
                entity->Tick(0.0f);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * FrameCount * count);
}

// Both of the above on one fixture: each iteration times 100 frames of the scene and 100 of
// the bare loop, each in this thread's processor time, taking turns at going first; the
// counters are the run's medians (per 1,000 frames) and the median of the pairs' ratios.
void BM_SceneUpdateAgainstBare(benchmark::State& state)
{
    constexpr int Frames = FrameCount / 10;
    const int count = static_cast<int>(state.range(1));
    Scene fixture(static_cast<Order>(state.range(0)), count);
    if (!fixture.Whole(state))
        return;
    SceneManager& scene = SceneManager::Instance();
    const std::vector<Entity*> order = Scene::TickOrder();
    std::vector<double> ours, bare, ratios;
    bool bareFirst = false;
    for (auto _ : state) {
        double seconds[2] = {};
        for (int turn = 0; turn < 2; ++turn) {
            const int isBare = (turn == 0) == bareFirst ? 1 : 0;
            const double start = ThreadSeconds();
            for (int frame = 0; frame < Frames; ++frame) {
                if (isBare) {
                    for (Entity* entity : order)
                        entity->Tick(0.0f);
                    benchmark::ClobberMemory();
                } else {
                    scene.Update();
                }
            }
            seconds[isBare] = ThreadSeconds() - start;
        }
        ours.push_back(seconds[0]);
        bare.push_back(seconds[1]);
        ratios.push_back(seconds[1] > 0.0 ? seconds[0] / seconds[1] : 0.0);
        bareFirst = !bareFirst;
    }
    state.counters["scene_ms"] = Median(ours) * 1e3 * (FrameCount / Frames);
    state.counters["bare_ms"] = Median(bare) * 1e3 * (FrameCount / Frames);
    state.counters["scene_ns_per_entity"] = Median(ours) * 1e9 / (Frames * count);
    state.counters["bare_ns_per_entity"] = Median(bare) * 1e9 / (Frames * count);
    state.counters["ratio"] = Median(ratios);
}

} // namespace

namespace {

// Each benchmark in both orders at every size: arguments (order, entities).
void Sizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"order", "entities"});
    for (const int order : {static_cast<int>(Order::FollowsAddresses), static_cast<int>(Order::Shuffled)})
        for (const int64_t count : EntityCounts)
            b->Args({order, count});
}

} // namespace

BENCHMARK(BM_SceneUpdateAgainstBare)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneUpdate)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareVirtualTicks)->Apply(Sizes)->Unit(benchmark::kMillisecond);
