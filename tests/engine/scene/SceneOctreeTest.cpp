/*
 * Checks the scene's octree through SceneManager::Instance(): how instances are listed by kind,
 * which ones a view or a sphere reports, and which occluders become clip volumes. The helpers
 * build boxes, occluders and an orthographic view with limits simple enough to work out by hand. A
 * typical test registers objects, runs a query into a ListCollector or an array of ClipVolume, and
 * compares the result with a list written in order. Registration order therefore matters in many
 * tests, and it is often shuffled on purpose to show what the result does not depend on.
 */
#include "support/SceneTestFixture.h"

#include "engine/scene/Viewport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A render instance with a box of half size 1 around its own origin, placed by translation.
struct BoxInstance : RenderInstance
{
    explicit BoxInstance(int32_t kind = 0, Vector at = Vector(0.0f, 0.0f, 0.0f, 1.0f)) : RenderInstance(kind)
    {
        m_world = Matrix::Identity;
        m_world.SetTranslationFromVector(at);
    }
    Aabb GetBounds() const override { return m_bounds; }
    Matrix GetWorldMatrix() const override { return m_world; }

    // Centre and half extents in local space, with w 1 for the point and 0 for the extents. Tests
    // overwrite the half extents before registering to get long boxes; the world matrix then
    // places them.
    Aabb m_bounds{{0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 0.0f}};
    Matrix m_world;
};

// Keeps arrival order and repeats, so comparing m_seen with an expected vector also catches an
// instance reported twice or in the wrong place.
struct ListCollector : VisibilityCollector
{
    void Add(RenderInstance* instance) override { m_seen.push_back(instance); }
    std::vector<RenderInstance*> m_seen;
};

Vector At(float x, float y, float z)
{
    return Vector(x, y, z, 1.0f);
}

// The view from the origin looking along +z: x and y within +-50, z from 0 to 100.
View BoxView()
{
    View view;
    // With the orthographic flag set, the field of view and aspect ratio below act as full extents
    // instead of an angle and a quotient: 100 for each leaves 50 on either side of the axis.
    view.SetOrthographic(true);
    view.SetFieldOfView(100.0f);
    view.SetAspectRatio(100.0f);
    view.SetNear(0.0f);
    view.SetFar(100.0f);
    return view;
}

OccluderRecord Occluder(Vector at, float half = 1.0f)
{
    OccluderRecord record;
    // Fields not set below are left as zero bytes. The memset has to come before the assignments,
    // which it would otherwise wipe out.
    std::memset(&record, 0, sizeof(record));
    record.m_box.m_centre = At(0.0f, 0.0f, 0.0f);
    record.m_box.m_halfExtents = Vector(half, half, half, 0.0f);
    record.m_world = Matrix::Identity;
    record.m_world.SetTranslationFromVector(at);
    return record;
}

// An occluder off the view's axis, turned about z by its index, nearer for a lower index:
// none of them lies in the shadow of another.
OccluderRecord SpiralOccluder(int i, float firstZ)
{
    // A step of 0.4 radians at radius 10 puts neighbours about 4 apart, against boxes 2 wide.
    // Index 16 comes back almost to the angle of index 0 (6.4 against 6.28), but shadows spread
    // outward from the eye: with firstZ 20, the shadow of index 0 is centred at radius 18 when it
    // reaches z = 36, while occluder 16 is still at radius 10.
    const float angle = 0.4f * static_cast<float>(i);
    return Occluder(At(10.0f * std::cos(angle), 10.0f * std::sin(angle), firstZ + static_cast<float>(i)));
}

// The clip volume the scene should have built for that occluder seen from the origin.
bool IsVolumeOf(const ClipVolume& volume, const OccluderRecord& occluder)
{
    const ClipVolume expected = Geometry::BuildOccluderPlanes(occluder.m_box.m_centre, occluder.m_box.m_halfExtents,
                                                              occluder.m_world, At(0.0f, 0.0f, 0.0f));
    // A byte comparison, so a plane differing in its last bit fails. The expected volume comes
    // from the same builder the scene is meant to use, so a match tells which occluder was chosen
    // and seen from where, not that the planes themselves are right. The eye is fixed at the
    // origin, as in BoxView.
    return std::memcmp(&volume, &expected, sizeof(ClipVolume)) == 0;
}

