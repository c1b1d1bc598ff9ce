/*
 * Runs a rigid-body world on top of Bullet: it owns the library objects, keeps its own referenced
 * lists of bodies, phantoms and constraints beside the library's, steps the simulation and casts
 * rays. An object's m_world pointer tells which world lists it, and the add and remove methods
 * test it before touching a list. A step is RunStep, which simulates and collects bodies that left
 * the area, followed by EndStep, which reports them; both run in one call or are split between a
 * queued job and FinishMtStep. The m_stepping flag keeps steps from overlapping.
 */
#include "platform/physics/World.h"

#include "platform/physics/Bullet.h"
#include "platform/physics/Constraint.h"
#include "platform/physics/Filter.h"
#include "platform/physics/Jobs.h"
#include "platform/physics/KitDynamicsWorld.h"
#include "platform/physics/Listeners.h"
#include "platform/physics/Phantoms.h"
#include "platform/physics/Shapes.h"
#include "platform/physics/System.h"

#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btTransformUtil.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace platform::kit {

namespace {

// Set while this thread runs a step job.
thread_local bool t_inStepJob = false;

} // namespace

World* World::Create(const WorldCinfo& info)
{
    auto* world = new World();
    world->m_state.reset(new WorldState());
    WorldState& state = *world->m_state;
    state.m_owner = world;
    state.m_info = info;
    state.m_configuration = std::make_unique<btDefaultCollisionConfiguration>();
    // The dispatcher, broad phase and solver are built before the world, which receives raw
    // pointers to them; WorldState owns them all and must outlive the world.
    state.m_dispatcher = std::make_unique<WorldState::Dispatcher>(state.m_configuration.get(), &state);
    state.m_broadphase = std::make_unique<btDbvtBroadphase>();
    state.m_solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    state.m_world = std::make_unique<KitDynamicsWorld>(state.m_dispatcher.get(), state.m_broadphase.get(),
                                                       state.m_solver.get(), state.m_configuration.get(), &state);
    state.m_overlapFilter.m_state = &state;
    state.m_world->getPairCache()->setOverlapFilterCallback(&state.m_overlapFilter);
    btContactSolverInfo& solver = state.m_world->getSolverInfo();
    solver.m_numIterations = info.m_solverIterations;
    solver.m_tau = info.m_solverTau;
    solver.m_damping = info.m_solverDamp;
    solver.m_restitutionVelocityThreshold = info.m_contactRestingVelocity;
    // Goes through SetGravity so that the stored value and the library's agree; a gravity that is
    // not finite is ignored here as well.
    world->SetGravity(info.m_gravity);
    return world;
}

World::~World()
{
    WorldState& state = *m_state;
    // Each listed object has m_world equal to this, so each call removes one entry and the loops
    // end. Taking the last entry spares shifting the others.
    while (!state.m_constraints.empty())
        RemoveConstraint(state.m_constraints.back());
    while (!state.m_bodies.empty())
        RemoveEntity(state.m_bodies.back());
    while (!state.m_phantoms.empty())
        RemovePhantom(state.m_phantoms.back());
    if (state.m_filter != nullptr)
        state.m_filter->RemoveReference();
    if (state.m_border != nullptr)
        state.m_border->RemoveReference();
    // The world goes first because it still points to the solver, broad phase, dispatcher and
    // configuration; the dispatcher likewise goes before the configuration it was built from.
    state.m_world.reset();
    state.m_solver.reset();
    state.m_broadphase.reset();
    state.m_dispatcher.reset();
    state.m_configuration.reset();
}

btDiscreteDynamicsWorld* World::GetNativeWorld() const
{
    return m_state->m_world.get();
}

const WorldCinfo& World::GetCinfo() const
{
    return m_state->m_info;
}

bool World::AddEntity(RigidBody* body, EntityActivation activation)
{
    // A body belongs to at most one world, so one that is already in a world, even this one, is
    // refused.
    if (body == nullptr || body->m_world != nullptr)
        return false;
    WorldState& state = *m_state;
    body->AddReference();
    body->m_world = this;
    // Starting as inside means that a body added beyond the area is reported by the first step
    // that scans it.
    body->m_outsideBroadPhase = false;
    state.m_bodies.push_back(body);
    btRigidBody* native = body->GetNativeBody();
    // Only the linear threshold comes from the world's settings; the angular one is passed back
    // unchanged.
    native->setSleepingThresholds(state.m_info.m_deactivationReferenceDistance, native->getAngularSleepingThreshold());
    body->ApplyGravity();
    state.m_world->addRigidBody(native);
    if (activation == EntityActivation::DoActivate)
        body->Activate();
    return true;
}

