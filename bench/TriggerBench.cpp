// One frame of 200 trigger volumes over 500 moving bodies: every TriggerPhantom's Update
// against a plain loop (bench/triggers) that runs the rigid-body library's contactTest on each
// volume's object with a bare callback and diffs the same two sets.
#include "triggers/BareOverlaps.h"

#include "BenchClock.h"
#include "core/DynamicEntityID.h"
#include "core/NamedHeapManager.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "engine/services/ServiceTable.h"
#include "physics/CollisionLayers.h"
#include "physics/ContactListener.h"
#include "physics/PhysicsWorldManager.h"
#include "physics/TriggerPhantom.h"
#include "platform/physics/Body.h"
#include "platform/physics/Phantoms.h"
#include "platform/physics/Shapes.h"
#include "platform/physics/World.h"

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int VolumeCount = 200;
constexpr int BodyCount = 500;
constexpr int VolumeSide = 20;
constexpr float VolumeSpacing = 10.0f;
constexpr float VolumeSize = 6.0f;
constexpr float HalfExtent = 0.5f;

class OwnerEntity final : public Entity { };

int g_changes = 0;

void Count(TriggerPhantom&, EntityHandle*, void*)
{
    ++g_changes;
}

// The manager's world with a 20 x 10 grid of volumes and the bodies, each owned by one entity,
// circling through them.
struct TriggerWorld
{
    std::vector<std::unique_ptr<OwnerEntity>> owners;
    std::vector<platform::kit::RigidBody*> bodies;
    std::vector<std::unique_ptr<TriggerPhantom>> phantoms;
    std::vector<BareVolume> bare;
    int frame = 0;

    TriggerWorld()
    {
        NamedHeapManager::Instance().CreateGameHeaps();
        InstallService(&ServiceTable::m_physicsService, GetPhysicsWorldManager());
        SceneManager::Instance().Initialize();
        PhysicsWorldManager& manager = *GetPhysicsWorldManager();
        manager.Initialize();
        manager.CreateWorld();
        platform::kit::World* world = manager.GetWorld();

        platform::kit::BoxShape* box =
            platform::kit::BoxShape::Create({HalfExtent, HalfExtent, HalfExtent, 0.0f}, 0.05f);
        for (int i = 0; i < BodyCount; ++i) {
            platform::kit::RigidBodyCinfo info;
            info.m_shape = box;
            info.m_mass = 1.0f;
            info.m_collisionFilterInfo = CollisionLayers::EnvironmentCritical;
            platform::kit::RigidBody* body = platform::kit::RigidBody::Create(info);
            EntityData data;
            DynamicEntityID::MakeDynamic(data.m_id);
            auto owner = std::make_unique<OwnerEntity>();
            owner->Initialize(data);
            platform::kit::PropertyValue value;
            value.SetPointer(EntityHandle::Register(owner.get(), data.m_id));
            body->SetProperty(OwnerEntityProperty, value);
            owners.push_back(std::move(owner));
            world->AddEntity(body);
            bodies.push_back(body);
        }
        box->RemoveReference();

        Volume volume;
        volume.m_shape = ShapeBox;
        volume.m_dimensions = Vector(VolumeSize, VolumeSize, VolumeSize, 0.0f);
        for (int i = 0; i < VolumeCount; ++i) {
            Matrix at = Matrix::Identity;
            at.SetTranslationFromVector(Vector(static_cast<float>(i % VolumeSide) * VolumeSpacing, 0.0f,
                                               static_cast<float>(i / VolumeSide) * VolumeSpacing, 1.0f));
            auto phantom = std::make_unique<TriggerPhantom>();
            phantom->Create(volume, at, nullptr);
            phantom->SetCallbacks(&Count, &Count, nullptr);
            bare.push_back({phantom->GetPhantom()->GetNativeObject(), {}, {}});
            phantoms.push_back(std::move(phantom));
        }
        Move();
    }

    // Each body on its own circle over the grid, a step further each frame.
    void Move()
    {
        const float width = VolumeSide * VolumeSpacing;
        const float depth = (VolumeCount / VolumeSide) * VolumeSpacing;
        for (int i = 0; i < BodyCount; ++i) {
            const float angle = static_cast<float>(frame + i * 7) * 0.05f;
            const float cx = static_cast<float>((i * 37) % 200) * width / 200.0f;
            const float cz = static_cast<float>((i * 53) % 100) * depth / 100.0f;
            platform::kit::Transform t;
            t.m_translation = {cx + 8.0f * std::cos(angle), 0.0f, cz + 8.0f * std::sin(angle), 0.0f};
            bodies[static_cast<size_t>(i)]->SetTransform(t);
        }
        ++frame;
    }

    static TriggerWorld& Get()
    {
        static TriggerWorld world;
        return world;
    }
};

// Each iteration moves the bodies, then runs one frame of ours and one of the plain loop on
// the same world, taking turns at going first; the counters are the medians of each one's
// processor time and of the pairs' ratios (ours to bare), and the changes each found per frame.
void BM_TriggerUpdateAgainstBare(benchmark::State& state)
{
    TriggerWorld& world = TriggerWorld::Get();
    btDiscreteDynamicsWorld* native = GetPhysicsWorldManager()->GetWorld()->GetNativeWorld();
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> ratios;
    int64_t oursChanges = 0;
    int64_t bareChanges = 0;
    bool bareFirst = false;
    for (auto _ : state) {
        world.Move();
        double cpu[2] = {};
        for (int turn = 0; turn < 2; ++turn) {
            const int isBare = (turn == 0) == bareFirst ? 1 : 0;
            const double start = ThreadMicroseconds();
            if (isBare) {
                bareChanges += BareOverlapFrame(native, world.bare);
            } else {
                g_changes = 0;
                for (auto& phantom : world.phantoms)
                    phantom->Update();
                oursChanges += g_changes;
            }
            benchmark::ClobberMemory();
            cpu[isBare] = ThreadMicroseconds() - start;
        }
        ours.push_back(cpu[0]);
        theirs.push_back(cpu[1]);
        ratios.push_back(cpu[1] > 0.0 ? cpu[0] / cpu[1] : 0.0);
        bareFirst = !bareFirst;
    }
    const double frames = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.counters["ours_us"] = Median(ours);
    state.counters["bare_us"] = Median(theirs);
    state.counters["ratio"] = Median(ratios);
    state.counters["ours_changes/frame"] = static_cast<double>(oursChanges) / frames;
    state.counters["bare_changes/frame"] = static_cast<double>(bareChanges) / frames;
}

BENCHMARK(BM_TriggerUpdateAgainstBare)->Unit(benchmark::kMicrosecond);

} // namespace
