#pragma once

#include "platform/physics/Math.h"
#include "platform/physics/Memory.h"

#include <cstdint>

namespace platform::kit {

class Collidable;
class RigidBody;
class World;

// One point of contact between two bodies: where it is and the normal that separates them
// (from the second body towards the first); the normal's w is the distance (negative while
// they overlap).
struct ContactPoint
{
    Vector4 m_position;
    Vector4 m_separatingNormal;

    float GetDistance() const { return m_separatingNormal.w; }
};

struct ContactPointProperties
{
    float m_friction = 0.0f;
    float m_restitution = 0.0f;
};

enum class ContactPointAccept : int32_t {
    Accept = 0,
    Reject = 1,
};

// A point that collision detection has just found. A listener may reject it: the point is then
// dropped and the bodies are not pushed apart at it.
struct ContactPointAddedEvent
{
    const Collidable* m_bodyA = nullptr;
    const Collidable* m_bodyB = nullptr;
    const ContactPoint* m_contactPoint = nullptr;
    ContactPointProperties* m_contactPointProperties = nullptr;
    float m_projectedVelocity = 0.0f;
    ContactPointAccept m_status = ContactPointAccept::Accept;
};

// Point kinds of the confirmed notification.
constexpr int32_t ContactTypeTimeOfImpact = 0;
constexpr int32_t ContactTypeManifold = 1;

// A new point that the step keeps, told after collision detection and before the solver.
struct ContactPointEvent
{
    const Collidable* m_collidableA = nullptr;
    const Collidable* m_collidableB = nullptr;
    // The body whose own listener is being called, or null for the world's listeners.
    RigidBody* m_callbackFiredOn = nullptr;
    const ContactPoint* m_contactPoint = nullptr;
    ContactPointProperties* m_contactPointProperties = nullptr;
    float m_projectedVelocity = 0.0f;
    int32_t m_type = ContactTypeManifold;
};

// The point-confirmed notification that the listener's base builds from a ContactPointEvent.
struct ContactPointConfirmedEvent
{
    const Collidable* m_collidableA = nullptr;
    const Collidable* m_collidableB = nullptr;
    RigidBody* m_callbackFiredOn = nullptr;
    const ContactPoint* m_contactPoint = nullptr;
    ContactPointProperties* m_contactPointProperties = nullptr;
    float m_rotateNormal = 0.0f;
    float m_projectedVelocity = 0.0f;
    int32_t m_type = ContactTypeManifold;
};

struct CollisionEvent
{
    const Collidable* m_collidableA = nullptr;
    const Collidable* m_collidableB = nullptr;
};

struct ContactPointRemovedEvent
{
    const Collidable* m_collidableA = nullptr;
    const Collidable* m_collidableB = nullptr;
};

// Told of the contacts of a world (or of one body). The calls come on whichever thread runs
// the step: the worker thread of a multithreaded step, else the stepping thread.
class ContactListener {
public:
    // For every new point: builds the confirmed notification and calls OnContactPointConfirmed.
    virtual void OnContactPoint(const ContactPointEvent& event);
    virtual void OnCollisionAdded(const CollisionEvent& event) { (void)event; }
    virtual void OnCollisionRemoved(const CollisionEvent& event) { (void)event; }
    virtual ~ContactListener() = default;
    virtual void OnContactPointAdded(ContactPointAddedEvent& event) { (void)event; }
    virtual void OnToiPointConfirmed(ContactPointConfirmedEvent& event) { (void)event; }
    virtual void OnContactPointRemoved(ContactPointRemovedEvent& event) { (void)event; }
    virtual void OnContactPointConfirmed(ContactPointConfirmedEvent& event) { (void)event; }
};

inline void ContactListener::OnContactPoint(const ContactPointEvent& event)
{
    ContactPointConfirmedEvent confirmed;
    confirmed.m_collidableA = event.m_collidableA;
    confirmed.m_collidableB = event.m_collidableB;
    confirmed.m_callbackFiredOn = event.m_callbackFiredOn;
    confirmed.m_contactPoint = event.m_contactPoint;
    confirmed.m_contactPointProperties = event.m_contactPointProperties;
    confirmed.m_projectedVelocity = event.m_projectedVelocity;
    confirmed.m_type = event.m_type;
    OnContactPointConfirmed(confirmed);
}

// The edge of a world's broad-phase area. After each step the world tells it of every body
// whose bounds have left the area since the step before (once per leaving).
class BroadPhaseBorder : public ReferencedObject {
public:
    explicit BroadPhaseBorder(World* world) : m_world(world) { }
    World* GetWorld() const { return m_world; }
    virtual void OnBodyLeftWorld(RigidBody* body) { (void)body; }

protected:
    World* m_world;
};

} // namespace platform::kit
