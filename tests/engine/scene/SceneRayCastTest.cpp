/*
 * Checks SceneManager's ray casts against a fake physics world and a fake renderer, which SetUp
 * installs in the service slots. A cast passes through SceneManager to WallWorld, whose answers
 * follow from simple arithmetic on x, and comes back as a fraction, normal, owner or list of
 * entities. The fakes log the calls that matter, so tests can also check locking, layers and
 * drawing, or that the world was not asked. CastRayToEntityList and GetNextRayHit work as a pair:
 * the cast stores records in the scene, and the walk hands them out one at a time until the next
 * cast replaces them.
 */
#include "support/SceneTestFixture.h"

#include <bit>
#include <cmath>
#include <limits>

namespace {

// A physics world of walls across the x axis: a wall at x = d is hit by any ray that crosses
// that x. Each wall is its own collidable and physics object; a wall may carry the handle of
// its entity (property 6000) and may be a phantom. Casts answer from the walls in list order.
class WallWorld : public PhysicsWorldManagerService {
public:
    // Tests fill this in declaration order: {6.0f, a, true} is a solid wall at x = 6 that carries
    // A's handle, while {1.0f} is solid and has no property. Reordering the members would change
    // the meaning of those lists.
    struct Wall
    {
        float x;
        EntityHandle* entity = nullptr;
        bool hasProperty = false;
        bool phantom = false;
    };

    void Initialize() override { }
    void Shutdown() override { }

    void LockWorld() override { m_log.push_back("LockWorld"); }
    void UnlockWorld() override { m_log.push_back("UnlockWorld"); }
    void SetUserRaycastLayers(const char* names) override { m_log.push_back(std::string("Layers ") + names); }

    void CastRayClosest(const Vector& from, const Vector& to, int16_t layer, PhysicsRayHit& out) override
    {
        m_log.push_back("CastRayClosest " + std::to_string(layer));
        for (const Wall& wall : m_walls) {
            float fraction = 0.0f;
            // The hit passed in sets the bar, so a wall counts only if it is nearer than the
            // fraction already there. On a ray from 0 to 10, walls at 6 and then 2 give 0.6 and
            // then 0.2; of two at the same x, the first in the list is kept.
            if (Crosses(wall, from, to, fraction) && fraction < out.m_fraction) {
                out.m_fraction = fraction;
                // The normal faces against the ray: -1 in x for a ray going towards +x.
                out.m_normal = MakeVector(to.x > from.x ? -1.0f : 1.0f, 0.0f, 0.0f);
                // Points into m_walls, so a reported collidable stays valid only until the vector
                // is changed.
                out.m_collidable = &wall;
            }
        }
    }

    void CastRayAll(const Vector& from, const Vector& to, int16_t layer, RayHitListCollector& out) override
    {
        m_log.push_back("CastRayAll " + std::to_string(layer));
        for (const Wall& wall : m_walls) {
            PhysicsRayHit hit;
            // Hits are added in list order, not by distance, which leaves the sorting to the
            // receiving side.
            if (Crosses(wall, from, to, hit.m_fraction)) {
                hit.m_collidable = &wall;
                out.AddHit(hit);
            }
        }
    }

    // The wall is its own physics object.
    void* GetCollidableOwner(const void* collidable) const override { return const_cast<void*>(collidable); }
    bool IsPhantomCollidable(const void* collidable) const override
    {
        return static_cast<const Wall*>(collidable)->phantom;
    }
    bool GetOwnerEntityHandle(const void* object, EntityHandle*& out) const override
    {
        const auto* wall = static_cast<const Wall*>(object);
        // Without the property, out is left as it was. The flag is separate from the handle so
        // that a missing property differs from a property holding null.
        if (!wall->hasProperty)
            return false;
        out = wall->entity;
        return true;
    }

    bool CastRayBatched(const void* requester, const void* target, const Vector&, const Vector&, float& fraction,
                        Vector& normal, EntityHandle** entity) override
    {
        m_log.push_back("CastRayBatched");
        m_lastRequester = requester;
        m_lastTarget = target;
        // Even a miss returns true: the result says that the question was answered, not that
        // something was struck. The outputs then keep what the caller put in them. The ray itself
        // is ignored, so a hit is at fraction 0.25 whatever its ends are.
        if (!m_batchedHit)
            return true;
        fraction = 0.25f;
        normal = MakeVector(0.0f, 1.0f, 0.0f);
        if (entity != nullptr)
            *entity = m_batchedEntity;
        return true;
    }

