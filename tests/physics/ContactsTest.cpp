/*
 * Follows contact points from the physics step to the entities that own the bodies. A point found
 * in a step is first offered to both owners, who may reject it; confirmed points go into a bounded
 * record list, and the next step, or a direct call to DispatchRecordedContacts, hands them to the
 * owners' hooks. A model's hook queues a collision event, which reaches m_events only after the
 * event system is flushed. Some tests run real bodies through whole steps, others build a
 * notification by hand to reach one stage alone. The list is shared through a service slot and
 * holds references to the bodies it names.
 */
#include "PhysicsTestFixture.h"

#include "engine/events/EventSystem.h"
#include "engine/services/ServiceTable.h"
#include "platform/physics/Jobs.h"
#include "platform/physics/World.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace physicstest;
namespace kit = platform::kit;

using ContactsTest = PhysicsTest;

// A test-made body in the manager's world, owned by the entity (no component).
kit::RigidBody* AddOwnedBody(Entity* owner, const kit::Vector4& position, kit::MotionType motion, float radius = 0.5f)
{
    kit::SphereShape* shape = kit::SphereShape::Create(radius);
    kit::RigidBodyCinfo info;
    info.m_shape = shape;
    info.m_position = position;
    info.m_motionType = motion;
    info.m_collisionFilterInfo = CollisionLayers::EnvironmentCritical;
    kit::RigidBody* body = kit::RigidBody::Create(info);
    // The owner property holds a pointer to the entity's handle. Contact handling goes from a body
    // to its entity through it, so a body without it has no one to notify.
    kit::PropertyValue owner_;
    owner_.SetPointer(EntityHandle::Get(owner->GetEntityID()));
    body->SetProperty(OwnerEntityProperty, owner_);
    GetPhysicsWorldManager()->GetWorld()->AddEntity(body);
    // Once the creation reference is dropped, the world holds the only one. The returned pointer
    // is therefore good only while the body stays in the world or something else refers to it,
    // which the reference counts tested further down rely on.
    body->RemoveReference();
    shape->RemoveReference();
    return body;
}

// A confirmed notification of a manifold point between the two bodies.
struct Notification
{
    // The fourth component of the normal is the contact distance, so a record made from this point
    // has -0.25 both in normal.w and in distance.
    kit::ContactPoint m_point{{1.0f, 2.0f, 3.0f, 0.0f}, {0.0f, 1.0f, 0.0f, -0.25f}};
    kit::ContactPointConfirmedEvent m_event;

    // The event points at m_point inside this same object and at the bodies' collidables. The
    // object must outlive the call that takes the event, and a copy would still point at the
    // original's point.
    Notification(const kit::RigidBody* a, const kit::RigidBody* b, int32_t type = kit::ContactTypeManifold)
    {
        m_event.m_collidableA = a->GetCollidable();
        m_event.m_collidableB = b->GetCollidable();
        m_event.m_contactPoint = &m_point;
        m_event.m_projectedVelocity = -4.0f;
        m_event.m_type = type;
    }
};

