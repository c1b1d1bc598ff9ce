/*
 * Checks phantoms, the world objects that find what they overlap without taking part in the
 * simulation, and a batch of ray casts run as jobs. The fixture builds a world without gravity
 * whose filter keeps layers 2 and 3 apart; most phantoms sit on layer 3, with bodies on layer 1 to
 * be found and on layer 2 to be passed over. Queries hand their results to collectors, which the
 * tests compare with the bodies they placed.
 */
#include "KitRef.h"

#include "platform/physics/Body.h"
#include "platform/physics/Filter.h"
#include "platform/physics/Jobs.h"
#include "platform/physics/Listeners.h"
#include "platform/physics/Phantoms.h"
#include "platform/physics/Shapes.h"
#include "platform/physics/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace platform::kit;

constexpr float PhantomsStep = 1.0f / 30.0f;

Transform At(float x, float y, float z)
{
    Transform t;
    t.m_translation = {x, y, z, 0.0f};
    return t;
}

struct Points final : CdPointCollector
{
    void AddCdPoint(const CdPoint& point) override { m_points.push_back(point); }
    bool Has(const WorldObject* object) const
    {
        // In a phantom's query body A is the phantom itself, so the body that was found is looked
        // up as body B.
        return std::any_of(m_points.begin(), m_points.end(),
                           [object](const CdPoint& p) { return p.m_cdBodyB->GetOwner() == object; });
    }
    std::vector<CdPoint> m_points;
};

struct ContactCount final : ContactListener
{
    void OnContactPointConfirmed(ContactPointConfirmedEvent&) override { ++m_count; }
    int m_count = 0;
};

class KitPhantomTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WorldCinfo info;
        info.m_gravity = {0.0f, 0.0f, 0.0f, 0.0f};
        m_world = KitRef<World>(World::Create(info));
        m_filter = KitRef<GroupFilter>(GroupFilter::Create());
        // Layer 3 neither collides with layer 2 nor meets it in queries.
        m_filter->DisableCollisionsBetween(3, 2);
        m_world->SetCollisionFilter(m_filter.Get());
        m_box = KitRef<BoxShape>(BoxShape::Create({0.5f, 0.5f, 0.5f, 0.0f}, 0.01f));
        m_sphere = KitRef<SphereShape>(SphereShape::Create(1.0f));
    }

    // Returns a borrowed pointer: the creator's reference is dropped once the world has taken the
    // body, so the pointer is good as long as the body stays in the world.
    RigidBody* AddBody(float x, uint32_t filterInfo, MotionType motion = MotionType::Fixed)
    {
        RigidBodyCinfo info;
        info.m_shape = m_box.Get();
        info.m_position = {x, 0.0f, 0.0f, 0.0f};
        info.m_motionType = motion;
        info.m_collisionFilterInfo = filterInfo;
        RigidBody* body = RigidBody::Create(info);
        m_world->AddEntity(body);
        body->RemoveReference();
        return body;
    }

    KitRef<World> m_world;
    KitRef<GroupFilter> m_filter;
    KitRef<BoxShape> m_box;
    KitRef<SphereShape> m_sphere;
};

