/*
 * Drives the physics world manager one frame at a time through the shared fixture and checks what
 * the world looks like afterwards. Bodies are put straight into the manager's world, a frame steps
 * them, and the tests read back positions, motion types and reference counts. Reference counts
 * serve as the main evidence of ownership: an idle world has two holders, and a lock or a listed
 * body adds one for as long as it lasts. Other tests destroy and rebuild the world, or use it from
 * a second thread, to check that callers cope with its absence and that the lock protocol keeps it
 * whole.
 */
#include "PhysicsTestFixture.h"

#include "core/NamedHeap.h"
#include "core/NamedHeapManager.h"
#include "platform/os/Thread.h"
#include "platform/physics/Filter.h"
#include "platform/physics/Jobs.h"

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace physicstest;
namespace kit = platform::kit;

// A dynamic body of the test's own in the manager's world, moving at the velocity.
kit::RigidBody* AddMovingBody(const kit::Vector4& position, const kit::Vector4& velocity, float halfExtent = 0.5f)
{
    kit::BoxShape* shape = kit::BoxShape::Create({halfExtent, halfExtent, halfExtent, 0.0f}, 0.05f);
    kit::RigidBodyCinfo info;
    info.m_shape = shape;
    info.m_position = position;
    info.m_linearVelocity = velocity;
    info.m_maxLinearVelocity = PhysicsWorldManager::MaxLinearVelocity;
    info.m_collisionFilterInfo = CollisionLayers::EnvironmentCritical;
    kit::RigidBody* body = kit::RigidBody::Create(info);
    GetPhysicsWorldManager()->GetWorld()->AddEntity(body);
    // The world's own reference keeps the body alive from here, so the returned pointer is
    // borrowed and holds good only while the body stays in the world.
    body->RemoveReference();
    shape->RemoveReference();
    return body;
}

using PhysicsWorldManagerTest = PhysicsTest;

TEST_F(PhysicsWorldManagerTest, TheWorldIsBuiltWithItsConstructionValues)
{
    kit::World* world = World();
    ASSERT_NE(world, nullptr);
    const kit::WorldCinfo& info = world->GetCinfo();
    EXPECT_EQ(info.m_expectedMaxLinearVelocity, 1500.0f);
    EXPECT_EQ(info.m_broadPhaseWorldMin, -200000.0f);
    EXPECT_EQ(info.m_broadPhaseWorldMax, 200000.0f);
    EXPECT_EQ(info.m_contactRestingVelocity, 0.2f);
    EXPECT_EQ(info.m_deactivationReferenceDistance, 1.0f);
    EXPECT_EQ(info.m_solverIterations, 4);
    EXPECT_EQ(info.m_solverTau, 0.6f);
    EXPECT_EQ(info.m_solverDamp, 1.0f);
    EXPECT_EQ(info.m_contactPointGeneration, kit::ContactPointGeneration::RejectMany);
    EXPECT_EQ(info.m_broadPhaseBorderBehaviour, kit::BroadPhaseBorderBehaviour::DoNothing);
    EXPECT_EQ(info.m_simulationType, kit::SimulationType::Multithreaded);
    EXPECT_TRUE(info.m_processActionsInSingleThread);
    // A new world has no gravity, so bodies in the other tests keep the straight paths their
    // velocities give them unless a test sets one.
    const kit::Vector4 gravity = world->GetGravity();
    EXPECT_EQ(gravity.x, 0.0f);
    EXPECT_EQ(gravity.y, 0.0f);
    EXPECT_EQ(gravity.z, 0.0f);

    EXPECT_EQ(world->GetCollisionFilter(), Manager().GetGroupFilter());
    EXPECT_EQ(world->GetBroadPhaseBorder(), static_cast<kit::BroadPhaseBorder*>(Manager().GetBroadPhaseBorder()));
    // Both objects were handed to the world and the manager kept plain pointers, so they die with
    // the world and must not be used after it.
    EXPECT_EQ(Manager().GetGroupFilter()->GetReferenceCount(), 1) << "the world holds the only reference";
    EXPECT_EQ(Manager().GetBroadPhaseBorder()->GetReferenceCount(), 1);
    ASSERT_NE(Manager().GetContactListener(), nullptr);
    EXPECT_STREQ(Manager().GetUserRaycastLayers(), "");

    kit::CpuJobThreadPool* pool = Manager().GetThreadPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->GetNumThreads(), 1);
    EXPECT_STREQ(pool->GetThreadName(), "HavokWorkerThread");
    kit::JobQueue* queue = Manager().GetJobQueue();
    ASSERT_NE(queue, nullptr);
    for (kit::JobType type :
         {kit::JobType::Dynamics, kit::JobType::Collide, kit::JobType::CollisionQuery, kit::JobType::RaycastQuery})
        EXPECT_TRUE(queue->IsJobTypeRegistered(type));
    // The manager's reference and the job world's.
    EXPECT_EQ(world->GetReferenceCount(), 2);
}