bool World::RemoveEntity(RigidBody* body)
{
    if (body == nullptr || body->m_world != this)
        return false;
    WorldState& state = *m_state;
    // Constraints must not outlive the membership of their bodies. The loop runs backwards because
    // RemoveConstraint erases from this same list: removing entry 2 of 4 moves entry 3 down to 2,
    // and that one has already been looked at.
    for (size_t i = state.m_constraints.size(); i-- > 0;) {
        ConstraintInstance* constraint = state.m_constraints[i];
        if (constraint->GetEntityA() == body || constraint->GetEntityB() == body)
            RemoveConstraint(constraint);
    }
    state.m_world->removeRigidBody(body->GetNativeBody());
    state.m_bodies.erase(std::find(state.m_bodies.begin(), state.m_bodies.end(), body));
    body->m_world = nullptr;
    // May destroy the body, so it comes after the last use of the pointer.
    body->RemoveReference();
    return true;
}

bool World::AddPhantom(Phantom* phantom)
{
    if (phantom == nullptr || phantom->m_world != nullptr)
        return false;
    WorldState& state = *m_state;
    phantom->AddReference();
    phantom->m_world = this;
    state.m_phantoms.push_back(phantom);
    // A phantom without a native object is still listed and counted, but the library never sees
    // it.
    if (btCollisionObject* native = phantom->GetNativeObject())
        state.m_world->addCollisionObject(native);
    return true;
}

bool World::RemovePhantom(Phantom* phantom)
{
    if (phantom == nullptr || phantom->m_world != this)
        return false;
    WorldState& state = *m_state;
    if (btCollisionObject* native = phantom->GetNativeObject())
        state.m_world->removeCollisionObject(native);
    state.m_phantoms.erase(std::find(state.m_phantoms.begin(), state.m_phantoms.end(), phantom));
    phantom->m_world = nullptr;
    phantom->RemoveReference();
    return true;
}

int32_t World::GetNumPhantoms() const
{
    return static_cast<int32_t>(m_state->m_phantoms.size());
}

void World::OnPhantomMoved(Phantom* phantom)
{
    // Refreshes the bounds in the broad phase right after a move, so that queries between steps
    // find the phantom in its new place. The call does nothing during a step or before the library
    // has given the object a broad-phase handle.
    btCollisionObject* native = phantom != nullptr ? phantom->GetNativeObject() : nullptr;
    if (native != nullptr && phantom->m_world == this && !m_state->m_stepping &&
        native->getBroadphaseHandle() != nullptr)
        m_state->m_world->updateSingleAabb(native);
}

bool World::AddConstraint(ConstraintInstance* constraint)
{
    // Both bodies must already be in this world, so add bodies before their constraints. Entity B
    // may be null, for a constraint with a single body; entity A must exist.
    if (constraint == nullptr || constraint->m_world != nullptr || constraint->GetEntityA()->GetWorld() != this ||
        (constraint->GetEntityB() != nullptr && constraint->GetEntityB()->GetWorld() != this))
        return false;
    constraint->AddReference();
    constraint->m_world = this;
    m_state->m_constraints.push_back(constraint);
    // The false leaves collisions between the two linked bodies enabled.
    m_state->m_world->addConstraint(constraint->GetNativeConstraint(), false);
    return true;
}

bool World::RemoveConstraint(ConstraintInstance* constraint)
{
    if (constraint == nullptr || constraint->m_world != this)
        return false;
    WorldState& state = *m_state;
    state.m_world->removeConstraint(constraint->GetNativeConstraint());
    state.m_constraints.erase(std::find(state.m_constraints.begin(), state.m_constraints.end(), constraint));
    constraint->m_world = nullptr;
    constraint->RemoveReference();
    return true;
}

