/*
 * Wraps a Bullet rigid body in an object that carries a name, properties, filter information and
 * contact listeners. Pose, velocities and damping live in the native body alone, while motion
 * type, mass, set inertia and quality live in fields from which the native settings are derived.
 * Setters therefore change the field first and then run ApplyMassProperties or ApplyQuality. While
 * the body is in a world, moves and changes of motion type or gravity factor are passed on to that
 * world. Create and the destructor pair the native body's lifetime with a reference on the shape.
 */
#include "platform/physics/Body.h"

#include "platform/physics/Bullet.h"
#include "platform/physics/Shapes.h"
#include "platform/physics/World.h"

#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btTransformUtil.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::kit {

uint32_t Collidable::GetCollisionFilterInfo() const
{
    return m_owner->GetCollisionFilterInfo();
}

const Shape* Collidable::GetShape() const
{
    return m_owner->GetShape();
}

void WorldObject::SetName(const char* name)
{
    if (name == nullptr) {
        m_name[0] = '\0';
        return;
    }
    // The bound leaves room for the terminator: an 80-character name keeps its first 63 characters
    // and the zero goes to index 63.
    const size_t length = strnlen(name, NameSize - 1);
    std::memcpy(m_name, name, length);
    m_name[length] = '\0';
}

void WorldObject::SetProperty(uint32_t key, const PropertyValue& value)
{
    // Replacing in place keeps one entry per key, so the first match in FindProperty is the only
    // one.
    for (Property& property : m_properties)
        if (property.m_key == key) {
            property.m_value = value;
            return;
        }
    m_properties.push_back(Property{key, value});
}

void WorldObject::RemoveProperty(uint32_t key)
{
    // Later entries move down over the removed one, so a pointer obtained earlier from
    // FindProperty may then show another key's value. An absent key changes nothing.
    m_properties.erase(
        std::remove_if(m_properties.begin(), m_properties.end(), [key](const Property& p) { return p.m_key == key; }),
        m_properties.end());
}

namespace {

btQuaternion NormalizedOrIdentity(const Quaternion& q)
{
    btQuaternion out = ToBullet(q);
    const btScalar length = out.length();
    // Written as a negated comparison so that a NaN length fails it too. (0, 0, 0, 2) becomes (0,
    // 0, 0, 1), and a zero quaternion becomes the identity instead of a division by zero.
    if (!(length > 0.0f) || !std::isfinite(length))
        return btQuaternion::getIdentity();
    return out / length;
}

} // namespace

