/*
 * Steps small worlds and checks motion, contacts, filters, rays, the border and the cloning of
 * systems. A step is taken either with StepDeltaTime on the caller, or by InitMtStep, which queues
 * it as a job, and FinishMtStep, which completes it; in between, the caller or a pool thread may
 * take the job. Listeners and borders record what they hear, so the tests can tell what happened,
 * on which thread and how often. Two scenes stepped in different ways are compared exactly, to
 * show that the thread taking a step does not change its result.
 */
#include "KitRef.h"

#include "platform/os/Thread.h"
#include "platform/physics/Body.h"
#include "platform/physics/Constraint.h"
#include "platform/physics/Filter.h"
#include "platform/physics/Jobs.h"
#include "platform/physics/Listeners.h"
#include "platform/physics/Shapes.h"
#include "platform/physics/System.h"
#include "platform/physics/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace platform::kit;

constexpr float WorldStep = 1.0f / 30.0f;

WorldCinfo NoGravity()
{
    WorldCinfo info;
    info.m_gravity = {0.0f, 0.0f, 0.0f, 0.0f};
    return info;
}

// Creates the body into the world, which keeps it alive.
RigidBody* AddBodyTo(World* world, const RigidBodyCinfo& info)
{
    RigidBody* body = RigidBody::Create(info);
    world->AddEntity(body);
    // Create leaves the caller with a reference. It may go only after AddEntity, when the world
    // holds one of its own; dropped earlier, it would be the last. The pointer returned is
    // borrowed and ends with the body's stay in the world.
    body->RemoveReference();
    return body;
}

// Starts each test with a world without gravity and a shared box of side 1, so a body moves only
// by what the test does to it. Some tests assign another world to m_world, which releases this
// one; bodies added before that must not be used afterwards.
class KitWorldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_box = KitRef<BoxShape>(BoxShape::Create({0.5f, 0.5f, 0.5f, 0.0f}, 0.01f));
        m_world = KitRef<World>(World::Create(NoGravity()));
    }

    // A body of the test box in the world; the world keeps it alive.
    RigidBody* AddBody(Vector4 position, MotionType motion = MotionType::Dynamic, uint32_t filterInfo = 0)
    {
        RigidBodyCinfo info;
        info.m_shape = m_box.Get();
        info.m_position = position;
        info.m_motionType = motion;
        info.m_collisionFilterInfo = filterInfo;
        info.m_angularDamping = 0.0f;
        return AddBodyTo(m_world.Get(), info);
    }

    KitRef<BoxShape> m_box;
    KitRef<World> m_world;
};

TEST_F(KitWorldTest, BodiesMoveByTheirVelocityScaledGravityAndSpeedLimit)
{
    // One step of 1/30 s changes a speed by 30 / 30 = 1 under the full factor and by 0.5 under
    // half of it, which gives the expected values in the table.
    m_world->SetGravity({0.0f, -30.0f, 0.0f, 0.0f});
    struct Case
    {
        const char* name;
        float gravityFactor;
        float maxLinearVelocity;
        Vector4 velocity;
        Vector4 expected;
    };
    const Case cases[] = {
        {"drifting without gravity", 0.0f, 200.0f, {3.0f, 0.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 0.0f, 0.0f}},
        {"falling under full gravity", 1.0f, 200.0f, {}, {0.0f, -1.0f, 0.0f, 0.0f}},
        {"half the gravity", 0.5f, 200.0f, {}, {0.0f, -0.5f, 0.0f, 0.0f}},
        {"held to its maximum speed", 0.0f, 50.0f, {0.0f, 0.0f, 100.0f, 0.0f}, {0.0f, 0.0f, 50.0f, 0.0f}},
    };
    std::vector<RigidBody*> bodies;
    float x = 0.0f;
    for (const Case& c : cases) {
        RigidBody* body = AddBody({x, 0.0f, 0.0f, 0.0f});
        body->SetGravityFactor(c.gravityFactor);
        body->SetMaxLinearVelocity(c.maxLinearVelocity);
        body->SetLinearVelocity(c.velocity);
        bodies.push_back(body);
        // The bodies stand 10 apart, so the unit boxes do not meet during the step.
        x += 10.0f;
    }
    ASSERT_TRUE(m_world->StepDeltaTime(WorldStep));
    for (size_t i = 0; i < bodies.size(); ++i) {
        const Vector4 v = bodies[i]->GetLinearVelocity();
        EXPECT_NEAR(v.x, cases[i].expected.x, 1e-4f) << cases[i].name;
        EXPECT_NEAR(v.y, cases[i].expected.y, 1e-4f) << cases[i].name;
        EXPECT_NEAR(v.z, cases[i].expected.z, 1e-4f) << cases[i].name;
    }
    // Positions follow the velocity as it is after the limit: 3 / 30 = 0.1 for the drifting body,
    // and 50 / 30, not 100 / 30, for the one held to its maximum.
    EXPECT_NEAR(bodies[0]->GetPosition().x, 0.1f, 1e-5f);
    EXPECT_NEAR(bodies[3]->GetPosition().z, 50.0f * WorldStep, 1e-4f);
}

TEST_F(KitWorldTest, FixedBodiesStayAndGetTheirMassBackWhenDynamicAgain)
{
    RigidBody* body = AddBody({0.0f, 0.0f, 0.0f, 0.0f});
    body->SetMass(4.0f);
    body->SetMotionType(MotionType::Fixed);
    // While the body is fixed its mass reads 0, but the 4 set before has to be remembered for the
    // way back to dynamic.
    EXPECT_EQ(body->GetMass(), 0.0f);
    body->SetLinearVelocity({5.0f, 0.0f, 0.0f, 0.0f});
    m_world->StepDeltaTime(WorldStep);
    EXPECT_EQ(body->GetPosition().x, 0.0f);

    body->SetMotionType(MotionType::Dynamic);
    EXPECT_FLOAT_EQ(body->GetMass(), 4.0f);
    // Set anew, so that the distance checked below depends on this speed alone: 3 / 30 = 0.1.
    body->SetLinearVelocity({3.0f, 0.0f, 0.0f, 0.0f});
    m_world->StepDeltaTime(WorldStep);
    EXPECT_NEAR(body->GetPosition().x, 0.1f, 1e-5f);
}