TEST_F(KitPhantomTest, AShapePhantomFindsWhatItTouchesAndMakesNoContacts)
{
    ContactCount contacts;
    m_world->AddContactListener(&contacts);
    RigidBody* touched = AddBody(0.5f, 1, MotionType::Dynamic);
    RigidBody* filtered = AddBody(-0.6f, 2, MotionType::Dynamic);
    RigidBody* apart = AddBody(5.0f, 1);
    touched->SetLinearVelocity({1.0f, 0.0f, 0.0f, 0.0f});

    KitRef<ShapePhantom> phantom(ShapePhantom::Create(PhantomType::CachingShape, m_sphere.Get(), At(0, 0, 0), 3));
    ASSERT_TRUE(phantom);
    EXPECT_EQ(phantom->GetCollidable()->GetType(), Collidable::TypePhantom);
    // An Aabb phantom cannot be made from a shape, and a shape phantom cannot do without one; both
    // requests give null.
    EXPECT_EQ(ShapePhantom::Create(PhantomType::Aabb, m_sphere.Get(), At(0, 0, 0), 3), nullptr);
    EXPECT_EQ(ShapePhantom::Create(PhantomType::SimpleShape, nullptr, At(0, 0, 0), 3), nullptr);

    Points outside;
    phantom->GetPenetrations(outside);
    EXPECT_TRUE(outside.m_points.empty()) << "a phantom in no world meets nothing";

    ASSERT_TRUE(m_world->AddPhantom(phantom.Get()));
    EXPECT_FALSE(m_world->AddPhantom(phantom.Get()));
    EXPECT_EQ(m_world->GetNumPhantoms(), 1);
    Points points;
    phantom->GetPenetrations(points);
    ASSERT_EQ(points.m_points.size(), 1u);
    EXPECT_TRUE(points.Has(touched));
    EXPECT_FALSE(points.Has(filtered));
    EXPECT_FALSE(points.Has(apart));
    EXPECT_EQ(points.m_points[0].m_cdBodyA, phantom->GetCollidable());

    // The bodies pass through it: no points, no push.
    for (int i = 0; i < 5; ++i)
        m_world->StepDeltaTime(PhantomsStep);
    EXPECT_EQ(contacts.m_count, 0);
    EXPECT_NEAR(touched->GetLinearVelocity().x, 1.0f, 1e-5f);

    // Moved away, it touches only what is there.
    phantom->SetTransform(At(5.0f, 0.0f, 0.0f));
    Points moved;
    phantom->GetPenetrations(moved);
    ASSERT_EQ(moved.m_points.size(), 1u);
    EXPECT_TRUE(moved.Has(apart));

    // Rays meet it like any collidable of its layer.
    WorldRayCastInput ray;
    ray.m_from = {5.0f, 10.0f, 0.0f, 0.0f};
    ray.m_to = {5.0f, -10.0f, 0.0f, 0.0f};
    ray.m_filterInfo = 1;
    WorldRayCastOutput hit;
    m_world->CastRay(ray, hit);
    ASSERT_TRUE(hit.HasHit());
    EXPECT_EQ(hit.m_rootCollidable, phantom->GetCollidable());

    EXPECT_TRUE(m_world->RemovePhantom(phantom.Get()));
    EXPECT_FALSE(m_world->RemovePhantom(phantom.Get()));
    EXPECT_EQ(phantom->GetWorld(), nullptr);
    // The listener is a local and the world belongs to the fixture, so it has to be taken off
    // before it goes out of scope.
    m_world->RemoveContactListener(&contacts);
}

