/*
 * Carries contact news from Bullet's collision detection to the kit's contact listeners.
 * TellNewPoints runs after the near callback of a pair, offers each point not seen before and
 * removes the rejected ones; what is kept waits in m_pending until TellPendingContacts hands it
 * over and empties the list. RejectsSweep puts the same question to the same listeners for a
 * sweeping body, through OfferPoint, and stores nothing.
 */
#include "platform/physics/WorldState.h"

namespace platform::kit {

namespace {

// Marks a manifold point whose listeners have been told.
char g_reportedPoint;

// The object's velocity at a world point, spin included: Bullet wants the offset from the centre
// of mass, hence the subtraction. Objects that are not rigid bodies count as still.
btVector3 PointVelocity(const btCollisionObject* object, const btVector3& point)
{
    const btRigidBody* body = btRigidBody::upcast(object);
    if (body == nullptr)
        return btVector3(0.0f, 0.0f, 0.0f);
    return body->getVelocityInLocalPoint(point - body->getCenterOfMassPosition());
}

} // namespace

// Lets the callers skip building an event that nobody would hear.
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
        // Runs downwards because removeContactPoint fills the gap with the last point: with 4
        // points, rejecting index 1 moves point 3 there, which has been handled already.
        for (int i = manifold->getNumContacts() - 1; i >= 0; --i) {
            btManifoldPoint& point = manifold->getContactPoint(i);
            if (point.m_userPersistentData != nullptr)
                continue;
            // Set even when nobody listens, so a listener added later is not told of an old
            // contact as if it were new.
            point.m_userPersistentData = &g_reportedPoint;
            if (!told)
                continue;
            PendingContact pending{a, b, {}, {point.m_combinedFriction, point.m_combinedRestitution}, 0.0f};
            pending.m_point.m_position = FromBullet(point.m_positionWorldOnB);
            pending.m_point.m_separatingNormal = FromBullet(point.m_normalWorldOnB, point.getDistance());
            const btVector3 relative =
                PointVelocity(objectA, point.m_positionWorldOnA) - PointVelocity(objectB, point.m_positionWorldOnB);
            // Bullet's normal points from B to A, so a negative value means approach: A falling at
            // 3 onto a still B, with the normal up, gives -3.
            pending.m_projectedVelocity = relative.dot(point.m_normalWorldOnB);

            ContactPointAddedEvent added;
            added.m_contactPoint = &pending.m_point;
            added.m_contactPointProperties = &pending.m_properties;
            added.m_projectedVelocity = pending.m_projectedVelocity;
            OfferPoint(a, b, added);
            if (added.m_status == ContactPointAccept::Reject) {
                manifold->removeContactPoint(i);
                continue;
            }
            m_pending.push_back(pending);
        }
    }
}

// A sweep asks before it meets anything: the point offered is where the sweeping body starts,
// its normal towards it from the other one, so that a pair whose points a listener rejects (a
// craft and its own shot) does not stop the sweep either.
bool WorldState::RejectsSweep(const btCollisionObject* sweeping, const btCollisionObject* other)
{
    WorldObject* a = WorldOwnerOf(sweeping);
    WorldObject* b = WorldOwnerOf(other);
    if (a == nullptr || b == nullptr || !HasListeners(a, b))
        return false;
    const btVector3 from = sweeping->getWorldTransform().getOrigin();
    btVector3 normal = from - other->getWorldTransform().getOrigin();
    // Coinciding centres give no direction, and normalizing a zero vector would divide by zero.
    normal = normal.fuzzyZero() ? btVector3(0.0f, 0.0f, 0.0f) : normal.normalized();
    ContactPoint point{FromBullet(from), FromBullet(normal, 0.0f)};
    ContactPointProperties properties;
    ContactPointAddedEvent added;
    added.m_contactPoint = &point;
    added.m_contactPointProperties = &properties;
    OfferPoint(a, b, added);
    return added.m_status == ContactPointAccept::Reject;
}

// The listeners share one event and a rejection does not end the round, so the status left after
// the last call decides.
void WorldState::OfferPoint(WorldObject* a, WorldObject* b, ContactPointAddedEvent& added)
{
    added.m_bodyA = a->GetCollidable();
    added.m_bodyB = b->GetCollidable();
    for (ContactListener* listener : m_listeners)
        listener->OnContactPointAdded(added);
    for (WorldObject* object : {a, b})
        if (RigidBody* body = BodyOf(object))
            for (ContactListener* listener : body->GetContactListeners())
                listener->OnContactPointAdded(added);
}

// The pending entries hold plain pointers, so both objects must still exist when this runs.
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
                // A listener registered on both bodies hears of the contact twice and can tell the
                // calls apart by this.
                event.m_callbackFiredOn = body;
                for (ContactListener* listener : body->GetContactListeners())
                    listener->OnContactPoint(event);
            }
    }
    m_pending.clear();
}

} // namespace platform::kit
