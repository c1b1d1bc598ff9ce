#pragma once

#include "core/Array.h"
#include "core/AssetReference.h"
#include "core/Matrix.h"
#include "core/Vector.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/scene/SceneLights.h"

#include <cstdint>

class ModelEntity;
class ModelRenderInstance;
class PhysicsObject;
class PhysicsSystemObject;
class RagdollPhysicsObject;
struct SkeletonPose;
struct ModelEntityData;
struct ProxyModelEntry;

namespace platform::kit {
class RigidBody;
}

// The class channel of model entities, "ModelEntityChannel" under "EntityChannel", with its
// seven events.
class ModelEntityChannel {
public:
    static constexpr const char* Name = "ModelEntityChannel";
    static constexpr const char* CollisionEvent = "OnCollisionDetected";
    static constexpr const char* ProjectileCollisionEvent = "OnProjectileCollisionDetected";
    // Bytes reserved for each of the two events' records.
    static constexpr uint32_t EventRecordSize = 256;

    static const ChannelDefinition* Instance();
};

// One child hanging on a model: on one of the parent's bones (-1: the parent's own world
// matrix), by one of its own bones (-1: its origin).
struct BoneAttachment
{
    ModelEntity* m_parent;
    EntityHandle* m_child;
    int32_t m_parentBone;
    int32_t m_childBone;
};

// What a projectile hands the thing it hit: where, the surface normal there, its speed at
// impact (0 for a hitscan shot) and its rigid body (null for a hitscan shot). The unused
// words are not filled.
struct ProjectileContact
{
    Vector m_point = Vector::ZeroVector;
    Vector m_normal = Vector::ZeroVector;
    uint32_t m_unused0 = 0;
    uint32_t m_unused1 = 0;
    float m_speed = 0.0f;
    uint32_t m_unused2 = 0;
    const platform::kit::RigidBody* m_body = nullptr;
};

// What the projectile code hands to ApplyExplosion.
struct ExplosionRecord
{
    Vector m_point;
    uint32_t m_words[2];
    float m_damage;
    float m_magnitude;
};

// The entity that owns one rendered model and, optionally, one physics component (a ragdoll
// when the physics asset holds one, else a physics system). It keeps the proposed world
// matrix that gameplay writes and that each physics step commits to the render instance,
// raises the collision events of its channel and carries children attached to its bones.
class ModelEntity : public Entity, public LightReceiverEntity {
public:
    static constexpr int32_t AttachmentCapacity = 4;
    static constexpr int32_t AttachmentGrowBy = 4;
    // The time over which an explosion's force acts: one physics step.
    static constexpr float ExplosionForceTime = 0.033333335f;

    ModelEntity();
    ~ModelEntity() override;

    // "JX.Data.Level.ModelEntityData". IsA: true for the model descriptor only.
    VR_ENTITY_TYPE_MEMBERS();
    const ChannelDefinition* GetChannelDefinition() const override;

    // The render instance from the record's model and settings; the transform, gravity and
    // surfaces from the record.
    void Initialize(const EntityData& data) override;
    // The render instance's owner, the physics component of the record's physics asset (in
    // the world), the traversable type, then PreTickPhysics on.
    void PostInitialize(const EntityData* data) override;
    // Releases the attachments, the physics component and the render instance.
    int32_t Uninitialize() override;
    // PreTickPhysics on for exactly 1, off otherwise; then, on a change of the enabled bit,
    // EnablePhysics and Show.
    void Enable(bool on) override;
    // Every attached child's EnableHierarchy, then Enable.
    void EnableHierarchy(bool on) override;
    // The shown bit and the render registration on a change; the mesh instances and model
    // volumes are registered (or unregistered) in every case, each at most once.
    void Show(bool on) override;
    Matrix& GetProposedWorldMatrix(Matrix& out) const override;
    // The render instance's world matrix (the proposed one without a render instance).
    Matrix& GetWorldMatrix(Matrix& out) const override;
    // The render instance when it has a material slot, then its dependents.
    void GetRenderInstances(PointerArray& list) override;
    PhysicsComponent* GetPhysicsComponent() override;
    void SetProposedWorldMatrix(const Matrix& matrix) override { m_proposedWorldMatrix = matrix; }
    // Queues "OnCollisionDetected" for a manifold contact while contact events are on.
    void OnContactPoint(EntityHandle* other, const platform::kit::ContactPointConfirmedEvent& event) override;
    // The commit after each physics step.
    void PostTickPhysics() override { SyncFromPhysics(); }
    void UpdateFromAttachPoint(const BoneAttachment* attachment) override;

