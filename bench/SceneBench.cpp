#include "core/DynamicEntityID.h"
#include "core/HeapScope.h"
#include "core/NamedHeapManager.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int EntityCount = 10000;
constexpr int FrameCount = 1000;

// The same small tick for both loops: count the call and sum dt.
class CountingEntity final : public Entity {
public:
    void Tick(float dt) override
    {
        ++m_ticks;
        m_total += dt;
    }
    uint32_t m_ticks = 0;
    float m_total = 0.0f;
};

struct Fixture
{
    std::vector<std::unique_ptr<CountingEntity>> entities;

    Fixture()
    {
        NamedHeapManager::Instance().CreateGameHeaps();
        SceneManager& scene = GetSceneManager();
        scene.Initialize();
        HeapScope heap("Engine");
        for (int i = 0; i < EntityCount; ++i) {
            EntityData data;
            DynamicEntityID::MakeDynamic(data.m_id);
            std::snprintf(data.m_name, sizeof(data.m_name), "Entity%d", i);
            // A few distinct orders, so the list is not one run of equal keys.
            data.m_tickOrder = static_cast<float>(i % 7) * 100.0f;
            auto entity = std::make_unique<CountingEntity>();
            entity->Initialize(data);
            entity->SetFlag(Entity::FlagTicks, true);
            scene.AddEntity(EntityHandle::Register(entity.get(), data.m_id));
            entities.push_back(std::move(entity));
        }
    }

    static Fixture& Get()
    {
        static Fixture fixture;
        return fixture;
    }
};

void BM_SceneUpdate(benchmark::State& state)
{
    Fixture::Get();
    SceneManager& scene = GetSceneManager();
    for (auto _ : state) {
        for (int frame = 0; frame < FrameCount; ++frame)
            scene.Update();
    }
    state.SetItemsProcessed(state.iterations() * FrameCount * EntityCount);
}
BENCHMARK(BM_SceneUpdate)->Unit(benchmark::kMillisecond);

// The bare loop: the same virtual tick over the same objects, in the scene's order.
void BM_BareVirtualTicks(benchmark::State& state)
{
    Fixture::Get();
    SceneManager& scene = GetSceneManager();
    std::vector<Entity*> order;
    for (int32_t i = 0; i < scene.GetEntityCount(); ++i)
        order.push_back(scene.GetEntityHandleByIndex(i)->GetEntity());
    for (auto _ : state) {
        for (int frame = 0; frame < FrameCount; ++frame) {
            for (Entity* entity : order)
                entity->Tick(0.0f);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * FrameCount * EntityCount);
}
BENCHMARK(BM_BareVirtualTicks)->Unit(benchmark::kMillisecond);

} // namespace