TEST_F(PhysicsWorldManagerTest, InitializeSetsUpTheRayStorageAndRoutesKitMemoryToHavok)
{
    for (int i = 0; i < PhysicsWorldManager::MaxQueuedRays; ++i) {
        const kit::WorldRayCastCommand& command = Manager().GetRayCommands()[i];
        EXPECT_EQ(command.m_rayInput.m_filterInfo, 0u);
        EXPECT_FALSE(command.m_rayInput.m_enableShapeCollectionFilter);
        EXPECT_EQ(command.m_results, nullptr);
        EXPECT_EQ(command.m_resultsCapacity, 0);
        EXPECT_EQ(command.m_numResultsOut, 0);
        EXPECT_FALSE(command.m_useCollector || command.m_stopAfterFirstHit);
        const kit::WorldRayCastOutput& output = Manager().GetRayOutputs()[i];
        // An output that no ray has written reads as a miss: the full fraction and no collidable.
        EXPECT_EQ(output.m_hitFraction, 1.0f);
        EXPECT_EQ(output.m_extraInfo, -1);
        EXPECT_EQ(output.m_shapeKeys[0], -1);
        EXPECT_EQ(output.m_shapeKeyIndex, 0);
        EXPECT_EQ(output.m_rootCollidable, nullptr);
    }
    EXPECT_TRUE(kit::FreeListMemorySystem::IsRunning());
    EXPECT_EQ(kit::FreeListMemorySystem::GetSolverBufferSize(), PhysicsWorldManager::SolverBufferSize);

    NamedHeap* havok = NamedHeapManager::Instance().FindHeap("Havok");
    ASSERT_NE(havok, nullptr);
    const int32_t before = havok->GetUsedBytes();
    // Centres 3 apart with half extents of 0.5 leave gaps of 2, so the boxes never touch.
    for (int i = 0; i < 50; ++i)
        AddMovingBody({static_cast<float>(i) * 3.0f, 0.0f, 0.0f, 0.0f}, {});
    EXPECT_GT(havok->GetUsedBytes(), before);

    // A second Initialize only rebuilds the ray storage: the kit keeps running.
    Manager().Initialize();
    EXPECT_TRUE(kit::IsBaseSystemInitialized());
    EXPECT_NE(World(), nullptr);
}

TEST_F(PhysicsWorldManagerTest, EveryUnpausedFrameAdvancesExactlyOneThirtiethOfASecond)
{
    ModelStub* stub = AddStub("Mover", Vector(0.0f, 0.0f, 0.0f, 1.0f), BoxAsset(1, 2.0f));
    // At 3 units a second, one step of 1/30 s moves the stub by 0.1, which is the unit of the
    // expected positions below.
    stub->m_physics.SetLinearVelocity(Vector(3.0f, 0.0f, 0.0f, 0.0f));
    struct Case
    {
        const char* name;
        double seconds;
        bool paused;
        float expectedX;
    };
    // The cases run in order on one body, so the positions add up: 0.1, 0.2, 0.3, still 0.3 after
    // the pause, then 0.4. The frame's length does not matter: 0.1 s and 0.001 s each give one
    // whole step.
    const Case cases[] = {
        {"a frame of 1/30 s", 1.0 / 30.0, false, 0.1f},  {"a frame of 0.1 s", 0.1, false, 0.2f},
        {"a second frame of 0.1 s", 0.1, false, 0.3f},   {"a paused frame", 0.05, true, 0.3f},
        {"the next unpaused frame", 0.001, false, 0.4f},
    };
    for (const Case& c : cases) {
        // Set for each case, not just the paused one, because the pause would otherwise last into
        // the next frame.
        SceneManager::Instance().Pause(c.paused);
        Frame(c.seconds);
        EXPECT_NEAR(Position(stub).x, c.expectedX, 1e-4f) << c.name;
    }
}