    // The body's transform (with a physics component) becomes the proposed world matrix,
    // which becomes the render instance's; then the attached children follow.
    virtual void SyncFromPhysics();
    // Placed by the parent: proposed and render world matrix = the attachment's world matrix;
    // then this entity's children follow.
    virtual void SetAttachedTransform(const BoneAttachment& attachment);
    // Removes the child's attachment (the last one takes its place); false when not attached.
    virtual bool DetachObject(EntityHandle* child);
    // Subscribes PreTickPhysics to the scene's "PreTickPhysics" (once) or unsubscribes it.
    virtual void EnablePreTickPhysics(bool on);
    // The per-step work before the physics step; nothing here.
    virtual void PreTickPhysics(float dt) { (void)dt; }
    // Sends "OnProjectileCollisionDetected" at once on the own channel with the own handle;
    // the manager is not passed on. projectile is the projectile's token.
    virtual void OnProjectileHit(EntityHandle* manager, uint32_t projectile, const ProjectileContact& hit,
                                 uint32_t unused);
    // Pushes the physics system away from the explosion's point over one step.
    virtual void ApplyExplosion(EntityHandle* source, const ExplosionRecord& explosion);
    // The physics system's linear velocity, else zero.
    virtual Vector GetLinearVelocity() const;
    // Bone matrices: a plain model has none, so a bone is the model's origin (the identity,
    // or the world matrix with world set); the local matrix is the identity.
    virtual Matrix GetBoneMatrix(const char* name, bool world);
    virtual Matrix GetBoneMatrixByIndex(int32_t index, bool world);
    virtual Matrix GetBoneLocalMatrix(const char* name, bool world);
    virtual void SetBoneLocalMatrix(const char* name, const Matrix& matrix);

    // Attachments. AttachObject: false for a null handle or a child attached already.
    bool AttachObject(EntityHandle* child, const char* parentBone, const char* childBone);
    // Re-resolves the given names of the child's attachment (null keeps that index); false
    // for a null or unattached child.
    bool ChangeAttachPoint(EntityHandle* child, const char* parentBone, const char* childBone);
    // The attachment's world matrix; out untouched when the child is not attached.
    void GetAttachmentMatrix(EntityHandle* child, Matrix& out) override;
    // The family lights filter models by.
    int32_t GetLightReceiverClass() const override { return ReceiverModel; }
    // Every attached child's SetAttachedTransform.
    void UpdateAttachedObjects();
    // Where the attachment puts its child: the parent's matrix (or bone), corrected by the
    // inverse of the child's bone when it hangs by one.
    static Matrix ComputeAttachmentMatrix(const BoneAttachment& attachment);
    const Array<BoneAttachment>& GetAttachments() const { return m_attachments; }
    // Index of a bone of this entity's model (case-insensitive), -1 when there is none.
    int32_t FindBoneIndex(const char* name) const;

    int32_t GetTraversableType() const { return m_traversableType; }
    int32_t GetCollisionSurfaceMaterial() const { return m_collisionSurfaceMaterial; }
    float GetCollisionDamageModifier() const { return m_collisionDamageModifier; }
    float GetCharacterDamage() const { return m_characterDamage; }

