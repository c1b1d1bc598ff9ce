/*
 * Checks which entities a trigger volume reports as entered or left, and at what moment.
 * CreateTrigger places the volume, Body and Move put boxes in or out of it, and Update runs the
 * phantom before flushing the event queue. With an owner a report travels two routes: a callback
 * that writes to m_calls at once, and a queued event that reaches m_events only on a flush. Tests
 * that check the routes apart call the phantom or the flush directly instead of the fixture's
 * Update.
 */
#include "PhysicsTestFixture.h"

#include "engine/events/EventSystem.h"
#include "physics/CollisionDebugCommands.h"
#include "physics/CollisionLayers.h"
#include "physics/EntityHitListCollector.h"
#include "physics/TriggerPhantom.h"
#include "physics/VolumePhantoms.h"
#include "platform/physics/Phantoms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace physicstest {
namespace {

// The dimensions are full edge lengths, not half extents: an edge of 10 at the origin reaches from
// -5 to 5. They are passed on unchecked, so the tests can hand in zero, negative or NaN edges.
Volume TriggerPhantomBox(float x, float y, float z)
{
    Volume volume;
    volume.m_shape = ShapeBox;
    volume.m_dimensions = Vector(x, y, z, 0.0f);
    return volume;
}

Matrix TriggerPhantomAt(float x, float y, float z)
{
    Matrix m = Matrix::Identity;
    m.SetTranslationFromVector(Vector(x, y, z, 1.0f));
    return m;
}

// Trigger volumes on real kit phantoms over box bodies of model stubs; the callbacks and the
// entities' "TriggerEntered" / "TriggerExited" are logged as "+name", "-name".
class TriggerPhantomTest : public PhysicsTest {
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        EventChannel* root = EntityChannel::Instance()->GetChannel();
        // Both events are heard on the root channel, so one pair of handlers serves whichever
        // entity owns the trigger; the owner comes as the second argument.
        root->Subscribe("TriggerEntered", this, &TriggerPhantomTest::OnEntered);
        root->Subscribe("TriggerExited", this, &TriggerPhantomTest::OnExited);
        // Moving bodies; the world is never stepped, so they stay where they are put.
        m_box = BoxAsset(1, 1.0f);
    }
    void TearDown() override
    {
        // As a member, the phantom is destroyed only after TearDown has returned, so it has to
        // leave the world here, before the base class tears down.
        m_phantom.Remove();
        PhysicsTest::TearDown();
    }

    // Static, so that it can be passed as a plain function pointer. The log arrives through the
    // untyped pointer given to SetCallbacks, which must therefore point to a vector of strings.
    static void Entered(TriggerPhantom&, EntityHandle* entity, void* log)
    {
        static_cast<std::vector<std::string>*>(log)->push_back("+" + ModelStub::Name(entity));
    }
    static void Exited(TriggerPhantom&, EntityHandle* entity, void* log)
    {
        static_cast<std::vector<std::string>*>(log)->push_back("-" + ModelStub::Name(entity));
    }
    void OnEntered(EntityHandle* entity, EntityHandle* owner)
    {
        m_events.push_back("+" + ModelStub::Name(entity) + "@" + ModelStub::Name(owner));
    }
    void OnExited(EntityHandle* entity, EntityHandle* owner)
    {
        m_events.push_back("-" + ModelStub::Name(entity) + "@" + ModelStub::Name(owner));
    }

    // A 10-unit box at the origin owned by "Owner", logging its callbacks.
    void CreateTrigger(const Volume& volume = TriggerPhantomBox(10.0f, 10.0f, 10.0f))
    {
        // The owner starts without a body. Setting the callbacks after Create loses nothing,
        // because entities already inside are reported by the first update and not by Create.
        m_owner = AddStub("Owner", Vector::ZeroVector);
        m_phantom.Create(volume, Matrix::Identity, HandleOf(m_owner));
        m_phantom.SetCallbacks(&Entered, &Exited, &m_calls);
    }
    ModelStub* Body(const char* name, float x) { return AddStub(name, Vector(x, 0.0f, 0.0f, 1.0f), m_box); }
    // Replaces the whole matrix, so y and z go back to 0 and any turn is lost.
    static void Move(ModelStub* stub, float x) { stub->m_physics.SetWorldMatrix(TriggerPhantomAt(x, 0.0f, 0.0f)); }
    // The phantom's update, then the end-of-frame flush that delivers the entities' events.
    void Update()
    {
        m_phantom.Update();
        // The events are only queued during the phantom's update; flushing before it would deliver
        // them one update late.
        EventSystem::Instance().FlushQueuedEvents();
    }
    void Destroy(ModelStub* stub)
    {
        // Takes the body out and then clears the handle. The phantom is not told, so an entity
        // that was inside stays on its inside list.
        stub->Detach();
        EntityHandle::ClearHandle(stub->GetEntityID());
    }

