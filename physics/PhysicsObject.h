#pragma once

#include "core/Matrix.h"
#include "core/Vector.h"
#include "engine/entity/PhysicsComponent.h"
#include "physics/CollisionLayers.h"
#include "platform/physics/Math.h"

#include <cstdint>

class Entity;

namespace platform::kit {
class PhysicsSystem;
class RigidBody;
class WorldObject;
} // namespace platform::kit

// The physics component of an entity: it holds the entity's kit objects, adds them to and
// removes them from the world under the physics lock protocol, maps between the entity's
// world matrix and the kit transforms, and answers body, velocity and mass queries. Empty
// components (no kit objects) do nothing and answer -1, 0 or the zero vector.
class PhysicsObject : public PhysicsComponent {
public:
    PhysicsObject() = default;
    ~PhysicsObject() override = default;
    PhysicsObject(const PhysicsObject&) = delete;
    PhysicsObject& operator=(const PhysicsObject&) = delete;

    // Stores the three values, clears the kit objects, builds them (Create) and listens for
    // the asset's reload on the channel "Database".
    virtual void Init(void* asset, CollisionLayer layer, Entity* owner);
    // Stops listening, then ReleaseBodies. The owner calls it before deleting the component.
    virtual void Release();
    // The entity's world matrix as the kit objects have it.
    virtual void GetWorldMatrix(Matrix& out) = 0;
    // Adds the system to the world when the primary body is in none.
    void AddToWorld() override;
    // Removes the system from the world when the primary body is in one.
    void RemoveFromWorld() override;
    virtual int32_t FindBodyIndexByName(const char* name);
    int32_t GetBodyIndex(const platform::kit::RigidBody* body) override;
    virtual int32_t GetMappedBoneIndex(const char* name);
    virtual void SetWorldMatrix(const Matrix& matrix) = 0;
    virtual float GetMass();
    virtual void SetCollisionLayer(CollisionLayer layer);
    virtual void CopyVelocities(PhysicsObject* other);
    virtual void GetLinearVelocity(Vector& out);
    // The force over the time (an impulse of force x time).
    virtual void ApplyForce(const Vector& force, float time);
    virtual void SetLinearVelocity(const Vector& velocity);
    virtual void SetAngularVelocity(const Vector& velocity);
    // Two operations no caller relies on: 0, and nothing.
    virtual int32_t PhysicsHook18() { return 0; }
    virtual void PhysicsHook19() { }
    // Builds the kit objects from the asset.
    virtual void Create() = 0;
    // RemoveFromWorld, then gives up the system under the lock protocol.
    virtual void ReleaseBodies();
    // Drawn by the collision debug display.
    virtual void DebugDraw() { }
    // On the reload of this component's asset: ReleaseBodies, Create, AddToWorld. The word
    // is the reloaded asset's token.
    virtual void OnAssetReloaded(uint32_t assetToken);

    // Replaces the primary body with one made elsewhere: it joins the system (leaving it
    // first when listed) on the component's layer, enters the world and gets the owner.
    void SetPrimaryBody(platform::kit::RigidBody* body);

    platform::kit::WorldObject* GetPrimaryBody() const { return m_primaryBody; }
    // The primary body when it is a rigid body, else null.
    platform::kit::RigidBody* GetPrimaryRigidBody() const;
    platform::kit::PhysicsSystem* GetSystem() const { return m_system; }
    const platform::kit::Transform& GetLocalTransform() const { return m_localTransform; }
    void* GetAsset() const { return m_asset; }
    Entity* GetOwner() const { return m_owner; }
    CollisionLayer GetCollisionLayer() const { return m_layer; }

    // Conversions between the engine's matrices and the kit's transforms.
    static platform::kit::Transform ToKitTransform(const Matrix& matrix);
    static Matrix ToMatrix(const platform::kit::Transform& transform);

protected:
    // Marks a kit object as the owner's (property OwnerEntityProperty).
    void SetOwnerProperty(platform::kit::WorldObject* object) const;

    platform::kit::WorldObject* m_primaryBody = nullptr;
    platform::kit::PhysicsSystem* m_system = nullptr;
    platform::kit::Transform m_localTransform;
    void* m_asset = nullptr;
    Entity* m_owner = nullptr;
    CollisionLayer m_layer = 0;
};
