/*
 * Runs an entity's physics from a private copy of the system in its asset. Create clones the
 * system, places its bodies at the owner, anchors constraints to the world, settles the layer and
 * puts everything into the world. ApplyLayerSettings then carries the layer to each body, both
 * there and when SetCollisionLayer changes it. Transforms, velocities, forces and mass go through
 * the primary body, the first in the system, and do nothing or give a neutral answer without one.
 */
#include "physics/PhysicsSystemObject.h"

#include "engine/entity/Entity.h"
#include "physics/CollisionDebugDisplay.h"
#include "physics/PhysicsAsset.h"
#include "physics/PhysicsWorldManager.h"
#include "platform/physics/Body.h"
#include "platform/physics/Constraint.h"
#include "platform/physics/Shapes.h"
#include "platform/physics/System.h"
#include "platform/physics/World.h"

#include <cctype>

namespace {

using platform::kit::CollidableQualityType;
using platform::kit::EntityActivation;
using platform::kit::MotionType;
using platform::kit::UpdateCollisionFilterOnEntityMode;

// Read when ApplyLayerSettings runs, so a new listener reaches only bodies set up after it was
// stored.
platform::kit::ContactListener* g_projectileListener = nullptr;

bool EqualsIgnoringCase(const char* a, const char* b)
{
    // The cast to unsigned char matters because tolower is undefined for negative values other
    // than EOF, which a plain char above 127 can become.
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // Equal only if both strings ended together: "Arm" against "Arms" leaves the loop with an end
    // mark against 's' and fails.
    return *a == *b;
}

// The layers whose weightless bodies keep their layer.
bool KeepsWeightlessLayer(CollisionLayer layer)
{
    switch (layer) {
    case CollisionLayers::EnvironmentNavMesh:
    case CollisionLayers::EnvironmentFoliage:
    case CollisionLayers::CameraOnly:
    case CollisionLayers::CollisionVolumeLayer:
    case CollisionLayers::EnvironmentAnimated:
    case CollisionLayers::AIObstacle:
        return true;
    default:
        return false;
    }
}

platform::kit::Vector4 PhysicsSystemObjectToKit(const Vector& v)
{
    return {v.x, v.y, v.z, v.w};
}

Vector PhysicsSystemObjectToVector(const platform::kit::Vector4& v)
{
    return Vector(v.x, v.y, v.z, v.w);
}

} // namespace

void PhysicsSystemObject::SetProjectileContactListener(platform::kit::ContactListener* listener)
{
    g_projectileListener = listener;
}

void PhysicsSystemObject::GetWorldMatrix(Matrix& out)
{
    platform::kit::RigidBody* body = GetPrimaryRigidBody();
    if (body == nullptr) {
        // Without a body the entity stays where it is.
        if (m_owner != nullptr)
            m_owner->GetWorldMatrix(out);
        else
            out = Matrix::Identity;
        return;
    }
    // The local transform is applied first and the body's second, the same order as in
    // SetWorldMatrix with the entity's matrix. Create sets the local transform to identity, so
    // body and entity then coincide.
    out = ToMatrix(platform::kit::Transform::Compose(m_localTransform, body->GetTransform()));
}

void PhysicsSystemObject::SetWorldMatrix(const Matrix& matrix)
{
    ScopedPhysicsLock lock;
    if (platform::kit::RigidBody* body = GetPrimaryRigidBody())
        body->SetTransform(platform::kit::Transform::Compose(m_localTransform, ToKitTransform(matrix)));
}

// The layer decides how the target is reached: EnvironmentFixed bodies ignore it,
// EnvironmentAnimated ones are driven there as keyframed bodies, and all others are placed there
// directly.
void PhysicsSystemObject::SetKeyframedTransform(const Matrix& matrix)
{
    const platform::kit::Transform target = platform::kit::Transform::Compose(m_localTransform, ToKitTransform(matrix));
    ScopedPhysicsLock lock;
    platform::kit::RigidBody* body = GetPrimaryRigidBody();
    if (body == nullptr || m_layer == CollisionLayers::EnvironmentFixed)
        return;
    if (m_layer == CollisionLayers::EnvironmentAnimated) {
        // The hard keyframe gives the body the velocities that carry it to the target over one
        // time step, so contacts feel the motion. Outside a world nothing is stepped, and the call
        // leaves the body where it was.
        if (body->GetWorld() != nullptr)
            platform::kit::ApplyHardKeyFrame(target.m_translation, target.GetRotation(), KeyframeInverseTimeStep, body);
        return;
    }
    body->SetTransform(target);
}

