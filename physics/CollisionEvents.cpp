/*
 * Hands the contacts stored during a physics step to their entities, and packs a single contact
 * into a channel event. DispatchRecordedContacts works through the shared ContactRecordList,
 * rebuilds an event from each record and sends it through DeliverContact; a collision entity's
 * hook then calls QueueCollisionEvent. A record's references are dropped once it has been dealt
 * with, whether or not its owners still exist. ClearContactRecords empties the same list without
 * delivering.
 */
#include "core/HeapScope.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/PhysicsComponent.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "engine/scene/SceneManager.h"
#include "physics/ContactListener.h"
#include "physics/PhysicsWorldManager.h"
#include "platform/physics/Body.h"

namespace {

// Has to equal the name CollisionEntityChannel declares, since the channel is asked for the event
// by this text.
constexpr const char* CollisionEventName = "OnCollisionDetected";
// Given both to QueueEvent and to the writer, so that the writer's limit is the space that was
// asked for.
constexpr uint32_t CollisionEventReservation = 256;

// The rigid body that owns a collidable of an entity (broad-phase type entity), or null.
const platform::kit::RigidBody* CollisionEventsBodyOf(const platform::kit::Collidable* collidable)
{
    if (collidable == nullptr || collidable->GetType() != platform::kit::Collidable::TypeEntity)
        return nullptr;
    return static_cast<const platform::kit::RigidBody*>(collidable->GetOwner());
}

// A missing entity or component gives -1 instead of stopping the caller, so a contact can still be
// reported when the other side's entity is gone.
int32_t BodyIndexOf(Entity* entity, const platform::kit::RigidBody* body)
{
    PhysicsComponent* component = entity != nullptr ? entity->GetPhysicsComponent() : nullptr;
    return component != nullptr ? component->GetBodyIndex(body) : -1;
}

platform::kit::Vector4 ToKit(const Vector& v)
{
    return {v.x, v.y, v.z, v.w};
}

Vector CollisionEventsToVector(const platform::kit::Vector4& v)
{
    return Vector(v.x, v.y, v.z, v.w);
}

bool g_deliveringRecords = false;

// Drops the references a record holds on the objects of its collidables.
void ReleaseRecord(ContactRecord& record)
{
    // Mirrors the AddReference loop in RecordContact, with the same null tests on the same owner.
    // If both collidables share an owner, it was referenced twice and is released twice here.
    for (const platform::kit::Collidable* collidable : {record.collidableA, record.collidableB})
        if (collidable != nullptr && collidable->GetOwner() != nullptr)
            collidable->GetOwner()->RemoveReference();
    record = ContactRecord{};
}

} // namespace

bool IsDeliveringRecordedContacts()
{
    return g_deliveringRecords;
}

void PhysicsWorldManager::DispatchRecordedContacts()
{
    ScopedPhysicsLock lock;
    ContactRecordList& list = ContactRecordList::Instance();
    g_deliveringRecords = true;
    // Runs from the last record to the first: with three records the indices are 2, 1, 0, so the
    // newest contact is delivered first.
    while (list.count > 0) {
        ContactRecord& record = list.records[list.count - 1];
        EntityHandle* a = EntityHandle::FromToken(record.ownerA);
        EntityHandle* b = EntityHandle::FromToken(record.ownerB);
        // The tokens are resolved now because an owner may have gone since the step. If either is
        // gone, neither side is told, but the record is still released below.
        if (a != nullptr && b != nullptr) {
            // Lives only for this delivery, so a hook has to copy what it wants to keep. The
            // normal's w travels along and carries the distance.
            const platform::kit::ContactPoint point{ToKit(record.position), ToKit(record.normal)};
            platform::kit::ContactPointConfirmedEvent event;
            event.m_collidableA = record.collidableA;
            event.m_collidableB = record.collidableB;
            event.m_contactPoint = &point;
            event.m_projectedVelocity = record.projectedVelocity;
            event.m_type = platform::kit::ContactTypeManifold;
            DeliverContact(a, b, event);
        }
        // Released after the hooks have run, because the event they receive points at the
        // collidables these references keep alive.
        ReleaseRecord(record);
        --list.count;
    }
    g_deliveringRecords = false;
}

void ClearContactRecords()
{
    ContactRecordList& list = ContactRecordList::Instance();
    while (list.count > 0) {
        ReleaseRecord(list.records[list.count - 1]);
        --list.count;
    }
}

void QueueCollisionEvent(Entity& own, EntityHandle* other, const platform::kit::Collidable* ownCollidable,
                         const platform::kit::Collidable* otherCollidable,
                         const platform::kit::ContactPointConfirmedEvent& event)
{
    EventChannel* channel = own.GetChannel();
    if (channel == nullptr || event.m_contactPoint == nullptr)
        return;
    Entity* otherEntity = other != nullptr ? other->GetEntity() : nullptr;
    const int32_t ownIndex = BodyIndexOf(&own, CollisionEventsBodyOf(ownCollidable));
    const int32_t otherIndex = BodyIndexOf(otherEntity, CollisionEventsBodyOf(otherCollidable));
    const platform::kit::ContactPoint& point = *event.m_contactPoint;
    HeapScope scope("Engine");
    void* payload = channel->QueueEvent(CollisionEventName, CollisionEventReservation);
    if (payload == nullptr)
        return;
    // The packing order is the event's layout: own handle, other handle, position, normal,
    // distance, projected velocity, own index, other index. A reader has to take them in the same
    // order, so a change here needs the same change there.
    EventArgsWriter writer(payload, CollisionEventReservation);
    EventArgs::PackPointer(writer, SceneManager::Instance().GetEntity(own.GetEntityID()));
    EventArgs::PackPointer(writer, other);
    EventArgs::PackVector(writer, CollisionEventsToVector(point.m_position));
    EventArgs::PackVector(writer, CollisionEventsToVector(point.m_separatingNormal));
    EventArgs::PackFloat(writer, point.GetDistance());
    EventArgs::PackFloat(writer, event.m_projectedVelocity);
    EventArgs::PackInt(writer, ownIndex);
    EventArgs::PackInt(writer, otherIndex);
    EventSystem::Instance().CommitQueuedEvent();
}