    void* m_box = nullptr;
    ModelStub* m_owner = nullptr;
    TriggerPhantom m_phantom;
    std::vector<std::string> m_calls;
    std::vector<std::string> m_events;
};

using Log = std::vector<std::string>;

TEST_F(TriggerPhantomTest, SerialsGrowByOneAndMakeTheFilterInformation)
{
    TriggerPhantom first;
    TriggerPhantom second;
    // Neither phantom has been created yet, so the serial is given at construction.
    EXPECT_EQ(second.GetSerial(), first.GetSerial() + 1);
    EXPECT_GE(first.GetSerial(), 1);
    first.Create(TriggerPhantomBox(1.0f, 1.0f, 1.0f), Matrix::Identity, nullptr);
    ASSERT_NE(first.GetPhantom(), nullptr);
    // The serial fills the bits from 16 upwards and the low half is always 5: serial 3 gives
    // 0x00030005.
    EXPECT_EQ(first.GetPhantom()->GetCollisionFilterInfo(), (static_cast<uint32_t>(first.GetSerial()) << 16) + 5u);
    EXPECT_EQ(TriggerPhantom::FromObject(first.GetPhantom()), &first);
    EXPECT_TRUE(first.IsInWorld());
    first.Remove();
    EXPECT_EQ(first.GetPhantom(), nullptr);
}

// Each axis is judged alone, and 0.01 is a lower limit as well as a replacement: 0.001 is raised
// to it. Infinity also becomes 0.01 and not some largest size. NaN compares false with every
// number, so a plain less-than test would let it through.
TEST_F(TriggerPhantomTest, BadDimensionsBecomeOneHundredthOnTheirAxis)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        Vector in;
        Vector out;
    } cases[] = {
        {Vector(0.0f, 2.0f, 3.0f, 0.0f), Vector(0.01f, 2.0f, 3.0f, 0.0f)},
        {Vector(2.0f, -1.0f, 0.001f, 0.0f), Vector(2.0f, 0.01f, 0.01f, 0.0f)},
        {Vector(nan, inf, -inf, 0.0f), Vector(0.01f, 0.01f, 0.01f, 0.0f)},
    };
    for (const auto& c : cases) {
        TriggerPhantom phantom;
        phantom.Create(TriggerPhantomBox(c.in.x, c.in.y, c.in.z), Matrix::Identity, nullptr);
        EXPECT_FLOAT_EQ(phantom.GetVolume().m_dimensions.x, c.out.x);
        EXPECT_FLOAT_EQ(phantom.GetVolume().m_dimensions.y, c.out.y);
        EXPECT_FLOAT_EQ(phantom.GetVolume().m_dimensions.z, c.out.z);
        EXPECT_NE(phantom.GetPhantom(), nullptr);
        phantom.Remove();
    }
}

// The zero edge becomes 0.01, so the volume reaches only 0.005 to each side of x = 0 and the body
// at 0.6 stays clear of it.
TEST_F(TriggerPhantomTest, AZeroThickVolumeMeetsOnlyWhatCrossesItsPlane)
{
    CreateTrigger(TriggerPhantomBox(0.0f, 10.0f, 10.0f));
    Body("Crossing", 0.0f);
    Body("Beside", 0.6f);
    Update();
    EXPECT_EQ(m_calls, (Log{"+Crossing"}));
}

TEST_F(TriggerPhantomTest, AnEntityInsideAtCreationEntersAtTheFirstUpdate)
{
    Body("A", 0.0f);
    CreateTrigger();
    EXPECT_TRUE(m_calls.empty());
    Update();
    EXPECT_EQ(m_calls, (Log{"+A"}));
    EXPECT_EQ(m_events, (Log{"+A@Owner"}));
    // A stay is reported once, so a further update with nothing moved adds no call.
    Update();
    EXPECT_EQ(m_calls.size(), 1u);
}

TEST_F(TriggerPhantomTest, TheOwnersOwnBodiesNeverCount)
{
    CreateTrigger();
    // The body sits at the origin, in the middle of the volume, so only its belonging to the owner
    // keeps it out of the log.
    m_owner->Attach(m_box, CollisionLayers::EnvironmentCritical);
    Update();
    EXPECT_TRUE(m_calls.empty());
}