TEST_F(KitWorldTest, ImpulsesOnBodiesOfNoMassChangeNothing)
{
    for (float mass : {0.0f, -2.0f, 2.0f}) {
        RigidBodyCinfo info;
        info.m_shape = m_box.Get();
        info.m_mass = mass;
        KitRef<RigidBody> body(RigidBody::Create(info));
        // A force of 8 over 0.5 s is an impulse of 4, which gives a mass of 2 a speed of 2. A mass
        // of 0 or -2 reads back as 0, and the division by it must not leak an infinity or a
        // non-number into the velocity.
        body->ApplyForce(0.5f, {8.0f, 0.0f, 0.0f, 0.0f});
        const Vector4 v = body->GetLinearVelocity();
        EXPECT_TRUE(std::isfinite(v.x)) << mass;
        EXPECT_FLOAT_EQ(v.x, mass > 0.0f ? 2.0f : 0.0f) << mass;
        EXPECT_FLOAT_EQ(body->GetMass(), mass > 0.0f ? mass : 0.0f) << mass;
    }
}

TEST_F(KitWorldTest, AHardKeyFrameArrivesWithinItsTimeStep)
{
    RigidBody* body = AddBody({0.0f, 0.0f, 0.0f, 0.0f}, MotionType::Keyframed);
    const float half = std::sqrt(0.5f);
    const Quaternion quarterTurnY{0.0f, half, 0.0f, half};
    // The third argument is the inverse of the time step, 30. Covering 3 units in one step takes a
    // speed of 90, the value checked at the end.
    ApplyHardKeyFrame({3.0f, 1.0f, 0.0f, 0.0f}, quarterTurnY, 1.0f / WorldStep, body);
    m_world->StepDeltaTime(WorldStep);
    const Vector4 p = body->GetPosition();
    EXPECT_NEAR(p.x, 3.0f, 1e-4f);
    EXPECT_NEAR(p.y, 1.0f, 1e-4f);
    const Quaternion q = body->GetRotation();
    // A quaternion and its negative describe the same rotation, so the signs are left out of the
    // comparison.
    EXPECT_NEAR(std::fabs(q.y), half, 1e-4f);
    EXPECT_NEAR(std::fabs(q.w), half, 1e-4f);
    // It keeps its velocity: a keyframed body goes on moving until driven again.
    EXPECT_NEAR(body->GetLinearVelocity().x, 90.0f, 1e-2f);
}