class SceneOctreeTest : public SceneTest {
protected:
    void TearDown() override
    {
        // The limit is static configuration that outlives a test, and one test leaves it at 0.
        // TearDown also runs when an ASSERT ends a test early, so 8 is put back on that path too.
        // The tests that build volumes without setting a limit count on it.
        StaticConfig::MaxOccluders().GetValue()->SetInt(8);
        SceneTest::TearDown();
    }
    SceneOctree& Octree() { return SceneManager::Instance().GetOctree(); }
};

TEST_F(SceneOctreeTest, RegistersEachInstanceOnceInTheListOfItsKind)
{
    struct KindCase
    {
        int32_t kind;
        int32_t culled;
        int32_t unculled;
    };
    // Kinds 0, 1 and 3 go to the culled list and kind 2 to the unculled one. Kind 4 goes to
    // neither, yet Contains must still hold for it, so registration cannot be judged by the two
    // counts alone.
    const KindCase cases[] = {{0, 1, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 0}, {4, 0, 0}};
    for (const KindCase& c : cases) {
        BoxInstance instance(c.kind);
        Octree().AddRenderable(&instance);
        // The repeated add must change nothing: the counts stay at one, and the single removal
        // below is enough to make the instance unknown again.
        Octree().AddRenderable(&instance);
        EXPECT_EQ(Octree().GetCulledCount(), c.culled) << "kind " << c.kind;
        EXPECT_EQ(Octree().GetUnculledCount(), c.unculled) << "kind " << c.kind;
        EXPECT_TRUE(Octree().Contains(&instance)) << "kind " << c.kind;
        Octree().RemoveRenderable(&instance);
        EXPECT_EQ(Octree().GetRenderableCount(), 0) << "kind " << c.kind;
        EXPECT_FALSE(Octree().Contains(&instance)) << "kind " << c.kind;
    }
}

// An instance leaves the list it entered whatever its type has become, and the others keep
// their places.
TEST_F(SceneOctreeTest, RemovalAfterARetypeEmptiesTheListTheInstanceEntered)
{
    struct RetypeCase
    {
        int32_t kind;
        int32_t retypedTo;
    };
    // The retypes go from unculled to culled, from culled to unculled, from listed to unlisted and
    // from unlisted to listed. A removal that picked the list by the current type would look in
    // the wrong place in each case.
    const RetypeCase cases[] = {{2, 1}, {1, 2}, {0, 4}, {4, 2}};
    for (const RetypeCase& c : cases) {
        BoxInstance first(c.kind);
        BoxInstance retyped(c.kind);
        BoxInstance last(c.kind);
        for (BoxInstance* i : {&first, &retyped, &last})
            Octree().AddRenderable(i);
        // Read before the retype, while the counts still reflect the original kind. For kind 4
        // both are 0, so listed is false and nothing is expected to remain; for the other kinds
        // two of the three instances must.
        const int32_t culled = Octree().GetCulledCount();
        const int32_t unculled = Octree().GetUnculledCount();
        retyped.m_renderType = c.retypedTo;
        Octree().RemoveRenderable(&retyped);
        const bool listed = culled + unculled != 0;
        EXPECT_EQ(Octree().GetRenderableCount(), listed ? 2 : 0) << "kind " << c.kind;
        EXPECT_FALSE(Octree().Contains(&retyped)) << "kind " << c.kind;
        std::vector<RenderInstance*> left;
        for (int32_t i = 0; i < Octree().GetCulledCount(); ++i)
            left.push_back(Octree().GetCulled(i));
        for (int32_t i = 0; i < Octree().GetUnculledCount(); ++i)
            left.push_back(Octree().GetUnculled(i));
        EXPECT_EQ(left, listed ? (std::vector<RenderInstance*>{&first, &last}) : std::vector<RenderInstance*>{})
            << "kind " << c.kind;
        // The last entry moved into the freed place and leaves from there.
        Octree().RemoveRenderable(&last);
        Octree().RemoveRenderable(&first);
        EXPECT_EQ(Octree().GetRenderableCount(), 0) << "kind " << c.kind;
    }
}

// An entity with one render instance.
class OneInstanceEntity : public LoggingEntity {
public:
    void GetRenderInstances(PointerArray& list) override { list.Add(static_cast<RenderInstance*>(&m_instance)); }
    BoxInstance m_instance;
};

