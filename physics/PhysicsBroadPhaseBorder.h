#pragma once

#include "core/Array.h"
#include "platform/physics/Listeners.h"

// The game's edge of the broad-phase area: it lists the bodies that left it during a step, at
// most MaxEscapedBodies distinct ones, for the manager to freeze after the step. Each listed
// body holds a reference until the list is cleared: a "PostTickPhysics" handler may destroy
// its entity before the freeze.
class PhysicsBroadPhaseBorder final : public platform::kit::BroadPhaseBorder {
public:
    static constexpr int32_t MaxEscapedBodies = 10;

    // The list is allocated on the heap current now.
    explicit PhysicsBroadPhaseBorder(platform::kit::World* world);
    ~PhysicsBroadPhaseBorder() override;

    // Lists the body and takes a reference, unless it is listed already or the list holds
    // MaxEscapedBodies.
    void OnBodyLeftWorld(platform::kit::RigidBody* body) override;

    const PointerArray& GetEscapedBodies() const { return m_escapedBodies; }
    // Empties the list, releasing each body's reference.
    void ClearEscapedBodies();

private:
    PointerArray m_escapedBodies;
};
