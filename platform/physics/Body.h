#pragma once

#include "platform/physics/Math.h"
#include "platform/physics/Memory.h"

#include <cstdint>

class btRigidBody;

namespace platform::kit {

class ContactListener;
class Shape;
class World;
class WorldObject;

enum class MotionType : int32_t {
    Dynamic,
    Keyframed,
    Fixed,
};

enum class EntityActivation : int32_t {
    DoNotActivate,
    DoActivate,
};

enum class UpdateCollisionFilterOnEntityMode : int32_t {
    // Every pair of the entity is found again under its current filter information.
    FullCheck,
};

enum class UpdateCollectionFilterMode : int32_t {
    IgnoreShapeCollections,
    ProcessShapeCollections,
};

// How carefully a body's collisions are resolved. Invalid takes the motion type's quality
// (fixed, keyframed or moving); critical bodies sweep their motion so they never tunnel.
enum class CollidableQualityType : int32_t {
    Invalid = -1,
    Fixed = 0,
    Keyframed = 1,
    Debris = 2,
    Moving = 4,
    Critical = 5,
    Character = 8,
};

// Reporting bodies report their contacts but are not pushed apart by them.
enum class ResponseType : int32_t {
    SimpleContact = 1,
    Reporting = 2,
};

// The value stored under a property key: a pointer-sized slot.
struct PropertyValue
{
    uint64_t m_data = 0;

    void SetPointer(const void* pointer) { m_data = reinterpret_cast<uintptr_t>(pointer); }
    void* GetPointer() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(m_data)); }
};

// The part of a world object that collides: its shape and filter information.
class Collidable {
public:
    // Broad-phase types.
    static constexpr int32_t TypeEntity = 1;
    static constexpr int32_t TypePhantom = 2;

    WorldObject* GetOwner() const { return m_owner; }
    int32_t GetType() const { return m_type; }
    uint32_t GetCollisionFilterInfo() const;
    const Shape* GetShape() const;
    // Collidables of the kit are roots: they have no parent.
    const Collidable* GetParent() const { return nullptr; }
    const Collidable* GetRootCollidable() const { return this; }

private:
    friend class WorldObject;
    Collidable(WorldObject* owner, int32_t type) : m_owner(owner), m_type(type) { }
    WorldObject* m_owner;
    int32_t m_type;
};

// Anything that can be in a world: a collidable, a name and keyed properties.
class WorldObject : public ReferencedObject {
public:
    const Collidable* GetCollidable() const { return &m_collidable; }
    // The world the object is in, or null.
    World* GetWorld() const { return m_world; }

    static constexpr int32_t NameSize = 64;
    const char* GetName() const { return m_name; }
    // Copies the name (cut to NameSize - 1 characters); null empties it.
    void SetName(const char* name);

    // Sets (adds or replaces) the value under the key.
    void SetProperty(uint32_t key, const PropertyValue& value);
    bool HasProperty(uint32_t key) const { return FindProperty(key) != nullptr; }
    // The value under the key; a zero value when absent.
    PropertyValue GetProperty(uint32_t key) const
    {
        const PropertyValue* value = FindProperty(key);
        return value != nullptr ? *value : PropertyValue{};
    }
    // The value under the key, or null when absent (one scan where a test and a read take two).
    const PropertyValue* FindProperty(uint32_t key) const
    {
        for (const Property& property : m_properties)
            if (property.m_key == key)
                return &property.m_value;
        return nullptr;
    }
    void RemoveProperty(uint32_t key);

    virtual uint32_t GetCollisionFilterInfo() const = 0;
    virtual const Shape* GetShape() const = 0;

protected:
    WorldObject(int32_t broadPhaseType) : m_collidable(this, broadPhaseType) { }

    struct Property
    {
        uint32_t m_key;
        PropertyValue m_value;
    };

    friend class World;
    Collidable m_collidable;
    World* m_world = nullptr;
    // Before the name, on the line of the object's head that a query's owner lookup reads.
    Array<Property> m_properties;
    char m_name[NameSize] = {};
};

struct RigidBodyCinfo
{
    Shape* m_shape = nullptr;
    MotionType m_motionType = MotionType::Dynamic;
    Vector4 m_position;
    Quaternion m_rotation;
    Vector4 m_linearVelocity;
    Vector4 m_angularVelocity;
    // Dynamic bodies only; a mass of 0 or less is infinite (nothing moves the body).
    float m_mass = 1.0f;
    float m_linearDamping = 0.0f;
    float m_angularDamping = 0.05f;
    float m_friction = 0.5f;
    float m_restitution = 0.4f;
    float m_maxLinearVelocity = 200.0f;
    // Scales the world's gravity on this body.
    float m_gravityFactor = 1.0f;
    uint32_t m_collisionFilterInfo = 0;
    CollidableQualityType m_qualityType = CollidableQualityType::Invalid;
    ResponseType m_responseType = ResponseType::SimpleContact;
};

