// The projectile manager's flight step and hitscan shots against plain code doing the same
// work on the same world of 1,000 bodies, at 250 to 2,000 live Linear shots (1,000 a manager; the
// benchmarks' argument): one flight step of every shot per iteration, against a plain loop (the
// same maths, one bare closest-hit rayTest per shot with the same filter, the same kinematic body
// update), and 10,000 hitscan shots of a type without effects or sounds against bare closest-hit
// rayTests of the same rays, both through the world with the flying shots in it. Each iteration
// times ours and the plain code on their own, taking turns at going first, in wall time and in
// this thread's processor time; the counters are the run's medians, the per-shot costs in
// processor time.
#include "BenchClock.h"
#include "OwnedWorld.h"
#include "core/DynamicEntityID.h"
#include "core/NamedHeapManager.h"
#include "core/Random.h"
#include "core/StringUtil.h"
#include "engine/app/Engine.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "gameplay/ProjectileManagerEntity.h"
#include "physics/CollisionLayers.h"
#include "physics/PhysicsWorldManager.h"
#include "platform/physics/Body.h"
#include "platform/physics/Shapes.h"
#include "platform/physics/World.h"
#include "projectiles/ProjectileBaseline.h"

#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int BodyCount = 1000;
constexpr int RayCount = 10000;
constexpr int GridSide = 32;
constexpr int GridCells = GridSide * GridSide;
constexpr float Spacing = 3.0f;
constexpr float HalfExtent = 0.5f;
constexpr float Margin = 0.05f;
constexpr float Step = 1.0f / 30.0f;
constexpr float RayLength = 30.0f;
constexpr float ShotSpeed = 3.0f;
constexpr float ShotHeight = 1.2f;
constexpr float LayerHeight = 1.0f;
// A manager's pool holds at most 1,024 shots: larger counts take several managers.
constexpr int ShotsPerManager = 1000;

float GridX(int i)
{
    return (static_cast<float>(i % GridSide) - GridSide * 0.5f) * Spacing;
}
float GridZ(int i)
{
    return (static_cast<float>(i % GridCells / GridSide) - GridSide * 0.5f) * Spacing;
}

// One count of shots: projectile managers of up to 1,000 slots of a Linear type each and a
// hitscan type, every slot fired and flying along the rows a little above the boxes (one layer
// of the grid per 1,024 shots), and the plain loop's shots at the same places.
struct Fleet
{
    int count = 0;
    std::vector<EntityID> ids;
    std::vector<std::unique_ptr<ProjectileManagerEntity>> managers;
    std::vector<std::unique_ptr<BareShot>> bareShots;
    std::vector<BareShot*> bareOrder;
    std::vector<std::unique_ptr<btRigidBody>> bareBodies;
    btSphereShape bareShape{0.25f};

    explicit Fleet(int shots) : count(shots)
    {
        for (int first = 0; first < shots; first += ShotsPerManager)
            AddManager(first, std::min(shots - first, ShotsPerManager));
    }

    // A manager whose shots are the fleet's from first on.
    void AddManager(int first, int shots)
    {
        ProjectileManagerEntityData data;
        DynamicEntityID::MakeDynamic(data.m_id);
        ids.push_back(data.m_id);
        StringCopy(data.m_name, "Weapons", sizeof(data.m_name));
        ProjectileTypeDesc* gun = data.m_types.AddSlot();
        StringCopy(gun->m_Name, "Gun", sizeof(gun->m_Name));
        gun->m_numInstances = shots;
        gun->m_collisionVolume.m_shape = ShapeSphere;
        gun->m_collisionVolume.m_dimensions = Vector(0.5f, 0.5f, 0.5f, 0.0f);
        gun->m_muzzleVelocity = ShotSpeed;
        gun->m_MaxTravelDistance = 1e30f;
        gun->m_maxLifetime = 1e30f;
        ProjectileTypeDesc* ray = data.m_types.AddSlot();
        StringCopy(ray->m_Name, "Ray", sizeof(ray->m_Name));
        ray->m_simulationType = ProjectileSimulationType_Hitscan;
        ray->m_MaxTravelDistance = RayLength;
        auto manager = std::make_unique<ProjectileManagerEntity>();
        manager->Initialize(data);
        EntityHandle::Register(manager.get(), data.m_id);

        for (int i = first; i < first + shots; ++i) {
            const Vector at(GridX(i) + Spacing * 0.5f, ShotHeight + LayerHeight * static_cast<float>(i / GridCells),
                            GridZ(i), 1.0f);
            Matrix muzzle(Vector(0.0f, 1.0f, 0.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f, 0.0f));
            muzzle.SetTranslationFromVector(at);
            manager->FireProjectile("Gun", &muzzle, 0, nullptr, nullptr, nullptr, 0.0f);
            auto shot = std::make_unique<BareShot>();
            btRigidBody::btRigidBodyConstructionInfo kinematic(0.0f, nullptr, &bareShape);
            kinematic.m_startWorldTransform.setIdentity();
            kinematic.m_startWorldTransform.setOrigin(btVector3(at.x, at.y, at.z));
            bareBodies.push_back(std::make_unique<btRigidBody>(kinematic));
            bareBodies.back()->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
            shot->m_body = bareBodies.back().get();
            shot->m_position = at;
            shot->m_launch = at;
            shot->m_velocity = Vector(ShotSpeed, 0.0f, 0.0f, 0.0f);
            shot->m_maxLifetime = 1e30f;
            shot->m_maxDistance = 1e30f;
            shot->m_active = 1;
            bareOrder.push_back(shot.get());
            bareShots.push_back(std::move(shot));
        }
        managers.push_back(std::move(manager));
    }