TEST_F(ContactsTest, TwoFallingModelsQueueTheirEventsAtTheNextStepNewestRecordFirst)
{
    // A ball falls onto a fixed slab; both are model entities.
    PhysicsAssetWriter ballAsset;
    const uint32_t system = ballAsset.AddSystem("ball");
    PhysicsAssetWriter::Body ball;
    ball.m_name = "Ball";
    ball.m_shape = ballAsset.AddBox(0.5f, 0.5f, 0.5f, 0.05f);
    ball.m_mass = 1.0f;
    ballAsset.AddBody(system, ball);
    ModelStub* falling = AddStub("Falling", Vector(0.0f, 1.2f, 0.0f, 1.0f), LoadAsset(ballAsset, 7));
    ModelStub* slab = AddStub("Slab", Vector(0.0f, 0.0f, 0.0f, 1.0f), BoxAsset(8, 0.0f, 0.5f, "Slab"),
                              CollisionLayers::EnvironmentFixed);
    falling->m_physics.SetLinearVelocity(Vector(0.0f, -6.0f, 0.0f, 0.0f));

    // Step until the step finds the contact; the list then holds its records.
    ContactRecordList& list = ContactRecordList::Instance();
    // The limit of ten frames ends the loop if no contact ever comes; the assertion after it then
    // reports the failure.
    for (int i = 0; i < 10 && list.count == 0; ++i)
        Frame();
    ASSERT_GT(list.count, 0);
    EXPECT_EQ(std::count(falling->m_log.begin(), falling->m_log.end(), "OnContactPoint Slab"), 0)
        << "the step's contacts wait for the next step";
    EXPECT_GT(std::count(falling->m_log.begin(), falling->m_log.end(), "FilterContact Slab"), 0)
        << "points are offered to both entities during the step";
    // The records are copied because the next step empties the list before the comparison below
    // can use them.
    std::vector<ContactRecord> records(list.records, list.records + list.count);
    EventSystem::Instance().FlushQueuedEvents();
    EXPECT_TRUE(m_events.empty());

    // The next step hands them over: per record, newest first, first side then second.
    falling->m_physics.SetLinearVelocity(Vector(0.0f, 0.0f, 0.0f, 0.0f));
    Frame();
    EventSystem::Instance().FlushQueuedEvents();
    ASSERT_EQ(m_events.size(), records.size() * 2);
    EntityHandle* fallingHandle = HandleOf(falling);
    EntityHandle* slabHandle = HandleOf(slab);
    for (size_t i = 0; i < records.size(); ++i) {
        // Hand-over runs from the newest record to the oldest, so the copy is read backwards: with
        // three records, i = 0 takes index 2 and i = 2 takes index 0. Record i fills events 2i and
        // 2i + 1.
        const ContactRecord& record = records[records.size() - 1 - i];
        const CollisionEvent& first = m_events[2 * i];
        const CollisionEvent& second = m_events[2 * i + 1];
        // The first event of a pair belongs to the owner of collidableA, and the second mirrors it
        // with own and other swapped.
        EntityHandle* ownerA = GetCollidableOwnerHandle(record.collidableA);
        EXPECT_EQ(first.m_own, ownerA);
        EXPECT_EQ(first.m_other, second.m_own);
        EXPECT_EQ(second.m_other, first.m_own);
        EXPECT_TRUE((first.m_own == fallingHandle && first.m_other == slabHandle) ||
                    (first.m_own == slabHandle && first.m_other == fallingHandle));
        // Both sides receive the same position, normal and velocity. The normal is not turned
        // round for the second entity, so a handler that needs a direction must work out which
        // side it is on.
        for (const CollisionEvent* event : {&first, &second}) {
            EXPECT_EQ(event->m_position.x, record.position.x);
            EXPECT_EQ(event->m_position.y, record.position.y);
            EXPECT_EQ(event->m_normal.y, record.normal.y);
            EXPECT_EQ(event->m_normal.w, record.distance);
            EXPECT_EQ(event->m_distance, record.distance);
            EXPECT_EQ(event->m_projectedVelocity, record.projectedVelocity);
            EXPECT_EQ(event->m_ownBody, 0) << "each entity's first body";
            EXPECT_EQ(event->m_otherBody, 0);
            EXPECT_EQ(event->m_size, 256u);
        }
    }
    EXPECT_LT(records.back().projectedVelocity, 0.0f) << "the ball was coming down";
}