void PhysicsSystemObject::AddToWorld()
{
    // The base adds the system only if the primary body is in no world. The filter update below
    // runs either way, so calling this again makes the world check the bodies' current filter
    // info.
    PhysicsObject::AddToWorld();
    if (m_system == nullptr)
        return;
    ScopedPhysicsLock lock;
    for (platform::kit::RigidBody* body : m_system->GetRigidBodies())
        if (platform::kit::World* world = body->GetWorld())
            world->UpdateCollisionFilterOnEntity(body, UpdateCollisionFilterOnEntityMode::FullCheck,
                                                 platform::kit::UpdateCollectionFilterMode::ProcessShapeCollections);
}

int32_t PhysicsSystemObject::FindBodyByName(const platform::kit::Array<platform::kit::RigidBody*>& bodies,
                                            const char* name)
{
    if (name == nullptr)
        return -1;
    // The first match wins, and its index is the body's position in the system's list, the same
    // numbering GetBodyIndex uses.
    for (size_t i = 0; i < bodies.size(); ++i)
        if (EqualsIgnoringCase(bodies[i]->GetName(), name))
            return static_cast<int32_t>(i);
    return -1;
}

int32_t PhysicsSystemObject::FindBodyIndexByName(const char* name)
{
    return m_system != nullptr ? FindBodyByName(m_system->GetRigidBodies(), name) : -1;
}

int32_t PhysicsSystemObject::GetBodyIndex(const platform::kit::RigidBody* body)
{
    return m_system != nullptr && body != nullptr ? m_system->FindRigidBody(body) : -1;
}

float PhysicsSystemObject::GetMass()
{
    // This is the mass of the primary body alone, not the sum over the system.
    const platform::kit::RigidBody* body = GetPrimaryRigidBody();
    return body != nullptr ? body->GetMass() : 0.0f;
}

void PhysicsSystemObject::SetCollisionLayer(CollisionLayer layer)
{
    // Stored first, because ApplyLayerSettings reads the layer from the member. With no system
    // yet, only the stored value changes.
    m_layer = layer;
    ApplyLayerSettings();
}

void PhysicsSystemObject::CopyVelocities(PhysicsObject* other)
{
    ScopedPhysicsLock lock;
    platform::kit::RigidBody* body = GetPrimaryRigidBody();
    // Both components need a rigid primary body; if either lacks one, neither velocity is copied.
    const platform::kit::RigidBody* source = other != nullptr ? other->GetPrimaryRigidBody() : nullptr;
    if (body == nullptr || source == nullptr)
        return;
    body->SetAngularVelocity(source->GetAngularVelocity());
    body->SetLinearVelocity(source->GetLinearVelocity());
}

void PhysicsSystemObject::GetLinearVelocity(Vector& out)
{
    const platform::kit::RigidBody* body = GetPrimaryRigidBody();
    out = body != nullptr ? PhysicsSystemObjectToVector(body->GetLinearVelocity()) : Vector::ZeroVector;
}

void PhysicsSystemObject::ApplyForce(const Vector& force, float time)
{
    platform::kit::RigidBody* body = GetPrimaryRigidBody();
    if (body == nullptr)
        return;
    // A sleeping body is woken first so that the force acts on it.
    body->Activate();
    body->ApplyForce(time, PhysicsSystemObjectToKit(force));
}

void PhysicsSystemObject::SetLinearVelocity(const Vector& velocity)
{
    ScopedPhysicsLock lock;
    if (platform::kit::RigidBody* body = GetPrimaryRigidBody()) {
        body->Activate();
        body->SetLinearVelocity(PhysicsSystemObjectToKit(velocity));
    }
}

