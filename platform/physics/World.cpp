#include "platform/physics/World.h"

#include "platform/physics/Bullet.h"
#include "platform/physics/Constraint.h"
#include "platform/physics/Filter.h"
#include "platform/physics/Jobs.h"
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

// Marks a manifold point whose listeners have been told.
char g_reportedPoint;

// Set while this thread runs a step job.
thread_local bool t_inStepJob = false;

// A new point waiting for the listeners' contact-point calls.
struct PendingContact
{
    WorldObject* m_a;
    WorldObject* m_b;
    ContactPoint m_point;
    ContactPointProperties m_properties;
    float m_projectedVelocity;
};

WorldObject* WorldOwnerOf(const btCollisionObject* object)
{
    return static_cast<WorldObject*>(object->getUserPointer());
}

bool IsPhantom(const btCollisionObject* object)
{
    const WorldObject* owner = WorldOwnerOf(object);
    return owner != nullptr && owner->GetCollidable()->GetType() == Collidable::TypePhantom;
}

RigidBody* BodyOf(WorldObject* object)
{
    return object != nullptr && object->GetCollidable()->GetType() == Collidable::TypeEntity
        ? static_cast<RigidBody*>(object)
        : nullptr;
}

btVector3 PointVelocity(const btCollisionObject* object, const btVector3& point)
{
    const btRigidBody* body = btRigidBody::upcast(object);
    if (body == nullptr)
        return btVector3(0.0f, 0.0f, 0.0f);
    return body->getVelocityInLocalPoint(point - body->getCenterOfMassPosition());
}

} // namespace

class KitDynamicsWorld;

struct WorldState
{
    static void* operator new(size_t size) { return Allocate(size); }
    static void operator delete(void* block) { Free(block); }

    // The broad phase asks the world's filter; objects that cannot move never pair.
    struct OverlapFilter final : btOverlapFilterCallback
    {
        WorldState* m_state = nullptr;
        bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override
        {
            const auto* a = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
            const auto* b = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
            if (a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject())
                return false;
            // Phantoms are met by queries only.
            if (IsPhantom(a) || IsPhantom(b))
                return false;
            const CollisionFilter* filter = m_state->m_filter;
            return filter == nullptr ||
                filter->IsCollisionEnabled(static_cast<uint32_t>(a->getUserIndex()),
                                           static_cast<uint32_t>(b->getUserIndex()));
        }
    };

    struct Dispatcher final : btCollisionDispatcher
    {
        Dispatcher(btCollisionConfiguration* configuration, WorldState* state)
            : btCollisionDispatcher(configuration), m_state(state)
        {
            setNearCallback(&Dispatcher::NearCallback);
        }
        static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                                 const btDispatcherInfo& info)
        {
            btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
            if (pair.m_algorithm != nullptr)
                static_cast<Dispatcher&>(dispatcher).m_state->TellNewPoints(pair);
        }
        WorldState* m_state;
    };

    void TellNewPoints(btBroadphasePair& pair);
    void TellPendingContacts();
    bool HasListeners(const WorldObject* a, const WorldObject* b) const;

    WorldCinfo m_info;
    std::unique_ptr<btDefaultCollisionConfiguration> m_configuration;
    std::unique_ptr<Dispatcher> m_dispatcher;
    std::unique_ptr<btDbvtBroadphase> m_broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> m_solver;
    std::unique_ptr<KitDynamicsWorld> m_world;
    OverlapFilter m_overlapFilter;

    CollisionFilter* m_filter = nullptr;
    BroadPhaseBorder* m_border = nullptr;
    Array<ContactListener*> m_listeners;
    Array<RigidBody*> m_bodies;
    Array<Phantom*> m_phantoms;
    Array<ConstraintInstance*> m_constraints;
    Vector4 m_gravity;

    bool m_stepping = false;
    float m_stepDt = 0.0f;
    World* m_owner = nullptr;

    // Used by the stepping thread only; m_escaped is read by the thread that completes the
    // step once the step has ended.
    btManifoldArray m_manifolds;
    Array<PendingContact> m_pending;
    Array<RigidBody*> m_escaped;
};