TEST_F(TriggerPhantomTest, APassThroughBetweenUpdatesCountsOnlyWithAQuery)
{
    CreateTrigger();
    ModelStub* a = Body("A", 30.0f);
    Update();
    // Both moves fall between two updates. The body is outside at each update, so its moment at x
    // = 0 leaves no trace.
    Move(a, 0.0f);
    Move(a, -30.0f);
    Update();
    EXPECT_TRUE(m_calls.empty());

    // The entity's own sweep through the volume: the collector counts it at the next update.
    platform::kit::ShapePhantom* probe =
        CreateShapePhantom(TriggerPhantomBox(1.0f, 1.0f, 1.0f), nullptr, nullptr, CollisionLayers::EnvironmentCritical);
    ASSERT_NE(probe, nullptr);
    {
        // The lock covers only the adding of the probe and is released at the end of this scope,
        // before the cast.
        ScopedPhysicsLock lock;
        lock.GetWorld()->AddPhantom(probe);
    }
    // The collector is given A's handle, so what the probe sweeps through is counted as touched by
    // A, although A's own body stays at x = -30.
    EntityHitListCollector collector(HandleOf(a));
    LinearCastPhantom(Vector(30.0f, 0.0f, 0.0f, 1.0f), Vector(-30.0f, 0.0f, 0.0f, 1.0f), probe, collector);
    ReleaseShapePhantom(probe);
    // The sweep only notes A as pending. The next update empties the list and reports the entry;
    // the one after finds A neither pending nor overlapping and reports the exit.
    EXPECT_EQ(m_phantom.GetPending().GetSize(), 1);
    Update();
    EXPECT_EQ(m_phantom.GetPending().GetSize(), 0);
    Update();
    EXPECT_EQ(m_calls, (Log{"+A", "-A"}));
    EXPECT_EQ(m_events, (Log{"+A@Owner", "-A@Owner"}));
}

TEST_F(TriggerPhantomTest, PhysicsAndThePendingListCountAnEntityOnce)
{
    CreateTrigger();
    ModelStub* a = Body("A", 0.0f);
    // A is known three times over: two pending calls, which the list merges into one, and its body
    // overlapping the volume. The update still reports a single entry.
    m_phantom.AddPending(HandleOf(a));
    m_phantom.AddPending(HandleOf(a));
    EXPECT_EQ(m_phantom.GetPending().GetSize(), 1);
    Update();
    EXPECT_EQ(m_calls, (Log{"+A"}));
}

TEST_F(TriggerPhantomTest, ADestroyedEntityGetsNoExitAndIsDroppedAtDisable)
{
    CreateTrigger();
    ModelStub* a = Body("A", 0.0f);
    Update();
    Destroy(a);
    Update();
    EXPECT_EQ(m_calls, (Log{"+A"}));
    // The dead handle is kept on the inside list without an exit being logged. Disabling then
    // clears the list, again without a report for it.
    EXPECT_EQ(m_phantom.GetInside().GetSize(), 1);
    m_phantom.SetEnabled(false);
    EventSystem::Instance().FlushQueuedEvents();
    EXPECT_EQ(m_calls, (Log{"+A"}));
    EXPECT_EQ(m_phantom.GetInside().GetSize(), 0);
}

TEST_F(TriggerPhantomTest, DisablingReportsExitsOnceAndEnablingReentersAtTheNextUpdate)
{
    CreateTrigger();
    Body("A", 0.0f);
    Body("B", 2.0f);
    Update();
    m_calls.clear();
    m_events.clear();
    // Disabling runs the exit callbacks straight away, with no update needed. The exit events
    // still wait in the queue, hence the flush.
    m_phantom.SetEnabled(false);
    EventSystem::Instance().FlushQueuedEvents();
    EXPECT_EQ(m_calls, (Log{"-A", "-B"}));
    EXPECT_EQ(m_events, (Log{"-A@Owner", "-B@Owner"}));
    EXPECT_FALSE(m_phantom.IsInWorld());
    // A second disable finds nothing left to report, and an update while disabled must not bring
    // the entities back in.
    m_phantom.SetEnabled(false);
    Update();
    EXPECT_EQ(m_calls.size(), 2u);
    m_phantom.SetEnabled(true);
    EXPECT_EQ(m_calls.size(), 2u);
    Update();
    ASSERT_EQ(m_calls.size(), 4u);
    // The order in which A and B re-enter is left open, so only the two new calls are sorted; the
    // exits before them keep their places.
    std::sort(m_calls.begin() + 2, m_calls.end());
    EXPECT_EQ(m_calls, (Log{"-A", "-B", "+A", "+B"}));
}