TEST_F(SceneOctreeTest, AnEntityRemovedFromTheOctreeCanBeAddedAgain)
{
    EntityData data;
    // The id is made before Initialize and Register because both receive it.
    DynamicEntityID::MakeDynamic(data.m_id);
    auto owned = std::make_unique<OneInstanceEntity>();
    OneInstanceEntity* entity = owned.get();
    entity->Initialize(data);
    EntityHandle* handle = EntityHandle::Register(entity, data.m_id);
    // Moving the unique_ptr hands over ownership without moving the entity, so the raw pointer and
    // the address of its instance stay valid.
    m_entities.push_back(std::move(owned));

    SceneManager& scene = SceneManager::Instance();
    PointerArray list(1);
    entity->GetRenderInstances(list);
    scene.AddRenderInstances(list);
    // A second add of the same list must leave one registration. Handle and octree are both
    // checked, because a handle still marked after the removal could make the later add skip the
    // instance and leave the count at 0.
    scene.AddRenderInstances(list);
    EXPECT_TRUE(scene.IsEntityInOctree(handle));
    EXPECT_EQ(Octree().GetRenderableCount(), 1);
    scene.RemoveRenderInstances(list);
    EXPECT_FALSE(scene.IsEntityInOctree(handle));
    scene.AddRenderInstances(list);
    EXPECT_TRUE(scene.IsEntityInOctree(handle));
    EXPECT_EQ(Octree().GetRenderableCount(), 1);
    scene.RemoveRenderInstances(list);
}

TEST_F(SceneOctreeTest, CollectVisibleReportsCulledInstancesInTheFrustumThenEveryUnculledOne)
{
    // Against BoxView, behind ends at z = -9, short of the near plane at 0, and farAway lies past
    // 100. Straddling spans x 49.5 to 51.5 across the side plane at 50, and alsoInside spans z
    // 98.5 to 100.5 across the far plane; partly inside is enough to be reported.
    BoxInstance inside(0, At(0.0f, 0.0f, 50.0f));
    BoxInstance behind(1, At(0.0f, 0.0f, -10.0f));
    BoxInstance straddling(3, At(50.5f, 0.0f, 50.0f));
    BoxInstance farAway(0, At(0.0f, 0.0f, 1000.0f));
    BoxInstance unculled(2, At(0.0f, 0.0f, -5000.0f));
    BoxInstance alsoInside(0, At(-20.0f, 20.0f, 99.5f));
    // The unculled instance is registered first but expected last, so the report follows the
    // lists, culled before unculled, and registration order holds only within a list.
    for (BoxInstance* i : {&unculled, &inside, &behind, &straddling, &farAway, &alsoInside})
        Octree().AddRenderable(i);
    // An occluder whose shadow holds none of them hides nothing.
    OccluderRecord wall = Occluder(At(20.0f, -20.0f, 10.0f), 2.0f);
    Octree().AddOccluder(&wall);

    for (bool useOccluders : {false, true}) {
        ListCollector collector;
        Octree().CollectVisible(BoxView(), collector, useOccluders);
        EXPECT_EQ(collector.m_seen, (std::vector<RenderInstance*>{&inside, &straddling, &alsoInside, &unculled}));
    }

    // A view around everything reports every instance.
    View everything;
    everything.SetOrthographic(true);
    everything.SetFieldOfView(20000.0f);
    everything.SetAspectRatio(20000.0f);
    // An orthographic view may start behind the eye, and the negative near value is what brings in
    // the box at z = -10. A total of 6 also shows that the unculled instance is not reported a
    // second time for being in view.
    everything.SetNear(-10000.0f);
    everything.SetFar(10000.0f);
    ListCollector all;
    Octree().CollectVisible(everything, all, true);
    EXPECT_EQ(all.m_seen.size(), 6u);
}

TEST_F(SceneOctreeTest, TheFreshStructureReportsOnlyRegisteredInstances)
{
    ListCollector collector;
    // Both queries fill the same collector, so a stray entry from either one fails the check.
    Octree().CollectVisible(BoxView(), collector, true);
    Octree().CollectInSphere(At(0.0f, 0.0f, 0.0f), 1.0e6f, collector);
    EXPECT_TRUE(collector.m_seen.empty());
}

