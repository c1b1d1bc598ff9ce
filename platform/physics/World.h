#pragma once

#include "platform/physics/Body.h"
#include "platform/physics/Math.h"
#include "platform/physics/Memory.h"

#include <cstdint>
#include <memory>

class btDiscreteDynamicsWorld;

namespace platform::kit {

class BroadPhaseBorder;
class CollisionFilter;
class ConstraintInstance;
class ContactListener;
class CpuJobThreadPool;
class JobQueue;
class Phantom;
class PhysicsSystem;
class Semaphore;
struct WorldState;

enum class SolverType : int32_t {
    // 4 iterations, tau 0.6, damping 1.0.
    FourItersMedium,
};

// How many contact points collision detection keeps. The kit keeps its own contact
// generation whatever the choice; the value is kept for those who read it.
enum class ContactPointGeneration : int32_t {
    AcceptAlways,
    RejectDubious,
    RejectMany,
};

// What the world itself does with a body that leaves the broad-phase area; a border object
// set on the world is told in any case.
enum class BroadPhaseBorderBehaviour : int32_t {
    DoNothing,
};

enum class SimulationType : int32_t {
    // StepDeltaTime steps on the calling thread.
    Discrete,
    // InitMtStep hands the step to a job queue; FinishMtStep completes it.
    Multithreaded,
};

enum class UpdateCollisionFilterOnWorldMode : int32_t {
    FullCheck,
};

struct WorldCinfo
{
    Vector4 m_gravity{0.0f, -9.8f, 0.0f, 0.0f};
    // The broad-phase area: every axis from min to max.
    float m_broadPhaseWorldMin = -500.0f;
    float m_broadPhaseWorldMax = 500.0f;
    float m_expectedMaxLinearVelocity = 200.0f;
    // Contacts slower than this along their normal do not bounce.
    float m_contactRestingVelocity = 1.0f;
    // Bodies moving slower than this many units per second for 2 s fall asleep.
    float m_deactivationReferenceDistance = 0.02f;
    int32_t m_solverIterations = 4;
    float m_solverTau = 0.6f;
    float m_solverDamp = 1.0f;
    ContactPointGeneration m_contactPointGeneration = ContactPointGeneration::RejectDubious;
    BroadPhaseBorderBehaviour m_broadPhaseBorderBehaviour = BroadPhaseBorderBehaviour::DoNothing;
    SimulationType m_simulationType = SimulationType::Discrete;
    bool m_processActionsInSingleThread = true;

    // A cube centred on the origin with the given side.
    void SetBroadPhaseWorldSize(float size)
    {
        m_broadPhaseWorldMin = -size * 0.5f;
        m_broadPhaseWorldMax = size * 0.5f;
    }
    void SetupSolverInfo(SolverType type)
    {
        (void)type;
        m_solverIterations = 4;
        m_solverTau = 0.6f;
        m_solverDamp = 1.0f;
    }
};

struct WorldRayCastInput
{
    Vector4 m_from;
    Vector4 m_to;
    // Children of shape collections are not filtered apart from their parent in this kit.
    bool m_enableShapeCollectionFilter = false;
    // The ray's filter information, tested against every object's.
    uint32_t m_filterInfo = 0;
};

struct WorldRayCastOutput
{
    static constexpr int32_t MaxShapeKeys = 4;

    float m_hitFraction = 1.0f;
    int32_t m_extraInfo = -1;
    // The child (list) or triangle (mesh) hit, from the root down; -1 past the last.
    int32_t m_shapeKeys[MaxShapeKeys] = {-1, -1, -1, -1};
    int32_t m_shapeKeyIndex = 0;
    Vector4 m_normal;
    const Collidable* m_rootCollidable = nullptr;

    bool HasHit() const { return m_rootCollidable != nullptr; }
    void Reset() { *this = WorldRayCastOutput{}; }
};

// Receives every hit of an all-hits ray cast, in no particular order.
class RayHitCollector {
public:
    virtual ~RayHitCollector() = default;
    virtual void AddRayHit(const WorldRayCastOutput& hit) = 0;
};

// A ray of a batch: its input and where its results go.
struct WorldRayCastCommand
{
    WorldRayCastInput m_rayInput;
    WorldRayCastOutput* m_results = nullptr;
    int32_t m_resultsCapacity = 0;
    int32_t m_numResultsOut = 0;
    bool m_useCollector = false;
    bool m_stopAfterFirstHit = false;
};

// The simulated world. Objects added hold a reference of the world's; removing them (or the
// world going) drops it.
class World : public ReferencedObject {
public:
    static World* Create(const WorldCinfo& info);