void PhysicsSystemObject::SetAngularVelocity(const Vector& velocity)
{
    ScopedPhysicsLock lock;
    if (platform::kit::RigidBody* body = GetPrimaryRigidBody()) {
        body->Activate();
        body->SetAngularVelocity(PhysicsSystemObjectToKit(velocity));
    }
}

void PhysicsSystemObject::Create()
{
    Matrix ownerMatrix = Matrix::Identity;
    if (m_owner != nullptr)
        m_owner->GetWorldMatrix(ownerMatrix);
    const platform::kit::PhysicsData* data = PhysicsAsset::GetPhysicsData(m_asset);
    // Without a system in the asset, m_system stays null and the other methods treat the component
    // as empty. Only the first system of the asset is used below.
    if (data == nullptr || data->GetPhysicsSystems().empty())
        return;

    ScopedPhysicsLock lock;
    // The clone keeps the asset's shared data untouched by this component's placement, layer and
    // constraints. Its reference belongs to m_system and is dropped in ReleaseBodies.
    m_system = data->GetPhysicsSystems()[0]->Clone();
    const platform::kit::Transform placement = ToKitTransform(ownerMatrix);
    for (platform::kit::RigidBody* body : m_system->GetRigidBodies()) {
        // Each body starts at the owner's transform, replacing whatever transform the clone
        // carried.
        body->SetTransform(placement);
        body->SetMaxLinearVelocity(PhysicsWorldManager::MaxLinearVelocity);
        SetOwnerProperty(body);
    }
    if (!m_system->GetRigidBodies().empty()) {
        // The first body is the primary one, and AnchorWorldConstraints appends its anchors later,
        // so an anchor never takes this place.
        m_primaryBody = m_system->GetRigidBodies()[0];
        m_localTransform = platform::kit::Transform{};
    }
    // Taken before anchors are appended: two asset bodies and one world constraint make a list of
    // three, of which the loop below checks the first two.
    const size_t assetBodies = m_system->GetRigidBodies().size();
    AnchorWorldConstraints();
    // Only the asset's own bodies count: an anchor made above weighs nothing by design.
    for (size_t i = 0; i < assetBodies; ++i)
        if (m_system->GetRigidBodies()[i]->GetMass() <= WeightlessMass && !KeepsWeightlessLayer(m_layer))
            m_layer = CollisionLayers::EnvironmentFixed;
    // The layer must be final here, since one weightless body can switch the whole component to
    // EnvironmentFixed in the loop above.
    ApplyLayerSettings();
    // The system enters the world right here, so a later AddToWorld finds the primary body in a
    // world and only refreshes the filter.
    if (lock.GetWorld() != nullptr)
        lock.GetWorld()->AddPhysicsSystem(m_system);
}

// Each constraint to the world gets a fixed anchor body of its own at its first body's place
// and is replaced by one to that anchor. The walk goes over the constraints as they were
// before it, so the one after a replaced constraint is not skipped.
void PhysicsSystemObject::AnchorWorldConstraints()
{
    // A copy of the list, with a reference on each entry: removing a constraint from the system
    // may drop its last other reference while the walk still uses it.
    platform::kit::Array<platform::kit::ConstraintInstance*> original = m_system->GetConstraints();
    for (platform::kit::ConstraintInstance* constraint : original)
        constraint->AddReference();
    for (platform::kit::ConstraintInstance* constraint : original) {
        // A constraint with a second body already joins two bodies and is left alone.
        if (constraint->GetEntityB() != nullptr)
            continue;
        platform::kit::RigidBody* first = constraint->GetEntityA();
        platform::kit::RigidBodyCinfo info;
        info.m_motionType = MotionType::Fixed;
        platform::kit::RigidBody* anchor = platform::kit::RigidBody::Create(info);
        // The anchor takes the first body's transform, which Create has already set to the
        // owner's, so the joint is pinned where the entity stands.
        anchor->SetTransform(first->GetTransform());
        SetOwnerProperty(anchor);
        // The replacement reuses the original's constraint data; only the second body differs.
        platform::kit::ConstraintInstance* replacement = platform::kit::ConstraintInstance::Create(
            first, anchor, constraint->GetData(), platform::kit::ConstraintPriority::Psi);
        m_system->AddRigidBody(anchor);
        m_system->AddConstraint(replacement);
        // The system holds its own references now, so the ones from creation are given back.
        anchor->RemoveReference();
        replacement->RemoveReference();
        const auto& current = m_system->GetConstraints();
        // The index is looked up afresh because the list shifts. From c0, c1, replacing c0 appends
        // r0 and removes index 0, leaving c1, r0, so c1 is now at 0 rather than 1.
        for (size_t i = 0; i < current.size(); ++i)
            if (current[i] == constraint) {
                m_system->RemoveConstraintAt(static_cast<int32_t>(i));
                break;
            }
    }
    for (platform::kit::ConstraintInstance* constraint : original)
        constraint->RemoveReference();
}