TEST_F(PhysicsWorldManagerTest, OfTwelveBodiesLeavingTheAreaInOneStepTenAreFrozen)
{
    std::vector<kit::RigidBody*> bodies;
    // The bodies start 1 unit short of the border at 200000 and cover 600 / 30 = 20 units in a
    // step, so all twelve cross it in the first frame. They are 10 apart in y to keep them from
    // touching.
    for (int i = 0; i < 12; ++i)
        bodies.push_back(
            AddMovingBody({199999.0f, static_cast<float>(i) * 10.0f, 0.0f, 0.0f}, {600.0f, 0.0f, 0.0f, 0.0f}));
    // As fast as the others but nowhere near the border, which shows that position and not speed
    // gets a body frozen.
    kit::RigidBody* inside = AddMovingBody({0.0f, 0.0f, 0.0f, 0.0f}, {600.0f, 0.0f, 0.0f, 0.0f});
    Frame();
    int frozen = 0;
    for (int i = 0; i < 12; ++i) {
        const bool fixed = bodies[static_cast<size_t>(i)]->GetMotionType() == kit::MotionType::Fixed;
        frozen += fixed ? 1 : 0;
        // Depends on escapes being listed in the order the bodies were added: the first ten fill
        // the list and bodies 10 and 11 find no room.
        EXPECT_EQ(fixed, i < 10) << "body " << i;
    }
    EXPECT_EQ(frozen, 10);
    EXPECT_EQ(inside->GetMotionType(), kit::MotionType::Dynamic);
    EXPECT_EQ(Manager().GetBroadPhaseBorder()->GetEscapedBodies().GetSize(), 0);

    // A frozen body stays where it was; the two that got away are not frozen later.
    const float x = bodies[0]->GetPosition().x;
    // Bodies 10 and 11 travel another 20 units outside in this step and are not listed again,
    // although the list has room now.
    Frame();
    EXPECT_EQ(bodies[0]->GetPosition().x, x);
    EXPECT_EQ(bodies[10]->GetMotionType(), kit::MotionType::Dynamic);
    EXPECT_EQ(bodies[11]->GetMotionType(), kit::MotionType::Dynamic);
}

TEST_F(PhysicsWorldManagerTest, AnEscapedBodyDestroyedByAPostTickHandlerIsHeldUntilTheFreeze)
{
    kit::RigidBody* doomed = AddMovingBody({199999.0f, 0.0f, 0.0f, 0.0f}, {600.0f, 0.0f, 0.0f, 0.0f});
    kit::RigidBody* kept = AddMovingBody({199999.0f, 10.0f, 0.0f, 0.0f}, {600.0f, 0.0f, 0.0f, 0.0f});
    // Destroys the doomed body's entity as a game handler would: out of the world, last
    // reference gone.
    struct Destroyer
    {
        kit::RigidBody* body;
        int32_t references = 0;
        void Post(float)
        {
            if (body == nullptr)
                return;
            // Read before the removal, while the world still counts. Removing the entity drops the
            // world's reference and leaves the border's as the last one, so the freeze that
            // follows the handler still has a live body to work on.
            references = body->GetReferenceCount();
            GetPhysicsWorldManager()->GetWorld()->RemoveEntity(body);
            // Cleared so that a further tick would not remove the same body twice, and so the test
            // can tell that the handler ran.
            body = nullptr;
        }
    } destroyer{doomed};
    SceneManager::Instance().GetChannel()->Subscribe("PostTickPhysics", &destroyer, &Destroyer::Post);
    Frame();
    EXPECT_EQ(destroyer.body, nullptr) << "the handler ran";
    EXPECT_EQ(destroyer.references, 2) << "the world's and the border's";
    // The freeze carries on past the body that has already left the world and still reaches this
    // one.
    EXPECT_EQ(kept->GetMotionType(), kit::MotionType::Fixed);
    EXPECT_EQ(kept->GetReferenceCount(), 1) << "the border let go after the freeze";
    EXPECT_EQ(Manager().GetBroadPhaseBorder()->GetEscapedBodies().GetSize(), 0);
    // The handler lives on this test's stack, so the channel must drop it before the function
    // returns.
    SceneManager::Instance().GetChannel()->Unsubscribe("PostTickPhysics", &destroyer, &Destroyer::Post);
}

TEST_F(PhysicsWorldManagerTest, TheBorderListsEachBodyOnceAndAtMostTen)
{
    PhysicsBroadPhaseBorder& border = *Manager().GetBroadPhaseBorder();
    std::vector<kit::RigidBody*> bodies;
    for (int i = 0; i < 11; ++i)
        bodies.push_back(AddMovingBody({static_cast<float>(i) * 3.0f, 0.0f, 0.0f, 0.0f}, {}));
    // Calls the border directly, as a step would, to test the list without moving anything.
    border.OnBodyLeftWorld(bodies[0]);
    border.OnBodyLeftWorld(bodies[0]);
    EXPECT_EQ(border.GetEscapedBodies().GetSize(), 1);
    // Body 0 is already listed and is skipped, bodies 1 to 9 bring the list to ten, and body 10 is
    // turned away.
    for (kit::RigidBody* body : bodies)
        border.OnBodyLeftWorld(body);
    EXPECT_EQ(border.GetEscapedBodies().GetSize(), 10);
    // Freezing also empties the list, which makes room for the escapes of the next step.
    Manager().FreezeEscapedBodies();
    EXPECT_EQ(bodies[0]->GetMotionType(), kit::MotionType::Fixed);
    EXPECT_EQ(bodies[9]->GetMotionType(), kit::MotionType::Fixed);
    EXPECT_EQ(bodies[10]->GetMotionType(), kit::MotionType::Dynamic);
    EXPECT_EQ(border.GetEscapedBodies().GetSize(), 0);
}

