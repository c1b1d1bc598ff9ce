/*
 * Turns a level record into an entity that owns one physics component, either a system built from
 * a physics asset or a body around a phantom shaped from a volume. Initialize copies the plain
 * values, then PostInitialize builds the component and adds it to the world. From there contacts
 * enter through OnContactPoint and leave as queued events, while PostTickPhysics brings the
 * simulated matrix back. The contact, tick and release paths accept a null component, because a
 * record with neither volume nor asset builds none.
 */
#include "physics/CollisionEntity.h"

#include "core/HeapScope.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "engine/scene/SceneManager.h"
#include "physics/CollisionBodyObject.h"
#include "physics/CollisionEntityData.h"
#include "physics/ContactListener.h"
#include "physics/PhysicsSystemObject.h"
#include "physics/VolumePhantoms.h"
#include "platform/physics/Body.h"
#include "platform/physics/Listeners.h"
#include "platform/physics/Phantoms.h"

#include <utility>

namespace {

void SetUpChannel()
{
    CollisionEntityChannel::Instance();
}

// The type test has to come before the cast: GetOwner is not specific to rigid bodies, and
// static_cast checks nothing at run time.
const platform::kit::RigidBody* BodyOf(const platform::kit::Collidable* collidable)
{
    if (collidable == nullptr || collidable->GetType() != platform::kit::Collidable::TypeEntity)
        return nullptr;
    return static_cast<const platform::kit::RigidBody*>(collidable->GetOwner());
}

} // namespace

const ChannelDefinition* CollisionEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        auto* definition = new ChannelDefinition("CollisionEntityChannel", EntityChannel::Instance());
        // QueueCollisionEvent queues under this same name from its own constant, so the two texts
        // have to stay equal.
        definition->GetChannel()->AddEvent(CollisionEntity::CollisionEventName);
        return definition;
    });
}

VR_ENTITY_CLASS(CollisionEntity, CollisionEntityData, CollisionEntityData::TypeName, Engine, &SetUpChannel)

CollisionEntity::~CollisionEntity()
{
    ReleasePhysics();
}

const ChannelDefinition* CollisionEntity::GetChannelDefinition() const
{
    return CollisionEntityChannel::Instance();
}

void CollisionEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    m_physics = nullptr;
    if (const auto* record = dynamic_cast<const CollisionEntityData*>(&data)) {
        m_traversableType = record->m_traversableType;
        m_surfaceMaterial = record->m_surfaceMaterial;
        m_collisionDamageModifier = record->m_collisionDamageModifier;
        m_characterDamage = record->m_characterDamage;
    }
    m_worldMatrix = data.m_worldMatrix;
    // Set together with the world matrix because PostTickPhysics copies this one over it. Without
    // a component to refresh it, an entity would otherwise lose its placement on the first tick.
    m_proposedWorldMatrix = data.m_worldMatrix;
}

void CollisionEntity::PostInitialize(const EntityData* data)
{
    Entity::PostInitialize(data);
    const auto* record = dynamic_cast<const CollisionEntityData*>(data);
    // The cast of null data gives null, so a missing record and one of another type both end here.
    // A component that already exists is kept, so a repeated call builds nothing.
    if (record == nullptr || m_physics != nullptr)
        return;
    if (record->m_useVolume == 0) {
        if (record->m_physicsAsset == nullptr)
            return;
        auto* system = new PhysicsSystemObject();
        system->Init(record->m_physicsAsset, record->m_collisionLayer, this);
        m_physics = system;
    } else {
        auto* body = new CollisionBodyObject();
        body->Init(nullptr, record->m_collisionLayer, this);
        // This body has no asset, so the phantom is its shape and is set before AddToWorld. The
        // layer is passed alone as the filter value: 1 to 25 fits the low five bits and leaves the
        // higher ones zero.
        body->SetPhantom(CreateShapePhantom(record->m_volume, &record->m_worldMatrix, EntityHandle::Get(GetEntityID()),
                                            static_cast<uint32_t>(record->m_collisionLayer)));
        m_physics = body;
    }
    m_physics->AddToWorld();
}

// Reached from Uninitialize and again from the destructor. Clearing the pointer makes the second
// call return at once instead of deleting twice.
void CollisionEntity::ReleasePhysics()
{
    if (m_physics == nullptr)
        return;
    m_physics->Release();
    delete m_physics;
    m_physics = nullptr;
}

int32_t CollisionEntity::Uninitialize()
{
    ReleasePhysics();
    return Entity::Uninitialize();
}

Matrix& CollisionEntity::GetProposedWorldMatrix(Matrix& out) const
{
    out = m_proposedWorldMatrix;
    return out;
}

Matrix& CollisionEntity::GetWorldMatrix(Matrix& out) const
{
    out = m_worldMatrix;
    return out;
}

PhysicsComponent* CollisionEntity::GetPhysicsComponent()
{
    return m_physics;
}

void CollisionEntity::OnContactPoint(EntityHandle* other, const platform::kit::ContactPointConfirmedEvent& event)
{
    if (event.m_type != platform::kit::ContactTypeManifold || event.m_contactPoint == nullptr || m_physics == nullptr)
        return;
    // The own body is collidable A's when A belongs to an entity and is one of ours, else B's.
    const platform::kit::Collidable* own = event.m_collidableA;
    const platform::kit::Collidable* rest = event.m_collidableB;
    // This entity can be on either side of the pair. If A is another entity's body, its index here
    // is -1 and the swap makes B the own side; if A is one of these bodies, nothing moves.
    if (GetCollidableOwnerHandle(own) == nullptr || m_physics->GetBodyIndex(BodyOf(own)) == -1)
        std::swap(own, rest);
    QueueCollisionEvent(*this, other, own, rest, event);
}

void CollisionEntity::PostTickPhysics()
{
    // Without a component the proposed matrix keeps what SetProposedWorldMatrix last stored, and
    // that becomes the world matrix below.
    if (m_physics != nullptr)
        m_physics->GetWorldMatrix(m_proposedWorldMatrix);
    m_worldMatrix = m_proposedWorldMatrix;
}