void PhysicsSystemObject::ApplyLayerSettings()
{
    if (m_system == nullptr)
        return;
    ScopedPhysicsLock lock;
    const auto activate = EntityActivation::DoActivate;
    const auto fullCheck = UpdateCollisionFilterOnEntityMode::FullCheck;
    // The list includes the anchors made by AnchorWorldConstraints, so they get the component's
    // layer too.
    for (platform::kit::RigidBody* body : m_system->GetRigidBodies()) {
        platform::kit::Shape* shape = body->GetMutableShape();
        // Only convex shapes have this radius, so the check guards the cast.
        if (shape != nullptr && shape->IsConvex())
            static_cast<platform::kit::ConvexShape*>(shape)->SetRadius(ConvexRadius);
        // Only these two layers set a motion type. Any other layer keeps the one the body has,
        // whether from the asset or from an earlier call here.
        if (m_layer == CollisionLayers::EnvironmentFixed)
            body->SetMotionType(MotionType::Fixed, activate, fullCheck);
        else if (m_layer == CollisionLayers::EnvironmentAnimated)
            body->SetMotionType(MotionType::Keyframed, activate, fullCheck);
        if (m_layer == CollisionLayers::CharacterProxy) {
            body->SetLinearDamping(0.0f);
            body->SetAngularDamping(0.0f);
        }
        // Gravity is switched off on every layer, so the world's gravity moves none of these
        // bodies.
        body->SetGravityFactor(0.0f);
        body->SetCollisionFilterInfo(static_cast<uint32_t>(m_layer));
        // The quality type follows the layer: scenery that stays put is Fixed, loose objects are
        // Moving and animated pieces are Keyframed.
        switch (m_layer) {
        case CollisionLayers::EnvironmentFixed:
        case CollisionLayers::EnvironmentRaycast:
        case CollisionLayers::EnvironmentNavMesh:
            body->SetQualityType(CollidableQualityType::Fixed);
            break;
        case CollisionLayers::EnvironmentMovable:
        case CollisionLayers::EnvironmentDebris:
            body->SetQualityType(CollidableQualityType::Moving);
            // Movable objects and debris also get the reporting response, which the other layers
            // do not set.
            body->SetResponseType(platform::kit::ResponseType::Reporting);
            break;
        case CollisionLayers::EnvironmentCritical:
            body->SetQualityType(CollidableQualityType::Critical);
            break;
        case CollisionLayers::CollisionVolumeLayer:
            body->SetQualityType(CollidableQualityType::Moving);
            // Collision volumes alone get the projectile listener, as it is stored at this moment.
            body->AddContactListener(g_projectileListener);
            break;
        case CollisionLayers::EnvironmentAnimated:
            body->SetQualityType(CollidableQualityType::Keyframed);
            break;
        // Layers not named here keep the quality type the body already has.
        default:
            break;
        }
    }
}

void PhysicsSystemObject::DebugDraw()
{
    DebugDrawComponent(*this);
}
