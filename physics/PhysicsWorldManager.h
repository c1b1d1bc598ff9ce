#pragma once

#include "core/CriticalSection.h"
#include "engine/services/PhysicsServices.h"
#include "physics/HavokHeapAllocator.h"
#include "platform/physics/World.h"

#include <cstdint>

class ContactListener;
class EntityHandle;
class PhysicsBroadPhaseBorder;
struct ContactRecord;

namespace platform::kit {
class CpuJobThreadPool;
class GroupFilter;
class JobQueue;
} // namespace platform::kit

// Every use of the world by game code: enter PhysicsLock, take a reference on the world,
// work, drop the reference, leave. The lock is re-entrant. The batched ray run takes
// BatchedRayLock in the same position. The step itself takes neither.
extern CriticalSection PhysicsLock;
extern CriticalSection BatchedRayLock;

// The kit property under which every kit object that belongs to an entity keeps the owner's
// EntityHandle (pointer slot).
constexpr uint32_t OwnerEntityProperty = 6000;

// The one owner of the physics kit's world and everything around it: the kit's start-up on
// heap "Havok", the world with its filter, border and contact listener, the worker thread
// that shares the fixed 1/30 s step with the main thread, and the storage of the batched rays.
class PhysicsWorldManager final : public PhysicsWorldManagerService {
public:
    static constexpr float StepSeconds = 1.0f / 30.0f;
    static constexpr int32_t MaxQueuedRays = 128;
    static constexpr uint32_t UserRaycastLayersSize = 256;
    static constexpr int32_t SolverBufferSize = 500000;
    static constexpr uint32_t MessageBufferSize = 512;
    static constexpr float MaxLinearVelocity = 1500.0f;
    static constexpr float BroadPhaseWorldSize = 400000.0f;
    static constexpr float ContactRestingVelocity = 0.2f;
    static constexpr float DeactivationReferenceDistance = 1.0f;
    static constexpr int32_t WorkerThreadCount = 1;
    static constexpr int32_t MaxJobTypes = 18;
    static constexpr int32_t RaysPerJob = 32;
    static constexpr int32_t RaySemaphoreMax = 1000;

    // The entity pair of one batched ray.
    struct RayPair
    {
        const void* m_requester = nullptr;
        const void* m_target = nullptr;
    };

    PhysicsWorldManager() = default;
    PhysicsWorldManager(const PhysicsWorldManager&) = delete;
    PhysicsWorldManager& operator=(const PhysicsWorldManager&) = delete;

    // The kit on heap "Havok" (once), then the ray storage.
    void Initialize() override;
    void Shutdown() override;
    // The world, its border, filter and contact listener, and the worker thread.
    void CreateWorld();
    void DestroyWorld();

    bool HasWorld() const override { return m_world != nullptr; }
    bool HasBroadPhaseBorder() const override { return m_broadPhaseBorder != nullptr; }
    // Dispatches the previous step's contact records, then queues one step of exactly
    // StepSeconds, wakes the worker thread and joins it on the queue: the step runs on
    // whichever of the two takes it first. Nothing without a world.
    void Step() override;
    // Waits for the worker and completes the step. Nothing without a world.
    void FinishStep() override;
    // Fixes in place the bodies that left the broad-phase area during the step.
    void FreezeEscapedBodies() override;

    // The collision debug display's update.
    void UpdateCollisionDebugDisplay(float dt) override;
    void LockWorld() override;
    void UnlockWorld() override;
    void SetWorldGravity(const Vector& gravity) override;
    bool GetWorldGravity(Vector& out) const override;

    // Builds the group filter of the collision layers into groupFilter.
    void SetupCollisionFilter();
    // Rewrites the UserRaycast row from a layer list ("All", absent, or names anywhere in the
    // text); the same text as last time changes nothing.
    void SetUserRaycastLayers(const char* layerNames) override;

