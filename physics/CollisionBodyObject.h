#pragma once

#include "physics/PhysicsObject.h"

namespace platform::kit {
class ShapePhantom;
}

// The component of a collision volume: a shape phantom, its primary body, and no system.
// Every operation on a component without a phantom does nothing.
class CollisionBodyObject final : public PhysicsObject {
public:
    ~CollisionBodyObject() override = default;

    // Takes over the caller's reference on the phantom as the primary body.
    void SetPhantom(platform::kit::ShapePhantom* phantom);
    platform::kit::ShapePhantom* GetPhantom() const;

    // The phantom's transform after the local transform; without a phantom, the owner's
    // world matrix (the identity without an owner).
    void GetWorldMatrix(Matrix& out) override;
    // The phantom into the world when it is in none.
    void AddToWorld() override;
    // The phantom out of its world.
    void RemoveFromWorld() override;
    void SetWorldMatrix(const Matrix& matrix) override;
    // Builds nothing: the phantom comes from SetPhantom.
    void Create() override { }
    // Out of the world, then the phantom's reference given up.
    void ReleaseBodies() override;
    void DebugDraw() override;
};