TEST_F(SceneOctreeTest, TheNearestOccludersBecomeClipVolumes)
{
    // Twelve occluders from z = 5 on, registered out of order.
    std::vector<OccluderRecord> records;
    for (int i = 0; i < 12; ++i)
        records.push_back(SpiralOccluder(i, 5.0f));
    std::vector<size_t> order = {7, 2, 11, 0, 5, 9, 3, 1, 10, 4, 8, 6};
    for (size_t i : order)
        Octree().AddOccluder(&records[i]);

    struct LimitCase
    {
        int32_t maxOccluders;
        size_t expected;
    };
    // With a limit of 20 the twelve occluders are all used, so the array has to hold more than the
    // 8 passed to Init. A limit of 0 gives no volumes at all.
    for (const LimitCase& c : {LimitCase{8, 8}, LimitCase{3, 3}, LimitCase{20, 12}, LimitCase{0, 0}}) {
        StaticConfig::MaxOccluders().GetValue()->SetInt(c.maxOccluders);
        Array<ClipVolume> volumes;
        volumes.Init(8, 1);
        Octree().BuildClipVolumes(BoxView(), volumes);
        // An ASSERT, because the loop below uses the array's size to index records and a larger
        // count would read past its twelve entries.
        ASSERT_EQ(static_cast<size_t>(volumes.GetSize()), c.expected) << c.maxOccluders;
        for (int32_t i = 0; i < volumes.GetSize(); ++i)
            EXPECT_TRUE(IsVolumeOf(volumes[i], records[static_cast<size_t>(i)])) << c.maxOccluders << " volume " << i;
    }
}

TEST_F(SceneOctreeTest, OnlyTheFirstSixtyFourCandidatesInListOrderAreWeighed)
{
    // 64 occluders from z = 20 on, then six nearer ones that come too late to be candidates.
    std::vector<OccluderRecord> records;
    for (int i = 0; i < 64; ++i)
        records.push_back(SpiralOccluder(i, 20.0f));
    for (int i = 0; i < 6; ++i)
        records.push_back(SpiralOccluder(i, 5.0f));
    // Vector order is registration order here, so the nearer six take places 65 to 70.
    for (OccluderRecord& r : records)
        Octree().AddOccluder(&r);
    Array<ClipVolume> volumes;
    volumes.Init(8, 1);
    Octree().BuildClipVolumes(BoxView(), volumes);
    ASSERT_EQ(volumes.GetSize(), 8);
    // The volumes must match records 0 to 7, at z = 20 to 27. If all 70 were weighed, the six at z
    // = 5 to 10 would come first.
    for (int32_t i = 0; i < volumes.GetSize(); ++i)
        EXPECT_TRUE(IsVolumeOf(volumes[i], records[static_cast<size_t>(i)])) << "volume " << i;
}

TEST_F(SceneOctreeTest, AnOccluderInTheShadowOfANearerOneGetsNoClipVolume)
{
    // A thin wall whose shadow spans |x| <= 5 z / 9.5.
    OccluderRecord wall = Occluder(At(0.0f, 0.0f, 10.0f), 5.0f);
    wall.m_box.m_halfExtents.z = 0.5f;
    // The near face of the wall is at z = 9.5. At z = 37, the front of this box, the shadow
    // reaches |x| of about 19.5, and the box spans x -1 to 5, so it is covered. The box beside
    // spans -33 to -27, beyond the 22.6 reached at z = 43.
    OccluderRecord hidden = Occluder(At(2.0f, 0.0f, 40.0f), 3.0f);
    OccluderRecord beside = Occluder(At(-30.0f, 0.0f, 40.0f), 3.0f);
    // The hidden occluder is registered before the wall that hides it, so the wall can only rule
    // it out if candidates are taken by distance and not in list order.
    for (OccluderRecord* r : {&hidden, &beside, &wall})
        Octree().AddOccluder(r);
    Array<ClipVolume> volumes;
    volumes.Init(8, 1);
    Octree().BuildClipVolumes(BoxView(), volumes);
    ASSERT_EQ(volumes.GetSize(), 2);
    EXPECT_TRUE(IsVolumeOf(volumes[0], wall));
    EXPECT_TRUE(IsVolumeOf(volumes[1], beside));
}