class RigidBody final : public WorldObject {
public:
    // A body without a shape collides with nothing: an anchor for constraints.
    static RigidBody* Create(const RigidBodyCinfo& info);
    // A new body with this one's shape (shared), state, name and properties, in no world.
    RigidBody* Clone() const;
    // The construction info that makes a body like this one (its shape shared, not referenced).
    void GetCinfo(RigidBodyCinfo& out) const;

    const Shape* GetShape() const override { return m_shape; }
    // The shape for changes such as its convex radius (shared by every body that uses it).
    Shape* GetMutableShape() const { return m_shape; }

    Transform GetTransform() const;
    // Moves the body at once (no velocity results from it).
    void SetTransform(const Transform& transform);
    Vector4 GetPosition() const;
    Quaternion GetRotation() const;
    void SetPositionAndRotation(const Vector4& position, const Quaternion& rotation);

    Vector4 GetLinearVelocity() const;
    Vector4 GetAngularVelocity() const;
    void SetLinearVelocity(const Vector4& velocity);
    void SetAngularVelocity(const Vector4& velocity);
    // The impulse force x deltaTime at the centre of mass; nothing on a body of infinite
    // mass.
    void ApplyForce(float deltaTime, const Vector4& force);
    void ApplyLinearImpulse(const Vector4& impulse);

    // Wakes the body up (or keeps it awake).
    void Activate();
    bool IsActive() const;

    // 1 / the inverse mass, 0 for a body of infinite mass.
    float GetMass() const;
    float GetMassInv() const;
    // A mass of 0 or less makes the body's mass infinite.
    void SetMass(float mass);
    // The diagonal of the body's local inertia tensor while it is dynamic: the one set, else
    // the shape's for the mass (zero for an infinite mass or no shape).
    Vector4 GetInertiaLocal() const;
    // Replaces the shape's inertia (components that are not positive give it back).
    void SetInertiaLocal(const Vector4& inertia);

    MotionType GetMotionType() const { return m_motionType; }
    void SetMotionType(MotionType type, EntityActivation activation = EntityActivation::DoActivate,
                       UpdateCollisionFilterOnEntityMode mode = UpdateCollisionFilterOnEntityMode::FullCheck);

    float GetLinearDamping() const;
    float GetAngularDamping() const;
    void SetLinearDamping(float damping);
    void SetAngularDamping(float damping);
    float GetGravityFactor() const { return m_gravityFactor; }
    void SetGravityFactor(float factor);
    float GetMaxLinearVelocity() const { return m_maxLinearVelocity; }
    void SetMaxLinearVelocity(float velocity) { m_maxLinearVelocity = velocity; }

    uint32_t GetCollisionFilterInfo() const override { return m_filterInfo; }
    // Takes effect for pairs found from now on; UpdateCollisionFilterOnEntity of the world
    // applies it to existing ones.
    void SetCollisionFilterInfo(uint32_t info);

    CollidableQualityType GetQualityType() const { return m_qualityType; }
    void SetQualityType(CollidableQualityType type);
    ResponseType GetResponseType() const { return m_responseType; }
    void SetResponseType(ResponseType type);

    // Listeners told of this body's contacts after the world's; a listener is listed once.
    void AddContactListener(ContactListener* listener);
    void RemoveContactListener(ContactListener* listener);
    const Array<ContactListener*>& GetContactListeners() const { return m_listeners; }

    // The rigid-body library's body (for the kit's own use).
    btRigidBody* GetNativeBody() const { return m_body; }

private:
    friend class World;
    RigidBody() : WorldObject(Collidable::TypeEntity) { }
    ~RigidBody() override;
    void ApplyMassProperties();
    void ApplyGravity();
    void ApplyQuality();

    btRigidBody* m_body = nullptr;
    Shape* m_shape = nullptr;
    MotionType m_motionType = MotionType::Dynamic;
    float m_mass = 1.0f;
    Vector4 m_inertia;
    float m_gravityFactor = 1.0f;
    float m_maxLinearVelocity = 200.0f;
    uint32_t m_filterInfo = 0;
    CollidableQualityType m_qualityType = CollidableQualityType::Invalid;
    ResponseType m_responseType = ResponseType::SimpleContact;
    Array<ContactListener*> m_listeners;
    // Whether the body was outside the world's broad-phase area after the last step.
    bool m_outsideBroadPhase = false;
};

// Drives a keyframed (or dynamic) body towards a position and rotation: its velocities are set
// so it gets there within 1 / invDeltaTime seconds.
void ApplyHardKeyFrame(const Vector4& nextPosition, const Quaternion& nextOrientation, float invDeltaTime,
                       RigidBody* body);

} // namespace platform::kit