void World::AddPhysicsSystem(const PhysicsSystem* system)
{
    if (system == nullptr)
        return;
    // Bodies go in first, since AddConstraint refuses a constraint whose bodies are not in this
    // world. Objects that are already in some world are skipped.
    for (RigidBody* body : system->GetRigidBodies())
        if (body->GetWorld() == nullptr)
            AddEntity(body);
    for (ConstraintInstance* constraint : system->GetConstraints())
        if (constraint->GetWorld() == nullptr)
            AddConstraint(constraint);
}

void World::RemovePhysicsSystem(const PhysicsSystem* system)
{
    if (system == nullptr)
        return;
    // The remove calls refuse objects that are not in this world, so a partly added system can be
    // removed too. RemoveEntity also takes out constraints from outside the system that touch its
    // bodies.
    for (ConstraintInstance* constraint : system->GetConstraints())
        RemoveConstraint(constraint);
    for (RigidBody* body : system->GetRigidBodies())
        RemoveEntity(body);
}

int32_t World::GetNumEntities() const
{
    return static_cast<int32_t>(m_state->m_bodies.size());
}

void World::SetGravity(const Vector4& gravity)
{
    if (!IsFinite(gravity))
        return;
    WorldState& state = *m_state;
    state.m_gravity = gravity;
    state.m_world->setGravity(ToBullet(gravity));
    // Follows the library's setGravity, which writes the plain world value to active bodies
    // itself; the bodies' own ApplyGravity has to come last to prevail.
    for (RigidBody* body : state.m_bodies)
        body->ApplyGravity();
}

Vector4 World::GetGravity() const
{
    return m_state->m_gravity;
}

void World::SetCollisionFilter(CollisionFilter* filter, UpdateCollisionFilterOnWorldMode mode,
                               UpdateCollectionFilterMode collections)
{
    (void)mode;
    (void)collections;
    WorldState& state = *m_state;
    // The new reference is taken before the old one is released, so setting the current filter
    // again cannot destroy it in between.
    if (filter != nullptr)
        filter->AddReference();
    if (state.m_filter != nullptr)
        state.m_filter->RemoveReference();
    state.m_filter = filter;
    // Refreshing recreates each body's broad-phase proxy, which drops its existing pairs and lets
    // new ones form under the new filter.
    for (RigidBody* body : state.m_bodies)
        state.m_world->refreshBroadphaseProxy(body->GetNativeBody());
}

CollisionFilter* World::GetCollisionFilter() const
{
    return m_state->m_filter;
}

void World::UpdateCollisionFilterOnEntity(RigidBody* body, UpdateCollisionFilterOnEntityMode mode,
                                          UpdateCollectionFilterMode collections)
{
    (void)mode;
    (void)collections;
    if (body != nullptr && body->m_world == this)
        m_state->m_world->refreshBroadphaseProxy(body->GetNativeBody());
}