    // The physics system's mass, else 0.
    float GetMass();
    // Forwarded to the physics system; ignored without one.
    void SetLinearVelocity(float x, float y, float z);
    void SetAngularVelocity(float x, float y, float z);
    // The physics system's body's angular velocity, else zero.
    Vector GetAngularVelocity();

    // Stores the gravity; unless this is a character, gives the physics system that gravity
    // as a force over 1 s under the physics lock.
    void SetGravity(const Vector& gravity);
    const Vector& GetGravity() const { return m_gravity; }

    void SetFade(float fade);
    void SetColor0(float r, float g, float b, float a);
    void SetColor1(float r, float g, float b, float a);
    // The render instance's local bounds; returns the length of the half extents.
    float GetBoundingBox(Vector& centre, Vector& halfExtents) const;
    // The local bounds' centre placed by the world matrix (w kept).
    Vector GetWorldBoundsCentre() const;
    // True when this entity lies within maxAngle of other's look direction and, for a
    // maxDistance above 0, within that distance.
    bool IsFacingMe(ModelEntity* other, float maxAngle, float maxDistance) const;
    // Every material slot holding the "SParams" asset named from gets the one named to.
    void SwapMaterial(const char* from, const char* to);

    // Sets the proxy model to the first proxy entry bound to the physics asset of the
    // model's physics component; null without a component or a matching entry.
    void FindProxyModel();
    // False until FindProxyModel has run; callers look the proxy up once.
    bool HasLookedUpProxyModel() const { return m_proxyModelLookedUp; }
    // The proxy found, or null (also before the look-up).
    ProxyModelEntry* GetProxyModel() const { return m_proxyModel; }

    ModelRenderInstance* GetRenderInstance() const { return m_renderInstance; }
    PhysicsObject* GetPhysicsObject() const { return m_physicsComponent; }
    // The physics-system component, null for a ragdoll or no component.
    PhysicsSystemObject* GetPhysicsSystemObject() const { return m_physicsSystem; }
    RagdollPhysicsObject* GetRagdollPhysicsObject() const { return m_ragdoll; }
    int32_t GetContactEventsEnabled() const { return m_contactEventsEnabled; }
    void SetContactEventsEnabled(int32_t on) { m_contactEventsEnabled = on; }
    bool IsPreTickPhysicsSubscribed() const { return m_preTickPhysicsSubscribed; }

protected:
    // The matrix of a bone the model does not have: its origin, in world space with world set.
    Matrix MissingBoneMatrix(bool world) const;
    // The commit to the render instance, then the children.
    void CommitProposedWorldMatrix();
    // The render instance's skinning palette from the pose's proposed buffer (nothing when
    // either is missing or the palette is smaller than the pose).
    void ComputeSkinMatrices(SkeletonPose* pose);

    Matrix m_proposedWorldMatrix = Matrix::Identity;
    Vector m_gravity = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    ModelRenderInstance* m_renderInstance = nullptr;
    PhysicsObject* m_physicsComponent = nullptr;
    PhysicsSystemObject* m_physicsSystem = nullptr;
    RagdollPhysicsObject* m_ragdoll = nullptr;
    int32_t m_traversableType = 0;
    int32_t m_collisionSurfaceMaterial = 0;
    float m_collisionDamageModifier = 0.0f;
    float m_characterDamage = 0.0f;
    int32_t m_contactEventsEnabled = 0;
    bool m_preTickPhysicsSubscribed = false;
    Array<BoneAttachment> m_attachments;
    ProxyModelEntry* m_proxyModel = nullptr;
    bool m_proxyModelLookedUp = false;

private:
    BoneAttachment* FindAttachment(EntityHandle* child);
    void CreatePhysicsComponent(const ModelEntityData& data);
    void ReleasePhysicsComponent();
    // Registers or unregisters the render instance's model volumes with the scene.
    void RegisterModelVolumes(bool shown);
};
