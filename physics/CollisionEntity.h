#pragma once

#include "core/Matrix.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"
#include "physics/CollisionLayers.h"

class PhysicsObject;

// The class channel of collision entities, "CollisionEntityChannel" under "EntityChannel",
// declaring "OnCollisionDetected".
class CollisionEntityChannel {
public:
    static const ChannelDefinition* Instance();
};

// A level's invisible collision: the bodies of a physics asset, or a volume made into a
// shape phantom, with the surface that what touches it reads.
class CollisionEntity : public Entity {
public:
    static constexpr const char* CollisionEventName = "OnCollisionDetected";

    CollisionEntity() = default;
    ~CollisionEntity() override;

    // IsA: true for the collision entity's own descriptor only.
    VR_ENTITY_TYPE_MEMBERS();

    // Entity::Initialize, then the surface values and both matrices from the record.
    void Initialize(const EntityData& data) override;
    // Entity::PostInitialize, then the component: a system of the asset, the volume's
    // phantom, or none.
    void PostInitialize(const EntityData* data) override;
    // The component released and deleted, then Entity::Uninitialize.
    int32_t Uninitialize() override;
    const ChannelDefinition* GetChannelDefinition() const override;

    Matrix& GetProposedWorldMatrix(Matrix& out) const override;
    Matrix& GetWorldMatrix(Matrix& out) const override;
    const Matrix* GetWorldMatrixPointer() const { return &m_worldMatrix; }
    void SetProposedWorldMatrix(const Matrix& matrix) override { m_proposedWorldMatrix = matrix; }
    PhysicsComponent* GetPhysicsComponent() override;
    // A manifold point on one of the entity's bodies: "OnCollisionDetected" queued on its own
    // channel.
    void OnContactPoint(EntityHandle* other, const platform::kit::ContactPointConfirmedEvent& event) override;
    // After the physics step: the component's matrix becomes the proposed and the world matrix.
    void PostTickPhysics() override;

    TraversableType GetTraversableType() const { return m_traversableType; }
    CollisionSurfaceMaterial GetSurfaceMaterial() const { return m_surfaceMaterial; }
    float GetCollisionDamageModifier() const { return m_collisionDamageModifier; }
    float GetCharacterDamage() const { return m_characterDamage; }

private:
    void ReleasePhysics();

    PhysicsObject* m_physics = nullptr;
    TraversableType m_traversableType = CollisionLayers::TraversableGround;
    CollisionSurfaceMaterial m_surfaceMaterial = CollisionLayers::SurfaceDefault;
    float m_collisionDamageModifier = 0.0f;
    float m_characterDamage = 0.0f;
    Matrix m_worldMatrix = Matrix::Identity;
    Matrix m_proposedWorldMatrix = Matrix::Identity;
};