TEST_F(PhysicsWorldManagerTest, AFrameWithoutAWorldTouchesNothing)
{
    ModelStub* stub = AddStub("Mover", Vector(0.0f, 0.0f, 0.0f, 1.0f), BoxAsset(1, 2.0f));
    std::vector<std::string> events;
    struct Listener
    {
        std::vector<std::string>* events;
        void Pre(float) { events->push_back("PreTickPhysics"); }
        void Post(float) { events->push_back("PostTickPhysics"); }
    } listener{&events};
    SceneManager::Instance().GetChannel()->Subscribe("PreTickPhysics", &listener, &Listener::Pre);
    SceneManager::Instance().GetChannel()->Subscribe("PostTickPhysics", &listener, &Listener::Post);
    Frame();
    EXPECT_EQ(events, (std::vector<std::string>{"PreTickPhysics", "PostTickPhysics"}));

    // The border and the worker pool go along with the world, so the getters are checked for their
    // empty answers before any frame runs.
    Manager().DestroyWorld();
    EXPECT_FALSE(Manager().HasWorld());
    EXPECT_FALSE(Manager().HasBroadPhaseBorder());
    EXPECT_EQ(Manager().GetThreadPool(), nullptr);
    events.clear();
    // Without a world the frame skips the tick events as well as the step, so handlers never run
    // with no world to work on.
    Frame();
    Frame();
    EXPECT_TRUE(events.empty());
    // The component outlived the world; it answers without one and lets go cleanly.
    stub->m_physics.SetLinearVelocity(Vector(1.0f, 0.0f, 0.0f, 0.0f));
    stub->m_physics.AddToWorld();
    // The nines are markers: a failed read must return false and leave the caller's vector as it
    // was.
    Vector gravity(9.0f, 9.0f, 9.0f, 9.0f);
    EXPECT_FALSE(Manager().GetWorldGravity(gravity));
    EXPECT_EQ(gravity.x, 9.0f);
    Manager().SetWorldGravity(Vector(0.0f, -1.0f, 0.0f, 0.0f));
    stub->Detach();

    // A world made again works as the first did.
    Manager().CreateWorld();
    stub->Attach(m_assets.front()->data(), CollisionLayers::EnvironmentCritical);
    stub->m_physics.SetLinearVelocity(Vector(3.0f, 0.0f, 0.0f, 0.0f));
    Frame();
    EXPECT_NEAR(Position(stub).x, 0.1f, 1e-4f);
}

TEST_F(PhysicsWorldManagerTest, GravityIsSetAndReadUnderTheLockProtocol)
{
    // Set through the scene manager and read from the physics manager, so the value has to travel
    // all the way to the world.
    SceneManager::Instance().SetGravity(Vector(0.0f, -9.5f, 1.0f, 0.0f));
    Vector gravity;
    ASSERT_TRUE(Manager().GetWorldGravity(gravity));
    EXPECT_EQ(gravity.y, -9.5f);
    EXPECT_EQ(gravity.z, 1.0f);
    // The two left are the manager's and the job world's. A higher count would mean that setting
    // or reading gravity had kept a reference.
    EXPECT_EQ(World()->GetReferenceCount(), 2) << "the references taken are given back";
}

