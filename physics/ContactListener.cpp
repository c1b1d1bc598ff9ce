/*
 * Receives contact callbacks from the physics world and routes them to the entities that own the
 * two collidables. Added points go to both entities' filters at once. Confirmed points are either
 * delivered directly or, inside the step job, stored in the shared ContactRecordList, which
 * DispatchRecordedContacts later empties through the same DeliverContact.
 */
#include "physics/ContactListener.h"

#include "core/HeapScope.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/services/ServiceTable.h"
#include "physics/PhysicsWorldManager.h"
#include "platform/physics/Body.h"
#include "platform/physics/World.h"

#include <utility>

namespace {

ContactRecordList g_contactRecords;

Vector ToVector(const platform::kit::Vector4& v)
{
    return Vector(v.x, v.y, v.z, v.w);
}

Entity* EntityOf(EntityHandle* handle)
{
    return handle != nullptr ? handle->GetEntity() : nullptr;
}

} // namespace

ContactRecordList& ContactRecordList::Instance()
{
    return ServiceOf(&ServiceTable::m_contactRecords, []() -> ContactRecordList& { return g_contactRecords; });
}

// Goes through the root, so a nested collidable finds the same owner as the body it belongs to.
// Null means no collidable, no owner or no such property, and the listener callbacks then ignore
// the contact.
EntityHandle* GetCollidableOwnerHandle(const platform::kit::Collidable* collidable)
{
    if (collidable == nullptr)
        return nullptr;
    const platform::kit::WorldObject* owner = collidable->GetRootCollidable()->GetOwner();
    const platform::kit::PropertyValue* value = owner != nullptr ? owner->FindProperty(OwnerEntityProperty) : nullptr;
    return value != nullptr ? static_cast<EntityHandle*>(value->GetPointer()) : nullptr;
}

void ContactListener::OnContactPointAdded(platform::kit::ContactPointAddedEvent& event)
{
    HeapScope scope("Engine");
    EntityHandle* a = GetCollidableOwnerHandle(event.m_bodyA);
    EntityHandle* b = GetCollidableOwnerHandle(event.m_bodyB);
    if (a == nullptr || b == nullptr)
        return;
    if (Entity* entity = EntityOf(a))
        entity->FilterContact(b, event);
    // B's entity is looked up only after A's filter has returned, and its filter receives the same
    // event, including whatever A's filter changed in it.
    if (Entity* entity = EntityOf(b))
        entity->FilterContact(a, event);
}

void ContactListener::OnContactPointConfirmed(platform::kit::ContactPointConfirmedEvent& event)
{
    HeapScope scope("Engine");
    EntityHandle* a = GetCollidableOwnerHandle(event.m_collidableA);
    EntityHandle* b = GetCollidableOwnerHandle(event.m_collidableB);
    if (a == nullptr || b == nullptr)
        return;
    // Decided by the step job rather than the thread, so a step gives the same events
    // whichever thread took it; the step job is the list's only writer.
    if (platform::kit::World::IsInStepJob()) {
        RecordContact(event);
        return;
    }
    DeliverContact(a, b, event);
}

// Both sides get the same event with A and B unswapped, so a hook has to work out for itself which
// collidable is its own.
void DeliverContact(EntityHandle* a, EntityHandle* b, const platform::kit::ContactPointConfirmedEvent& event)
{
    if (Entity* entity = EntityOf(a))
        entity->OnContactPoint(b, event);
    if (Entity* entity = EntityOf(b))
        entity->OnContactPoint(a, event);
}

void ContactListener::RecordContact(const platform::kit::ContactPointConfirmedEvent& event)
{
    if (event.m_type != platform::kit::ContactTypeManifold || event.m_contactPoint == nullptr)
        return;
    ContactRecordList& list = ContactRecordList::Instance();
    // With 256 records stored, a further contact is dropped before any reference is taken, so
    // nothing is left to release for it.
    if (list.count >= ContactRecordList::Capacity)
        return;
    ContactRecord& record = list.records[list.count];
    // Taken on each collidable's direct owner, not its root's, and ReleaseRecord has to drop them
    // on the same object.
    for (const platform::kit::Collidable* collidable : {event.m_collidableA, event.m_collidableB})
        if (collidable != nullptr && collidable->GetOwner() != nullptr)
            collidable->GetOwner()->AddReference();
    record.position = ToVector(event.m_contactPoint->m_position);
    record.normal = ToVector(event.m_contactPoint->m_separatingNormal);
    record.collidableA = event.m_collidableA;
    record.collidableB = event.m_collidableB;
    // Tokens are stored instead of handle pointers, so that a handle freed before delivery can be
    // recognised by a failed lookup.
    for (auto [collidable, owner] :
         {std::pair{event.m_collidableA, &record.ownerA}, {event.m_collidableB, &record.ownerB}}) {
        const EntityHandle* handle = GetCollidableOwnerHandle(collidable);
        *owner = handle != nullptr ? handle->GetToken() : 0;
    }
    record.distance = event.m_contactPoint->m_separatingNormal.w;
    record.projectedVelocity = event.m_projectedVelocity;
    // Raised last, once the slot is filled, because the count is what makes a record part of the
    // list.
    ++list.count;
}
