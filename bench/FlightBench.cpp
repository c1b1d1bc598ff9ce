// 125 to 1,000 AI craft steering toward their path nodes past two shafts and flying one 1/30 s
// step each frame: as entities of one headless scene with their bodies in the physics world
// (a scene of its own for each count, gone with its world when the benchmark ends), and as the
// bare steering and flight maths alone. Both are measured as shares of the game's 33.3 ms
// frame; neither is a baseline of the other.

#include "anim/ModelEntityData.h"
#include "bench/scene/OwnedScene.h"
#include "characters/CharacterEntityData.h"
#include "characters/CharacterTuningEntityData.h"
#include "characters/FlightCharacterEntity.h"
#include "characters/FlightCharacterTuningEntity.h"
#include "characters/FlightModel.h"
#include "characters/FlightPilot.h"
#include "characters/FlightSteering.h"
#include "core/DynamicEntityID.h"
#include "core/NamedHeapManager.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/scene/SceneManager.h"
#include "engine/services/ServiceTable.h"
#include "physics/CollisionLayers.h"
#include "physics/PhysicsAsset.h"
#include "physics/PhysicsWorldManager.h"
#include "render/ModelRenderInstance.h"
#include "support/FlightCraftPhysics.h"
#include "tests/characters/FlightBodyIntegrator.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The counts of craft every benchmark flies.
constexpr int64_t CraftCounts[] = {125, 250, 500, 1000};

struct Craft
{
    SeekBehavior seek;
    ObstacleAvoidanceBehavior shafts[2];
    AvoidanceBehavior avoidance;
    SteeringBehaviorList list;
    FlightPilot pilot;
    FlightMotion motion;
    FlightInputs inputs;
    FlightBodyState body;
    Matrix world = Matrix::Identity;
    Vector node = Vector::ZeroVector;
};

FlightCharacteristics Handling()
{
    FlightCharacteristics c;
    c.m_IdleSpeed = 10.0f;
    c.m_TopSpeed = 100.0f;
    c.m_AccelRate = 90.0f;
    c.m_BrakeRate = 60.0f;
    c.m_DecelRate = 15.0f;
    c.m_TurnRate = Vector::Scale(MakeVector(90, 90, 90), kFlightDegreesToRadians);
    return c;
}

Vector StartOf(int i)
{
    return MakeVector(static_cast<float>(i % 25) * 300.0f, static_cast<float>(i / 25) * 300.0f, -500.0f);
}

