#pragma once

// The physics part of an entity, as the entity switches it: the physics subsystem's
// components implement it.
class PhysicsComponent {
public:
    virtual ~PhysicsComponent() = default;
    virtual void Enable() = 0;
    virtual void Disable() = 0;
};