// The library's world with the kit's additions to a step: keyframed bodies move by their
// velocities, listeners hear of new points before the solver, and dynamic bodies keep to
// their maximum speed.
class KitDynamicsWorld final : public btDiscreteDynamicsWorld {
public:
    KitDynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                     btCollisionConfiguration* configuration, WorldState* state)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration), m_state(state)
    { }

protected:
    void saveKinematicState(btScalar timeStep) override
    {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            if (!body->isKinematicObject() || body->getActivationState() == ISLAND_SLEEPING)
                continue;
            // Exact rotation by the angular velocity (no per-step limit), so a hard keyframe
            // arrives within its time step whatever the turn.
            const btTransform& current = body->getWorldTransform();
            const btVector3 turn = body->getAngularVelocity() * timeStep;
            const btScalar angle = turn.length();
            btQuaternion rotation = current.getRotation();
            if (angle > SIMD_EPSILON)
                rotation = (btQuaternion(turn / angle, angle) * rotation).normalized();
            btTransform next(rotation, current.getOrigin() + body->getLinearVelocity() * timeStep);
            body->setInterpolationWorldTransform(current);
            body->setWorldTransform(next);
        }
    }

    void calculateSimulationIslands() override
    {
        m_state->TellPendingContacts();
        btDiscreteDynamicsWorld::calculateSimulationIslands();
    }

    void integrateTransforms(btScalar timeStep) override
    {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            if (body->isStaticOrKinematicObject())
                continue;
            const RigidBody* kitBody = BodyOf(WorldOwnerOf(body));
            if (kitBody == nullptr)
                continue;
            const btScalar limit = kitBody->GetMaxLinearVelocity();
            const btScalar speed = body->getLinearVelocity().length();
            if (limit >= 0.0f && speed > limit)
                body->setLinearVelocity(body->getLinearVelocity() * (limit / speed));
        }
        btDiscreteDynamicsWorld::integrateTransforms(timeStep);
    }

private:
    WorldState* m_state;
};

bool WorldState::HasListeners(const WorldObject* a, const WorldObject* b) const
{
    if (!m_listeners.empty())
        return true;
    const RigidBody* bodyA = BodyOf(const_cast<WorldObject*>(a));
    const RigidBody* bodyB = BodyOf(const_cast<WorldObject*>(b));
    return (bodyA != nullptr && !bodyA->GetContactListeners().empty()) ||
        (bodyB != nullptr && !bodyB->GetContactListeners().empty());
}

// Points the pair's collision detection has just added: each is offered to the listeners,
// dropped when one rejects it, else kept for the contact-point calls before the solver.
void WorldState::TellNewPoints(btBroadphasePair& pair)
{
    m_manifolds.resize(0);
    pair.m_algorithm->getAllContactManifolds(m_manifolds);
    for (int m = 0; m < m_manifolds.size(); ++m) {
        btPersistentManifold* manifold = m_manifolds[m];
        const btCollisionObject* objectA = manifold->getBody0();
        const btCollisionObject* objectB = manifold->getBody1();
        WorldObject* a = WorldOwnerOf(objectA);
        WorldObject* b = WorldOwnerOf(objectB);
        if (a == nullptr || b == nullptr)
            continue;
        const bool told = HasListeners(a, b);
        for (int i = manifold->getNumContacts() - 1; i >= 0; --i) {
            btManifoldPoint& point = manifold->getContactPoint(i);
            if (point.m_userPersistentData != nullptr)
                continue;
            point.m_userPersistentData = &g_reportedPoint;
            if (!told)
                continue;
            PendingContact pending{a, b, {}, {point.m_combinedFriction, point.m_combinedRestitution}, 0.0f};
            pending.m_point.m_position = FromBullet(point.m_positionWorldOnB);
            pending.m_point.m_separatingNormal = FromBullet(point.m_normalWorldOnB, point.getDistance());
            const btVector3 relative =
                PointVelocity(objectA, point.m_positionWorldOnA) - PointVelocity(objectB, point.m_positionWorldOnB);
            pending.m_projectedVelocity = relative.dot(point.m_normalWorldOnB);

            ContactPointAddedEvent added;
            added.m_bodyA = a->GetCollidable();
            added.m_bodyB = b->GetCollidable();
            added.m_contactPoint = &pending.m_point;
            added.m_contactPointProperties = &pending.m_properties;
            added.m_projectedVelocity = pending.m_projectedVelocity;
            for (ContactListener* listener : m_listeners)
                listener->OnContactPointAdded(added);
            for (WorldObject* object : {a, b})
                if (RigidBody* body = BodyOf(object))
                    for (ContactListener* listener : body->GetContactListeners())
                        listener->OnContactPointAdded(added);
            if (added.m_status == ContactPointAccept::Reject) {
                manifold->removeContactPoint(i);
                continue;
            }
            m_pending.push_back(pending);
        }
    }
}