TEST_F(KitPhantomTest, ALinearCastReportsEveryCollidableOnThePathOnce)
{
    RigidBody* first = AddBody(5.0f, 1);
    RigidBody* second = AddBody(10.0f, 1);
    // Stands right on the path, but on layer 2, which the phantom's layer 3 does not meet.
    AddBody(7.0f, 2);
    RigidBody* aside = AddBody(7.0f, 1);
    // AddBody places bodies on the x axis, so this one is moved afterwards. Its underside is then
    // at y = 4.5, well above the sphere's reach of 1.
    aside->SetPositionAndRotation({7.0f, 5.0f, 0.0f, 0.0f}, {});

    KitRef<ShapePhantom> phantom(ShapePhantom::Create(PhantomType::SimpleShape, m_sphere.Get(), At(0, 0, 0), 3));
    m_world->AddPhantom(phantom.Get());
    Points points;
    LinearCastInput input;
    input.m_to = {20.0f, 0.0f, 0.0f, 0.0f};
    phantom->SetPositionAndLinearCast({-20.0f, 0.0f, 0.0f, 0.0f}, input, points, nullptr);

    ASSERT_EQ(points.m_points.size(), 2u);
    EXPECT_TRUE(points.Has(first));
    EXPECT_TRUE(points.Has(second));
    for (const CdPoint& p : points.m_points) {
        // The sphere of radius 1 reaches the near face (x - 0.5) after travelling from -20.
        const float face = p.m_cdBodyB->GetOwner() == first ? 4.5f : 9.5f;
        // The distance is a fraction of the 40 units from -20 to 20. For the face at 4.5 the
        // centre stops at 3.5 after 23.5 units, giving 0.5875; for the face at 9.5 it is 28.5 / 40
        // = 0.7125.
        EXPECT_NEAR(p.GetDistance(), (face - 1.0f + 20.0f) / 40.0f, 0.02f);
        EXPECT_NEAR(p.m_normal.x, -1.0f, 1e-2f);
        EXPECT_NEAR(p.m_position.x, face, 0.05f);
    }
    EXPECT_NEAR(phantom->GetTransform().m_translation.x, -20.0f, 1e-5f) << "the cast leaves it at its start";

    // From inside the first box, the start collector hears of it.
    Points start;
    Points along;
    phantom->SetPositionAndLinearCast({5.0f, 0.0f, 0.0f, 0.0f}, input, along, &start);
    EXPECT_TRUE(start.Has(first));
}

TEST_F(KitPhantomTest, ACollidableTheCollectorRefusesIsLeftOutOfItsSweepsAndPenetrations)
{
    struct Refusing final : CdPointCollector
    {
        // Keeps whatever arrives, the refused owner included, so a collidable that got past
        // AcceptsCollidable would spoil the comparison below.
        void AddCdPoint(const CdPoint& point) override { m_points.push_back(point.m_cdBodyB->GetOwner()); }
        bool AcceptsCollidable(const Collidable& collidable) const override
        {
            return collidable.GetOwner() != m_refused;
        }
        const WorldObject* m_refused = nullptr;
        std::vector<const WorldObject*> m_points;
    };
    RigidBody* refused = AddBody(5.0f, 1);
    RigidBody* kept = AddBody(7.0f, 1);
    KitRef<ShapePhantom> phantom(ShapePhantom::Create(PhantomType::SimpleShape, m_sphere.Get(), At(0, 0, 0), 3));
    m_world->AddPhantom(phantom.Get());

    Refusing swept;
    swept.m_refused = refused;
    LinearCastInput input;
    input.m_to = {20.0f, 0.0f, 0.0f, 0.0f};
    phantom->SetPositionAndLinearCast({-20.0f, 0.0f, 0.0f, 0.0f}, input, swept, nullptr);
    EXPECT_EQ(swept.m_points, std::vector<const WorldObject*>{kept});

    // At 5.9 the sphere overlaps both boxes.
    Refusing touched;
    // The sphere reaches from 4.9 to 6.9 and the boxes cover 4.5 to 5.5 and 6.5 to 7.5, so without
    // the refusal both would be reported.
    touched.m_refused = refused;
    phantom->SetTransform(At(5.9f, 0.0f, 0.0f));
    phantom->GetPenetrations(touched);
    EXPECT_EQ(touched.m_points, std::vector<const WorldObject*>{kept});
}