    void CastRayClosest(const Vector& from, const Vector& to, int16_t layer, PhysicsRayHit& out) override;
    void CastRayAll(const Vector& from, const Vector& to, int16_t layer, RayHitListCollector& out) override;
    void* GetCollidableOwner(const void* collidable) const override;
    bool IsPhantomCollidable(const void* collidable) const override;
    bool GetOwnerEntityHandle(const void* physicsObject, EntityHandle*& out) const override;
    // Line-of-sight rays (filter information LineOfSight) answered a frame late from one batch;
    // see the service. Pairs past MaxQueuedRays in a frame are cast at once every time.
    bool CastRayBatched(const void* requester, const void* target, const Vector& from, const Vector& to,
                        float& outFraction, Vector& outNormal, EntityHandle** outEntity) override;
    // Casts this frame's queued rays as one batch (jobs of RaysPerJob under BatchedRayLock), then
    // makes them the answers of the next frame. Runs without a world too (every ray misses).
    void RunQueuedRayCasts() override;
    int32_t GetQueuedRayCount() const { return m_queuedRayCount; }
    int32_t GetPreviousRayCount() const { return m_previousRayCount; }

    // Hands the recorded contacts to their entities' contact hooks, newest first, as the main
    // thread's contacts reach them, and empties the list.
    void DispatchRecordedContacts();

    platform::kit::World* GetWorld() const { return m_world; }
    platform::kit::GroupFilter* GetGroupFilter() const { return m_groupFilter; }
    PhysicsBroadPhaseBorder* GetBroadPhaseBorder() const { return m_broadPhaseBorder; }
    ContactListener* GetContactListener() const { return m_contactListener; }
    const char* GetUserRaycastLayers() const { return m_userRaycastLayers; }
    const platform::kit::WorldRayCastCommand* GetRayCommands() const { return m_rayCommands; }
    const platform::kit::WorldRayCastOutput* GetRayOutputs() const { return m_rayOutputs; }
    platform::kit::JobQueue* GetJobQueue() const { return m_jobQueue; }
    platform::kit::CpuJobThreadPool* GetThreadPool() const { return m_threadPool; }

    // Tests only: destroys the world, shuts the kit down and clears every field.
    static void ResetForTests();

private:
    void StartJobThreads();
    void StopJobThreads();

    platform::kit::World* m_world = nullptr;
    platform::kit::GroupFilter* m_groupFilter = nullptr;
    PhysicsBroadPhaseBorder* m_broadPhaseBorder = nullptr;
    ContactListener* m_contactListener = nullptr;
    char m_userRaycastLayers[UserRaycastLayersSize] = {};
    platform::kit::WorldRayCastCommand* m_rayCommands = nullptr;
    platform::kit::WorldRayCastOutput* m_rayOutputs = nullptr;
    int32_t m_queuedRayCount = 0;
    RayPair m_pairBuffers[2][MaxQueuedRays] = {};
    RayPair* m_currentPairs = m_pairBuffers[0];
    RayPair* m_previousPairs = m_pairBuffers[1];
    int32_t m_previousRayCount = 0;
    HavokHeapAllocator m_allocator;

    platform::kit::JobQueue* m_jobQueue = nullptr;
    platform::kit::CpuJobThreadPool* m_threadPool = nullptr;
    platform::kit::World* m_jobWorld = nullptr;
};

// The single instance.
PhysicsWorldManager* GetPhysicsWorldManager();

// The lock protocol as a scope: PhysicsLock, then a reference on the world (when there is
// one); both given up in reverse order.
class ScopedPhysicsLock {
public:
    // Inline: every shot and query takes it.
    ScopedPhysicsLock() : m_world(nullptr)
    {
        PhysicsLock.Enter();
        m_world = GetPhysicsWorldManager()->GetWorld();
        if (m_world != nullptr)
            m_world->AddReference();
    }
    ~ScopedPhysicsLock()
    {
        if (m_world != nullptr)
            m_world->RemoveReference();
        PhysicsLock.Leave();
    }
    ScopedPhysicsLock(const ScopedPhysicsLock&) = delete;
    ScopedPhysicsLock& operator=(const ScopedPhysicsLock&) = delete;

    // The world read under the lock, or null.
    platform::kit::World* GetWorld() const { return m_world; }

private:
    platform::kit::World* m_world;
};