void WorldState::TellPendingContacts()
{
    for (PendingContact& pending : m_pending) {
        ContactPointEvent event;
        event.m_collidableA = pending.m_a->GetCollidable();
        event.m_collidableB = pending.m_b->GetCollidable();
        event.m_contactPoint = &pending.m_point;
        event.m_contactPointProperties = &pending.m_properties;
        event.m_projectedVelocity = pending.m_projectedVelocity;
        event.m_type = ContactTypeManifold;
        for (ContactListener* listener : m_listeners)
            listener->OnContactPoint(event);
        for (WorldObject* object : {pending.m_a, pending.m_b})
            if (RigidBody* body = BodyOf(object)) {
                event.m_callbackFiredOn = body;
                for (ContactListener* listener : body->GetContactListeners())
                    listener->OnContactPoint(event);
            }
    }
    m_pending.clear();
}

World* World::Create(const WorldCinfo& info)
{
    auto* world = new World();
    world->m_state.reset(new WorldState());
    WorldState& state = *world->m_state;
    state.m_owner = world;
    state.m_info = info;
    state.m_configuration = std::make_unique<btDefaultCollisionConfiguration>();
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
    world->SetGravity(info.m_gravity);
    return world;
}

World::~World()
{
    WorldState& state = *m_state;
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
    if (body == nullptr || body->m_world != nullptr)
        return false;
    WorldState& state = *m_state;
    body->AddReference();
    body->m_world = this;
    body->m_outsideBroadPhase = false;
    state.m_bodies.push_back(body);
    btRigidBody* native = body->GetNativeBody();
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
    for (size_t i = state.m_constraints.size(); i-- > 0;) {
        ConstraintInstance* constraint = state.m_constraints[i];
        if (constraint->GetEntityA() == body || constraint->GetEntityB() == body)
            RemoveConstraint(constraint);
    }
    state.m_world->removeRigidBody(body->GetNativeBody());
    state.m_bodies.erase(std::find(state.m_bodies.begin(), state.m_bodies.end(), body));
    body->m_world = nullptr;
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
    btCollisionObject* native = phantom != nullptr ? phantom->GetNativeObject() : nullptr;
    if (native != nullptr && phantom->m_world == this && !m_state->m_stepping &&
        native->getBroadphaseHandle() != nullptr)
        m_state->m_world->updateSingleAabb(native);
}