TEST_F(ContactsTest, ARecordReachesBothContactHooksAndBodiesOfNoComponentGiveMinusOne)
{
    ModelStub* model = AddStub("Model", Vector(0.0f, 0.0f, 0.0f, 1.0f));
    LoggingEntity* plain = Add("Plain");
    // Neither body comes from a physics component; the owner property alone ties it to its entity.
    // No step runs in this test, so the only contact is the one recorded by hand.
    const kit::RigidBody* a = AddOwnedBody(model, {0.0f, 0.0f, 0.0f, 0.0f}, kit::MotionType::Fixed);
    const kit::RigidBody* b = AddOwnedBody(plain, {0.0f, 5.0f, 0.0f, 0.0f}, kit::MotionType::Fixed);
    Notification manifold(a, b);
    manifold.m_point.m_position = {1.0f, 2.0f, 3.0f, 0.0f};
    ContactListener::RecordContact(manifold.m_event);
    // The plain entity's hook is the base one, which raises nothing.
    Manager().DispatchRecordedContacts();
    EXPECT_EQ(model->m_log, (std::vector<std::string>{"OnContactPoint Plain"}));
    EventSystem::Instance().FlushQueuedEvents();
    // One record gives one event here instead of two, because only the model's hook queues one.
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0].m_own, HandleOf(model));
    EXPECT_EQ(m_events[0].m_other, HandleOf(plain));
    // The body index is looked up in the entity's component. These bodies belong to none, so both
    // indexes are -1, where the first body of a component gives 0.
    EXPECT_EQ(m_events[0].m_ownBody, -1);
    EXPECT_EQ(m_events[0].m_otherBody, -1);
    EXPECT_EQ(m_events[0].m_position.z, 3.0f);
}

TEST_F(ContactsTest, TheOwnHandleIsTheScenesOrNull)
{
    ModelStub* model = AddStub("Model", Vector(0.0f, 0.0f, 0.0f, 1.0f));
    LoggingEntity* other = Add("Other");
    const kit::RigidBody* a = AddOwnedBody(model, {0.0f, 0.0f, 0.0f, 0.0f}, kit::MotionType::Fixed);
    const kit::RigidBody* b = AddOwnedBody(other, {0.0f, 5.0f, 0.0f, 0.0f}, kit::MotionType::Fixed);
    Notification manifold(a, b);
    SceneManager::Instance().RemoveEntity(HandleOf(model));
    // The entity object still exists but has left the scene. Its own handle is looked up through
    // the scene and comes back null, while the other handle is passed in and arrives unchanged.
    QueueCollisionEvent(*model, HandleOf(other), manifold.m_event.m_collidableA, manifold.m_event.m_collidableB,
                        manifold.m_event);
    EventSystem::Instance().FlushQueuedEvents();
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0].m_own, nullptr);
    EXPECT_EQ(m_events[0].m_other, HandleOf(other));
}

TEST_F(ContactsTest, OutsideTheStepBothEntitiesHearAtOnceARecordKeepsTheManifoldPoint)
{
    ModelStub* first = AddStub("First", Vector(0.0f, 0.0f, 0.0f, 1.0f));
    ModelStub* second = AddStub("Second", Vector(0.0f, 0.0f, 0.0f, 1.0f));
    const kit::RigidBody* a = AddOwnedBody(first, {0.0f, 0.0f, 0.0f, 0.0f}, kit::MotionType::Fixed);
    const kit::RigidBody* b = AddOwnedBody(second, {0.0f, 9.0f, 0.0f, 0.0f}, kit::MotionType::Fixed);
    ContactListener& listener = *Manager().GetContactListener();

    Notification onMain(a, b);
    // No step is running, so the listener calls both hooks straight away and records nothing.
    listener.OnContactPointConfirmed(onMain.m_event);
    EXPECT_EQ(first->m_log, (std::vector<std::string>{"OnContactPoint Second"}));
    EXPECT_EQ(second->m_log, (std::vector<std::string>{"OnContactPoint First"}));
    EXPECT_EQ(ContactRecordList::Instance().count, 0);

    Notification manifold(a, b);
    Notification timeOfImpact(a, b, kit::ContactTypeTimeOfImpact);
    // RecordContact only stores the point and calls no hook, which is why the first entity's log
    // stays at one entry.
    ContactListener::RecordContact(manifold.m_event);
    ContactListener::RecordContact(timeOfImpact.m_event);
    EXPECT_EQ(first->m_log.size(), 1u);
    ASSERT_EQ(ContactRecordList::Instance().count, 1) << "the time-of-impact point is not recorded";
    const ContactRecord& record = ContactRecordList::Instance().records[0];
    EXPECT_EQ(record.collidableA, a->GetCollidable());
    EXPECT_EQ(record.collidableB, b->GetCollidable());
    EXPECT_EQ(record.position.y, 2.0f);
    EXPECT_EQ(record.normal.w, -0.25f);
    EXPECT_EQ(record.distance, -0.25f);
    EXPECT_EQ(record.projectedVelocity, -4.0f);

    // A body that no entity owns takes part in nothing.
    kit::SphereShape* shape = kit::SphereShape::Create(1.0f);
    kit::RigidBodyCinfo info;
    info.m_shape = shape;
    // This body never enters the world and gets no owner property. The test keeps the creation
    // reference itself and must release it at the end.
    kit::RigidBody* stray = kit::RigidBody::Create(info);
    Notification unowned(a, stray);
    listener.OnContactPointConfirmed(unowned.m_event);
    EXPECT_EQ(ContactRecordList::Instance().count, 1);
    EXPECT_EQ(first->m_log.size(), 1u);
    stray->RemoveReference();
    shape->RemoveReference();
}

