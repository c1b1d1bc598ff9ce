// 500 AI craft steering toward their path nodes past two shafts and flying one 1/30 s step
// each frame: as entities of one headless scene with their bodies in the physics world, as
// the bare steering and flight maths, and as a plain loop of the same sums over bare arrays.

#include "anim/ModelEntityData.h"
#include "characters/CharacterEntityData.h"
#include "characters/CharacterTuningEntityData.h"
#include "characters/FlightCharacterEntity.h"
#include "characters/FlightCharacterTuningEntity.h"
#include "characters/FlightModel.h"
#include "characters/FlightPilot.h"
#include "characters/FlightSteering.h"
#include "core/DynamicEntityID.h"
#include "core/NamedHeapManager.h"
#include "engine/app/Engine.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/scene/SceneManager.h"
#include "physics/CollisionLayers.h"
#include "physics/PhysicsAsset.h"
#include "physics/PhysicsWorldManager.h"
#include "render/ModelRenderInstance.h"
#include "tests/characters/FlightBodyIntegrator.h"
#include "tests/characters/FlightCraftPhysics.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int CraftCount = 500;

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
    const FlightCharacteristics handling = Handling();
    std::vector<Craft> craft(CraftCount);
    for (int i = 0; i < CraftCount; ++i) {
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
    state.counters["craft"] = CraftCount;
}

// The same per-craft sums written out over plain arrays: seek and shaft proposals in the
// craft's frame, the capped sum, the throttle and turn toward it, the capped velocity change,
// the smoothed turn, and the body moved by both.
void BM_PlainLoop(benchmark::State& state)
{
    const FlightCharacteristics h = Handling();
    struct Plain
    {
        Matrix world;
        Vector local;
        Vector rate;
        Vector node;
    };
    std::vector<Plain> craft(CraftCount);
    for (int i = 0; i < CraftCount; ++i) {
        craft[i].world = Matrix::Identity;
        craft[i].world.SetTranslationFromVector(StartOf(i));
        craft[i].local = Vector::ZeroVector;
        craft[i].rate = Vector::ZeroVector;
        craft[i].node = Vector::Sum(StartOf(i), MakeVector(0, 0, 3000));
    }
    const Vector shafts[2] = {MakeVector(3000, 0, 1000), MakeVector(5000, 0, 1000)};
    for (auto _ : state) {
        for (Plain& c : craft) {
            Matrix inverse;
            Matrix::InvertRigid(inverse, c.world);
            const Vector p = c.world.GetTranslation();
            Vector seek = Matrix::TransformPoint(inverse, c.node);
            seek.w = 0.0f;
            seek = Vector::Scale(Vector::Normalize(seek), h.m_TopSpeed);
            Vector sum = Vector::Scale(seek, 4.0f);
            for (const Vector& s : shafts) {
                const float dx = p.x - s.x;
                const float dz = p.z - s.z;
                if (dx * dx + dz * dz > 588.0f * 588.0f)
                    continue;
                const float f = 1.0f - std::clamp((std::sqrt(dx * dx + dz * dz) - 88.0f) * 0.002f, 0.0f, 1.0f);
                Vector push = Matrix::TransformPoint(
                    inverse,
                    Vector::Sum(p, Vector::Scale(Vector::Normalize(MakeVector(dx, 0, dz)), h.m_TopSpeed * f * f)));
                push.w = 0.0f;
                sum = Vector::Sum(sum, Vector::Scale(push, 4.0f));
            }
            if (sum.LengthSquared() > h.m_TopSpeed * h.m_TopSpeed)
                sum = Vector::Scale(Vector::Normalize(sum), h.m_TopSpeed);
            const float yaw = std::clamp(std::atan2(seek.x, seek.z) / 0.3491f, -1.0f, 1.0f);
            const float pitch = std::clamp(-std::atan2(seek.y, seek.z) / 0.3491f, -1.0f, 1.0f);
            Vector movement = Vector::Subtract(sum, c.local);
            movement = MakeVector(std::clamp(movement.x, -1.0f, 1.0f), std::clamp(movement.y, -1.0f, 1.0f),
                                  std::clamp(movement.z, -1.0f, 1.0f));
            Vector delta = Vector::Subtract(Vector::Scale(Vector::Normalize(movement), h.m_TopSpeed), c.local);
            if (delta.Length() > h.m_AccelRate * kFlightStep)
                delta = Vector::Scale(Vector::Normalize(delta), h.m_AccelRate * kFlightStep);
            c.local = Vector::Sum(c.local, delta);
            c.rate.x += (pitch * h.m_TurnRate.x - c.rate.x) * kFlightAngularSmoothing;
            c.rate.y += (yaw * h.m_TurnRate.y - c.rate.y) * kFlightAngularSmoothing;
            const Vector v = Vector::Sum(
                Vector::Sum(Vector::Scale(c.world.GetRight(), c.local.x), Vector::Scale(c.world.GetUp(), c.local.y)),
                Vector::Scale(c.world.GetLook(), c.local.z));
            const Vector omega =
                Vector::Sum(Vector::Scale(c.world.GetRight(), c.rate.x), Vector::Scale(c.world.GetUp(), c.rate.y));
            const float angle = omega.Length() * kFlightStep;
            if (angle > 0.0f) {
                Matrix rotated;
                Matrix::Multiply(rotated, c.world, Matrix::MakeRotationAxis(Vector::Normalize(omega), -angle));
                c.world = rotated;
                c.world.SetOrthonormalize();
            }
            c.world.SetTranslationFromVector(Vector::Sum(p, Vector::Scale(v, kFlightStep)));
        }
        benchmark::DoNotOptimize(craft.data());
        benchmark::ClobberMemory();
    }
    state.counters["craft"] = CraftCount;
}