    static bool Crosses(const Wall& wall, const Vector& from, const Vector& to, float& fraction)
    {
        const float dx = to.x - from.x;
        // A ray that does not move in x crosses no wall here, and this also avoids dividing by
        // zero.
        if (dx == 0.0f)
            return false;
        // The sign of dx cancels out, so backward rays work: from 10 to 0, a wall at 4 gives -6 /
        // -10 = 0.6. Both ends of the ray count as hits. The fraction is written even when the
        // result is false, so callers must check the result first.
        fraction = (wall.x - from.x) / dx;
        return fraction >= 0.0f && fraction <= 1.0f;
    }

    std::vector<Wall> m_walls;
    std::vector<std::string> m_log;
    bool m_batchedHit = false;
    EntityHandle* m_batchedEntity = nullptr;
    const void* m_lastRequester = nullptr;
    const void* m_lastTarget = nullptr;
};

// A renderer that logs the debug lines.
class LineRenderer : public RendererService {
public:
    bool InitDevice() override { return true; }
    void BeginFrame(Viewport*) override { }
    void GatherVisible() override { }
    void RenderFrame() override { }
    void EndFrame() override { }
    void SetInactive(bool) override { }
    void ReleaseDynamicBuffers() override { }
    void SetDebugColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override
    {
        m_log.push_back("Color " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + " " +
                        std::to_string(a));
    }
    void DrawDebugLine3D(const Vector& from, const Vector& to) override
    {
        // Only x is logged, and std::to_string prints six decimals, which is why the expected text
        // reads 8.000000.
        m_log.push_back("Line " + std::to_string(from.x) + " " + std::to_string(to.x));
    }
    std::vector<std::string> m_log;
};

const Vector Origin{0.0f, 0.0f, 0.0f, 1.0f};
// A preset that no cast in these tests produces, so an output still holding it is known to be
// untouched.
const Vector Nowhere{1.0e6f, 0.0f, 0.0f, 1.0f};
const Vector AlongX{1.0f, 0.0f, 0.0f, 0.0f};

Vector Point(float x)
{
    return Vector(x, 0.0f, 0.0f, 1.0f);
}

class SceneRayCastTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        m_slots.Install(&ServiceTable::m_physicsService, &m_world);
        m_slots.Install(&ServiceTable::m_rendererService, &m_renderer);
        // The switch is kept in the registry and can outlast a test, so it is turned off both here
        // and in TearDown, where it is reached even if a test fails while it is on.
        GetRegistry().FindOrCreateValue("SceneManager", "RenderRaycasting")->SetBool(false);
    }

    void TearDown() override
    {
        GetRegistry().FindOrCreateValue("SceneManager", "RenderRaycasting")->SetBool(false);
        SceneTest::TearDown();
    }

    EntityHandle* NewEntity(const char* name) { return HandleOf(Make(name)); }

    WallWorld m_world;
    LineRenderer m_renderer;
};

TEST_F(SceneRayCastTest, ACastWithANaNComponentFailsWithoutAskingTheWorld)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The wall and the batched hit are there so that a cast let through would succeed; a false
    // result then has to come from the NaN check.
    m_world.m_walls = {{5.0f}};
    m_world.m_batchedHit = true;
    // One NaN per vector, in each component in turn. The w component counts too, although it does
    // not affect where the ray goes.
    const Vector bad[] = {
        {nan, 0.0f, 0.0f, 1.0f}, {0.0f, nan, 0.0f, 1.0f}, {0.0f, 0.0f, nan, 1.0f}, {0.0f, 0.0f, 0.0f, nan}};
    SceneManager& scene = SceneManager::Instance();
    for (const Vector& v : bad) {
        float fraction = -1.0f;
        Vector normal = Nowhere;
        Vector point = Nowhere;
        EXPECT_FALSE(scene.CastRay(v, Point(10.0f), 0, fraction, normal));
        EXPECT_FALSE(scene.CastRay(Origin, v, 0, fraction, normal));
        EXPECT_EQ(fraction, -1.0f);

        float distance = -1.0f;
        EXPECT_FALSE(scene.CastRay(v, 0, AlongX, point, normal, distance, 10.0f));
        // The direction form writes its distance even on failure, unlike the fraction above. The
        // bits are compared because EXPECT_FLOAT_EQ allows a few steps of difference; FLT_MAX is
        // 0x7F7FFFFF, 17 steps higher.
        EXPECT_EQ(std::bit_cast<uint32_t>(distance), 0x7F7FFFEEu) << "a miss reads just below FLT_MAX";
        EXPECT_FLOAT_EQ(distance, 3.40282e38f);

        EXPECT_FALSE(scene.CastRayToEntityList(v, AlongX, 10.0f, "All"));
        EntityHandle* entity = nullptr;
        EXPECT_FALSE(scene.CastRayMt(v, Point(10.0f), this, nullptr, point, normal, fraction, entity));
        EXPECT_EQ(fraction, -1.0f);
        EXPECT_EQ(point.x, Nowhere.x);
        EXPECT_EQ(normal.x, Nowhere.x);
    }
    // Not even LockWorld may appear, so the ray has to be rejected before the lock is taken.
    EXPECT_TRUE(m_world.m_log.empty());
}