// The step's contacts are recorded and handed over at the next step, whichever thread took
// the step: the worker (the main thread waiting first) or the main thread (the worker not
// woken).
TEST_F(ContactsTest, AContactDuringTheStepIsRecordedWhicheverThreadTookTheStep)
{
    ModelStub* slab = AddStub("Slab", Vector(0.0f, 0.0f, 0.0f, 1.0f), BoxAsset(8, 0.0f, 20.0f, "Slab"),
                              CollisionLayers::EnvironmentFixed);
    (void)slab;
    kit::JobQueue* queue = Manager().GetJobQueue();
    kit::CpuJobThreadPool* pool = Manager().GetThreadPool();
    ASSERT_NE(pool, nullptr);
    uint32_t cacheKey = 20;
    for (bool onWorker : {true, false}) {
        SCOPED_TRACE(onWorker ? "worker" : "main thread");
        // The two passes drop their boxes at x = -10 and x = 10 on the same wide slab, and the
        // increasing key gives each box an asset key of its own.
        ModelStub* box =
            AddStub("Box", Vector(onWorker ? -10.0f : 10.0f, 21.2f, 0.0f, 1.0f), BoxAsset(cacheKey++, 1.0f));
        box->m_physics.SetLinearVelocity(Vector(0.0f, -6.0f, 0.0f, 0.0f));
        // Events from the first pass would otherwise be counted in the second.
        m_events.clear();
        ContactRecordList& list = ContactRecordList::Instance();
        for (int i = 0; i < 10 && list.count == 0; ++i) {
            // The step is taken by hand here instead of through Frame, so the test hands over any
            // old records itself before starting a new one.
            Manager().DispatchRecordedContacts();
            ASSERT_TRUE(World()->InitMtStep(queue, PhysicsWorldManager::StepSeconds));
            if (onWorker) {
                pool->ProcessAllJobs(queue);
                // FinishStep must not run while the worker still has jobs, so the main thread
                // waits here first.
                pool->WaitForCompletion();
            } else {
                // The pool is not started in this branch; the calling thread takes the jobs from
                // the queue itself.
                queue->ProcessAllJobs();
            }
            ASSERT_EQ(queue->GetNumQueuedJobs(), 0);
            Manager().FinishStep();
        }
        ASSERT_GT(list.count, 0);
        EXPECT_EQ(std::count(box->m_log.begin(), box->m_log.end(), "OnContactPoint Slab"), 0)
            << "the step's contacts wait for the next step";
        // The count is saved because the Frame below empties the list while handing the records
        // over.
        const int32_t recorded = list.count;
        EventSystem::Instance().FlushQueuedEvents();
        EXPECT_TRUE(m_events.empty());

        box->m_physics.SetLinearVelocity(Vector(0.0f, 0.0f, 0.0f, 0.0f));
        Frame();
        EventSystem::Instance().FlushQueuedEvents();
        EXPECT_EQ(m_events.size(), static_cast<size_t>(recorded) * 2);
        for (const CollisionEvent& event : m_events)
            EXPECT_TRUE(event.m_own == HandleOf(box) || event.m_other == HandleOf(box));
        // With the box detached, the extra frame hands over whatever the last one recorded.
        // Records left in the list would end the stepping loop of the second pass before its first
        // step.
        box->Detach();
        Frame();
    }
}

