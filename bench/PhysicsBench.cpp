// The scene's ray cast through the physics layer against a bare rayTest of the rigid-body
// library on the same world (1,000 bodies, 10,000 rays), and one step of the physics world
// with 1,000 bodies through the world manager against a bare stepSimulation of a library
// world built the same way.
#include "BenchClock.h"
#include "OwnedWorld.h"
#include "core/DynamicEntityID.h"
#include "core/NamedHeapManager.h"
#include "core/Random.h"
#include "engine/app/Engine.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "physics/CollisionLayers.h"
#include "physics/PhysicsWorldManager.h"
#include "platform/physics/Body.h"
#include "platform/physics/Shapes.h"
#include "platform/physics/World.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int BodyCount = 1000;
constexpr int RayCount = 10000;
constexpr int GridSide = 32;
constexpr float Spacing = 3.0f;
constexpr float HalfExtent = 0.5f;
constexpr float Margin = 0.05f;
constexpr float Step = 1.0f / 30.0f;
constexpr int SettleSteps = 60;

// Where the index-th box of the grid rests on the ground (its centre).
btVector3 GridPosition(int i)
{
    const float x = (static_cast<float>(i % GridSide) - GridSide * 0.5f) * Spacing;
    const float z = (static_cast<float>(i / GridSide) - GridSide * 0.5f) * Spacing;
    return btVector3(x, HalfExtent, z);
}

struct Ray
{
    Vector m_from;
    Vector m_to;
};

// Rays from above the grid down through it, each towards a random point of the ground.
std::vector<Ray> MakeRays()
{
    Random random;
    std::vector<Ray> rays;
    const float extent = GridSide * Spacing * 0.5f;
    for (int i = 0; i < RayCount; ++i) {
        const float fx = static_cast<float>(random.Next()) / 32767.0f;
        const float fz = static_cast<float>(random.Next()) / 32767.0f;
        const float tx = static_cast<float>(random.Next()) / 32767.0f;
        const float tz = static_cast<float>(random.Next()) / 32767.0f;
        rays.push_back({Vector((fx * 2.0f - 1.0f) * extent, 20.0f, (fz * 2.0f - 1.0f) * extent, 0.0f),
                        Vector((tx * 2.0f - 1.0f) * extent, -1.0f, (tz * 2.0f - 1.0f) * extent, 0.0f)});
    }
    return rays;
}

// The manager's world with the ground and the grid of boxes, each owned by one entity, and
// the scene wired to the manager.
struct SceneWorld : OwnedWorld
{
    std::vector<Ray> rays = MakeRays();

    SceneWorld() : OwnedWorld(Margin)
    {
        PhysicsWorldManager& manager = *GetPhysicsWorldManager();

        platform::kit::BoxShape* box =
            platform::kit::BoxShape::Create({HalfExtent, HalfExtent, HalfExtent, 0.0f}, Margin);
        for (int i = 0; i < BodyCount; ++i) {
            platform::kit::RigidBodyCinfo info;
            info.m_shape = box;
            const btVector3 p = GridPosition(i);
            info.m_position = {p.x(), p.y(), p.z(), 0.0f};
            info.m_mass = 1.0f;
            info.m_collisionFilterInfo = CollisionLayers::EnvironmentCritical;
            info.m_qualityType = platform::kit::CollidableQualityType::Moving;
            platform::kit::RigidBody* body = Add(info);
            // Kept awake, so every step does the same work as the bare world's.
            body->GetNativeBody()->forceActivationState(DISABLE_DEACTIVATION);
        }
        box->RemoveReference();
        for (int i = 0; i < SettleSteps; ++i) {
            manager.Step();
            manager.FinishStep();
        }
    }

    static SceneWorld& Get()
    {
        static SceneWorld world;
        return world;
    }
};