TEST_F(TriggerPhantomTest, WithinOneUpdateEveryEntryComesBeforeEveryExit)
{
    CreateTrigger();
    ModelStub* a = Body("A", 0.0f);
    ModelStub* b = Body("B", 2.0f);
    ModelStub* c = Body("C", 30.0f);
    ModelStub* d = Body("D", 40.0f);
    Update();
    m_calls.clear();
    // Leaving and entering moves alternate, so the grouping checked below cannot come from the
    // order of the moves. Only the signs are compared, as the order within each group is left
    // open.
    Move(a, 30.0f);
    Move(c, 1.0f);
    Move(b, 50.0f);
    Move(d, -1.0f);
    Update();
    ASSERT_EQ(m_calls.size(), 4u);
    EXPECT_EQ(m_calls[0][0], '+');
    EXPECT_EQ(m_calls[1][0], '+');
    EXPECT_EQ(m_calls[2][0], '-');
    EXPECT_EQ(m_calls[3][0], '-');
}

TEST_F(TriggerPhantomTest, WithoutAnOwnerOnlyTheCallbacksRun)
{
    Body("A", 0.0f);
    m_phantom.Create(TriggerPhantomBox(10.0f, 10.0f, 10.0f), Matrix::Identity, nullptr);
    m_phantom.SetCallbacks(&Entered, &Exited, &m_calls);
    Update();
    EXPECT_EQ(m_calls, (Log{"+A"}));
    EXPECT_TRUE(m_events.empty());
}

TEST_F(TriggerPhantomTest, ARefusedRecordIsDroppedWholeAndTheCallbackStillRuns)
{
    CreateTrigger();
    Body("A", 0.0f);
    EventChannel* channel = m_owner->GetChannel();
    ASSERT_NE(channel, nullptr);
    // Fills the queue until QueueEvent returns null. Each record is cleared and committed before
    // the next is asked for.
    while (void* record = channel->QueueEvent("Enable", 256)) {
        std::memset(record, 0, 256);
        EventSystem::Instance().CommitQueuedEvent();
    }
    const uint32_t queued = EventSystem::Instance().GetQueuedBytes();
    // The phantom is updated directly, because the fixture's Update would flush the full queue
    // before the byte count could be compared. An unchanged count shows that no part of a record
    // was left behind.
    m_phantom.Update();
    EXPECT_EQ(EventSystem::Instance().GetQueuedBytes(), queued);
    EXPECT_EQ(m_calls, (Log{"+A"}));
    EventSystem::Instance().FlushQueuedEvents();
    EXPECT_TRUE(m_events.empty());
}

TEST_F(TriggerPhantomTest, MovingThePhantomChangesWhatIsInside)
{
    CreateTrigger();
    Body("A", 0.0f);
    Body("Far", 100.0f);
    Update();
    m_phantom.SetTransform(TriggerPhantomAt(100.0f, 0.0f, 0.0f));
    Update();
    // The volume now spans x from 95 to 105, so a single update yields both reports, with the
    // entry of Far ahead of the exit of A.
    EXPECT_EQ(m_calls, (Log{"+A", "+Far", "-A"}));
}

TEST_F(TriggerPhantomTest, DebugDrawIsAHalfSizeWireBoxGreenWhileSomethingIsInside)
{
    CreateTrigger(TriggerPhantomBox(4.0f, 6.0f, 8.0f));
    RecordingCollisionDebugCommands commands;
    m_phantom.DebugDraw(0xFFFF0000u, commands);
    Body("A", 0.0f);
    Update();
    m_phantom.DebugDraw(0xFFFF0000u, commands);
    // Each of the two draws adds two commands: 0 and 1 come from the empty trigger, 2 and 3 from
    // the occupied one, where green takes the place of the colour passed in.
    ASSERT_EQ(commands.GetCount(), 4);
    EXPECT_EQ(commands.Get(0).m_color, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(commands.Get(1).m_halfExtents.x, 2.0f);
    EXPECT_FLOAT_EQ(commands.Get(1).m_halfExtents.y, 3.0f);
    EXPECT_FLOAT_EQ(commands.Get(1).m_halfExtents.z, 4.0f);
    EXPECT_EQ(commands.Get(2).m_color, 0xFF00FF00u);
}

TEST_F(TriggerPhantomTest, ARecordDestroyedInTheWorldTakesItsPhantomOut)
{
    platform::kit::World* world = World();
    auto phantom = std::make_unique<TriggerPhantom>();
    phantom->Create(TriggerPhantomBox(10.0f, 10.0f, 10.0f), Matrix::Identity, nullptr);
    platform::kit::ShapePhantom* kit = phantom->GetPhantom();
    ASSERT_NE(kit, nullptr);
    // The extra reference keeps the kit phantom alive after its record is destroyed; without it
    // the checks below would read freed memory.
    kit->AddReference();
    EXPECT_EQ(kit->GetWorld(), world);
    phantom.reset();
    EXPECT_EQ(kit->GetWorld(), nullptr);
    // The property has to go as well, since the kit phantom outlives the record here.
    EXPECT_FALSE(kit->HasProperty(TriggerPhantomProperty));
    kit->RemoveReference();
}

} // namespace
} // namespace physicstest