    ~Fleet()
    {
        for (size_t i = 0; i < managers.size(); ++i) {
            managers[i]->Uninitialize();
            EntityHandle::ClearHandle(ids[i]);
        }
    }

    // Every shot back where it was fired.
    void Rewind()
    {
        for (const auto& manager : managers) {
            const ProjectileManagerEntity::Pool* pool = manager->GetPool(0);
            for (int32_t i = 0; i < pool->m_count; ++i)
                pool->m_records[i].m_position = pool->m_records[i].m_launchPosition;
        }
        for (BareShot* shot : bareOrder)
            shot->m_position = shot->m_launch;
    }

    int32_t CountLive() const
    {
        int32_t live = 0;
        for (const auto& manager : managers) {
            const ProjectileManagerEntity::Pool* pool = manager->GetPool(0);
            for (int32_t i = 0; i < pool->m_count; ++i)
                live += pool->m_records[i].IsActive() ? 1 : 0;
        }
        return live;
    }
};

// The world every count shares: a fixed ground and a 32 x 32 grid of boxes, each owned by an
// entity, the hitscan shots' 10,000 rays, and the fleet of the count being measured (one at a
// time, so each count flies and casts among its own shots only).
struct ProjectileWorld : OwnedWorld
{
    std::unique_ptr<Fleet> fleet;
    std::vector<Vector> origins;
    std::vector<Vector> directions;
    std::vector<Matrix> muzzles;

    ProjectileWorld() : OwnedWorld(Margin)
    {
        platform::kit::BoxShape* box =
            platform::kit::BoxShape::Create({HalfExtent, HalfExtent, HalfExtent, 0.0f}, Margin);
        for (int i = 0; i < BodyCount; ++i) {
            platform::kit::RigidBodyCinfo info;
            info.m_shape = box;
            info.m_position = {GridX(i), HalfExtent, GridZ(i), 0.0f};
            info.m_motionType = platform::kit::MotionType::Fixed;
            info.m_collisionFilterInfo = CollisionLayers::EnvironmentCritical;
            Add(info);
        }
        box->RemoveReference();

        // Every ray goes down through the boxes and the shots above them.
        Random random;
        const float extent = GridSide * Spacing * 0.5f;
        for (int i = 0; i < RayCount; ++i) {
            const float fx = static_cast<float>(random.Next()) / 32767.0f;
            const float fz = static_cast<float>(random.Next()) / 32767.0f;
            const float tx = static_cast<float>(random.Next()) / 32767.0f;
            const float tz = static_cast<float>(random.Next()) / 32767.0f;
            const Vector from((fx * 2.0f - 1.0f) * extent, 20.0f, (fz * 2.0f - 1.0f) * extent, 1.0f);
            const Vector to((tx * 2.0f - 1.0f) * extent, -1.0f, (tz * 2.0f - 1.0f) * extent, 1.0f);
            const Vector direction = Vector::Normalize(Vector::Subtract(to, from));
            origins.push_back(from);
            directions.push_back(direction);
            Matrix muzzle(Vector(0.0f, 0.0f, 1.0f, 0.0f), direction);
            muzzle.SetTranslationFromVector(from);
            muzzles.push_back(muzzle);
        }
    }

    // The fleet of the count, made now (and the one before taken out of the world) if it is
    // another count's.
    Fleet& Use(int shots)
    {
        if (fleet == nullptr || fleet->count != shots) {
            fleet.reset();
            fleet = std::make_unique<Fleet>(shots);
        }
        return *fleet;
    }

    static ProjectileWorld& Get()
    {
        static ProjectileWorld world;
        return world;
    }
};

double Microseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