void BM_SceneCastRay(benchmark::State& state)
{
    SceneWorld& world = SceneWorld::Get();
    SceneManager& scene = SceneManager::Instance();
    int64_t hits = 0;
    for (auto _ : state) {
        for (const Ray& ray : world.rays) {
            float fraction = 0.0f;
            Vector normal;
            EntityHandle* entity = nullptr;
            hits +=
                scene.CastRay(ray.m_from, ray.m_to, CollisionLayers::Projectiles, fraction, normal, &entity) ? 1 : 0;
            benchmark::DoNotOptimize(entity);
        }
    }
    state.SetItemsProcessed(state.iterations() * RayCount);
    state.counters["hits/run"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void BM_BareRayTest(benchmark::State& state)
{
    SceneWorld& world = SceneWorld::Get();
    btDiscreteDynamicsWorld* native = GetPhysicsWorldManager()->GetWorld()->GetNativeWorld();
    int64_t hits = 0;
    for (auto _ : state) {
        for (const Ray& ray : world.rays) {
            const btVector3 from(ray.m_from.x, ray.m_from.y, ray.m_from.z);
            const btVector3 to(ray.m_to.x, ray.m_to.y, ray.m_to.z);
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            native->rayTest(from, to, callback);
            hits += callback.hasHit() ? 1 : 0;
            benchmark::DoNotOptimize(callback.m_collisionObject);
        }
    }
    state.SetItemsProcessed(state.iterations() * RayCount);
    state.counters["hits/run"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

// Both cast the same 10,000 rays in each iteration, taking turns at going first.
void BM_SceneCastRayBesideBareRayTest(benchmark::State& state)
{
    SceneWorld& world = SceneWorld::Get();
    SceneManager& scene = SceneManager::Instance();
    btDiscreteDynamicsWorld* native = GetPhysicsWorldManager()->GetWorld()->GetNativeWorld();
    int64_t oursHits = 0;
    int64_t bareHits = 0;
    TimeBeside(
        state, RayCount,
        [&] {
            for (const Ray& ray : world.rays) {
                float fraction = 0.0f;
                Vector normal;
                EntityHandle* entity = nullptr;
                oursHits += scene.CastRay(ray.m_from, ray.m_to, CollisionLayers::Projectiles, fraction, normal, &entity)
                    ? 1
                    : 0;
                benchmark::DoNotOptimize(entity);
            }
        },
        [&] {
            for (const Ray& ray : world.rays) {
                const btVector3 from(ray.m_from.x, ray.m_from.y, ray.m_from.z);
                const btVector3 to(ray.m_to.x, ray.m_to.y, ray.m_to.z);
                btCollisionWorld::ClosestRayResultCallback callback(from, to);
                native->rayTest(from, to, callback);
                bareHits += callback.hasHit() ? 1 : 0;
                benchmark::DoNotOptimize(callback.m_collisionObject);
            }
        });
    if (oursHits != bareHits)
        state.SkipWithError("the two sides hit differently");
    state.counters["hits/run"] = static_cast<double>(oursHits) / static_cast<double>(state.iterations());
}

// A library world like the manager's: the same broad phase, solver settings, ground and grid.
struct BareWorld
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btBoxShape ground{btVector3(200.0f, 0.5f, 200.0f)};
    btBoxShape box{btVector3(HalfExtent, HalfExtent, HalfExtent)};
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    BareWorld()
    {
        world.setGravity(btVector3(0.0f, -9.8f, 0.0f));
        btContactSolverInfo& info = world.getSolverInfo();
        info.m_numIterations = 4;
        info.m_tau = 0.6f;
        info.m_damping = 1.0f;
        info.m_restitutionVelocityThreshold = 0.2f;
        ground.setMargin(Margin);
        box.setMargin(Margin);
        btTransform at;
        at.setIdentity();
        at.setOrigin(btVector3(0.0f, -0.5f, 0.0f));
        btRigidBody::btRigidBodyConstructionInfo fixed(0.0f, nullptr, &ground);
        fixed.m_startWorldTransform = at;
        bodies.push_back(std::make_unique<btRigidBody>(fixed));
        world.addRigidBody(bodies.back().get());
        btVector3 inertia;
        box.calculateLocalInertia(1.0f, inertia);
        for (int i = 0; i < BodyCount; ++i) {
            btRigidBody::btRigidBodyConstructionInfo moving(1.0f, nullptr, &box, inertia);
            at.setOrigin(GridPosition(i));
            moving.m_startWorldTransform = at;
            moving.m_angularDamping = 0.05f;
            bodies.push_back(std::make_unique<btRigidBody>(moving));
            bodies.back()->forceActivationState(DISABLE_DEACTIVATION);
            world.addRigidBody(bodies.back().get());
        }
        for (int i = 0; i < SettleSteps; ++i)
            world.stepSimulation(Step, 0, Step);
    }
    ~BareWorld()
    {
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
    }
};

double Microseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// One step of ours and one bare stepSimulation in each iteration, each timed on its own and
// taking turns at going first. Taking them in turn lets a busy machine weigh on both alike,
// and leaves the worker idle between two of its steps as the game's frame does. The counters
// are the run's medians of each one's wall time and of the pairs' ratios (ours to bare), in
// wall time and in the calling thread's processor time (which leaves out the time other
// processes hold the processor, and the time spent blocked waiting for another thread); the
// iteration's time is the pair's.
template <typename StepOurs> void StepAgainstBare(benchmark::State& state, StepOurs stepOurs)
{
    SceneWorld::Get();
    static BareWorld bare;
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> ratios;
    std::vector<double> cpuRatios;
    bool bareFirst = false;
    for (auto _ : state) {
        double wall[2] = {};
        double cpu[2] = {};
        for (int turn = 0; turn < 2; ++turn) {
            const int isBare = (turn == 0) == bareFirst ? 1 : 0;
            const double startCpu = ThreadMicroseconds();
            const auto start = std::chrono::steady_clock::now();
            if (isBare)
                bare.world.stepSimulation(Step, 0, Step);
            else
                stepOurs();
            benchmark::ClobberMemory();
            wall[isBare] = Microseconds(std::chrono::steady_clock::now() - start);
            cpu[isBare] = ThreadMicroseconds() - startCpu;
        }
        ours.push_back(wall[0]);
        theirs.push_back(wall[1]);
        ratios.push_back(wall[1] > 0.0 ? wall[0] / wall[1] : 0.0);
        cpuRatios.push_back(cpu[1] > 0.0 ? cpu[0] / cpu[1] : 0.0);
        bareFirst = !bareFirst;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["ours_us"] = Median(ours);
    state.counters["bare_us"] = Median(theirs);
    state.counters["ratio"] = Median(ratios);
    state.counters["cpu_ratio"] = Median(cpuRatios);
}

// Step + FinishStep: the contact dispatch, the hand-off to "HavokWorkerThread", the wait, the
// border's end of the step.
void BM_ManagerStepAgainstBare(benchmark::State& state)
{
    PhysicsWorldManager& manager = *GetPhysicsWorldManager();
    StepAgainstBare(state, [&manager] {
        manager.Step();
        manager.FinishStep();
    });
}

// The same world stepped on the calling thread: the layer's own cost, without the hand-off.
void BM_KitStepOnCallerAgainstBare(benchmark::State& state)
{
    StepAgainstBare(state, [] { GetPhysicsWorldManager()->GetWorld()->StepDeltaTime(Step); });
}

BENCHMARK(BM_SceneCastRay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareRayTest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneCastRayBesideBareRayTest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagerStepAgainstBare)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_KitStepOnCallerAgainstBare)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