// The step records into the list in the service slot, the one the next step drains.
TEST_F(ContactsTest, AListInstalledThroughTheTableTakesTheStepsContacts)
{
    AddStub("Slab", Vector(0.0f, 0.0f, 0.0f, 1.0f), BoxAsset(8, 0.0f, 20.0f, "Slab"),
            CollisionLayers::EnvironmentFixed);
    ModelStub* box = AddStub("Box", Vector(0.0f, 21.2f, 0.0f, 1.0f), BoxAsset(20, 1.0f));
    box->m_physics.SetLinearVelocity(Vector(0.0f, -6.0f, 0.0f, 0.0f));
    ContactRecordList& builtIn = ContactRecordList::Instance();
    // Puts a separate list into the service slot for the length of the test. The members are
    // initialised in order, so the list exists before it is installed.
    struct Installed
    {
        std::unique_ptr<ContactRecordList> m_list = std::make_unique<ContactRecordList>();
        ContactRecordList* m_previous = InstallService(&ServiceTable::m_contactRecords, m_list.get());
        ~Installed()
        {
            // Clearing must come before the slot is restored, since it acts on the list installed
            // at that moment. The list itself is freed only after this body ends, when the slot no
            // longer points at it.
            ClearContactRecords();
            InstallService(&ServiceTable::m_contactRecords, m_previous);
        }
    } slot;
    ContactRecordList* installed = slot.m_list.get();
    kit::JobQueue* queue = Manager().GetJobQueue();
    kit::CpuJobThreadPool* pool = Manager().GetThreadPool();
    ASSERT_NE(pool, nullptr);
    // Nothing is handed over inside this loop; it stops at the first step that records something,
    // and those records wait for the call below.
    for (int i = 0; i < 10 && installed->count == 0; ++i) {
        ASSERT_TRUE(World()->InitMtStep(queue, PhysicsWorldManager::StepSeconds));
        pool->ProcessAllJobs(queue);
        pool->WaitForCompletion();
        Manager().FinishStep();
    }
    const int32_t recorded = installed->count;
    EXPECT_GT(recorded, 0);
    // The built-in list stays empty, so the step looked up the slot and did not write to a fixed
    // list.
    EXPECT_EQ(builtIn.count, 0);
    m_events.clear();
    Manager().DispatchRecordedContacts();
    EventSystem::Instance().FlushQueuedEvents();
    EXPECT_EQ(installed->count, 0);
    EXPECT_EQ(m_events.size(), static_cast<size_t>(recorded) * 2);
}

TEST_F(ContactsTest, ThreeHundredContactsOfOneStepKeepTheFirst256)
{
    ModelStub* floorOwner = AddStub("Floor", Vector(0.0f, 0.0f, 0.0f, 1.0f));
    ModelStub* ballsOwner = AddStub("Balls", Vector(0.0f, 0.0f, 0.0f, 1.0f));
    // A half height of 0.5 puts the top of the floor at y = 0.5. A ball of radius 0.5 at y = 0.99
    // reaches down to 0.49 and so overlaps it by 0.01.
    kit::BoxShape* floorShape = kit::BoxShape::Create({200.0f, 0.5f, 200.0f, 0.0f}, 0.05f);
    kit::RigidBodyCinfo floorInfo;
    floorInfo.m_shape = floorShape;
    floorInfo.m_motionType = kit::MotionType::Fixed;
    floorInfo.m_collisionFilterInfo = CollisionLayers::EnvironmentFixed;
    kit::RigidBody* floor = kit::RigidBody::Create(floorInfo);
    kit::PropertyValue owner;
    owner.SetPointer(HandleOf(floorOwner));
    floor->SetProperty(OwnerEntityProperty, owner);
    World()->AddEntity(floor);
    floor->RemoveReference();
    floorShape->RemoveReference();
    // 300 balls, each resting a little into the floor: one new point each.
    for (int i = 0; i < 300; ++i)
        AddOwnedBody(
            ballsOwner,
            {static_cast<float>(i % 20) * 3.0f - 30.0f, 0.99f, static_cast<float>(i / 20) * 3.0f - 30.0f, 0.0f},
            kit::MotionType::Dynamic);
    // The balls stand 3 units apart with a radius of 0.5, so they touch the floor but not each
    // other. One step then finds 300 points for a list that holds 256.
    Frame();
    EXPECT_EQ(ContactRecordList::Instance().count, ContactRecordList::Capacity);
    // The next step hands every record over (the event buffer keeps what fits).
    Frame();
    // The balls still rest on the floor after this second step, yet the list is empty: a contact
    // that persists is not recorded again.
    EXPECT_EQ(ContactRecordList::Instance().count, 0);
    EventSystem::Instance().FlushQueuedEvents();
    EXPECT_FALSE(m_events.empty());
}

