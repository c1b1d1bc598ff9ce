#pragma once

#include <cstdint>

namespace platform::kit {
class RigidBody;
}

// The physics component of an entity as the entity and the contact dispatch use it; the
// physics subsystem's components implement it.
class PhysicsComponent {
public:
    virtual ~PhysicsComponent() = default;
    // Puts the component's kit objects into the physics world, or takes them out
    // (Entity::EnablePhysics).
    virtual void AddToWorld() = 0;
    virtual void RemoveFromWorld() = 0;
    // The index of a kit body among the component's bodies; -1 when it is not one of them.
    virtual int32_t GetBodyIndex(const platform::kit::RigidBody* body) = 0;
};