// The scene: the physics world, two shafts and a goal marker, one flight tuning and the craft,
// each an AI whose path runs from its start to the goal (plus its own offset) and back, and
// whose body is a weightless sphere on the character proxy layer.
struct FlightScene
{
    std::vector<uint8_t> physicsBytes;
    std::vector<std::unique_ptr<Entity>> entities;
    std::vector<FlightCharacterEntity*> craft;

    FlightScene()
    {
        NamedHeapManager::Instance().CreateGameHeaps();
        EngineServices services;
        services.m_physics = GetPhysicsWorldManager();
        Engine::Instance().SetServices(services);
        GetSceneManager().Initialize();
        GetPhysicsWorldManager()->Initialize();
        GetPhysicsWorldManager()->CreateWorld();
        LoadPhysics();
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

        for (int i = 0; i < CraftCount; ++i) {
            FlightCharacterEntityData data;
            DynamicEntityID::MakeDynamic(data.m_id);
            std::snprintf(data.m_name, sizeof(data.m_name), "Craft%d", i);
            data.m_worldMatrix.SetTranslationFromVector(StartOf(i));
            data.m_physicsAsset = physicsBytes.data();
            data.m_collisionLayer = CollisionLayers::CharacterProxy;
            data.m_tuningObject = tuning.m_id;
            // Awake from the start, as AI craft without an activation distance are.
            data.m_activationDistance = 0.0f;
            auto entity = std::make_unique<FlightCharacterEntity>();
            entity->Initialize(data);
            GetSceneManager().AddEntity(EntityHandle::Register(entity.get(), data.m_id));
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

    void LoadPhysics()
    {
        physicsBytes = FlightCraftPhysicsAsset(6.0f);
        AssetData asset;
        asset.m_cpu = physicsBytes.data();
        asset.m_cpuSize = static_cast<uint32_t>(physicsBytes.size());
        PhysicsAsset::Load(asset);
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
        GetSceneManager().AddEntity(EntityHandle::Register(marker.get(), data.m_id));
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
        GetSceneManager().GetChannel()->SendEvent("PreTickPhysics", block, sizeof(block));
        GetPhysicsWorldManager()->Step();
        GetPhysicsWorldManager()->FinishStep();
        for (FlightCharacterEntity* c : craft)
            c->SyncFromPhysics();
    }
};

void BM_FlightScene(benchmark::State& state)
{
    static FlightScene* scene = new FlightScene();
    for (auto _ : state)
        scene->Frame();
    benchmark::DoNotOptimize(scene->craft.data());
    state.counters["craft"] = CraftCount;
}

} // namespace

BENCHMARK(BM_FlightScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlightCraft)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);