TEST_F(SceneRayCastTest, TheDirectionFormScalesByTheDirectionLength)
{
    // Direction of length 2 and max distance 10: the cast reaches x = 20, the wall at 10 is at
    // fraction 0.5, distance 5 (in direction lengths) and the point is 10 units out.
    m_world.m_walls = {{10.0f}};
    Vector point = Nowhere;
    Vector normal = Nowhere;
    float distance = 0.0f;
    ASSERT_TRUE(
        SceneManager::Instance().CastRay(Origin, 0, MakeVector(2.0f, 0.0f, 0.0f), point, normal, distance, 10.0f));
    EXPECT_FLOAT_EQ(distance, 5.0f);
    EXPECT_FLOAT_EQ(point.x, 10.0f);
    EXPECT_FLOAT_EQ(normal.x, -1.0f);

    // Past the wall's reach: a miss, with the miss distance and the outputs untouched.
    point = Nowhere;
    // With a reach of 9, the wall at 10 would be at fraction 10 / 9, beyond the end of the ray.
    // The distance is overwritten on this miss, but the point is not.
    EXPECT_FALSE(SceneManager::Instance().CastRay(Origin, 0, AlongX, point, normal, distance, 9.0f));
    EXPECT_EQ(std::bit_cast<uint32_t>(distance), 0x7F7FFFEEu);
    EXPECT_EQ(point.x, Nowhere.x);
}

struct OwnerCase
{
    const char* name;
    bool hasProperty;
    bool phantom;
    bool wantEntity;
    bool expectEntity;
    bool expectObject;
};

TEST_F(SceneRayCastTest, AHitReportsTheOwnersEntityAndPhysicsObject)
{
    // A phantom yields its entity but no physics object, and a solid body without the property
    // yields the object but no entity. In the last case the object is null for a solid wall as
    // well, so a caller who wants it must also pass an entity pointer.
    const OwnerCase cases[] = {
        {"body with property", true, false, true, true, true},
        {"body without property", false, false, true, false, true},
        {"phantom with property", true, true, true, true, false},
        {"entity not asked for", true, false, false, false, false},
    };
    EntityHandle* owner = NewEntity("Owner");
    for (const OwnerCase& c : cases) {
        m_world.m_walls = {{4.0f, owner, c.hasProperty, c.phantom}};
        float fraction = 0.0f;
        Vector normal;
        // Both outputs start with wrong non-null values, so a null afterwards shows that the cast
        // cleared them.
        EntityHandle* entity = NewEntity("Stale");
        void* object = this;
        ASSERT_TRUE(SceneManager::Instance().CastRay(Origin, Point(8.0f), 0, fraction, normal,
                                                     c.wantEntity ? &entity : nullptr, nullptr, &object))
            << c.name;
        EXPECT_FLOAT_EQ(fraction, 0.5f) << c.name;
        if (c.wantEntity) {
            EXPECT_EQ(entity, c.expectEntity ? owner : nullptr) << c.name;
        }
        EXPECT_EQ(object, c.expectObject ? static_cast<void*>(&m_world.m_walls[0]) : nullptr) << c.name;
    }
}

TEST_F(SceneRayCastTest, CastsHoldTheWorldLockAndNameTheUserLayers)
{
    m_world.m_walls = {{4.0f}};
    float fraction = 0.0f;
    Vector normal;
    // The names have to be set inside the lock and before the cast that uses them, which the order
    // in the log confirms.
    SceneManager::Instance().CastRay(Origin, Point(8.0f), 11, fraction, normal, nullptr, "Terrain Ships");
    // This ray ends at x = 2, short of the wall at 4, so the lock must be released after a miss
    // too. Its layer is 5, and the names are not passed on as they are for layer 11.
    SceneManager::Instance().CastRay(Origin, Point(2.0f), 5, fraction, normal, nullptr, "Ignored");
    EXPECT_EQ(m_world.m_log,
              (std::vector<std::string>{"LockWorld", "Layers Terrain Ships", "CastRayClosest 11", "UnlockWorld",
                                        "LockWorld", "CastRayClosest 5", "UnlockWorld"}));
}

