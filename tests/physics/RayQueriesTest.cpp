#include "PhysicsTestFixture.h"

#include "physics/EntityHitListCollector.h"
#include "physics/VolumePhantoms.h"
#include "platform/physics/Phantoms.h"

namespace {

using namespace physicstest;
namespace kit = platform::kit;

class RayQueriesTest : public PhysicsTest {
protected:
    // A box of half size 0.5 at x on a layer that line-of-sight rays meet.
    ModelStub* AddWall(const char* name, float x)
    {
        return AddStub(name, Vector(x, 0.0f, 0.0f, 1.0f), BoxAsset(m_nextKey++, 1.0f),
                       CollisionLayers::EnvironmentCritical);
    }

    static void MoveTo(ModelStub* stub, float x)
    {
        Matrix m = Matrix::Identity;
        m.SetTranslationFromVector(Vector(x, 0.0f, 0.0f, 1.0f));
        stub->m_physics.SetWorldMatrix(m);
    }

    // The fraction the pair's line of sight along x from the origin reports (-1 for a miss).
    static float Sight(const void* requester, const void* target, EntityHandle** entity = nullptr)
    {
        float fraction = -1.0f;
        Vector normal = Vector::ZeroVector;
        EXPECT_TRUE(Manager().CastRayBatched(requester, target, Vector(0.0f, 0.0f, 0.0f, 1.0f),
                                             Vector(10.0f, 0.0f, 0.0f, 1.0f), fraction, normal, entity));
        return fraction;
    }