RigidBody* RigidBody::Create(const RigidBodyCinfo& info)
{
    auto* body = new RigidBody();
    // The shape may be null. Otherwise the reference taken here is the one the destructor gives
    // back.
    body->m_shape = info.m_shape;
    if (body->m_shape != nullptr)
        body->m_shape->AddReference();
    body->m_mass = info.m_mass;
    body->m_motionType = info.m_motionType;
    body->m_gravityFactor = info.m_gravityFactor;
    body->m_maxLinearVelocity = info.m_maxLinearVelocity;
    body->m_filterInfo = info.m_collisionFilterInfo;
    body->m_responseType = info.m_responseType;

    // Built with mass 0 and no motion state, so the pose comes from m_startWorldTransform; the
    // real mass follows in ApplyMassProperties.
    btRigidBody::btRigidBodyConstructionInfo native(0.0f, nullptr,
                                                    info.m_shape != nullptr ? info.m_shape->GetNativeShape() : nullptr);
    native.m_linearDamping = info.m_linearDamping;
    native.m_angularDamping = info.m_angularDamping;
    native.m_friction = info.m_friction;
    native.m_restitution = info.m_restitution;
    btTransform start;
    start.setRotation(NormalizedOrIdentity(info.m_rotation));
    start.setOrigin(IsFinite(info.m_position) ? ToBullet(info.m_position) : btVector3(0.0f, 0.0f, 0.0f));
    native.m_startWorldTransform = start;
    body->m_body = new btRigidBody(native);
    // The user pointer leads from a native object back to its body, and the user index mirrors
    // m_filterInfo, which SetCollisionFilterInfo must keep in step.
    body->m_body->setUserPointer(body);
    body->m_body->setUserIndex(static_cast<int>(body->m_filterInfo));
    // Without this flag Bullet would put its own world gravity on the body when it is added,
    // overwriting the value scaled by m_gravityFactor.
    body->m_body->setFlags(body->m_body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    // m_qualityType still has its default here, so the sweep settings become final with
    // SetQualityType below.
    body->ApplyMassProperties();
    body->SetResponseType(info.m_responseType);
    body->SetQualityType(info.m_qualityType);
    // Keyframed and fixed bodies start at rest, whatever velocities the info holds.
    if (body->m_motionType == MotionType::Dynamic) {
        body->m_body->setLinearVelocity(ToBullet(info.m_linearVelocity));
        body->m_body->setAngularVelocity(ToBullet(info.m_angularVelocity));
    }
    return body;
}

void RigidBody::GetCinfo(RigidBodyCinfo& info) const
{
    info = RigidBodyCinfo{};
    info.m_shape = m_shape;
    info.m_motionType = m_motionType;
    info.m_position = GetPosition();
    info.m_rotation = GetRotation();
    info.m_linearVelocity = GetLinearVelocity();
    info.m_angularVelocity = GetAngularVelocity();
    // The stored mass, not GetMass(): that reads 0 for a keyframed or fixed body and would lose
    // the mass meant for a later change to dynamic.
    info.m_mass = m_mass;
    info.m_linearDamping = GetLinearDamping();
    info.m_angularDamping = GetAngularDamping();
    info.m_friction = m_body->getFriction();
    info.m_restitution = m_body->getRestitution();
    info.m_maxLinearVelocity = m_maxLinearVelocity;
    info.m_gravityFactor = m_gravityFactor;
    info.m_collisionFilterInfo = m_filterInfo;
    info.m_qualityType = m_qualityType;
    info.m_responseType = m_responseType;
}

RigidBody* RigidBody::Clone() const
{
    RigidBodyCinfo info;
    GetCinfo(info);
    RigidBody* clone = Create(info);
    // The construction info has no field for a set inertia, so it is carried over separately. A
    // zero m_inertia means none was set and leaves the shape's in use. Contact listeners are not
    // copied.
    clone->SetInertiaLocal(m_inertia);
    clone->SetName(m_name);
    clone->m_properties = m_properties;
    return clone;
}

RigidBody::~RigidBody()
{
    // The native body points at the shape's native shape, so it goes before the reference that
    // keeps the shape alive.
    delete m_body;
    if (m_shape != nullptr)
        m_shape->RemoveReference();
}

// Mass, inertia and the library's body kind from the motion type.
void RigidBody::ApplyMassProperties()
{
    // Clears just the two kind bits; others, such as the no-response bit from SetResponseType,
    // survive a change of motion type.
    int flags =
        m_body->getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    switch (m_motionType) {
    case MotionType::Dynamic: {
        // A zero, negative, infinite or NaN mass is handed over as 0, which Bullet treats as
        // infinite. setMassProps also raises the static flag for 0, so the flags must be set after
        // it, or such a body would stop moving.
        const bool finite = m_mass > 0.0f && std::isfinite(m_mass);
        m_body->setMassProps(finite ? m_mass : 0.0f, ToBullet(GetInertiaLocal()));
        // A dynamic body of infinite mass is not pushed, but it still moves by its velocity.
        m_body->setCollisionFlags(flags);
        // Forced, because the plain setter does not leave DISABLE_DEACTIVATION, the state a
        // formerly keyframed body is in.
        m_body->forceActivationState(ACTIVE_TAG);
        break;
    }
    case MotionType::Keyframed:
        m_body->setMassProps(0.0f, btVector3(0.0f, 0.0f, 0.0f));
        m_body->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        m_body->forceActivationState(DISABLE_DEACTIVATION);
        break;
    case MotionType::Fixed:
        m_body->setMassProps(0.0f, btVector3(0.0f, 0.0f, 0.0f));
        m_body->setCollisionFlags(flags | btCollisionObject::CF_STATIC_OBJECT);
        // The velocity setters refuse fixed bodies, so any speed left from an earlier motion type
        // has to be cleared here.
        m_body->setLinearVelocity(btVector3(0.0f, 0.0f, 0.0f));
        m_body->setAngularVelocity(btVector3(0.0f, 0.0f, 0.0f));
        m_body->forceActivationState(ISLAND_SLEEPING);
        break;
    }
    // setMassProps changes the local inverse inertia only; this carries it into world space at the
    // current rotation.
    m_body->updateInertiaTensor();
    ApplyQuality();
}

void RigidBody::ApplyGravity()
{
    // Outside a world gravity is zero. Inside, gravity of -9.8 along y with a factor of 0.5 gives
    // an acceleration of -4.9.
    const Vector4 gravity = m_world != nullptr ? m_world->GetGravity() : Vector4{};
    m_body->setGravity(ToBullet(gravity) * m_gravityFactor);
}

Transform RigidBody::GetTransform() const
{
    return FromBullet(m_body->getWorldTransform());
}

void RigidBody::SetTransform(const Transform& transform)
{
    btTransform native = ToBullet(transform);
    if (!IsFinite(transform.m_translation))
        return;
    // Bullet derives a kinematic body's velocity from the gap between these two transforms, so
    // both move together; setting only the first would turn the jump into speed.
    m_body->setWorldTransform(native);
    m_body->setInterpolationWorldTransform(native);
    if (m_world != nullptr)
        m_world->OnBodyMoved(this);
}

Vector4 RigidBody::GetPosition() const
{
    return FromBullet(m_body->getWorldTransform().getOrigin());
}

Quaternion RigidBody::GetRotation() const
{
    return FromBullet(m_body->getWorldTransform().getRotation());
}

void RigidBody::SetPositionAndRotation(const Vector4& position, const Quaternion& rotation)
{
    // A position that is not finite rejects the whole call, rotation included, whereas an unusable
    // rotation only falls back to the identity.
    if (!IsFinite(position))
        return;
    btTransform native;
    native.setRotation(NormalizedOrIdentity(rotation));
    native.setOrigin(ToBullet(position));
    m_body->setWorldTransform(native);
    m_body->setInterpolationWorldTransform(native);
    if (m_world != nullptr)
        m_world->OnBodyMoved(this);
}

Vector4 RigidBody::GetLinearVelocity() const
{
    return FromBullet(m_body->getLinearVelocity());
}

Vector4 RigidBody::GetAngularVelocity() const
{
    return FromBullet(m_body->getAngularVelocity());
}

void RigidBody::SetLinearVelocity(const Vector4& velocity)
{
    // This does not wake a sleeping body, nor does it apply m_maxLinearVelocity; call Activate as
    // well when the motion must start now.
    if (m_motionType == MotionType::Fixed || !IsFinite(velocity))
        return;
    m_body->setLinearVelocity(ToBullet(velocity));
}

void RigidBody::SetAngularVelocity(const Vector4& velocity)
{
    if (m_motionType == MotionType::Fixed || !IsFinite(velocity))
        return;
    m_body->setAngularVelocity(ToBullet(velocity));
}

void RigidBody::ApplyForce(float deltaTime, const Vector4& force)
{
    // A force of 10 over 0.5 s is an impulse of 5, which adds 2.5 to the speed of a body of mass
    // 2. The checks are left to ApplyLinearImpulse.
    ApplyLinearImpulse({force.x * deltaTime, force.y * deltaTime, force.z * deltaTime, 0.0f});
}

void RigidBody::ApplyLinearImpulse(const Vector4& impulse)
{
    if (m_motionType != MotionType::Dynamic || !IsFinite(impulse) || !(m_body->getInvMass() > 0.0f))
        return;
    m_body->applyCentralImpulse(ToBullet(impulse));
}

void RigidBody::Activate()
{
    // The argument forces the wake-up, since Bullet otherwise ignores the call for kinematic
    // bodies.
    if (m_motionType != MotionType::Fixed)
        m_body->activate(true);
}

bool RigidBody::IsActive() const
{
    return m_motionType != MotionType::Fixed && m_body->isActive();
}

float RigidBody::GetMass() const
{
    // Reads the mass in effect, not m_mass: a body created keyframed with mass 5 reports 0 here.
    const float inverse = GetMassInv();
    return inverse > 0.0f ? 1.0f / inverse : 0.0f;
}

float RigidBody::GetMassInv() const
{
    return m_body->getInvMass();
}

void RigidBody::SetMass(float mass)
{
    // For other motion types the mass is only stored until the body becomes dynamic. An inertia
    // from SetInertiaLocal is not rescaled to the new mass, while the shape's is recomputed.
    m_mass = mass;
    if (m_motionType == MotionType::Dynamic)
        ApplyMassProperties();
}

Vector4 RigidBody::GetInertiaLocal() const
{
    if (!(m_mass > 0.0f && std::isfinite(m_mass)))
        return {};
    // A set inertia wins; otherwise the shape computes one, for example 2 on each axis for a
    // sphere of mass 5 and radius 1.
    if (m_inertia.x > 0.0f && m_inertia.y > 0.0f && m_inertia.z > 0.0f)
        return m_inertia;
    btVector3 inertia(0.0f, 0.0f, 0.0f);
    if (m_shape != nullptr)
        m_shape->GetNativeShape()->calculateLocalInertia(m_mass, inertia);
    return FromBullet(inertia);
}

void RigidBody::SetInertiaLocal(const Vector4& inertia)
{
    const bool valid = inertia.x > 0.0f && inertia.y > 0.0f && inertia.z > 0.0f && IsFinite(inertia);
    // All or nothing: (1, 2, 0) is stored as zero, the mark for no set inertia, so GetInertiaLocal
    // goes back to the shape.
    m_inertia = valid ? Vector4{inertia.x, inertia.y, inertia.z, 0.0f} : Vector4{};
    if (m_motionType == MotionType::Dynamic)
        ApplyMassProperties();
}

void RigidBody::SetMotionType(MotionType type, EntityActivation activation, UpdateCollisionFilterOnEntityMode mode)
{
    (void)mode;
    if (type == m_motionType)
        return;
    // Stored before the world is told, so that the world already sees the new type. In a world the
    // native update is left to it, and activation matters only there.
    m_motionType = type;
    if (m_world != nullptr) {
        m_world->OnBodyMotionChanged(this, activation);
        return;
    }
    ApplyMassProperties();
}

float RigidBody::GetLinearDamping() const
{
    return m_body->getLinearDamping();
}

float RigidBody::GetAngularDamping() const
{
    return m_body->getAngularDamping();
}

void RigidBody::SetLinearDamping(float damping)
{
    // Bullet sets both dampings together, so the other one is passed back unchanged. It clamps
    // them to 0..1: 1.5 reads back as 1.
    m_body->setDamping(damping, m_body->getAngularDamping());
}

void RigidBody::SetAngularDamping(float damping)
{
    m_body->setDamping(m_body->getLinearDamping(), damping);
}

void RigidBody::SetGravityFactor(float factor)
{
    m_gravityFactor = factor;
    if (m_world != nullptr)
        m_world->OnBodyGravityChanged(this);
}

void RigidBody::SetCollisionFilterInfo(uint32_t info)
{
    m_filterInfo = info;
    m_body->setUserIndex(static_cast<int>(info));
}

void RigidBody::SetQualityType(CollidableQualityType type)
{
    m_qualityType = type;
    ApplyQuality();
}

// Critical bodies sweep their motion: a sphere of their smallest half extent (a sphere's own
// radius), swept along any step that moves them further than a twentieth of it, stops at the
// first face it meets. A step that moves them less sinks them by no more than that share.
void RigidBody::ApplyQuality()
{
    if (m_qualityType != CollidableQualityType::Critical || m_shape == nullptr) {
        // A threshold of 0 switches Bullet's swept test off.
        m_body->setCcdMotionThreshold(0.0f);
        return;
    }
    btVector3 min, max;
    btTransform identity;
    identity.setIdentity();
    // With the identity transform the box is in the shape's own axes, so the result does not
    // depend on the body's rotation. It is a snapshot: a later change to the shape's size counts
    // only once this runs again.
    m_shape->GetNativeShape()->getAabb(identity, min, max);
    const btVector3 half = (max - min) * 0.5f;
    // Half extents of (0.5, 0.2, 1) give a radius of 0.2 and a threshold of 0.01. The lower bound
    // keeps a flat shape from getting a threshold of 0, which would disable the sweep.
    const btScalar radius = std::max(btScalar(0.01f), std::min({half.x(), half.y(), half.z()}));
    m_body->setCcdSweptSphereRadius(radius);
    m_body->setCcdMotionThreshold(radius * 0.05f);
}

void RigidBody::SetResponseType(ResponseType type)
{
    m_responseType = type;
    int flags = m_body->getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (type == ResponseType::Reporting)
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    m_body->setCollisionFlags(flags);
}

void RigidBody::AddContactListener(ContactListener* listener)
{
    // Listeners are held as plain pointers, so one must be removed before it is destroyed.
    if (listener == nullptr || std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
        return;
    m_listeners.push_back(listener);
}

void RigidBody::RemoveContactListener(ContactListener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void ApplyHardKeyFrame(const Vector4& nextPosition, const Quaternion& nextOrientation, float invDeltaTime,
                       RigidBody* body)
{
    if (body == nullptr || body->GetMotionType() == MotionType::Fixed || !IsFinite(nextPosition) ||
        !(invDeltaTime > 0.0f))
        return;
    btRigidBody* native = body->GetNativeBody();
    btTransform target;
    target.setRotation(NormalizedOrIdentity(nextOrientation));
    target.setOrigin(ToBullet(nextPosition));
    btVector3 linear, angular;
    // The step is 1 / invDeltaTime: a target 0.1 away at an invDeltaTime of 60 gives a speed of 6,
    // and a quarter turn in 0.5 s gives about 3.14 rad/s.
    btTransformUtil::calculateVelocity(native->getWorldTransform(), target, 1.0f / invDeltaTime, linear, angular);
    native->setLinearVelocity(linear);
    native->setAngularVelocity(angular);
    native->activate(true);
}

} // namespace platform::kit