TEST_F(SceneRayCastTest, TheDebugSwitchDrawsEachCastInGreen)
{
    float fraction = 0.0f;
    Vector normal;
    SceneManager::Instance().CastRay(Origin, Point(8.0f), 0, fraction, normal);
    EXPECT_TRUE(m_renderer.m_log.empty());
    // Turned on between two casts of the same ray, so the switch has to take effect without
    // building the scene anew. The colour must be logged before the line it applies to.
    GetRegistry().FindOrCreateValue("SceneManager", "RenderRaycasting")->SetBool(true);
    SceneManager::Instance().CastRay(Origin, Point(8.0f), 0, fraction, normal);
    EXPECT_EQ(m_renderer.m_log, (std::vector<std::string>{"Color 0 255 0 255", "Line 0.000000 8.000000"}));
}

TEST_F(SceneRayCastTest, TheEntityListHoldsEachEntityOnceAtItsNearestHit)
{
    EntityHandle* a = NewEntity("A");
    EntityHandle* b = NewEntity("B");
    // Three bodies of A and one of B, reported out of order, and one body of no entity.
    m_world.m_walls = {{6.0f, a, true}, {3.0f, b, true}, {2.0f, a, true}, {1.0f}, {4.0f, a, true}};
    SceneManager& scene = SceneManager::Instance();
    // The direction has length 0.5, so a maximum of 20 reaches x = 10. A is struck at fractions
    // 0.2, 0.4 and 0.6 and keeps 0.2, giving distance 0.2 * 20 = 4 at x = 2. B's 0.3 gives 6 at x
    // = 3. The nearest wall, at x = 1, belongs to no entity and gets no record.
    ASSERT_TRUE(scene.CastRayToEntityList(Origin, MakeVector(0.5f, 0.0f, 0.0f), 20.0f, "All"));
    EXPECT_EQ(m_world.m_log[1], "Layers All");
    EXPECT_EQ(m_world.m_log[2], "CastRayAll 11");

    Vector point;
    float distance = 0.0f;
    EXPECT_EQ(scene.GetNextRayHit(point, distance), a);
    EXPECT_FLOAT_EQ(distance, 4.0f);
    EXPECT_FLOAT_EQ(point.x, 2.0f);
    EXPECT_EQ(scene.GetNextRayHit(point, distance), b);
    EXPECT_FLOAT_EQ(distance, 6.0f);
    EXPECT_FLOAT_EQ(point.x, 3.0f);

    // Past the end: null with the outputs untouched, however often it is asked.
    point = Nowhere;
    distance = -1.0f;
    EXPECT_EQ(scene.GetNextRayHit(point, distance), nullptr);
    EXPECT_EQ(scene.GetNextRayHit(point, distance), nullptr);
    EXPECT_EQ(point.x, Nowhere.x);
    EXPECT_EQ(distance, -1.0f);

    // A new cast starts again from its first record.
    m_world.m_walls = {{5.0f, b, true}};
    ASSERT_TRUE(scene.CastRayToEntityList(Origin, AlongX, 10.0f, "All"));
    EXPECT_EQ(scene.GetNextRayHit(point, distance), b);
    EXPECT_EQ(scene.GetNextRayHit(point, distance), nullptr);

    // A failed cast leaves nothing to walk, not the previous cast's records.
    ASSERT_TRUE(scene.CastRayToEntityList(Origin, AlongX, 10.0f, "All"));
    EXPECT_FALSE(scene.CastRayToEntityList(Origin, AlongX, std::numeric_limits<float>::quiet_NaN(), "All"));
    EXPECT_EQ(scene.GetNextRayHit(point, distance), nullptr);
}

TEST_F(SceneRayCastTest, TheEntityListIsTrueForAnyWorldHit)
{
    SceneManager& scene = SceneManager::Instance();
    Vector point;
    float distance = 0.0f;
    m_world.m_walls = {{3.0f}};
    // The return value reflects what the world struck, while the walk covers entities only, so
    // true does not promise that GetNextRayHit has anything to give.
    EXPECT_TRUE(scene.CastRayToEntityList(Origin, AlongX, 10.0f, "All")) << "a hit of no entity still counts";
    EXPECT_EQ(scene.GetNextRayHit(point, distance), nullptr);
    m_world.m_walls.clear();
    EXPECT_FALSE(scene.CastRayToEntityList(Origin, AlongX, 10.0f, "All"));
}