bool World::AddConstraint(ConstraintInstance* constraint)
{
    if (constraint == nullptr || constraint->m_world != nullptr || constraint->GetEntityA()->GetWorld() != this ||
        (constraint->GetEntityB() != nullptr && constraint->GetEntityB()->GetWorld() != this))
        return false;
    constraint->AddReference();
    constraint->m_world = this;
    m_state->m_constraints.push_back(constraint);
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
    if (filter != nullptr)
        filter->AddReference();
    if (state.m_filter != nullptr)
        state.m_filter->RemoveReference();
    state.m_filter = filter;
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
    state.m_stepDt = dt;
    Job job;
    job.m_type = JobType::Dynamics;
    job.m_run = [](void* data) {
        auto* world = static_cast<World*>(data);
        t_inStepJob = true;
        world->RunStep(world->m_state->m_stepDt);
        t_inStepJob = false;
    };
    job.m_data = this;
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
    if (dt > 0.0f)
        state.m_world->stepSimulation(dt, 0, dt);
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
        const bool outside =
            lo.x() < min || lo.y() < min || lo.z() < min || hi.x() > max || hi.y() > max || hi.z() > max;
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
    state.m_world->removeRigidBody(native);
    body->ApplyMassProperties();
    body->ApplyGravity();
    state.m_world->addRigidBody(native);
    if (activation == EntityActivation::DoActivate)
        body->Activate();
}

void World::OnBodyMoved(RigidBody* body)
{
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
    return static_cast<uint32_t>(static_cast<const btCollisionObject*>(proxy->m_clientObject)->getUserIndex());
}

WorldRayCastOutput MakeHit(const btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace)
{
    WorldRayCastOutput hit;
    hit.m_hitFraction = result.m_hitFraction;
    const btVector3 normal = normalInWorldSpace
        ? result.m_hitNormalLocal
        : result.m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
    hit.m_normal = FromBullet(normal);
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
        return m_closestHitFraction;
    }
    const CollisionFilter* m_filter;
    uint32_t m_info;
    RayHitCollector& m_collector;
};

// Rays that are not numbers or have no length hit nothing.
bool IsCastable(const WorldRayCastInput& input)
{
    return IsFinite(input.m_from) && IsFinite(input.m_to) &&
        (input.m_from.x != input.m_to.x || input.m_from.y != input.m_to.y || input.m_from.z != input.m_to.z);
}

} // namespace

void World::CastRay(const WorldRayCastInput& input, WorldRayCastOutput& out) const
{
    out.Reset();
    if (!IsCastable(input))
        return;
    ClosestRay callback(m_state->m_filter, input.m_filterInfo, out);
    m_state->m_world->rayTest(ToBullet(input.m_from), ToBullet(input.m_to), callback);
}

void World::CastRay(const WorldRayCastInput& input, RayHitCollector& collector) const
{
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
        std::lock_guard<std::mutex> hold(g_rayJobLock);
        for (int32_t i = 0; i < job->m_count; ++i) {
            WorldRayCastCommand& command = job->m_commands[i];
            command.m_numResultsOut = 0;
            if (command.m_results == nullptr || command.m_resultsCapacity < 1)
                continue;
            job->m_world->CastRay(command.m_rayInput, *command.m_results);
            command.m_numResultsOut = command.m_results->HasHit() ? 1 : 0;
        }
    }
    if (job->m_semaphore != nullptr)
        job->m_semaphore->Release();
}

} // namespace

void World::CastRaysMt(WorldRayCastCommand* commands, int32_t count, JobQueue* queue, CpuJobThreadPool* pool,
                       Semaphore* semaphore, int32_t commandsPerJob) const
{
    if (commands == nullptr || count <= 0)
        return;
    if (commandsPerJob <= 0)
        commandsPerJob = count;
    Array<RayJob> jobs;
    for (int32_t first = 0; first < count; first += commandsPerJob)
        jobs.push_back(RayJob{this, commands + first, std::min(commandsPerJob, count - first), semaphore});
    int32_t queued = 0;
    for (RayJob& record : jobs) {
        Job job;
        job.m_type = JobType::RaycastQuery;
        job.m_run = &RunRayJob;
        job.m_data = &record;
        job.m_forWorkers = true;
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
    if (queue != nullptr)
        queue->RegisterJobType(JobType::RaycastQuery);
}

} // namespace platform::kit
