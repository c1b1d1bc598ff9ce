/*
 * Supplies the shared life cycle of physics components and the do-nothing answers for those
 * without bodies. Init stores the inputs, calls the derived class's Create and subscribes to asset
 * reloads; Release unsubscribes and gives the kit objects up. A reload runs ReleaseBodies, Create
 * and AddToWorld on the same component. The primary body stands for the whole system when deciding
 * whether it is in a world.
 */
#include "physics/PhysicsObject.h"

#include "core/ObjectToken.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "physics/PhysicsWorldManager.h"
#include "platform/physics/Body.h"
#include "platform/physics/System.h"
#include "platform/physics/World.h"

namespace {

constexpr const char* DatabaseChannelName = "Database";
constexpr const char* ReloadEventName = "PostAssetReloaded";

EventChannel* DatabaseChannel()
{
    return EventSystem::Instance().FindChannel(DatabaseChannelName);
}

} // namespace

// Rows 0 to 2 of the matrix hold the rotation and row 3 the translation. The fourth column is
// dropped, and ToMatrix restores it as 0, 0, 0, 1.
platform::kit::Transform PhysicsObject::ToKitTransform(const Matrix& matrix)
{
    platform::kit::Transform out;
    for (int i = 0; i < 3; ++i)
        out.m_rows[i] = {matrix.m[i][0], matrix.m[i][1], matrix.m[i][2], 0.0f};
    out.m_translation = {matrix.m[3][0], matrix.m[3][1], matrix.m[3][2], 0.0f};
    return out;
}

Matrix PhysicsObject::ToMatrix(const platform::kit::Transform& transform)
{
    Matrix out;
    for (int i = 0; i < 3; ++i) {
        const platform::kit::Vector4& row = transform.m_rows[i];
        out.m[i][0] = row.x;
        out.m[i][1] = row.y;
        out.m[i][2] = row.z;
        out.m[i][3] = 0.0f;
    }
    out.m[3][0] = transform.m_translation.x;
    out.m[3][1] = transform.m_translation.y;
    out.m[3][2] = transform.m_translation.z;
    out.m[3][3] = 1.0f;
    return out;
}

void PhysicsObject::Init(void* asset, CollisionLayer layer, Entity* owner)
{
    m_asset = asset;
    m_layer = layer;
    m_owner = owner;
    // The pointers are cleared without releasing what they held, so a component in use must go
    // through ReleaseBodies before a second Init.
    m_primaryBody = nullptr;
    m_system = nullptr;
    m_localTransform = platform::kit::Transform{};
    Create();
    if (EventChannel* channel = DatabaseChannel())
        channel->Subscribe(ReloadEventName, this, &PhysicsObject::OnAssetReloaded);
}

void PhysicsObject::Release()
{
    // Unsubscribing comes first, so no reload can rebuild the bodies after they are given up.
    if (EventChannel* channel = DatabaseChannel())
        channel->Unsubscribe(ReloadEventName, this, &PhysicsObject::OnAssetReloaded);
    ReleaseBodies();
}

void PhysicsObject::AddToWorld()
{
    ScopedPhysicsLock lock;
    platform::kit::World* world = lock.GetWorld();
    // A system without a primary body is added too, as there is no body to ask about its world.
    if (world != nullptr && m_system != nullptr && (m_primaryBody == nullptr || m_primaryBody->GetWorld() == nullptr))
        world->AddPhysicsSystem(m_system);
}

void PhysicsObject::RemoveFromWorld()
{
    ScopedPhysicsLock lock;
    if (m_primaryBody == nullptr || m_system == nullptr)
        return;
    if (platform::kit::World* world = m_primaryBody->GetWorld())
        world->RemovePhysicsSystem(m_system);
}

int32_t PhysicsObject::FindBodyIndexByName(const char* name)
{
    (void)name;
    return -1;
}

int32_t PhysicsObject::GetBodyIndex(const platform::kit::RigidBody* body)
{
    (void)body;
    return -1;
}

int32_t PhysicsObject::GetMappedBoneIndex(const char* name)
{
    (void)name;
    return -1;
}

float PhysicsObject::GetMass()
{
    return 0.0f;
}

void PhysicsObject::SetCollisionLayer(CollisionLayer layer)
{
    m_layer = layer;
}

void PhysicsObject::CopyVelocities(PhysicsObject* other)
{
    (void)other;
}

void PhysicsObject::GetLinearVelocity(Vector& out)
{
    out = Vector::ZeroVector;
}

void PhysicsObject::ApplyForce(const Vector& force, float time)
{
    (void)force;
    (void)time;
}

void PhysicsObject::SetLinearVelocity(const Vector& velocity)
{
    (void)velocity;
}

void PhysicsObject::SetAngularVelocity(const Vector& velocity)
{
    (void)velocity;
}

void PhysicsObject::ReleaseBodies()
{
    // Leaving the world relies on both pointers, so it must come before they are cleared.
    RemoveFromWorld();
    if (m_system != nullptr) {
        ScopedPhysicsLock lock;
        m_system->RemoveReference();
    }
    m_primaryBody = nullptr;
    m_system = nullptr;
}

void PhysicsObject::OnAssetReloaded(uint32_t assetToken)
{
    // A component without an asset ignores every reload, and a token for another asset is ignored
    // as well.
    if (m_asset == nullptr || ObjectTokenTable::Instance().Resolve(assetToken, ObjectType::Asset) != m_asset)
        return;
    ReleaseBodies();
    Create();
    AddToWorld();
}

platform::kit::RigidBody* PhysicsObject::GetPrimaryRigidBody() const
{
    // The primary body may also be a phantom, as in PhantomVolume, so the type is checked before
    // the downcast.
    if (m_primaryBody == nullptr || m_primaryBody->GetCollidable()->GetType() != platform::kit::Collidable::TypeEntity)
        return nullptr;
    return static_cast<platform::kit::RigidBody*>(m_primaryBody);
}

void PhysicsObject::SetOwnerProperty(platform::kit::WorldObject* object) const
{
    if (object == nullptr || m_owner == nullptr)
        return;
    platform::kit::PropertyValue value;
    value.SetPointer(EntityHandle::Get(m_owner->GetEntityID()));
    object->SetProperty(OwnerEntityProperty, value);
}

void PhysicsObject::SetPrimaryBody(platform::kit::RigidBody* body)
{
    ScopedPhysicsLock lock;
    if (body != nullptr) {
        // A component that built no system gets an empty one here, so the body has a list to join.
        if (m_system == nullptr)
            m_system = platform::kit::PhysicsSystem::Create();
        // Held while it leaves the system, which may hold the only reference.
        body->AddReference();
        // A listed body leaves its world and the system first, so that adding it below cannot list
        // it twice.
        const int32_t index = m_system->FindRigidBody(body);
        if (index >= 0) {
            if (platform::kit::World* world = body->GetWorld())
                world->RemoveEntity(body);
            m_system->RemoveRigidBodyAt(index);
        }
        m_system->AddRigidBody(body);
        // The layer is set before the body enters the world, so it is already filtered correctly
        // on entry.
        body->SetCollisionFilterInfo(static_cast<uint32_t>(m_layer));
        if (lock.GetWorld() != nullptr && body->GetWorld() == nullptr)
            lock.GetWorld()->AddEntity(body, platform::kit::EntityActivation::DoActivate);
        SetOwnerProperty(body);
        // Balances the reference taken above; the system now holds its own.
        body->RemoveReference();
    }
    // Null only clears the primary pointer; the system and its bodies stay as they are.
    m_primaryBody = body;
}