TEST_F(PhysicsWorldManagerTest, TheLockProtocolHoldsALockAndAReferenceOnTheWorld)
{
    kit::World* world = World();
    // Later counts are compared with this one, so the test looks only at what the locks add.
    const int32_t base = world->GetReferenceCount();
    {
        ScopedPhysicsLock outer;
        EXPECT_EQ(outer.GetWorld(), world);
        EXPECT_EQ(world->GetReferenceCount(), base + 1);
        // Calls nest on the same thread.
        ScopedPhysicsLock inner;
        EXPECT_EQ(world->GetReferenceCount(), base + 2);
        // The plain pair does the same as the scoped lock: one more reference, here the third,
        // until the matching unlock. Each call needs its partner on the same thread.
        Manager().LockWorld();
        EXPECT_EQ(world->GetReferenceCount(), base + 3);
        Manager().UnlockWorld();
    }
    EXPECT_EQ(world->GetReferenceCount(), base);

    // Another thread waits until the holder leaves.
    std::atomic<bool> entered{false};
    std::thread other;
    {
        ScopedPhysicsLock held;
        other = std::thread([&] {
            ScopedPhysicsLock lock;
            entered = true;
        });
        // Gives the other thread time to reach the lock. The check cannot fail by bad timing,
        // since that thread cannot get in while the lock is held; one that started late would only
        // make the check weaker.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(entered.load());
    }
    // Joined only after the scope has released the lock; joining inside it would wait for ever on
    // a thread that is itself waiting for the lock.
    other.join();
    EXPECT_TRUE(entered.load());
    EXPECT_EQ(world->GetReferenceCount(), base);
}

TEST_F(PhysicsWorldManagerTest, AReaderOnAnotherThreadFindsTheWorldWholeOrNotAtAll)
{
    // Another thread queries under the lock protocol while the world goes and comes back.
    std::atomic<bool> stop{false};
    std::atomic<int32_t> reads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            Vector gravity;
            // A new world's gravity or the one set on it.
            if (Manager().GetWorldGravity(gravity)) {
                EXPECT_TRUE(gravity.y == 0.0f || gravity.y == -2.0f) << gravity.y;
            }
            // Counted whether or not a world was found, so the main thread's wait below always
            // ends.
            reads.fetch_add(1);
        }
    });
    for (int32_t round = 0; round < 50; ++round) {
        Manager().SetWorldGravity(Vector(0.0f, -2.0f, 0.0f, 0.0f));
        // Waits for two more reads, because the first may have begun before gravity was set. The
        // second starts after it, so every round has a read of a world whose gravity is -2 before
        // that world is destroyed.
        const int32_t seen = reads.load();
        while (reads.load() < seen + 2)
            std::this_thread::yield();
        Manager().DestroyWorld();
        Manager().CreateWorld();
    }
    stop = true;
    reader.join();
    // Fifty worlds have come and gone under the reader, and the last one made has just its two
    // usual holders.
    EXPECT_EQ(World()->GetReferenceCount(), 2);
}

TEST_F(PhysicsWorldManagerTest, TheStepRunsAsTheStepJobOnTheWorkerOrTheMainThread)
{
    ASSERT_NE(Manager().GetThreadPool(), nullptr);
    // Zero means that the callback never ran. Both values are atomic because the step may write
    // them from the worker thread.
    std::atomic<uint32_t> stepThread{0};
    std::atomic<bool> inStepJob{false};
    struct ThreadProbe final : kit::ContactListener
    {
        std::atomic<uint32_t>* thread;
        std::atomic<bool>* inStepJob;
        void OnContactPointConfirmed(kit::ContactPointConfirmedEvent&) override
        {
            *thread = platform::OsThread::CurrentThreadId();
            *inStepJob = kit::World::IsInStepJob();
        }
    } probe;
    probe.thread = &stepThread;
    probe.inStepJob = &inStepJob;
    World()->AddContactListener(&probe);
    // Two boxes one unit high with centres 0.9 apart overlap by 0.1, so the first step confirms a
    // contact and calls the probe.
    AddMovingBody({0.0f, 0.0f, 0.0f, 0.0f}, {});
    AddMovingBody({0.0f, 0.9f, 0.0f, 0.0f}, {});
    Frame();
    // The probe is a local object, so the world must let go of it before the test ends.
    World()->RemoveContactListener(&probe);
    ASSERT_NE(stepThread.load(), 0u);
    // Either thread may pick the job up, so the test accepts both and insists only that the step
    // ran as a job and left the queue empty.
    EXPECT_TRUE(stepThread.load() == Manager().GetThreadPool()->GetThreadId(0) ||
                stepThread.load() == platform::OsThread::CurrentThreadId());
    EXPECT_TRUE(inStepJob.load());
    EXPECT_EQ(Manager().GetJobQueue()->GetNumQueuedJobs(), 0);
}

TEST_F(PhysicsWorldManagerTest, KitMessagesAreFormattedAndDropped)
{
    const std::string longText(2000, 'x');
    // The text comes to 2000 + 1 + 2 + 1 + 2000 = 4004 characters. There is no output to inspect;
    // the test passes if the call returns.
    kit::ReportMessage("%s %d %s", longText.c_str(), 42, longText.c_str());
    SUCCEED();
}

} // namespace
