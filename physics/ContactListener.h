#pragma once

#include "core/Vector.h"
#include "platform/physics/Listeners.h"

#include <cstdint>

// One contact found during a step, kept until the next step hands it over.
struct ContactRecord
{
    Vector position = Vector::ZeroVector;
    // The separating normal; w holds the distance.
    Vector normal = Vector::ZeroVector;
    const platform::kit::Collidable* collidableA = nullptr;
    const platform::kit::Collidable* collidableB = nullptr;
    // The tokens of the collidables' owner handles when the point was found (0: none). The
    // handles may be freed before the next step hands the record over (a level's unload), while
    // the bodies the record keeps alive still name them.
    uint32_t ownerA = 0;
    uint32_t ownerB = 0;
    float distance = 0.0f;
    float projectedVelocity = 0.0f;
};

// The contacts recorded during one step. One writer (the step job, on the worker or the main
// thread) and one reader (the main thread, at the start of the next step), never at once: no
// lock.
struct ContactRecordList
{
    static constexpr int32_t Capacity = 256;

    // The list, built before the program starts. A record holds a reference on the objects of
    // both collidables until it is handed over or cleared, so they outlive it.
    static ContactRecordList& Instance();

    int32_t reserved = 0;
    int32_t count = 0;
    ContactRecord records[Capacity];
};

// Empties the list, dropping its references.
void ClearContactRecords();

// The game's listener on the world. A contact confirmed during the step job is recorded for
// the next step, whichever thread runs the job, and then reaches both entities' contact hooks
// on the main thread; one confirmed elsewhere (on the main thread) reaches them at once.
class ContactListener final : public platform::kit::ContactListener {
public:
    // Lets both entities filter the point (either may reject it).
    void OnContactPointAdded(platform::kit::ContactPointAddedEvent& event) override;
    // In the step job: RecordContact; elsewhere: OnContactPoint of both entities.
    void OnContactPointConfirmed(platform::kit::ContactPointConfirmedEvent& event) override;
    // Appends a manifold point's record while the list has room; other points are dropped.
    static void RecordContact(const platform::kit::ContactPointConfirmedEvent& event);
};

class Entity;
class EntityHandle;

// The owner handle of a collidable's root: its property OwnerEntityProperty, or null.
EntityHandle* GetCollidableOwnerHandle(const platform::kit::Collidable* collidable);

// OnContactPoint of A's entity with B's handle, then of B's entity with A's handle; a side
// whose entity is gone is skipped. Main thread only.
void DeliverContact(EntityHandle* a, EntityHandle* b, const platform::kit::ContactPointConfirmedEvent& event);

// True while the recorded contacts of the last step are handed to the contact hooks: a hook
// that keeps its own record of the step's contacts leaves these alone.
bool IsDeliveringRecordedContacts();

// Queues "OnCollisionDetected" on the own entity's channel for the point, as the contact hooks
// of models and collision entities raise it: the own handle as the scene holds it (null when it
// does not), the other handle, the point, and the indices of the own and the other collidable's
// bodies in their entities' physics components (-1 when none).
void QueueCollisionEvent(Entity& own, EntityHandle* other, const platform::kit::Collidable* ownCollidable,
                         const platform::kit::Collidable* otherCollidable,
                         const platform::kit::ContactPointConfirmedEvent& event);
