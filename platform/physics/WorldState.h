#pragma once

#include "platform/physics/Bullet.h"
#include "platform/physics/Constraint.h"
#include "platform/physics/Filter.h"
#include "platform/physics/Jobs.h"
#include "platform/physics/Listeners.h"
#include "platform/physics/Phantoms.h"
#include "platform/physics/Shapes.h"
#include "platform/physics/System.h"
#include "platform/physics/World.h"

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

// What the library's collision objects stand for in the kit.
namespace {

inline WorldObject* WorldOwnerOf(const btCollisionObject* object)
{
    return static_cast<WorldObject*>(object->getUserPointer());
}

inline bool IsPhantom(const btCollisionObject* object)
{
    const WorldObject* owner = WorldOwnerOf(object);
    return owner != nullptr && owner->GetCollidable()->GetType() == Collidable::TypePhantom;
}

inline RigidBody* BodyOf(WorldObject* object)
{
    return object != nullptr && object->GetCollidable()->GetType() == Collidable::TypeEntity
        ? static_cast<RigidBody*>(object)
        : nullptr;
}

} // namespace

// A new point waiting for the listeners' contact-point calls.
struct PendingContact
{
    WorldObject* m_a;
    WorldObject* m_b;
    ContactPoint m_point;
    ContactPointProperties m_properties;
    float m_projectedVelocity;
};

class KitDynamicsWorld;

// What a world holds besides the library's world: its parts, its objects and the contacts of a step.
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
        // A critical body's sweep meets only what its contacts would push it away from.
        bool needsResponse(const btCollisionObject* a, const btCollisionObject* b) override
        {
            return btCollisionDispatcher::needsResponse(a, b) && !(m_state->m_sweeping && m_state->RejectsSweep(a, b));
        }
        WorldState* m_state;
    };

    void TellNewPoints(btBroadphasePair& pair);
    // Whether a listener rejects the point where the sweeping body would meet the other one.
    bool RejectsSweep(const btCollisionObject* sweeping, const btCollisionObject* other);
    // Offers a new point between a and b to the world's listeners and the two bodies' own, any
    // of which may reject it.
    void OfferPoint(WorldObject* a, WorldObject* b, ContactPointAddedEvent& added);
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
    // While the step sweeps its critical bodies' motion.
    bool m_sweeping = false;
    float m_stepDt = 0.0f;
    World* m_owner = nullptr;

    // Used by the stepping thread only; m_escaped is read by the thread that completes the
    // step once the step has ended.
    btManifoldArray m_manifolds;
    Array<PendingContact> m_pending;
    Array<RigidBody*> m_escaped;
};

} // namespace platform::kit
