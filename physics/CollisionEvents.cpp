#include "core/HeapScope.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/EntityTypeRegistry.h"
#include "engine/entity/PhysicsComponent.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "engine/scene/SceneManager.h"
#include "physics/ContactListener.h"
#include "physics/PhysicsWorldManager.h"
#include "platform/physics/Body.h"

namespace {

constexpr const char* CollisionEventName = "OnCollisionDetected";
constexpr uint32_t CollisionEventReservation = 256;

// The rigid body that owns a collidable of an entity (broad-phase type entity), or null.
const platform::kit::RigidBody* BodyOf(const platform::kit::Collidable* collidable)
{
    if (collidable == nullptr || collidable->GetType() != platform::kit::Collidable::TypeEntity)
        return nullptr;
    return static_cast<const platform::kit::RigidBody*>(collidable->GetOwner());
}

int32_t BodyIndexOf(Entity* entity, const platform::kit::RigidBody* body)
{
    PhysicsComponent* component = entity->GetPhysicsComponent();
    return component != nullptr ? component->GetBodyIndex(body) : -1;
}

// Drops the references a record holds on the objects of its collidables.
void ReleaseRecord(ContactRecord& record)
{
    for (const platform::kit::Collidable* collidable : {record.collidableA, record.collidableB})
        if (collidable != nullptr && collidable->GetOwner() != nullptr)
            collidable->GetOwner()->RemoveReference();
    record = ContactRecord{};
}

} // namespace

void PhysicsWorldManager::DispatchRecordedContacts()
{
    ScopedPhysicsLock lock;
    ContactRecordList& list = ContactRecordList::Instance();
    while (list.count > 0) {
        ContactRecord& record = list.records[list.count - 1];
        EntityHandle* a = GetCollidableOwnerHandle(record.collidableA);
        EntityHandle* b = GetCollidableOwnerHandle(record.collidableB);
        RaiseCollisionEvent(a, b, 0, record);
        RaiseCollisionEvent(b, a, 1, record);
        ReleaseRecord(record);
        --list.count;
    }
}

void ClearContactRecords()
{
    ContactRecordList& list = ContactRecordList::Instance();
    while (list.count > 0) {
        ReleaseRecord(list.records[list.count - 1]);
        --list.count;
    }
}

void PhysicsWorldManager::RaiseCollisionEvent(EntityHandle* own, EntityHandle* other, int32_t side,
                                              const ContactRecord& record)
{
    Entity* ownEntity = own != nullptr ? own->GetEntity() : nullptr;
    Entity* otherEntity = other != nullptr ? other->GetEntity() : nullptr;
    if (ownEntity == nullptr || otherEntity == nullptr)
        return;
    const platform::kit::Collidable* ownCollidable = side == 0 ? record.collidableA : record.collidableB;
    const platform::kit::Collidable* otherCollidable = side == 0 ? record.collidableB : record.collidableA;
    const int32_t ownIndex = BodyIndexOf(ownEntity, BodyOf(ownCollidable));
    const int32_t otherIndex = BodyIndexOf(otherEntity, BodyOf(otherCollidable));

    EntityTypeFactory* models = nullptr;
    if (!EntityTypeRegistry::Find(SceneManager::ModelTypeName, models) || !ownEntity->IsA(models))
        return;
    EventChannel* channel = ownEntity->GetChannel();
    if (channel == nullptr)
        return;
    EntityHandle* ownHandle = GetSceneManager().GetEntity(ownEntity->GetEntityID());
    HeapScope scope("Engine");
    void* payload = channel->QueueEvent(CollisionEventName, CollisionEventReservation);
    if (payload == nullptr)
        return;
    EventArgsWriter writer(payload, CollisionEventReservation);
    EventArgs::PackPointer(writer, ownHandle);
    EventArgs::PackPointer(writer, other);
    EventArgs::PackVector(writer, record.position);
    EventArgs::PackVector(writer, record.normal);
    EventArgs::PackFloat(writer, record.distance);
    EventArgs::PackFloat(writer, record.projectedVelocity);
    EventArgs::PackInt(writer, ownIndex);
    EventArgs::PackInt(writer, otherIndex);
    EventSystem::Instance().CommitQueuedEvent();
}
