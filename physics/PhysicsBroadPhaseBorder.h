#pragma once

#include "core/Array.h"
#include "platform/PhysicsKitListeners.h"

// The game's edge of the broad-phase area: it lists the bodies that left it during a step, at
// most MaxEscapedBodies distinct ones, for the manager to freeze after the step.
class PhysicsBroadPhaseBorder final : public platform::kit::BroadPhaseBorder {
public:
    static constexpr int32_t MaxEscapedBodies = 10;

    // The list is allocated on the heap current now.
    explicit PhysicsBroadPhaseBorder(platform::kit::World* world);
    ~PhysicsBroadPhaseBorder() override;

    // Lists the body unless it is listed already or the list holds MaxEscapedBodies.
    void OnBodyLeftWorld(platform::kit::RigidBody* body) override;

    const PointerArray& GetEscapedBodies() const { return m_escapedBodies; }
    void ClearEscapedBodies() { m_escapedBodies.Clear(); }

private:
    PointerArray m_escapedBodies;
};