template <typename Ours, typename Bare, typename Reset = void (*)()>
void AgainstBare(
    benchmark::State& state, Ours ours, Bare bare, Reset reset = [] {})
{
    std::vector<double> oursTimes;
    std::vector<double> bareTimes;
    std::vector<double> ratios;
    std::vector<double> cpuRatios;
    std::vector<double> oursCpu;
    std::vector<double> bareCpu;
    bool bareFirst = false;
    for (auto _ : state) {
        state.PauseTiming();
        reset();
        state.ResumeTiming();
        double wall[2] = {};
        double cpu[2] = {};
        for (int turn = 0; turn < 2; ++turn) {
            const int isBare = (turn == 0) == bareFirst ? 1 : 0;
            const double cpuStart = ThreadMicroseconds();
            const auto start = std::chrono::steady_clock::now();
            if (isBare)
                bare();
            else
                ours();
            benchmark::ClobberMemory();
            wall[isBare] = Microseconds(std::chrono::steady_clock::now() - start);
            cpu[isBare] = ThreadMicroseconds() - cpuStart;
        }
        cpuRatios.push_back(cpu[1] > 0.0 ? cpu[0] / cpu[1] : 0.0);
        oursCpu.push_back(cpu[0]);
        bareCpu.push_back(cpu[1]);
        oursTimes.push_back(wall[0]);
        bareTimes.push_back(wall[1]);
        ratios.push_back(wall[1] > 0.0 ? wall[0] / wall[1] : 0.0);
        bareFirst = !bareFirst;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["ours_us"] = Median(oursTimes);
    state.counters["bare_us"] = Median(bareTimes);
    state.counters["ratio"] = Median(ratios);
    state.counters["cpu_ratio"] = Median(cpuRatios);
    state.counters["ours_cpu_us"] = Median(oursCpu);
    state.counters["bare_cpu_us"] = Median(bareCpu);
}

void BM_LinearFlightStepAgainstBare(benchmark::State& state)
{
    const int shots = static_cast<int>(state.range(0));
    Fleet& fleet = ProjectileWorld::Get().Use(shots);
    btDiscreteDynamicsWorld& native = *GetPhysicsWorldManager()->GetWorld()->GetNativeWorld();
    const platform::kit::CollisionFilter& filter = *GetPhysicsWorldManager()->GetWorld()->GetCollisionFilter();
    AgainstBare(
        state,
        [&] {
            for (const auto& manager : fleet.managers)
                manager->PreTickPhysics(Step);
        },
        [&] {
            BareShot* const* order = fleet.bareOrder.data();
            benchmark::DoNotOptimize(order);
            benchmark::DoNotOptimize(BareFlightStep(order, shots, Step, native, filter));
        },
        // Every iteration flies the same step: the shots go back to where they were fired.
        [&] { fleet.Rewind(); });
    state.counters["live"] = fleet.CountLive();
    state.counters["ours_cpu_ns_per_shot"] = state.counters["ours_cpu_us"] * 1000.0 / shots;
    state.counters["bare_cpu_ns_per_shot"] = state.counters["bare_cpu_us"] * 1000.0 / shots;
}

void BM_HitscanShotsAgainstBare(benchmark::State& state)
{
    Fleet& fleet = ProjectileWorld::Get().Use(static_cast<int>(state.range(0)));
    const ProjectileWorld& world = ProjectileWorld::Get();
    btDiscreteDynamicsWorld& native = *GetPhysicsWorldManager()->GetWorld()->GetNativeWorld();
    const platform::kit::CollisionFilter& filter = *GetPhysicsWorldManager()->GetWorld()->GetCollisionFilter();
    AgainstBare(
        state,
        [&] {
            const Matrix* muzzles = world.muzzles.data();
            benchmark::DoNotOptimize(muzzles);
            Vector aim;
            for (int i = 0; i < RayCount; ++i) {
                fleet.managers[0]->FireProjectile("Ray", &muzzles[i], 0, nullptr, &aim, nullptr, 0.0f);
                benchmark::DoNotOptimize(aim);
            }
        },
        [&] {
            const Vector* origins = world.origins.data();
            const Vector* directions = world.directions.data();
            benchmark::DoNotOptimize(origins);
            benchmark::DoNotOptimize(directions);
            benchmark::DoNotOptimize(BareHitscanRays(origins, directions, RayCount, RayLength, native, filter));
        });
    state.counters["ours_cpu_ns_per_shot"] = state.counters["ours_cpu_us"] * 1000.0 / RayCount;
    state.counters["bare_cpu_ns_per_shot"] = state.counters["bare_cpu_us"] * 1000.0 / RayCount;
}

// Live Linear shots in the world: 250 to 2,000.
BENCHMARK(BM_LinearFlightStepAgainstBare)
    ->ArgName("shots")
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_HitscanShotsAgainstBare)
    ->ArgName("shots")
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