    uint32_t m_nextKey = 1;
    int m_keys[200] = {};
};

TEST_F(RayQueriesTest, ABatchedPairIsAnsweredAFrameLateFromTheBatch)
{
    ModelStub* wall = AddWall("Wall", 5.0f);
    const void* a = &m_keys[0];
    const void* b = &m_keys[1];

    // The first request is cast at once.
    EntityHandle* hit = nullptr;
    EXPECT_NEAR(Sight(a, b, &hit), 0.45f, 1e-3f);
    EXPECT_EQ(hit, HandleOf(wall));
    // Asked again, and the reverse pair: one more queued ray.
    Sight(a, b);
    Sight(b, a);
    EXPECT_EQ(Manager().GetQueuedRayCount(), 2);
    Manager().RunQueuedRayCasts();
    EXPECT_EQ(Manager().GetQueuedRayCount(), 0);
    EXPECT_EQ(Manager().GetPreviousRayCount(), 2);

    // The wall moves: the next frame still hears of it where the batch saw it, no cast made.
    MoveTo(wall, 8.0f);
    EXPECT_NEAR(Sight(a, b), 0.45f, 1e-3f);
    Manager().RunQueuedRayCasts();

    // The pair asked for in the frame before is answered from that frame's batch; the reverse
    // pair, not asked for then, is forgotten and cast at once.
    MoveTo(wall, 9.0f);
    EXPECT_NEAR(Sight(a, b), 0.75f, 1e-3f);
    EXPECT_NEAR(Sight(b, a), 0.85f, 1e-3f);

    // A miss writes nothing and still answers true.
    float fraction = -1.0f;
    Vector normal(7.0f, 7.0f, 7.0f, 7.0f);
    EntityHandle* untouched = HandleOf(wall);
    EXPECT_TRUE(Manager().CastRayBatched(a, &m_keys[2], Vector(0.0f, 0.0f, 0.0f, 1.0f), Vector(0.0f, 10.0f, 0.0f, 1.0f),
                                         fraction, normal, &untouched));
    EXPECT_EQ(fraction, -1.0f);
    EXPECT_EQ(normal.x, 7.0f);
    EXPECT_EQ(untouched, HandleOf(wall));
}

TEST_F(RayQueriesTest, PairsBeyondTheBatchAreCastAtOnceEveryFrame)
{
    ModelStub* wall = AddWall("Wall", 5.0f);
    for (int i = 0; i < 130; ++i)
        Sight(&m_keys[0], &m_keys[i + 1]);
    EXPECT_EQ(Manager().GetQueuedRayCount(), PhysicsWorldManager::MaxQueuedRays);
    Manager().RunQueuedRayCasts();
    MoveTo(wall, 8.0f);
    EXPECT_NEAR(Sight(&m_keys[0], &m_keys[1]), 0.45f, 1e-3f) << "batched: last frame's wall";
    EXPECT_NEAR(Sight(&m_keys[0], &m_keys[128]), 0.45f, 1e-3f) << "the 128th pair made the batch";
    EXPECT_NEAR(Sight(&m_keys[0], &m_keys[129]), 0.75f, 1e-3f) << "the 129th did not";
}

TEST_F(RayQueriesTest, ALinearCastListsTheEntitiesOnItsWayButTheIgnoredOne)
{
    ModelStub* near = AddWall("Near", 5.0f);
    ModelStub* far = AddWall("Far", 10.0f);
    // Two bodies of one entity (placed together at the entity), and a body of no entity.
    PhysicsAssetWriter writer;
    const uint32_t system = writer.AddSystem("pair");
    for (const char* name : {"Front", "Back"}) {
        PhysicsAssetWriter::Body body;
        body.m_name = name;
        body.m_shape = writer.AddBox(0.5f, 0.5f, 0.5f, 0.05f);
        writer.AddBody(system, body);
    }
    ModelStub* pair =
        AddStub("Pair", Vector(15.0f, 0.0f, 0.0f, 1.0f), LoadAsset(writer, 50), CollisionLayers::EnvironmentCritical);
    kit::SphereShape* loose = kit::SphereShape::Create(0.5f);
    kit::RigidBodyCinfo info;
    info.m_shape = loose;
    info.m_position = {12.0f, 0.0f, 0.0f, 0.0f};
    info.m_motionType = kit::MotionType::Fixed;
    info.m_collisionFilterInfo = CollisionLayers::EnvironmentCritical;
    kit::RigidBody* unowned = kit::RigidBody::Create(info);
    World()->AddEntity(unowned);
    unowned->RemoveReference();
    loose->RemoveReference();

    Volume ball;
    ball.m_shape = ShapeSphere;
    ball.m_dimensions = Vector(1.0f, 1.0f, 1.0f, 0.0f);
    kit::ShapePhantom* phantom = CreateShapePhantom(ball, nullptr, nullptr, CollisionLayers::CameraProxy);
    World()->AddPhantom(phantom);

    struct Case
    {
        EntityHandle* ignored;
        bool unique;
        std::vector<ModelStub*> expected;
    };
    const Case cases[] = {
        {nullptr, false, {near, far, pair, pair}},
        {nullptr, true, {near, far, pair}},
        {HandleOf(near), true, {far, pair}},
    };
    for (const Case& c : cases) {
        EntityHitListCollector collector(c.ignored, c.unique);
        const int32_t count =
            LinearCastPhantom(Vector(0.0f, 0.0f, 0.0f, 1.0f), Vector(20.0f, 0.0f, 0.0f, 1.0f), phantom, collector);
        ASSERT_EQ(count, static_cast<int32_t>(c.expected.size())) << c.unique;
        std::vector<EntityHandle*> seen;
        for (int32_t i = 0; i < count; ++i) {
            const EntityHit& h = collector.GetHit(i);
            seen.push_back(h.m_entity);
            EXPECT_EQ(h.m_position.w, 0.0f);
            EXPECT_EQ(h.m_normal.w, 0.0f);
            EXPECT_GT(h.m_distance, 0.0f);
            EXPECT_LT(h.m_distance, 1.0f);
            if (h.m_entity == HandleOf(near)) {
                EXPECT_NEAR(h.m_distance, 4.0f / 20.0f, 0.02f) << "the fraction of the path";
                EXPECT_NEAR(h.m_position.x, 4.5f, 0.05f);
            }
        }
        for (ModelStub* stub : c.expected)
            EXPECT_EQ(std::count(seen.begin(), seen.end(), HandleOf(stub)),
                      std::count(c.expected.begin(), c.expected.end(), stub))
                << stub->GetName();
    }
    World()->RemovePhantom(phantom);
    phantom->RemoveReference();
}

} // namespace