TEST_F(ContactsTest, AFoundPointIsOfferedToBothEntitiesEitherMayRejectIt)
{
    ModelStub* first = AddStub("First", Vector(0.0f, 0.0f, 0.0f, 1.0f));
    ModelStub* second = AddStub("Second", Vector(0.0f, 0.0f, 0.0f, 1.0f));
    const kit::RigidBody* a = AddOwnedBody(first, {0.0f, 0.0f, 0.0f, 0.0f}, kit::MotionType::Fixed);
    const kit::RigidBody* b = AddOwnedBody(second, {0.0f, 9.0f, 0.0f, 0.0f}, kit::MotionType::Fixed);
    kit::ContactPointAddedEvent event;
    event.m_bodyA = a->GetCollidable();
    event.m_bodyB = b->GetCollidable();
    // Both hooks are asked even though the bodies are nine units apart, because the listener is
    // called directly. The status stays at Accept when neither entity objects.
    Manager().GetContactListener()->OnContactPointAdded(event);
    EXPECT_EQ(first->m_log, (std::vector<std::string>{"FilterContact Second"}));
    EXPECT_EQ(second->m_log, (std::vector<std::string>{"FilterContact First"}));
    EXPECT_EQ(event.m_status, kit::ContactPointAccept::Accept);
    // The stub refuses contacts with the handle stored in m_rejected. Only the second entity
    // objects here, and one refusal is enough to reject the point.
    second->m_rejected = HandleOf(first);
    Manager().GetContactListener()->OnContactPointAdded(event);
    EXPECT_EQ(event.m_status, kit::ContactPointAccept::Reject);
}

TEST_F(ContactsTest, AnEntityThatRejectsTheOtherIsNotStoppedByIt)
{
    // The first pass is the control: the same drop without a rejection must end on the slab, so a
    // fall in the second pass can only come from the rejection.
    for (bool reject : {false, true}) {
        ModelStub* slab = AddStub("Slab", Vector(0.0f, 0.0f, 0.0f, 1.0f), BoxAsset(10, 0.0f, 0.5f, "Slab"),
                                  CollisionLayers::EnvironmentFixed);
        ModelStub* box = AddStub("Box", Vector(0.0f, 1.1f, 0.0f, 1.0f), BoxAsset(11, 1.0f));
        if (reject)
            box->m_rejected = HandleOf(slab);
        box->m_physics.SetLinearVelocity(Vector(0.0f, -3.0f, 0.0f, 0.0f));
        for (int i = 0; i < 15; ++i)
            Frame();
        // The slab is centred at y = 0 and a resting box sits at about y = 1. Below -0.3 it has
        // clearly passed into or through the slab, while above 0.8 it is being held up.
        if (reject)
            EXPECT_LT(Position(box).y, -0.3f) << "it fell through";
        else
            EXPECT_GT(Position(box).y, 0.8f) << "it rests on the slab";
        // Both models leave before the next pass, which places new ones at the same positions.
        box->Detach();
        slab->Detach();
    }
}