// A craft flown into a wall: a sphere whose velocity is set again before every step (as a flight
// step sets it), head on or at a slant, towards a fixed box with the rounded edges of a level's
// hull. A critical body stops at the face, however fast it comes, and still slides along it.
TEST_F(KitWorldTest, ACriticalBodyDrivenIntoAFixedBoxStopsAtItsFaceAndSlidesAlongIt)
{
    constexpr float Radius = 2.0f;
    constexpr float Half = 14.0f;
    // The wall is centred on the origin, so the face the sphere flies at is at z = -14 and the
    // sphere touches it with its centre at -16.
    KitRef<BoxShape> wallShape(BoxShape::Create({Half, Half, Half, 0.0f}, 5.0f));
    KitRef<SphereShape> sphere(SphereShape::Create(Radius));
    RigidBodyCinfo wallInfo;
    wallInfo.m_shape = wallShape.Get();
    wallInfo.m_motionType = MotionType::Fixed;
    AddBodyTo(m_world.Get(), wallInfo);
    struct Case
    {
        const char* name;
        // Units a second towards the face and along it.
        float speed;
        float along;
    };
    const Case cases[] = {
        {"three quarters of it", 45.0f, 0.0f},
        {"a craft's top speed", 60.0f, 0.0f},
        {"at a slant", 60.0f, 10.0f},
        {"five times as fast", 300.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RigidBodyCinfo info;
        info.m_shape = sphere.Get();
        // Not a whole number of steps from the face at any of the speeds.
        info.m_position = {0.0f, 0.0f, -Half - Radius - 12.7f, 0.0f};
        info.m_gravityFactor = 0.0f;
        info.m_angularDamping = 0.0f;
        info.m_restitution = 0.0f;
        // Without friction the face takes none of the motion along it.
        info.m_friction = 0.0f;
        // Well above the fastest case, so that it is the wall that stops the sphere and not the
        // speed limit.
        info.m_maxLinearVelocity = 1000.0f;
        info.m_qualityType = CollidableQualityType::Critical;
        RigidBody* craft = AddBodyTo(m_world.Get(), info);
        float deepest = 0.0f;
        float x = 0.0f;
        for (int step = 0; step < 20; ++step) {
            craft->SetLinearVelocity({c.along, 0.0f, c.speed, 0.0f});
            // Taken before each step, so after the loop it holds the position before the last one
            // and the difference below is a single step's slide: 10 / 30 = 0.333 at a slant.
            x = craft->GetPosition().x;
            ASSERT_TRUE(m_world->StepDeltaTime(WorldStep));
            // The front of the sphere is at z + 2 and the face at -14, so the sum is 0 at contact
            // and positive once the sphere has sunk in.
            deepest = std::max(deepest, craft->GetPosition().z + Radius + Half);
        }
        EXPECT_LT(deepest, 0.1f) << "how far the sphere sank into the face";
        EXPECT_GT(craft->GetPosition().z, -Half - Radius - 0.1f) << "it reached the face";
        EXPECT_NEAR(craft->GetPosition().x - x, c.along * WorldStep, 0.05f) << "it slides along the face";
        // Clears the way for the next case. The world held the body's reference, so craft must not
        // be used after this.
        m_world->RemoveEntity(craft);
    }
}

// Records what the listener hears, with the thread it heard it on.
class RecordingListener final : public ContactListener {
public:
    void OnContactPointAdded(ContactPointAddedEvent& event) override
    {
        m_log.push_back("added");
        m_threads.push_back(platform::OsThread::CurrentThreadId());
        // The answer goes back through the event: a point marked here is not confirmed and does
        // not push the bodies.
        if (m_reject)
            event.m_status = ContactPointAccept::Reject;
    }
    void OnContactPointConfirmed(ContactPointConfirmedEvent& event) override
    {
        m_log.push_back("confirmed");
        m_threads.push_back(platform::OsThread::CurrentThreadId());
        m_inStepJob.push_back(World::IsInStepJob());
        // The copied event still holds a pointer to the contact point, so the point is copied as
        // well; the tests read both after the step has ended.
        m_last = event;
        m_lastPoint = *event.m_contactPoint;
    }
    bool m_reject = false;
    std::vector<std::string> m_log;
    // Holds an entry for each callback, added and confirmed alike, unlike m_inStepJob.
    std::vector<uint32_t> m_threads;
    // Per confirmed point.
    std::vector<bool> m_inStepJob;
    ContactPointConfirmedEvent m_last;
    ContactPoint m_lastPoint;
};

TEST_F(KitWorldTest, EachNewPointIsOfferedOnceThenConfirmed)
{
    RecordingListener listener;
    m_world->AddContactListener(&listener);
    // The floor's top is at -0.495 and the box's underside at -0.5, so they overlap by 0.005 and
    // the first step already has contact points.
    RigidBody* floor = AddBody({0.0f, -0.995f, 0.0f, 0.0f}, MotionType::Fixed);
    RigidBody* box = AddBody({0.0f, 0.0f, 0.0f, 0.0f});
    box->SetLinearVelocity({0.0f, -1.0f, 0.0f, 0.0f});
    m_world->StepDeltaTime(WorldStep);

    ASSERT_FALSE(listener.m_log.empty());
    // Each point is logged twice, once as added and once as confirmed, so half the log is the
    // number of points. The first half must be all added: the points are offered before any of
    // them is confirmed. Four points would give four added and then four confirmed.
    const size_t points = listener.m_log.size() / 2;
    for (size_t i = 0; i < points; ++i)
        EXPECT_EQ(listener.m_log[i], "added");
    for (size_t i = points; i < listener.m_log.size(); ++i)
        EXPECT_EQ(listener.m_log[i], "confirmed");
    for (uint32_t thread : listener.m_threads)
        EXPECT_EQ(thread, platform::OsThread::CurrentThreadId());
    EXPECT_EQ(listener.m_last.m_type, ContactTypeManifold);
    // Which of the two bodies comes first in the pair is left open, so either order passes, and
    // the signs of the normal and the velocity are dropped below.
    const bool floorFirst = listener.m_last.m_collidableA == floor->GetCollidable();
    EXPECT_EQ(floorFirst ? listener.m_last.m_collidableB : listener.m_last.m_collidableA, box->GetCollidable());
    // The normal points from the second body towards the first; the box approaches the floor.
    EXPECT_NEAR(std::fabs(listener.m_lastPoint.m_separatingNormal.y), 1.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(listener.m_last.m_projectedVelocity), 1.0f, 1e-3f);

    // The same points on the next step are not new.
    listener.m_log.clear();
    // Stops the box, so that it stays where it is and the next step finds the same points.
    box->SetLinearVelocity({});
    m_world->StepDeltaTime(WorldStep);
    EXPECT_TRUE(listener.m_log.empty());
    m_world->RemoveContactListener(&listener);
}

// Nor does it stop a critical body's sweep, which asks the listeners too.
TEST_F(KitWorldTest, ARejectedPointDoesNotPushTheBodiesApart)
{
    // Runs both answers for an ordinary and for a critical body, since the two may be stopped by
    // different parts of the step: the contact points or the sweep.
    for (auto [reject, quality] :
         {std::pair{false, CollidableQualityType::Invalid}, std::pair{true, CollidableQualityType::Invalid},
          std::pair{false, CollidableQualityType::Critical}, std::pair{true, CollidableQualityType::Critical}}) {
        SCOPED_TRACE(testing::Message() << "reject " << reject << ", quality " << static_cast<int>(quality));
        m_world = KitRef<World>(World::Create(NoGravity()));
        RecordingListener listener;
        listener.m_reject = reject;
        m_world->AddContactListener(&listener);
        // The floor's top is at -0.4, so the box starts 0.1 deep in it.
        AddBody({0.0f, -0.9f, 0.0f, 0.0f}, MotionType::Fixed);
        RigidBody* box = AddBody({0.0f, 0.0f, 0.0f, 0.0f});
        box->SetQualityType(quality);
        box->SetLinearVelocity({0.0f, -3.0f, 0.0f, 0.0f});
        for (int i = 0; i < 5; ++i)
            m_world->StepDeltaTime(WorldStep);
        if (reject) {
            // Nothing slows the box: five steps at 3 units a second make 5 x 3 / 30 = 0.5. An
            // accepted point has to keep it above -0.2 instead.
            EXPECT_NEAR(box->GetPosition().y, -0.5f, 1e-4f);
            EXPECT_EQ(std::count(listener.m_log.begin(), listener.m_log.end(), "confirmed"), 0);
        } else {
            EXPECT_GT(box->GetPosition().y, -0.2f);
        }
        // The listener ends with this pass of the loop, so the world must let go of it first.
        m_world->RemoveContactListener(&listener);
    }
}

TEST_F(KitWorldTest, BodyListenersHearTheirOwnContactsAfterTheWorlds)
{
    RecordingListener world;
    RecordingListener own;
    m_world->AddContactListener(&world);
    AddBody({0.0f, -0.99f, 0.0f, 0.0f}, MotionType::Fixed);
    RigidBody* box = AddBody({0.0f, 0.0f, 0.0f, 0.0f});
    RigidBody* far = AddBody({50.0f, 0.0f, 0.0f, 0.0f});
    box->AddContactListener(&own);
    // Added a second time on purpose: the counts below agree only if the listener still hears each
    // confirmed point once.
    box->AddContactListener(&own);
    // This body touches nothing, so listening on it must not add any calls.
    far->AddContactListener(&own);
    m_world->StepDeltaTime(WorldStep);
    EXPECT_EQ(std::count(own.m_log.begin(), own.m_log.end(), "confirmed"),
              std::count(world.m_log.begin(), world.m_log.end(), "confirmed"));
    // An event names the body whose listener is being called, and null when it is called as a
    // listener of the world. That is how one listener on several bodies can tell them apart.
    EXPECT_EQ(own.m_last.m_callbackFiredOn, box);
    EXPECT_EQ(world.m_last.m_callbackFiredOn, nullptr);
    m_world->RemoveContactListener(&world);
}

TEST_F(KitWorldTest, AMultithreadedStepRunsOnTheFirstThreadToTakeItAndFinishesOnTheCaller)
{
    CpuJobThreadPoolCinfo poolInfo;
    KitRef<CpuJobThreadPool> pool(CpuJobThreadPool::Create(poolInfo));
    ASSERT_TRUE(pool);
    EXPECT_STREQ(pool->GetThreadName(), "HavokWorkerThread");
    JobQueue queue(JobQueueCinfo{});
    EXPECT_FALSE(m_world->InitMtStep(&queue, WorldStep)) << "the queue does not take the world's jobs yet";
    // Makes the queue accept the world's step job. Until then InitMtStep returns false and starts
    // nothing, so the world can still be stepped afterwards.
    m_world->RegisterWithJobQueue(&queue);

    RecordingListener listener;
    m_world->AddContactListener(&listener);
    AddBody({0.0f, -0.99f, 0.0f, 0.0f}, MotionType::Fixed);
    AddBody({0.0f, 0.0f, 0.0f, 0.0f});
    // Touches nothing and moves 1/30 a step, so its position counts the steps: 10.0333, 10.0667
    // and 10.1 show that each of the three ran exactly once, and that the refused calls moved
    // nothing.
    RigidBody* box = AddBody({10.0f, 0.0f, 0.0f, 0.0f});
    box->SetLinearVelocity({1.0f, 0.0f, 0.0f, 0.0f});

    // The worker takes the step when it comes first.
    ASSERT_TRUE(m_world->InitMtStep(&queue, WorldStep));
    EXPECT_FALSE(m_world->StepDeltaTime(WorldStep)) << "one step at a time";
    // Sets the pool's threads to work on the queue; WaitForCompletion then blocks until they are
    // done. The caller has not touched the queue, so the listener's calls must have come from the
    // worker.
    pool->ProcessAllJobs(&queue);
    pool->WaitForCompletion();
    EXPECT_EQ(queue.GetNumQueuedJobs(), 0);
    ASSERT_TRUE(m_world->FinishMtStep(&queue, pool.Get()));
    EXPECT_FALSE(m_world->IsStepping());
    ASSERT_FALSE(listener.m_threads.empty());
    for (uint32_t thread : listener.m_threads)
        EXPECT_EQ(thread, pool->GetThreadId(0));
    ASSERT_FALSE(listener.m_inStepJob.empty());
    for (bool inStepJob : listener.m_inStepJob)
        EXPECT_TRUE(inStepJob);
    // The mark belongs to the thread running the step job, so the caller does not see it here
    // although the worker had it set.
    EXPECT_FALSE(World::IsInStepJob());
    EXPECT_NEAR(box->GetPosition().x, 10.0f + 1.0f / 30.0f, 1e-4f);

    // The caller processing the queue takes it as well, and it is still the step job there.
    AddBody({0.0f, 0.95f, 0.0f, 0.0f});
    listener.m_threads.clear();
    listener.m_inStepJob.clear();
    ASSERT_TRUE(m_world->InitMtStep(&queue, WorldStep));
    queue.ProcessAllJobs();
    EXPECT_EQ(queue.GetNumQueuedJobs(), 0);
    ASSERT_TRUE(m_world->FinishMtStep(&queue, nullptr));
    ASSERT_FALSE(listener.m_inStepJob.empty()) << "the box added on the resting one gives a new point";
    for (uint32_t thread : listener.m_threads)
        EXPECT_EQ(thread, platform::OsThread::CurrentThreadId());
    for (bool inStepJob : listener.m_inStepJob)
        EXPECT_TRUE(inStepJob);
    EXPECT_FALSE(World::IsInStepJob());
    EXPECT_NEAR(box->GetPosition().x, 10.0f + 2.0f / 30.0f, 1e-4f);

    // A step no thread took runs when it is finished.
    ASSERT_TRUE(m_world->InitMtStep(&queue, WorldStep));
    EXPECT_EQ(queue.GetNumQueuedJobs(), 1);
    ASSERT_TRUE(m_world->FinishMtStep(&queue, nullptr));
    EXPECT_EQ(queue.GetNumQueuedJobs(), 0);
    EXPECT_NEAR(box->GetPosition().x, 10.0f + 3.0f / 30.0f, 1e-4f);
    m_world->RemoveContactListener(&listener);
}

TEST(KitJobQueueTest, TakesOnlyRegisteredTypesUpToItsLimit)
{
    JobQueueCinfo info;
    info.m_maxNumJobTypes = 2;
    JobQueue queue(info);
    EXPECT_TRUE(queue.RegisterJobType(JobType::Dynamics));
    // A type already registered is refused and uses up no place: Collide still fits as the second
    // of two, and the third type is turned away.
    EXPECT_FALSE(queue.RegisterJobType(JobType::Dynamics));
    EXPECT_TRUE(queue.RegisterJobType(JobType::Collide));
    EXPECT_FALSE(queue.RegisterJobType(JobType::RaycastQuery));
    int runs = 0;
    Job job;
    job.m_type = JobType::RaycastQuery;
    job.m_run = [](void* data) { ++*static_cast<int*>(data); };
    job.m_data = &runs;
    // Refused because its type was not registered, so it must not add to runs.
    EXPECT_FALSE(queue.AddJob(job));
    job.m_type = JobType::Collide;
    EXPECT_TRUE(queue.AddJob(job));
    // The queue keeps its own copy of a job: changing this one leaves the job added before as it
    // was. ProcessAllJobs therefore runs the first and passes over the one meant for workers,
    // giving 1 run; the other call then takes that one too, giving 2.
    job.m_forWorkers = true;
    EXPECT_TRUE(queue.AddJob(job));
    queue.ProcessAllJobs();
    EXPECT_EQ(runs, 1);
    queue.ProcessAllJobsIncludingWorkerJobs();
    EXPECT_EQ(runs, 2);
}

class RecordingBorder final : public BroadPhaseBorder {
public:
    using BroadPhaseBorder::BroadPhaseBorder;
    void OnBodyLeftWorld(RigidBody* body) override { m_bodies.push_back(body); }
    std::vector<RigidBody*> m_bodies;
};

TEST_F(KitWorldTest, TheBorderHearsOfEachBodyOnceWhenItLeaves)
{
    WorldCinfo info = NoGravity();
    // A side of 100 puts the border at 50 from the centre on each axis.
    info.SetBroadPhaseWorldSize(100.0f);
    m_world = KitRef<World>(World::Create(info));
    auto* border = new RecordingBorder(m_world.Get());
    m_world->SetBroadPhaseBorder(border);
    // The world holds the border from here on, so the plain pointer stays usable for as long as
    // m_world is not replaced.
    border->RemoveReference();
    // Moves 60 / 30 = 2 in the first step, from 49 to 51, and so crosses the border at 50.
    RigidBody* leaving = AddBody({49.0f, 0.0f, 0.0f, 0.0f});
    leaving->SetLinearVelocity({60.0f, 0.0f, 0.0f, 0.0f});
    // Lies outside from the start, but a fixed body is not reported.
    RigidBody* outsideFixed = AddBody({80.0f, 0.0f, 0.0f, 0.0f}, MotionType::Fixed);
    RigidBody* staying = AddBody({0.0f, 0.0f, 0.0f, 0.0f});
    (void)outsideFixed;
    (void)staying;

    m_world->StepDeltaTime(WorldStep);
    EXPECT_EQ(border->m_bodies, (std::vector<RigidBody*>{leaving}));
    m_world->StepDeltaTime(WorldStep);
    EXPECT_EQ(border->m_bodies.size(), 1u) << "still outside: not told again";

    // Back inside, then out again: told again.
    leaving->SetPositionAndRotation({0.0f, 5.0f, 0.0f, 0.0f}, {});
    // This step lets the world see the body inside again. Without it the two moves would look like
    // one long stay outside and the border would not be told a second time.
    m_world->StepDeltaTime(WorldStep);
    leaving->SetPositionAndRotation({0.0f, 70.0f, 0.0f, 0.0f}, {});
    m_world->StepDeltaTime(WorldStep);
    EXPECT_EQ(border->m_bodies.size(), 2u);
}

// A world with a border of side 100: boxes falling onto a floor and boxes flying out of the
// area at different speeds, each noted with the step it left in.
struct BorderedScene
{
    // Names the body by its index and not by its address, so that the departures of two separate
    // scenes can be compared.
    struct Departure
    {
        int step;
        size_t body;
        bool operator==(const Departure&) const = default;
    };
    class Border final : public BroadPhaseBorder {
    public:
        Border(World* world, BorderedScene* scene) : BroadPhaseBorder(world), m_scene(scene) { }
        void OnBodyLeftWorld(RigidBody* body) override
        {
            // The index is right because Add lists each body before the scene takes its first
            // step. A body that is not listed would be noted with the index one past the last.
            const auto at = std::find(m_scene->bodies.begin(), m_scene->bodies.end(), body);
            m_scene->departures.push_back({m_scene->step, static_cast<size_t>(at - m_scene->bodies.begin())});
        }

    private:
        BorderedScene* m_scene;
    };

    // Builds the same scene each time, in the same order, on which the comparison between scenes
    // rests. The border is given this object's address, so a scene must not be moved or copied
    // once built.
    BorderedScene()
    {
        WorldCinfo info;
        info.m_gravity = {0.0f, -10.0f, 0.0f, 0.0f};
        info.SetBroadPhaseWorldSize(100.0f);
        world = KitRef<World>(World::Create(info));
        auto* border = new Border(world.Get(), this);
        world->SetBroadPhaseBorder(border);
        border->RemoveReference();
        KitRef<BoxShape> box(BoxShape::Create({0.5f, 0.5f, 0.5f, 0.0f}, 0.01f));
        KitRef<BoxShape> floor(BoxShape::Create({40.0f, 0.5f, 40.0f, 0.0f}, 0.01f));
        Add(floor.Get(), {0.0f, -0.5f, 0.0f, 0.0f}, {}, MotionType::Fixed);
        // A leaning pile: the floor's top is at 0, the lowest box hangs 0.1 above it, and each
        // further box is 1.1 higher and 0.1 to the side. They fall onto each other and give the
        // steps many contacts to solve.
        for (int i = 0; i < 8; ++i)
            Add(box.Get(), {0.1f * static_cast<float>(i), 0.6f + 1.1f * static_cast<float>(i), 0.0f, 0.0f}, {},
                MotionType::Dynamic);
        // Four boxes fly off along x at 30, 50, 70 and 90 units a second, 5 apart in z so that
        // they do not meet. With 50 units to the border they need roughly 1.7 s down to 0.6 s, so
        // each leaves in a different step.
        for (int i = 0; i < 4; ++i)
            Add(box.Get(), {0.0f, 20.0f, 5.0f * static_cast<float>(i), 0.0f},
                {30.0f + 20.0f * static_cast<float>(i), 10.0f, 0.0f, 0.0f}, MotionType::Dynamic);
    }

    void Add(Shape* shape, Vector4 position, Vector4 velocity, MotionType motion)
    {
        RigidBodyCinfo info;
        info.m_shape = shape;
        info.m_position = position;
        info.m_motionType = motion;
        info.m_mass = 1.0f;
        RigidBody* body = AddBodyTo(world.Get(), info);
        body->SetLinearVelocity(velocity);
        bodies.push_back(body);
    }

    KitRef<World> world;
    // Borrowed from the world, in the order of adding: the floor is 0, the pile 1 to 8 and the
    // flying boxes 9 to 12.
    std::vector<RigidBody*> bodies;
    std::vector<Departure> departures;
    // The tests use this as their loop counter, so the border notes the step that is running.
    int step = 0;
};

TEST_F(KitWorldTest, StepsHandedToTheWorkerOneAfterAnotherMatchStepsOnTheCaller)
{
    // 150 steps are 5 s, long enough for the pile to fall and for the four flying boxes to leave.
    constexpr int Steps = 150;
    BorderedScene onCaller;
    for (onCaller.step = 0; onCaller.step < Steps; ++onCaller.step)
        ASSERT_TRUE(onCaller.world->StepDeltaTime(WorldStep));

    BorderedScene onWorker;
    CpuJobThreadPoolCinfo poolInfo;
    KitRef<CpuJobThreadPool> pool(CpuJobThreadPool::Create(poolInfo));
    ASSERT_TRUE(pool);
    JobQueue queue(JobQueueCinfo{});
    onWorker.world->RegisterWithJobQueue(&queue);
    for (onWorker.step = 0; onWorker.step < Steps; ++onWorker.step) {
        ASSERT_TRUE(onWorker.world->InitMtStep(&queue, WorldStep));
        pool->ProcessAllJobs(&queue);
        // There is no WaitForCompletion before this: the worker may still be in the step, and
        // FinishMtStep has to wait for it before the next InitMtStep.
        ASSERT_TRUE(onWorker.world->FinishMtStep(&queue, pool.Get()));
    }

    EXPECT_EQ(onWorker.departures.size(), 4u);
    EXPECT_EQ(onWorker.departures, onCaller.departures);
    for (size_t i = 0; i < onCaller.bodies.size(); ++i) {
        const Vector4 expected = onCaller.bodies[i]->GetPosition();
        const Vector4 actual = onWorker.bodies[i]->GetPosition();
        // Compared for equality and not within a tolerance: the same operations in the same order
        // give the same floats, so any difference means that the step ran differently on the
        // worker.
        EXPECT_EQ(actual.x, expected.x) << "body " << i;
        EXPECT_EQ(actual.y, expected.y) << "body " << i;
        EXPECT_EQ(actual.z, expected.z) << "body " << i;
    }
}

// Each step is taken by the worker, by the caller, or by whichever gets to it first, with the
// worker asleep or busy with another job when the step is queued.
TEST_F(KitWorldTest, StepsTakenByEitherThreadRunOnceEachAndMatchStepsOnTheCaller)
{
    enum class Claim { Worker, Caller, RaceAsleep, RaceAwake };
    // Taken in turn by step number, so the 200 steps give each way 50 turns, and each way follows
    // on what the one before it left in the queue and the pool.
    constexpr Claim Claims[] = {Claim::Worker, Claim::Caller, Claim::RaceAsleep, Claim::RaceAwake};
    constexpr int Steps = 200;
    BorderedScene onCaller;
    for (onCaller.step = 0; onCaller.step < Steps; ++onCaller.step)
        ASSERT_TRUE(onCaller.world->StepDeltaTime(WorldStep));

    BorderedScene shared;
    // Declared before the pool, so a failed check leaves no thread working on them.
    JobQueue queue(JobQueueCinfo{});
    shared.world->RegisterWithJobQueue(&queue);
    struct Busy
    {
        // Atomic because the worker sets it while the caller is polling it. The duration needs no
        // such care: it is written before the job is queued and read inside the job.
        std::atomic<bool> started{false};
        int microseconds = 0;
    } busy;
    Job busyJob;
    busyJob.m_type = JobType::Collide;
    // Keeps the job off the caller, whose ProcessAllJobs passes over jobs meant for workers.
    busyJob.m_forWorkers = true;
    busyJob.m_data = &busy;
    busyJob.m_run = [](void* data) {
        auto* state = static_cast<Busy*>(data);
        state->started.store(true);
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(state->microseconds);
        while (std::chrono::steady_clock::now() < until) {
        }
    };
    CpuJobThreadPoolCinfo poolInfo;
    KitRef<CpuJobThreadPool> pool(CpuJobThreadPool::Create(poolInfo));
    ASSERT_TRUE(pool);
    for (shared.step = 0; shared.step < Steps; ++shared.step) {
        SCOPED_TRACE(shared.step);
        switch (Claims[shared.step % 4]) {
        case Claim::Worker:
            ASSERT_TRUE(shared.world->InitMtStep(&queue, WorldStep));
            pool->ProcessAllJobs(&queue);
            pool->WaitForCompletion();
            ASSERT_EQ(queue.GetNumQueuedJobs(), 0);
            // The worker has already taken the step, so this must find nothing to do; running the
            // step again would move the bodies twice.
            queue.ProcessAllJobs();
            break;
        case Claim::Caller:
            ASSERT_TRUE(shared.world->InitMtStep(&queue, WorldStep));
            queue.ProcessAllJobs();
            ASSERT_EQ(queue.GetNumQueuedJobs(), 0);
            // The same the other way round: the worker is woken for a step that the caller has
            // already run.
            pool->ProcessAllJobs(&queue);
            break;
        case Claim::RaceAsleep:
            ASSERT_TRUE(shared.world->InitMtStep(&queue, WorldStep));
            // The worker is told of the job and the caller goes for it at once, so either may take
            // it. FinishMtStep below has to cope with both outcomes.
            pool->ProcessAllJobs(&queue);
            queue.ProcessAllJobs();
            break;
        case Claim::RaceAwake:
            // The worker comes back to the queue after a busy spell of varying length.
            busy.started.store(false);
            // Spreads the moment at which the worker comes back: 111 microseconds at step 3, 259
            // at step 7, 107 at step 11.
            busy.microseconds = (shared.step * 37) % 300;
            ASSERT_TRUE(queue.AddJob(busyJob));
            pool->ProcessAllJobs(&queue);
            // Waits until the worker is inside the busy job. Queueing the step any sooner could
            // let the worker take it first and there would be no race.
            while (!busy.started.load())
                std::this_thread::yield();
            ASSERT_TRUE(shared.world->InitMtStep(&queue, WorldStep));
            queue.ProcessAllJobs();
            break;
        }
        ASSERT_TRUE(shared.world->FinishMtStep(&queue, pool.Get()));
        ASSERT_EQ(queue.GetNumQueuedJobs(), 0);
    }

    // A step run twice or not at all would leave the flying boxes elsewhere.
    EXPECT_EQ(shared.departures.size(), 4u);
    EXPECT_EQ(shared.departures, onCaller.departures);
    for (size_t i = 0; i < onCaller.bodies.size(); ++i) {
        const Vector4 expected = onCaller.bodies[i]->GetPosition();
        const Vector4 actual = shared.bodies[i]->GetPosition();
        EXPECT_EQ(actual.x, expected.x) << "body " << i;
        EXPECT_EQ(actual.y, expected.y) << "body " << i;
        EXPECT_EQ(actual.z, expected.z) << "body " << i;
    }
}

TEST(KitThreadPoolTest, CompletionWaitsForEveryJobOfEveryThread)
{
    // One thread checks that the queue is emptied; three check that the wait covers the threads
    // still working after another has found the queue empty.
    for (int32_t threads : {1, 3}) {
        SCOPED_TRACE(threads);
        // Declared before the pool, so a failed check leaves no thread working on them.
        JobQueue queue(JobQueueCinfo{});
        ASSERT_TRUE(queue.RegisterJobType(JobType::Collide));
        std::atomic<int> runs{0};
        CpuJobThreadPoolCinfo poolInfo;
        poolInfo.m_numThreads = threads;
        KitRef<CpuJobThreadPool> pool(CpuJobThreadPool::Create(poolInfo));
        ASSERT_TRUE(pool);
        ASSERT_EQ(pool->GetNumThreads(), threads);
        Job job;
        job.m_type = JobType::Collide;
        job.m_forWorkers = true;
        job.m_data = &runs;
        job.m_run = [](void* data) {
            // The pause comes before the count, so a wait that returned while a job was still
            // running would find runs too low.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            static_cast<std::atomic<int>*>(data)->fetch_add(1);
        };
        constexpr int Rounds = 40;
        // Not a multiple of three, so with three threads the last jobs of a round do not keep all
        // of them busy.
        constexpr int JobsPerRound = 7;
        for (int round = 1; round <= Rounds; ++round) {
            for (int i = 0; i < JobsPerRound; ++i)
                ASSERT_TRUE(queue.AddJob(job));
            pool->ProcessAllJobs(&queue);
            pool->WaitForCompletion();
            // The count runs on over the rounds, reaching 40 x 7 = 280, so a job lost or run twice
            // in one round fails there and then.
            ASSERT_EQ(runs.load(), round * JobsPerRound) << "round " << round;
            ASSERT_EQ(queue.GetNumQueuedJobs(), 0);
        }
        // With no work outstanding the wait must return and not block for a signal that will not
        // come.
        pool->WaitForCompletion();
    }
}

TEST_F(KitWorldTest, RaysAskTheFilterAndReportTheirHits)
{
    KitRef<GroupFilter> filter(GroupFilter::Create());
    filter->DisableCollisionsBetween(3, 2);
    m_world->SetCollisionFilter(filter.Get());
    RigidBody* near = AddBody({2.0f, 0.0f, 0.0f, 0.0f}, MotionType::Fixed, 2);
    RigidBody* far = AddBody({6.0f, 0.0f, 0.0f, 0.0f}, MotionType::Fixed, 4);

    struct Case
    {
        uint32_t rayInfo;
        const RigidBody* hit;
        float fraction;
    };
    // The ray is 10 long. Layer 1 meets the near box at its face, 2 - 0.5 = 1.5, which is 0.15 of
    // the way. Layer 3 does not meet layer 2, so that ray goes through to the far box at 5.5, or
    // 0.55.
    const Case cases[] = {{1, near, 0.15f}, {3, far, 0.55f}};
    for (const Case& c : cases) {
        WorldRayCastInput input;
        input.m_from = {0.0f, 0.0f, 0.0f, 0.0f};
        input.m_to = {10.0f, 0.0f, 0.0f, 0.0f};
        input.m_filterInfo = c.rayInfo;
        WorldRayCastOutput out;
        m_world->CastRay(input, out);
        ASSERT_TRUE(out.HasHit()) << c.rayInfo;
        EXPECT_EQ(out.m_rootCollidable->GetOwner(), c.hit) << c.rayInfo;
        EXPECT_NEAR(out.m_hitFraction, c.fraction, 1e-3f) << c.rayInfo;
        EXPECT_NEAR(out.m_normal.x, -1.0f, 1e-3f) << c.rayInfo;
    }

    struct Collector final : RayHitCollector
    {
        void AddRayHit(const WorldRayCastOutput& hit) override { m_hits.push_back(hit); }
        std::vector<WorldRayCastOutput> m_hits;
    } all;
    WorldRayCastInput input;
    input.m_to = {10.0f, 0.0f, 0.0f, 0.0f};
    // Given a collector, CastRay hands over each hit along the ray and not just the nearest, so
    // both boxes are reported.
    m_world->CastRay(input, all);
    EXPECT_EQ(all.m_hits.size(), 2u);

    // Rays without length or with non-numbers or infinities at either end hit nothing.
    const struct
    {
        Vector4 from;
        Vector4 to;
    } unusable[] = {
        {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
        {{0.0f, 0.0f, 0.0f, 0.0f}, {NAN, 0.0f, 0.0f, 0.0f}},
        {{0.0f, 0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, INFINITY, 0.0f}},
        {{0.0f, -INFINITY, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f, 0.0f}},
        {{0.0f, 0.0f, NAN, 0.0f}, {10.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const auto& ray : unusable) {
        input.m_from = ray.from;
        input.m_to = ray.to;
        WorldRayCastOutput out;
        m_world->CastRay(input, out);
        EXPECT_FALSE(out.HasHit()) << ray.from.y << " " << ray.to.x << " " << ray.to.z;
        // Still holds the hits of the ray before; without clearing it the check for an empty
        // result could not pass.
        all.m_hits.clear();
        m_world->CastRay(input, all);
        EXPECT_TRUE(all.m_hits.empty());
    }
}

TEST_F(KitWorldTest, AFilterChangeOnABodyTakesEffectOnItsPairs)
{
    KitRef<GroupFilter> filter(GroupFilter::Create());
    filter->DisableCollisionsBetween(1, 2);
    m_world->SetCollisionFilter(filter.Get());
    // The floor's top is at -0.4 and the box's underside at -0.5. The overlap of 0.1 would push
    // the box up in the first step if the filter let the pair through.
    AddBody({0.0f, -0.9f, 0.0f, 0.0f}, MotionType::Fixed, 1);
    RigidBody* box = AddBody({0.0f, 0.0f, 0.0f, 0.0f}, MotionType::Dynamic, 2);
    m_world->StepDeltaTime(WorldStep);
    EXPECT_NEAR(box->GetPosition().y, 0.0f, 1e-5f) << "layers 1 and 2 pass through each other";

    // Layer 3 is free to meet layer 1. The new value is set before the update, which has the
    // filter asked again about pairs it has already decided, such as this one.
    box->SetCollisionFilterInfo(3);
    m_world->UpdateCollisionFilterOnEntity(box, UpdateCollisionFilterOnEntityMode::FullCheck,
                                           UpdateCollectionFilterMode::ProcessShapeCollections);
    for (int i = 0; i < 3; ++i)
        m_world->StepDeltaTime(WorldStep);
    EXPECT_GT(box->GetPosition().y, 0.01f) << "now the floor pushes the box out";
}

TEST(KitGroupFilterTest, LayersDecideUnlessBothShareASystemGroup)
{
    KitRef<GroupFilter> filter(GroupFilter::Create());
    // A layer may also be kept from meeting itself.
    filter->DisableCollisionsBetween(2, 2);
    filter->DisableCollisionsBetween(3, 4);
    struct Case
    {
        const char* name;
        uint32_t a;
        uint32_t b;
        bool collide;
    };
    // The arguments are layer, group, own subsystem and the subsystem not to collide with. Within
    // group 7, subsystems 2 and 3 both name 1 and not each other, so they collide; 2 names 1, so
    // that pair does not. With the ids left at 0, each side names the other's 0 and the pair is
    // refused. The last case passes this test, but layers 3 and 4 still refuse it.
    const Case cases[] = {
        {"layers that collide", GroupFilter::CalcFilterInfo(3), GroupFilter::CalcFilterInfo(5), true},
        {"a disabled pair, both ways", GroupFilter::CalcFilterInfo(4), GroupFilter::CalcFilterInfo(3), false},
        {"a layer that does not collide with itself", GroupFilter::CalcFilterInfo(2), GroupFilter::CalcFilterInfo(2),
         false},
        {"different groups use the layers", GroupFilter::CalcFilterInfo(6, 1, 1, 0),
         GroupFilter::CalcFilterInfo(6, 2, 1, 0), true},
        {"same group, unrelated subsystems", GroupFilter::CalcFilterInfo(6, 7, 2, 1),
         GroupFilter::CalcFilterInfo(6, 7, 3, 1), true},
        {"same group, child names its parent", GroupFilter::CalcFilterInfo(6, 7, 1, 0),
         GroupFilter::CalcFilterInfo(6, 7, 2, 1), false},
        {"same group, parent named by the child", GroupFilter::CalcFilterInfo(6, 7, 2, 1),
         GroupFilter::CalcFilterInfo(6, 7, 1, 0), false},
        {"same group, subsystem ids left at 0", GroupFilter::CalcFilterInfo(6, 7), GroupFilter::CalcFilterInfo(6, 7),
         false},
        {"same group still needs the layers", GroupFilter::CalcFilterInfo(3, 7, 2, 1),
         GroupFilter::CalcFilterInfo(4, 7, 3, 1), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filter->IsCollisionEnabled(c.a, c.b), c.collide) << c.name;
    EXPECT_EQ(filter->GetLayerMask(3) & (1u << 4), 0u);
    EXPECT_EQ(filter->GetLayerMask(4) & (1u << 3), 0u);
    // Given in the opposite order to the call that disabled the pair; the order makes no
    // difference, as the two masks above show.
    filter->EnableCollisionsBetween(4, 3);
    EXPECT_TRUE(filter->IsCollisionEnabled(GroupFilter::CalcFilterInfo(3), GroupFilter::CalcFilterInfo(4)));
}

TEST(KitSystemTest, AClonesBodiesAreFreshAndItsConstraintsJoinTheClones)
{
    KitRef<SphereShape> sphere(SphereShape::Create(1.0f));
    KitRef<PhysicsSystem> system(PhysicsSystem::Create());
    system->SetName("pair");
    RigidBody* bodies[2];
    for (int i = 0; i < 2; ++i) {
        RigidBodyCinfo info;
        info.m_shape = sphere.Get();
        info.m_position = {static_cast<float>(i) * 3.0f, 0.0f, 0.0f, 0.0f};
        bodies[i] = RigidBody::Create(info);
        bodies[i]->SetName(i == 0 ? "first" : "second");
        PropertyValue value;
        value.m_data = 77u + static_cast<uint32_t>(i);
        bodies[i]->SetProperty(6000, value);
        system->AddRigidBody(bodies[i]);
        // The system holds the body from AddRigidBody on, so the pointers in the array stay usable
        // while the system lives.
        bodies[i]->RemoveReference();
    }
    // The bodies are 3 apart, so the pivots at 1.5 on the first and -1.5 on the second meet at x =
    // 1.5 and the joint starts without strain.
    KitRef<ConstraintData> data(
        ConstraintData::CreateBallAndSocket({1.5f, 0.0f, 0.0f, 0.0f}, {-1.5f, 0.0f, 0.0f, 0.0f}));
    KitRef<ConstraintInstance> joint(ConstraintInstance::Create(bodies[0], bodies[1], data.Get()));
    system->AddConstraint(joint.Get());

    KitRef<PhysicsSystem> clone(system->Clone());
    ASSERT_EQ(clone->GetRigidBodies().size(), 2u);
    EXPECT_STREQ(clone->GetName(), "pair");
    for (int i = 0; i < 2; ++i) {
        const RigidBody* copy = clone->GetRigidBodies()[static_cast<size_t>(i)];
        // The clone has bodies of its own, in the same order, but shares the shape: name, property
        // and position are carried over, while the copy belongs to no world until the system is
        // added to one.
        EXPECT_NE(copy, bodies[i]);
        EXPECT_EQ(copy->GetShape(), sphere.Get());
        EXPECT_STREQ(copy->GetName(), bodies[i]->GetName());
        EXPECT_EQ(copy->GetProperty(6000).m_data, 77u + static_cast<uint32_t>(i));
        EXPECT_FLOAT_EQ(copy->GetPosition().x, static_cast<float>(i) * 3.0f);
        EXPECT_EQ(copy->GetWorld(), nullptr);
    }
    ASSERT_EQ(clone->GetConstraints().size(), 1u);
    // The joint has to connect the clone's bodies; if it still pointed at the originals, adding
    // the clone to a world would tie it to bodies outside that world. The constraint's data is
    // shared, like the shape.
    EXPECT_EQ(clone->GetConstraints()[0]->GetEntityA(), clone->GetRigidBodies()[0]);
    EXPECT_EQ(clone->GetConstraints()[0]->GetEntityB(), clone->GetRigidBodies()[1]);
    EXPECT_EQ(clone->GetConstraints()[0]->GetData(), data.Get());

    KitRef<World> world(World::Create(WorldCinfo{}));
    // Adds the system's bodies and constraints together, and RemovePhysicsSystem takes both out
    // again. The clone keeps its own references, which is why its constraint can still be asked
    // for its world after the removal.
    world->AddPhysicsSystem(clone.Get());
    EXPECT_EQ(world->GetNumEntities(), 2);
    EXPECT_EQ(clone->GetConstraints()[0]->GetWorld(), world.Get());
    world->RemovePhysicsSystem(clone.Get());
    EXPECT_EQ(world->GetNumEntities(), 0);
    EXPECT_EQ(clone->GetConstraints()[0]->GetWorld(), nullptr);
}

} // namespace