TEST_F(KitPhantomTest, AnAabbPhantomListsWhatItsBoxOverlaps)
{
    RigidBody* inside = AddBody(2.0f, 1);
    RigidBody* filtered = AddBody(3.0f, 2);
    RigidBody* outside = AddBody(20.0f, 1);
    // Another phantom on layer 1, spanning -3 to -1 in x: an aabb phantom lists phantoms as well
    // as bodies.
    KitRef<ShapePhantom> other(ShapePhantom::Create(PhantomType::SimpleShape, m_sphere.Get(), At(-2, 0, 0), 1));
    m_world->AddPhantom(other.Get());

    KitRef<AabbPhantom> phantom(AabbPhantom::Create({-5, -5, -5, 0}, {5, 5, 5, 0}, 3));
    ASSERT_TRUE(phantom);
    EXPECT_EQ(phantom->GetShape(), nullptr);
    EXPECT_TRUE(phantom->GetOverlappingCollidables().empty()) << "in no world it overlaps nothing";
    ASSERT_TRUE(m_world->AddPhantom(phantom.Get()));

    // Asks for the list anew on each call, because its contents change when the box or a body
    // moves.
    auto listed = [&](const WorldObject* object) {
        const auto& list = phantom->GetOverlappingCollidables();
        return std::find(list.begin(), list.end(), object->GetCollidable()) != list.end();
    };
    EXPECT_TRUE(listed(inside));
    EXPECT_TRUE(listed(other.Get()));
    EXPECT_FALSE(listed(filtered));
    EXPECT_FALSE(listed(outside));
    EXPECT_FALSE(listed(phantom.Get()));
    EXPECT_EQ(phantom->GetOverlappingCollidables().size(), 2u);

    phantom->SetAabb({15, -5, -5, 0}, {25, 5, 5, 0});
    EXPECT_TRUE(listed(outside));
    EXPECT_FALSE(listed(inside));

    // A body that moves into the box is listed once the broad phase has it there.
    inside->SetPositionAndRotation({18.0f, 0.0f, 0.0f, 0.0f}, {});
    EXPECT_TRUE(listed(inside));
    m_world->RemovePhantom(phantom.Get());
    EXPECT_TRUE(phantom->GetOverlappingCollidables().empty());
}

TEST_F(KitPhantomTest, ABatchOfRaysIsCastInJobsOnTheWorker)
{
    AddBody(5.0f, 1);
    CpuJobThreadPoolCinfo poolInfo;
    KitRef<CpuJobThreadPool> pool(CpuJobThreadPool::Create(poolInfo));
    JobQueue queue(JobQueueCinfo{});
    RegisterRayCastQueryJobs(&queue);

    // Not a multiple of the 32 passed to CastRaysMt: 70 = 2 x 32 + 6.
    constexpr int32_t Count = 70;
    WorldRayCastCommand commands[Count];
    WorldRayCastOutput outputs[Count];
    for (int32_t i = 0; i < Count; ++i) {
        // Every other ray passes above the box.
        const float y = i % 2 == 0 ? 0.0f : 3.0f;
        commands[i].m_rayInput.m_from = {0.0f, y, 0.0f, 0.0f};
        commands[i].m_rayInput.m_to = {10.0f, y, 0.0f, 0.0f};
        commands[i].m_rayInput.m_filterInfo = 1;
        commands[i].m_results = &outputs[i];
        commands[i].m_resultsCapacity = 1;
        // A value no ray can give, so the first pass shows that the count is written for misses
        // too.
        commands[i].m_numResultsOut = 7;
    }
    // The second pass gives no pool, and the rays must still be finished when CastRaysMt returns,
    // since the results are read straight after it.
    for (CpuJobThreadPool* threads : {pool.Get(), static_cast<CpuJobThreadPool*>(nullptr)}) {
        // Clears the hits of the first pass, which would otherwise satisfy the checks of the
        // second.
        for (WorldRayCastOutput& out : outputs)
            out.Reset();
        Semaphore semaphore(0, 1000);
        m_world->CastRaysMt(commands, Count, &queue, threads, &semaphore, 32);
        EXPECT_EQ(queue.GetNumQueuedJobs(), 0);
        for (int32_t i = 0; i < Count; ++i) {
            EXPECT_EQ(outputs[i].HasHit(), i % 2 == 0) << i;
            EXPECT_EQ(commands[i].m_numResultsOut, i % 2 == 0 ? 1 : 0) << i;
            if (outputs[i].HasHit()) {
                // The box's near face is at 5 - 0.5 = 4.5 on a ray 10 long.
                EXPECT_NEAR(outputs[i].m_hitFraction, 0.45f, 1e-3f) << i;
            }
        }
    }
}

} // namespace
