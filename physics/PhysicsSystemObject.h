#pragma once

#include "physics/PhysicsObject.h"
#include "platform/physics/Memory.h"

namespace platform::kit {
class ContactListener;
}

// The physics component built from a "Physics" asset: a clone of the asset's first physics
// system, placed at the owner's world matrix, its world-anchored constraints given anchor
// bodies of their own, and every body set up for the component's collision layer.
class PhysicsSystemObject : public PhysicsObject {
public:
    // Bodies of this mass or less are weightless.
    static constexpr float WeightlessMass = 1e-05f;
    static constexpr float ConvexRadius = 5.0f;
    static constexpr float KeyframeInverseTimeStep = 30.0f;

    ~PhysicsSystemObject() override = default;

    // The primary body's transform after the local transform.
    void GetWorldMatrix(Matrix& out) override;
    // The system's bodies in the world, then their filters brought up to date.
    void AddToWorld() override;
    // The first body of the system whose name equals the text ignoring case, else -1.
    int32_t FindBodyIndexByName(const char* name) override;
    int32_t GetBodyIndex(const platform::kit::RigidBody* body) override;
    void SetWorldMatrix(const Matrix& matrix) override;
    float GetMass() override;
    // Stores the layer and applies its settings to every body.
    void SetCollisionLayer(CollisionLayer layer) override;
    void CopyVelocities(PhysicsObject* other) override;
    void GetLinearVelocity(Vector& out) override;
    void ApplyForce(const Vector& force, float time) override;
    void SetLinearVelocity(const Vector& velocity) override;
    void SetAngularVelocity(const Vector& velocity) override;
    void Create() override;
    void DebugDraw() override;
    // Moves the primary body to the matrix: a hard keyframe over one step on layer 21 (while
    // in the world), nothing on layer 1, at once on any other layer.
    virtual void SetKeyframedTransform(const Matrix& matrix);

    // The projectile system's listener, added to every body on layer 20 (CollisionVolumeLayer);
    // null adds none.
    static void SetProjectileContactListener(platform::kit::ContactListener* listener);

protected:
    // The index of the first body whose name equals the text ignoring case, else -1.
    static int32_t FindBodyByName(const platform::kit::Array<platform::kit::RigidBody*>& bodies, const char* name);

private:
    void ApplyLayerSettings();
    void AnchorWorldConstraints();
};