TEST_F(SceneOctreeTest, OccludersHideWhatLiesWhollyBehindThem)
{
    // A wall turned about y in front of the eye; its shadow spans about |x| <= 0.5 z.
    OccluderRecord wall = Occluder(At(0.0f, 0.0f, 10.0f));
    wall.m_box.m_halfExtents = Vector(5.0f, 5.0f, 0.5f, 0.0f);
    wall.m_world = Matrix::MakeRotationY(0.1f);
    // Assigning the rotation replaced the whole matrix, including the translation Occluder had
    // set, so the position has to be set again afterwards. The same goes for turnedBehind.
    wall.m_world.SetTranslationFromVector(At(0.0f, 0.0f, 10.0f));
    Octree().AddOccluder(&wall);

    BoxInstance behind(0, At(0.0f, 0.0f, 60.0f));
    BoxInstance turnedBehind(1, At(5.0f, 5.0f, 60.0f));
    turnedBehind.m_world = Matrix::MakeRotationAxis(Vector::Normalize(MakeVector(1.0f, 1.0f, 0.0f)), 0.7f);
    turnedBehind.m_world.SetTranslationFromVector(At(5.0f, 5.0f, 60.0f));
    // At z = 60 the shadow reaches about |x| = 30. This box spans 25 to 35 and sticks out on one
    // side; large spans -40 to 40 and sticks out on both, though its centre is covered. A test of
    // the centre alone would hide large.
    BoxInstance halfBehind(0, At(30.0f, 0.0f, 60.0f));
    halfBehind.m_bounds.m_halfExtents = Vector(5.0f, 1.0f, 1.0f, 0.0f);
    BoxInstance before(3, At(0.0f, 0.0f, 5.0f));
    BoxInstance large(0, At(0.0f, 0.0f, 60.0f));
    large.m_bounds.m_halfExtents = Vector(40.0f, 1.0f, 1.0f, 0.0f);
    for (BoxInstance* i : {&behind, &turnedBehind, &halfBehind, &before, &large})
        Octree().AddRenderable(i);

    ListCollector occluded;
    Octree().CollectVisible(BoxView(), occluded, true);
    EXPECT_EQ(occluded.m_seen, (std::vector<RenderInstance*>{&halfBehind, &before, &large}));
    ListCollector open;
    Octree().CollectVisible(BoxView(), open, false);
    EXPECT_EQ(open.m_seen.size(), 5u);

    // Seen from beyond the wall, the box that was before it is the one behind it.
    View across = BoxView();
    // The camera moves to z = 30 and still looks along +z, so the view covers z = 30 to 130. The
    // wall at 10 and the box at 5 drop out of it, and the four boxes at 60 are all seen.
    Matrix camera = Matrix::Identity;
    camera.SetTranslationFromVector(At(0.0f, 0.0f, 30.0f));
    across.SetCameraMatrix(camera);
    ListCollector fromBeyond;
    Octree().CollectVisible(across, fromBeyond, true);
    EXPECT_EQ(fromBeyond.m_seen, (std::vector<RenderInstance*>{&behind, &turnedBehind, &halfBehind, &large}));
}

TEST_F(SceneOctreeTest, NoClipVolumeForAnOccluderAroundTheEyeOrOutsideTheView)
{
    // This box reaches z = 20 and so overlaps the view; what rules it out is the eye inside it,
    // from where no face is turned towards the eye and no shadow can be formed. The one at z = -30
    // fails on the view instead.
    OccluderRecord building = Occluder(At(0.0f, 0.0f, 0.0f), 20.0f);
    OccluderRecord behind = Occluder(At(0.0f, 0.0f, -30.0f));
    OccluderRecord ahead = Occluder(At(0.0f, 0.0f, 30.0f));
    for (OccluderRecord* r : {&building, &behind, &ahead})
        Octree().AddOccluder(r);
    Array<ClipVolume> volumes;
    volumes.Init(8, 1);
    Octree().BuildClipVolumes(BoxView(), volumes);
    ASSERT_EQ(volumes.GetSize(), 1);
    EXPECT_TRUE(IsVolumeOf(volumes[0], ahead));
}

TEST_F(SceneOctreeTest, CollectInSphereReportsInstancesWhoseSphereMeetsIt)
{
    // Each box's bounding sphere has radius sqrt(3).
    const float reach = std::sqrt(3.0f) + 2.0f;
    // The limit is 1.732 + 2 = 3.732, and these two sit 0.01 on either side of it. The near face
    // of touching is at x = 2.722, outside the query radius of 2, so it is reported for its
    // bounding sphere and not for its box.
    BoxInstance touching(0, At(reach - 0.01f, 0.0f, 0.0f));
    BoxInstance apart(1, At(reach + 0.01f, 0.0f, 0.0f));
    BoxInstance rotated(3, At(0.0f, 0.0f, 0.0f));
    rotated.m_world = Matrix::MakeRotationY(1.0f);
    rotated.m_world.SetTranslationFromVector(At(0.0f, reach - 0.01f, 0.0f));
    // Reported in spite of its distance and placed after the culled instances, although it is
    // registered before rotated.
    BoxInstance unculled(2, At(1.0e5f, 0.0f, 0.0f));
    for (BoxInstance* i : {&touching, &apart, &unculled, &rotated})
        Octree().AddRenderable(i);
    ListCollector collector;
    Octree().CollectInSphere(At(0.0f, 0.0f, 0.0f), 2.0f, collector);
    EXPECT_EQ(collector.m_seen, (std::vector<RenderInstance*>{&touching, &rotated, &unculled}));
}

} // namespace