void BM_FlightCraft(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const FlightCharacteristics handling = Handling();
    std::vector<Craft> craft(count);
    for (int i = 0; i < count; ++i) {
        Craft& c = craft[i];
        c.world.SetTranslationFromVector(StartOf(i));
        c.body.world = c.world;
        c.node = Vector::Sum(StartOf(i), MakeVector(0, 0, 3000));
        c.seek.m_targetPoint = &c.node;
        c.shafts[0].m_centre = MakeVector(3000, 0, 1000);
        c.shafts[0].m_radius = 80.0f;
        c.shafts[1].m_centre = MakeVector(5000, 0, 1000);
        c.shafts[1].m_radius = 80.0f;
        c.list.Append(&c.avoidance, 4.5f);
        c.list.Append(&c.seek, 4.0f);
        c.list.Append(&c.shafts[0], 4.0f);
        c.list.Append(&c.shafts[1], 4.0f);
        c.pilot.m_deadBandAngle = 0.00035f;
    }
    for (auto _ : state) {
        for (Craft& c : craft) {
            SteeringCraft view;
            view.world = c.world;
            view.linearVelocity = c.body.linearVelocity;
            view.boundsCentre = c.world.GetTranslation();
            view.halfExtents = MakeVector(5, 2, 8);
            view.topSpeed = handling.m_TopSpeed;
            view.idleSpeed = handling.m_IdleSpeed;
            view.accelRate = handling.m_AccelRate;
            view.brakeRate = handling.m_BrakeRate;
            SteerWithPilot(kFlightStep, view, c.list, c.seek, c.pilot, c.inputs);
            FlightStep(c.motion, c.inputs, handling, 80.0f, Vector::ZeroVector, c.world, c.body, kFlightStep);
            IntegrateFlightBody(c.body, kFlightStep);
            c.world = c.body.world;
        }
        benchmark::DoNotOptimize(craft.data());
        benchmark::ClobberMemory();
    }
    state.counters["craft"] = count;
    state.counters["us_per_craft"] = benchmark::Counter(
        static_cast<double>(count) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The scene: the physics world, two shafts and a goal marker, one flight tuning and the craft,
// each an AI whose path runs from its start to the goal (plus its own offset) and back, and
// whose body is a weightless sphere on the character proxy layer.
struct FlightScene : OwnedScene
{
    uint8_t* physicsBytes = nullptr;
    std::vector<FlightCharacterEntity*> craft;

    explicit FlightScene(int count)
    {
        NamedHeapManager::Instance().CreateGameHeaps();
        InstallService(&ServiceTable::m_physicsService, GetPhysicsWorldManager());
        static const bool sceneReady = [] {
            SceneManager::Instance().Initialize();
            return true;
        }();
        benchmark::DoNotOptimize(sceneReady);
        GetPhysicsWorldManager()->Initialize();
        GetPhysicsWorldManager()->CreateWorld();
        physicsBytes = LoadPhysics(FlightCraftPhysicsAsset(6.0f));
        AddMarker("SEShaft_1", MakeVector(3000, 0, 1000));
        AddMarker("SEShaft_1_B", MakeVector(5000, 0, 1000));
        AddMarker("Goal", MakeVector(0, 0, 2500));

        FlightCharacterTuningEntityData tuning;
        DynamicEntityID::MakeDynamic(tuning.m_id);
        std::snprintf(tuning.m_name, sizeof(tuning.m_name), "Tuning");
        const FlightCharacteristics handling = Handling();
        tuning.m_characteristics.Copy(handling);
        tuning.m_characteristics.m_TurnRate = MakeVector(90, 90, 90);
        auto tuningEntity = std::make_unique<FlightCharacterTuningEntity>();
        tuningEntity->Initialize(tuning);
        EntityHandle::Register(tuningEntity.get(), tuning.m_id);
        entities.push_back(std::move(tuningEntity));

        for (int i = 0; i < count; ++i) {
            FlightCharacterEntityData data;
            DynamicEntityID::MakeDynamic(data.m_id);
            std::snprintf(data.m_name, sizeof(data.m_name), "Craft%d", i);
            data.m_worldMatrix.SetTranslationFromVector(StartOf(i));
            data.m_physicsAsset = physicsBytes;
            data.m_collisionLayer = CollisionLayers::CharacterProxy;
            data.m_tuningObject = tuning.m_id;
            // Awake from the start, as AI craft without an activation distance are.
            data.m_activationDistance = 0.0f;
            auto entity = std::make_unique<FlightCharacterEntity>();
            entity->Initialize(data);
            SceneManager::Instance().AddEntity(EntityHandle::Register(entity.get(), data.m_id));
            entity->PostInitialize(&data);
            entity->GetRenderInstance()->m_localBounds.m_halfExtents = MakeVector(5, 2, 8);
            FlightCharacterEntity* c = entity.get();
            c->AddPathingNode("Goal");
            c->AdjustLastPathingNode(Vector::Subtract(StartOf(i), MakeVector(0, 0, 0)));
            c->AddPathingNode("Goal");
            c->AdjustLastPathingNode(Vector::Subtract(StartOf(i), MakeVector(0, 0, 2500)));
            c->SetCurrentPathingNode(0);
            c->InitSteerToCurrentPathNode();
            craft.push_back(c);
            entities.push_back(std::move(entity));
        }
    }

    void AddMarker(const char* name, const Vector& position)
    {
        ModelEntityData data;
        DynamicEntityID::MakeDynamic(data.m_id);
        std::snprintf(data.m_name, sizeof(data.m_name), "%s", name);
        data.m_lookupFlag = 1;
        data.m_worldMatrix.SetTranslationFromVector(position);
        auto marker = std::make_unique<ModelEntity>();
        marker->Initialize(data);
        SceneManager::Instance().AddEntity(EntityHandle::Register(marker.get(), data.m_id));
        marker->PostInitialize(&data);
        entities.push_back(std::move(marker));
    }

    // One frame: each craft's script steers it along its path and the craft ticks; then the
    // scene's physics step flies every craft, the world steps and every craft commits, as
    // the scene's pre- and post-physics steps do.
    void Frame()
    {
        for (FlightCharacterEntity* c : craft) {
            if (c->IsNodeAcquired(100.0f) && !c->SetNextPathingNode())
                c->SetCurrentPathingNode(0);
            c->SteerToCurrentPathNode(kFlightStep);
            c->Tick(kFlightStep);
        }
        alignas(16) uint8_t block[SceneManager::PhysicsEventBlockSize] = {};
        EventArgsWriter writer(block, sizeof(block));
        EventArgs::PackFloat(writer, kFlightStep);
        SceneManager::Instance().GetChannel()->SendEvent("PreTickPhysics", block, sizeof(block));
        GetPhysicsWorldManager()->Step();
        GetPhysicsWorldManager()->FinishStep();
        for (FlightCharacterEntity* c : craft)
            c->SyncFromPhysics();
    }
};

void BM_FlightScene(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    FlightScene scene(count);
    for (auto _ : state)
        scene.Frame();
    benchmark::DoNotOptimize(scene.craft.data());
    state.counters["craft"] = count;
    state.counters["us_per_craft"] = benchmark::Counter(
        static_cast<double>(count) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void CraftSizes(benchmark::internal::Benchmark* b)
{
    b->ArgName("craft");
    for (const int64_t count : CraftCounts)
        b->Arg(count);
}

} // namespace

BENCHMARK(BM_FlightScene)->Apply(CraftSizes)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FlightCraft)->Apply(CraftSizes)->Unit(benchmark::kMicrosecond);