TEST_F(ContactsTest, ARecordKeepsItsBodiesAliveUntilItIsHandedOver)
{
    ModelStub* first = AddStub("First", Vector(0.0f, 0.0f, 0.0f, 1.0f));
    ModelStub* second = AddStub("Second", Vector(0.0f, 0.0f, 0.0f, 1.0f));
    kit::RigidBody* a = AddOwnedBody(first, {0.0f, 0.0f, 0.0f, 0.0f}, kit::MotionType::Fixed);
    kit::RigidBody* b = AddOwnedBody(second, {0.0f, 9.0f, 0.0f, 0.0f}, kit::MotionType::Fixed);
    Notification manifold(a, b);
    ContactListener::RecordContact(manifold.m_event);
    ASSERT_EQ(ContactRecordList::Instance().count, 1);
    // The game takes the body out of the world (and so drops the last other reference).
    EXPECT_EQ(a->GetReferenceCount(), 2);
    World()->RemoveEntity(a);
    EXPECT_EQ(a->GetReferenceCount(), 1);
    // Handing the record over releases the last reference to the first body, so its pointer must
    // not be used after this frame.
    Frame();
    EventSystem::Instance().FlushQueuedEvents();
    // Leaving the world does not silence the contact: both owners still have their handles, so
    // both events arrive.
    EXPECT_EQ(m_events.size(), 2u);
    EXPECT_EQ(ContactRecordList::Instance().count, 0);
    EXPECT_EQ(b->GetReferenceCount(), 1) << "only the world's again";
}

// A level's unload takes its entities out of the scene and frees their handles while the last
// step's records wait for the next step (the front end's first): their bodies, kept alive by
// the records, still name the freed handles, so a record goes by the handles it found.
TEST_F(ContactsTest, ARecordWhoseHandleWasFreedReachesNoOne)
{
    ModelStub* leaving = AddStub("Leaving", Vector(0.0f, 0.0f, 0.0f, 1.0f));
    ModelStub* staying = AddStub("Staying", Vector(0.0f, 0.0f, 0.0f, 1.0f));
    kit::RigidBody* a = AddOwnedBody(leaving, {0.0f, 0.0f, 0.0f, 0.0f}, kit::MotionType::Fixed);
    const kit::RigidBody* b = AddOwnedBody(staying, {0.0f, 9.0f, 0.0f, 0.0f}, kit::MotionType::Fixed);
    Notification manifold(a, b);
    ContactListener::RecordContact(manifold.m_event);
    ASSERT_EQ(ContactRecordList::Instance().count, 1);
    // From here on only the record keeps this body alive.
    World()->RemoveEntity(a);
    SceneManager::Instance().RemoveEntity(HandleOf(leaving));
    // The handle is first unbound from its entity and then purged, because the purge frees only
    // unbound handles. The body's owner property still holds the old pointer, which must not be
    // followed any more.
    EntityHandle::ClearHandle(leaving->GetEntityID());
    EntityHandle::PurgeUnbound();
    Manager().DispatchRecordedContacts();
    EventSystem::Instance().FlushQueuedEvents();
    EXPECT_TRUE(m_events.empty());
    // The record is dropped as a whole: the entity that stayed hears nothing either, although its
    // own handle is still good.
    EXPECT_TRUE(staying->m_log.empty());
    EXPECT_EQ(ContactRecordList::Instance().count, 0);
}

TEST_F(ContactsTest, DestroyingTheWorldDropsTheRecords)
{
    ModelStub* first = AddStub("First", Vector(0.0f, 0.0f, 0.0f, 1.0f));
    ModelStub* second = AddStub("Second", Vector(0.0f, 0.0f, 0.0f, 1.0f));
    const kit::RigidBody* a = AddOwnedBody(first, {0.0f, 0.0f, 0.0f, 0.0f}, kit::MotionType::Fixed);
    const kit::RigidBody* b = AddOwnedBody(second, {0.0f, 9.0f, 0.0f, 0.0f}, kit::MotionType::Fixed);
    Notification manifold(a, b);
    ContactListener::RecordContact(manifold.m_event);
    ASSERT_EQ(ContactRecordList::Instance().count, 1);
    Manager().DestroyWorld();
    // The records are dropped as part of destroying the world, not at the next hand-over.
    EXPECT_EQ(ContactRecordList::Instance().count, 0);
    Manager().CreateWorld();
    // Both entities still exist and could receive events, so a step in the new world shows that
    // nothing from the old one is delivered late.
    Frame();
    EventSystem::Instance().FlushQueuedEvents();
    EXPECT_TRUE(m_events.empty());
}

} // namespace