void World::AddContactListener(ContactListener* listener)
{
    Array<ContactListener*>& listeners = m_state->m_listeners;
    // The listener is stored as a bare pointer without a reference: its owner must keep it alive
    // until RemoveContactListener. Null and repeated listeners are ignored.
    if (listener != nullptr && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void World::RemoveContactListener(ContactListener* listener)
{
    Array<ContactListener*>& listeners = m_state->m_listeners;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void World::SetBroadPhaseBorder(BroadPhaseBorder* border)
{
    WorldState& state = *m_state;
    // As with the filter, referencing first makes setting the same border twice harmless to its
    // count.
    if (border != nullptr)
        border->AddReference();
    if (state.m_border != nullptr)
        state.m_border->RemoveReference();
    state.m_border = border;
}

BroadPhaseBorder* World::GetBroadPhaseBorder() const
{
    return m_state->m_border;
}

bool World::StepDeltaTime(float dt)
{
    if (m_state->m_stepping)
        return false;
    // Stays set through EndStep, so a border callback cannot start another step, and bodies it
    // moves do not touch the broad phase through OnBodyMoved.
    m_state->m_stepping = true;
    RunStep(dt);
    EndStep();
    m_state->m_stepping = false;
    return true;
}

bool World::InitMtStep(JobQueue* queue, float dt)
{
    WorldState& state = *m_state;
    if (queue == nullptr || state.m_stepping)
        return false;
    // Stored before the job is queued, because the job reads it from the state when it runs,
    // possibly at once on another thread.
    state.m_stepDt = dt;
    Job job;
    job.m_type = JobType::Dynamics;
    job.m_run = [](void* data) {
        auto* world = static_cast<World*>(data);
        // The mark is per thread: IsInStepJob is true only on the thread running this job, and
        // stays false throughout a StepDeltaTime call made outside one.
        t_inStepJob = true;
        world->RunStep(world->m_state->m_stepDt);
        t_inStepJob = false;
    };
    job.m_data = this;
    // If the queue refuses the job, m_stepping stays false and a later FinishMtStep returns false
    // as well.
    if (!queue->AddJob(job))
        return false;
    state.m_stepping = true;
    return true;
}

bool World::FinishMtStep(JobQueue* queue, CpuJobThreadPool* pool)
{
    WorldState& state = *m_state;
    if (!state.m_stepping)
        return false;
    // RunStep must have finished before EndStep reads the list of escaped bodies. The pool is
    // waited for first, then the queue is drained on this thread, which covers a step job that no
    // worker picked up.
    if (pool != nullptr)
        pool->WaitForCompletion();
    if (queue != nullptr)
        queue->ProcessAllJobsIncludingWorkerJobs();
    EndStep();
    state.m_stepping = false;
    return true;
}

bool World::IsInStepJob()
{
    return t_inStepJob;
}

bool World::IsStepping() const
{
    return m_state->m_stepping;
}

void World::RegisterWithJobQueue(JobQueue* queue) const
{
    if (queue == nullptr)
        return;
    queue->RegisterJobType(JobType::Dynamics);
    queue->RegisterJobType(JobType::Collide);
}

// The step proper, on the thread that runs it: the library's step, then the scan for bodies
// whose bounds left the broad-phase area, while the bodies are still in this thread's caches.
void World::RunStep(float dt)
{
    WorldState& state = *m_state;
    // With zero substeps the library advances by the whole dt in one step instead of cutting it
    // into fixed pieces. A dt of zero or less skips the simulation, but the scan below still runs.
    if (dt > 0.0f)
        state.m_world->stepSimulation(dt, 0, dt);
    // Cleared before the border test, so that EndStep never reports bodies from an earlier step.
    state.m_escaped.clear();
    if (state.m_border == nullptr)
        return;
    const float min = state.m_info.m_broadPhaseWorldMin;
    const float max = state.m_info.m_broadPhaseWorldMax;
    for (RigidBody* body : state.m_bodies) {
        if (body->GetMotionType() == MotionType::Fixed)
            continue;
        const btRigidBody* native = body->GetNativeBody();
        if (native->getCollisionShape() == nullptr)
            continue;
        btVector3 lo, hi;
        native->getCollisionShape()->getAabb(native->getWorldTransform(), lo, hi);
        // One range serves all three axes, so the area is a cube. Crossing a face partly is
        // enough: with limits -100 and 100, a body spanning x from 99.5 to 100.5 counts as
        // outside.
        const bool outside =
            lo.x() < min || lo.y() < min || lo.z() < min || hi.x() > max || hi.y() > max || hi.z() > max;
        // Only the change from inside to outside is recorded. A body that stays out is reported
        // once, and again only after a scan has found it wholly inside.
        if (outside && !body->m_outsideBroadPhase)
            state.m_escaped.push_back(body);
        body->m_outsideBroadPhase = outside;
    }
}

// The end of a step, on the thread that completes it: the border hears of the bodies the
// step found outside its area.
void World::EndStep()
{
    WorldState& state = *m_state;
    if (state.m_border != nullptr)
        for (RigidBody* body : state.m_escaped)
            state.m_border->OnBodyLeftWorld(body);
    state.m_escaped.clear();
}

void World::OnBodyMotionChanged(RigidBody* body, EntityActivation activation)
{
    if (body == nullptr || body->m_world != this)
        return;
    WorldState& state = *m_state;
    btRigidBody* native = body->GetNativeBody();
    // The library sorts bodies into static and moving, and picks their default collision group,
    // when they are added. The body is therefore taken out, given its new mass properties and
    // added again; its place in m_bodies, its reference and its constraints stay as they are.
    state.m_world->removeRigidBody(native);
    body->ApplyMassProperties();
    body->ApplyGravity();
    state.m_world->addRigidBody(native);
    if (activation == EntityActivation::DoActivate)
        body->Activate();
}

void World::OnBodyMoved(RigidBody* body)
{
    // Same rule as for phantoms: bounds are refreshed only between steps and only for a body with
    // a broad-phase handle.
    if (body != nullptr && body->m_world == this && !m_state->m_stepping &&
        body->GetNativeBody()->getBroadphaseHandle() != nullptr)
        m_state->m_world->updateSingleAabb(body->GetNativeBody());
}

void World::OnBodyGravityChanged(RigidBody* body)
{
    if (body != nullptr && body->m_world == this)
        body->ApplyGravity();
}

namespace {

uint32_t WorldFilterInfoOf(const btBroadphaseProxy* proxy)
{
    // The filter info travels in the native object's user index, a signed int; the cast gives back
    // its 32 bits unsigned.
    return static_cast<uint32_t>(static_cast<const btCollisionObject*>(proxy->m_clientObject)->getUserIndex());
}

WorldRayCastOutput MakeHit(const btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace)
{
    WorldRayCastOutput hit;
    hit.m_hitFraction = result.m_hitFraction;
    // The library gives some normals in the hit object's own frame; those are turned by the
    // object's rotation, so callers get world-space normals in either case.
    const btVector3 normal = normalInWorldSpace
        ? result.m_hitNormalLocal
        : result.m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
    hit.m_normal = FromBullet(normal);
    // Present only when the hit lies on a part of a shape, such as a triangle of a mesh; otherwise
    // the key keeps its default.
    if (result.m_localShapeInfo != nullptr)
        hit.m_shapeKeys[0] = result.m_localShapeInfo->m_triangleIndex;
    const WorldObject* owner = WorldOwnerOf(result.m_collisionObject);
    hit.m_rootCollidable = owner != nullptr ? owner->GetCollidable() : nullptr;
    // Whoever gets the hit reads its collidable's owner next: asked for while the ray goes on.
    __builtin_prefetch(hit.m_rootCollidable);
    return hit;
}

struct ClosestRay final : btCollisionWorld::RayResultCallback
{
    ClosestRay(const CollisionFilter* filter, uint32_t info, WorldRayCastOutput& out)
        : m_filter(filter), m_info(info), m_out(out)
    { }
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        return m_filter == nullptr || m_filter->IsCollisionEnabled(m_info, WorldFilterInfoOf(proxy));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        // Lowering the closest fraction makes the library drop anything farther, so each accepted
        // hit may overwrite the last. After hits at 0.8 and then 0.3, one at 0.5 is no longer
        // reported, and the output holds 0.3.
        m_closestHitFraction = result.m_hitFraction;
        m_collisionObject = result.m_collisionObject;
        m_out = MakeHit(result, normalInWorldSpace);
        return result.m_hitFraction;
    }
    const CollisionFilter* m_filter;
    uint32_t m_info;
    WorldRayCastOutput& m_out;
};

struct AllHitsRay final : btCollisionWorld::RayResultCallback
{
    AllHitsRay(const CollisionFilter* filter, uint32_t info, RayHitCollector& collector)
        : m_filter(filter), m_info(info), m_collector(collector)
    { }
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        return m_filter == nullptr || m_filter->IsCollisionEnabled(m_info, WorldFilterInfoOf(proxy));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        m_collisionObject = result.m_collisionObject;
        m_collector.AddRayHit(MakeHit(result, normalInWorldSpace));
        // Returning the unchanged fraction keeps the ray at full length, so farther hits still
        // arrive. They come in the order the library finds them, not by distance.
        return m_closestHitFraction;
    }
    const CollisionFilter* m_filter;
    uint32_t m_info;
    RayHitCollector& m_collector;
};

// Rays that are not numbers or have no length hit nothing.
bool IsCastable(const WorldRayCastInput& input)
{
    // The end points are compared exactly and without w; any difference in x, y or z, however
    // small, makes the ray castable.
    return IsFinite(input.m_from) && IsFinite(input.m_to) &&
        (input.m_from.x != input.m_to.x || input.m_from.y != input.m_to.y || input.m_from.z != input.m_to.z);
}

} // namespace

void World::CastRay(const WorldRayCastInput& input, WorldRayCastOutput& out) const
{
    // Reset before the check, so a ray that is refused or misses leaves no earlier hit behind;
    // RunRayJob relies on this when it asks HasHit.
    out.Reset();
    if (!IsCastable(input))
        return;
    ClosestRay callback(m_state->m_filter, input.m_filterInfo, out);
    m_state->m_world->rayTest(ToBullet(input.m_from), ToBullet(input.m_to), callback);
}

void World::CastRay(const WorldRayCastInput& input, RayHitCollector& collector) const
{
    // The collector is not reset here, so hits add to whatever it already holds, and a refused ray
    // leaves it untouched.
    if (!IsCastable(input))
        return;
    AllHitsRay callback(m_state->m_filter, input.m_filterInfo, collector);
    m_state->m_world->rayTest(ToBullet(input.m_from), ToBullet(input.m_to), callback);
}

namespace {

// One job of a ray batch: its share of the commands.
struct RayJob
{
    const World* m_world;
    WorldRayCastCommand* m_commands;
    int32_t m_count;
    Semaphore* m_semaphore;
};

// The library's broad-phase ray walk keeps one stack per world: one batch job casts at a time.
std::mutex g_rayJobLock;

void RunRayJob(void* data)
{
    const auto* job = static_cast<const RayJob*>(data);
    {
        // Held for the whole share of commands, and shared by all worlds since the lock is global.
        // Its scope ends before the semaphore is released.
        std::lock_guard<std::mutex> hold(g_rayJobLock);
        for (int32_t i = 0; i < job->m_count; ++i) {
            WorldRayCastCommand& command = job->m_commands[i];
            // Set before the check, so a command without room for a result reports 0. Whatever its
            // capacity, a command gets at most one result, the closest hit.
            command.m_numResultsOut = 0;
            if (command.m_results == nullptr || command.m_resultsCapacity < 1)
                continue;
            job->m_world->CastRay(command.m_rayInput, *command.m_results);
            command.m_numResultsOut = command.m_results->HasHit() ? 1 : 0;
        }
    }
    // The last use of the job record: once every job has released, CastRaysMt may return and free
    // the array the record lives in.
    if (job->m_semaphore != nullptr)
        job->m_semaphore->Release();
}

} // namespace

void World::CastRaysMt(WorldRayCastCommand* commands, int32_t count, JobQueue* queue, CpuJobThreadPool* pool,
                       Semaphore* semaphore, int32_t commandsPerJob) const
{
    if (commands == nullptr || count <= 0)
        return;
    // Zero or less asks for one job with all the commands.
    if (commandsPerJob <= 0)
        commandsPerJob = count;
    Array<RayJob> jobs;
    // Ten commands at four per job give shares starting at 0, 4 and 8 with 4, 4 and 2 commands.
    // All records are built before any is queued, because growing the array would move records
    // that queued jobs point to.
    for (int32_t first = 0; first < count; first += commandsPerJob)
        jobs.push_back(RayJob{this, commands + first, std::min(commandsPerJob, count - first), semaphore});
    int32_t queued = 0;
    for (RayJob& record : jobs) {
        Job job;
        job.m_type = JobType::RaycastQuery;
        job.m_run = &RunRayJob;
        job.m_data = &record;
        job.m_forWorkers = true;
        // Without a queue, or when it refuses the job, the share runs at once on this thread, so
        // no command is lost.
        if (queue != nullptr && queue->AddJob(job))
            ++queued;
        else
            RunRayJob(&record);
    }
    if (queued > 0) {
        if (pool != nullptr) {
            pool->ProcessAllJobs(queue);
            pool->WaitForCompletion();
        }
        // Whatever no worker took runs here.
        queue->ProcessAllJobsIncludingWorkerJobs();
    }
    // Each job releases the semaphore once, queued or not, so one acquire per job both waits for
    // the whole batch and leaves the count as it was.
    if (semaphore != nullptr)
        for (size_t i = 0; i < jobs.size(); ++i)
            semaphore->Acquire();
}

void RegisterCollisionQueryJobs(JobQueue* queue)
{
    if (queue != nullptr)
        queue->RegisterJobType(JobType::CollisionQuery);
}

void RegisterRayCastQueryJobs(JobQueue* queue)
{
    // CastRaysMt queues its jobs under this type.
    if (queue != nullptr)
        queue->RegisterJobType(JobType::RaycastQuery);
}

} // namespace platform::kit