TEST_F(SceneRayCastTest, TheEntityListKeepsHitsBeyondTheInlineRoom)
{
    std::vector<EntityHandle*> entities;
    for (int i = 0; i < 12; ++i) {
        entities.push_back(NewEntity("E"));
        // Wall i stands at x = 12 - i, so the list runs from farthest to nearest and the walk
        // below must return it in reverse. All the entities share a name and are told apart by
        // their handles.
        m_world.m_walls.push_back({12.0f - static_cast<float>(i), entities.back(), true});
    }
    SceneManager& scene = SceneManager::Instance();
    ASSERT_TRUE(scene.CastRayToEntityList(Origin, AlongX, 20.0f, "All"));
    Vector point;
    float distance = 0.0f;
    for (int i = 11; i >= 0; --i) {
        EXPECT_EQ(scene.GetNextRayHit(point, distance), entities[static_cast<size_t>(i)]);
        EXPECT_FLOAT_EQ(distance, 12.0f - static_cast<float>(i));
    }
    EXPECT_EQ(scene.GetNextRayHit(point, distance), nullptr);
}

TEST_F(SceneRayCastTest, TheBatchedCastAnswersForThePairAndAMissKeepsThePresets)
{
    SceneManager& scene = SceneManager::Instance();
    EntityHandle* target = NewEntity("Target");
    // A miss: the presets stay and the point is where the preset fraction puts it.
    Vector point = Nowhere;
    Vector normal = Nowhere;
    float fraction = 0.5f;
    EntityHandle* entity = nullptr;
    EXPECT_TRUE(scene.CastRayMt(Origin, Point(8.0f), this, target, point, normal, fraction, entity));
    // The point is computed from the fraction whether or not there was a hit: 0 + 0.5 * 8 = 4. The
    // caller therefore has to preset the fraction, and cannot take a true result for a hit.
    EXPECT_FLOAT_EQ(point.x, 4.0f);
    EXPECT_EQ(normal.x, Nowhere.x);
    EXPECT_EQ(fraction, 0.5f);
    EXPECT_EQ(entity, nullptr);
    EXPECT_EQ(m_world.m_lastRequester, this);
    EXPECT_EQ(m_world.m_lastTarget, target);

    m_world.m_batchedHit = true;
    m_world.m_batchedEntity = target;
    ASSERT_TRUE(scene.CastRayMt(Point(2.0f), Point(10.0f), this, target, point, normal, fraction, entity));
    EXPECT_FLOAT_EQ(fraction, 0.25f);
    // The ray starts at x = 2 and is 8 long, so fraction 0.25 puts the point at 2 + 2 = 4; leaving
    // out the start would give 2.
    EXPECT_FLOAT_EQ(point.x, 4.0f);
    EXPECT_FLOAT_EQ(normal.y, 1.0f);
    EXPECT_EQ(entity, target);
    EXPECT_EQ(m_world.m_log.back(), "CastRayBatched");
}

TEST(RayHitListCollectorTest, SortsNearestFirstKeepingTheOrderOfEqualFractions)
{
    RayHitListCollector collector;
    const float fractions[] = {0.9f, 0.1f, 0.5f, 0.1f, 0.7f, 0.3f, 0.2f, 0.8f, 0.05f, 0.6f};
    // The two values of 0.1 are at indices 1 and 3. Each hit carries the address of its own tag,
    // which identifies it after sorting.
    int tags[10];
    for (int i = 0; i < 10; ++i) {
        tags[i] = i;
        PhysicsRayHit hit;
        hit.m_fraction = fractions[i];
        hit.m_collidable = &tags[i];
        ASSERT_TRUE(collector.AddHit(hit));
    }
    collector.SortByFraction();
    ASSERT_EQ(collector.GetHitCount(), 10);
    for (int i = 1; i < 10; ++i)
        EXPECT_LE(collector.GetHit(i - 1).m_fraction, collector.GetHit(i).m_fraction);
    // The loop above would accept the equal pair in either order. These checks require tag 1
    // before tag 3, the order in which they were added, so the sort has to be stable.
    EXPECT_EQ(collector.GetHit(0).m_collidable, &tags[8]);
    EXPECT_EQ(collector.GetHit(1).m_collidable, &tags[1]);
    EXPECT_EQ(collector.GetHit(2).m_collidable, &tags[3]);
}

} // namespace