    const WorldCinfo& GetCinfo() const;

    // False when the body is in a world already (or null).
    bool AddEntity(RigidBody* body, EntityActivation activation = EntityActivation::DoActivate);
    // False when the body is not in this world.
    bool RemoveEntity(RigidBody* body);
    // False when the phantom is in a world already (or null). The world holds a reference.
    bool AddPhantom(Phantom* phantom);
    // False when the phantom is not in this world.
    bool RemovePhantom(Phantom* phantom);
    int32_t GetNumPhantoms() const;
    // Both bodies must be in this world (or B absent); false otherwise.
    bool AddConstraint(ConstraintInstance* constraint);
    bool RemoveConstraint(ConstraintInstance* constraint);
    // Adds the system's bodies that are in no world, then its constraints.
    void AddPhysicsSystem(const PhysicsSystem* system);
    // Removes the system's constraints and those of its bodies that are in this world.
    void RemovePhysicsSystem(const PhysicsSystem* system);
    int32_t GetNumEntities() const;

    void SetGravity(const Vector4& gravity);
    Vector4 GetGravity() const;

    // The world holds a reference on its filter.
    void
    SetCollisionFilter(CollisionFilter* filter,
                       UpdateCollisionFilterOnWorldMode mode = UpdateCollisionFilterOnWorldMode::FullCheck,
                       UpdateCollectionFilterMode collections = UpdateCollectionFilterMode::ProcessShapeCollections);
    CollisionFilter* GetCollisionFilter() const;
    // Finds the body's pairs again under its current filter information.
    void UpdateCollisionFilterOnEntity(RigidBody* body, UpdateCollisionFilterOnEntityMode mode,
                                       UpdateCollectionFilterMode collections);

    void AddContactListener(ContactListener* listener);
    void RemoveContactListener(ContactListener* listener);
    // The world holds a reference on its border; null removes it.
    void SetBroadPhaseBorder(BroadPhaseBorder* border);
    BroadPhaseBorder* GetBroadPhaseBorder() const;

    // One step of dt seconds on the calling thread; false while a multithreaded step runs.
    bool StepDeltaTime(float dt);
    // Queues one step of dt seconds on the queue; the first thread to take it runs it, a
    // worker of the pool or the caller processing the queue. False when a step runs already
    // or the queue does not take the world's jobs.
    bool InitMtStep(JobQueue* queue, float dt);
    // Completes the step begun by InitMtStep: waits for the pool, runs on the calling thread
    // whatever no thread took, then the end of the step (border, bookkeeping).
    bool FinishMtStep(JobQueue* queue, CpuJobThreadPool* pool);
    // True on a thread while it runs a step job queued by InitMtStep, whichever thread it is.
    static bool IsInStepJob();
    bool IsStepping() const;
    // Registers the world's simulation job types with a queue.
    void RegisterWithJobQueue(JobQueue* queue) const;

    // The closest hit of the ray; out is reset first.
    void CastRay(const WorldRayCastInput& input, WorldRayCastOutput& out) const;
    // Every hit of the ray.
    void CastRay(const WorldRayCastInput& input, RayHitCollector& collector) const;
    // The closest hit of every command's ray into its results (its count 0 or 1), cast by
    // jobs of commandsPerJob commands that the pool's threads run (the calling thread runs
    // what they leave); each job releases the semaphore once, and the call takes all the
    // releases before it returns.
    void CastRaysMt(WorldRayCastCommand* commands, int32_t count, JobQueue* queue, CpuJobThreadPool* pool,
                    Semaphore* semaphore, int32_t commandsPerJob) const;

    // The rigid-body library's world (for the kit's own use and benchmarks).
    btDiscreteDynamicsWorld* GetNativeWorld() const;

    // Kit bookkeeping for bodies in the world.
    void OnBodyMotionChanged(RigidBody* body, EntityActivation activation);
    void OnBodyMoved(RigidBody* body);
    void OnBodyGravityChanged(RigidBody* body);
    void OnPhantomMoved(Phantom* phantom);

private:
    World() = default;
    ~World() override;
    void RunStep(float dt);
    void EndStep();

    std::unique_ptr<WorldState> m_state;
};

// Registers the kit's collision-query and ray-cast job types with a queue.
void RegisterCollisionQueryJobs(JobQueue* queue);
void RegisterRayCastQueryJobs(JobQueue* queue);

} // namespace platform::kit
