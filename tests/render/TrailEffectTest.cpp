/*
 * Exercises trails: ribbons made of nodes dropped behind a moving head, which age, fade and go
 * back to a shared pool. A trail either follows an entity or one of its bones, or is free and
 * moved through its transform; an update then moves the newest node, adds nodes and cuts old ones.
 * Submitting builds camera-facing vertex pairs in the dynamic buffer and queues the trail for
 * drawing. The tests read the trail's fields, the buffer contents and the recorded draw, and
 * compare pool counts to show that nodes are returned.
 */
#include "EffectFixture.h"

#include "render/TextureAsset.h"
#include "render/TrailEffect.h"

#include <strings.h>

#include <vector>

namespace {

// The skinned entity's bone "Hand" (any case) is bone 3, two units above the entity.
class HandBones : public EffectBoneSource {
public:
    // Lookup by name fails here, so a trail can reach the bone only through the two index
    // functions below.
    Result GetBoneMatrix(Entity&, const char*, Matrix&) override { return Result::NoSkeleton; }
    int32_t FindBoneIndex(Entity& entity, const char* bone) override
    {
        // -1 means not found, for another bone name as well as for another entity.
        return &entity == m_skinned && strcasecmp(bone, "hand") == 0 ? 3 : -1;
    }
    bool GetBoneMatrixByIndex(Entity& entity, int32_t index, Matrix& out) override
    {
        // A refused lookup leaves the output matrix untouched.
        if (&entity != m_skinned || index != 3)
            return false;
        Matrix world;
        entity.GetWorldMatrix(world);
        out = Matrix::Identity;
        // Just the entity's position is carried over, not its rotation, so the two units are along
        // the world's Y axis. An entity at (5, 0, 0) has its hand at (5, 2, 0).
        out.SetTranslationFromVector(Vector::Sum(world.GetTranslation(), MakeVector(0, 2, 0)));
        return true;
    }
    Entity* m_skinned = nullptr;
};

Matrix At(float x, float y, float z)
{
    Matrix m = Matrix::Identity;
    m.SetTranslationFromVector(MakeVector(x, y, z));
    return m;
}

class TrailEffectTest : public EffectFixture {
protected:
    void SetUp() override
    {
        EffectFixture::SetUp();
        EffectList::Instance().SetBoneSource(&m_bones);
    }

    // Keeps the handle of the latest spawn in m_handle, so a test can later ask the list whether
    // that trail still exists. The cast relies on the handle having just come from a trail spawn.
    TrailEffect* SpawnTrail(EntityHandle* entity, const char* bone, float halfWidth)
    {
        m_handle = EffectList::Instance().SpawnTrail(entity, bone, halfWidth);
        return static_cast<TrailEffect*>(EffectList::Instance().Find(m_handle));
    }

    // The node ages, newest first.
    static std::vector<float> Ages(const TrailEffect& trail)
    {
        std::vector<float> ages;
        for (const TrailNode* node = trail.m_nodes; node != nullptr; node = node->next)
            ages.push_back(node->age);
        return ages;
    }

    // A free trail with nodes dropped at the points in order (the last is the newest),
    // without ageing them.
    TrailEffect& FreeTrailThrough(const std::vector<Vector>& points)
    {
        TrailEffect& trail = *SpawnTrail(nullptr, "", 1.0f);
        // With so small a segment length each distinct point is far enough away to earn a node of
        // its own.
        trail.SetSegmentLength(0.001f);
        for (size_t i = 0; i < points.size(); ++i) {
            trail.SetTransform(At(points[i].x, points[i].y, points[i].z));
            // The first transform creates the first node by itself. Later ones only move the head,
            // and the update drops the node; its zero time step leaves the ages alone.
            if (i > 0)
                trail.Update(0.0f);
        }
        return trail;
    }

    HandBones m_bones;
    int32_t m_handle = 0;
};

TEST_F(TrailEffectTest, AttachFollowsTheEntityOrItsBoneFromOneNode)
{
    PlacedEntity* entity = Placed("Ship");
    entity->m_world = At(5, 0, 0);
    m_bones.m_skinned = entity;
    struct Case
    {
        const char* bone;
        int32_t index;
        Vector head;
    };
    // A bone that is not found, such as "Tail", falls back to the entity itself with index -1.
    const Case cases[] = {
        {"", -1, MakeVector(5, 0, 0)},
        {"HAND", 3, MakeVector(5, 2, 0)},
        {"Tail", -1, MakeVector(5, 0, 0)},
    };
    for (const Case& c : cases) {
        TrailEffect* trail = SpawnTrail(HandleOf(entity), c.bone, 0.5f);
        ASSERT_NE(trail, nullptr) << c.bone;
        EXPECT_EQ(trail->m_boneIndex, c.index) << c.bone;
        ExpectNear(trail->m_head, c.head, c.bone);
        ASSERT_EQ(trail->m_nodeCount, 1);
        ExpectNear(Vector(trail->m_nodes->x, trail->m_nodes->y, trail->m_nodes->z, 1.0f), c.head, "the first node");
        ExpectNear(trail->GetBounds().m_centre, c.head, "bounds of the head point");
        ExpectNear(trail->GetBounds().m_halfExtents, Vector::ZeroVector, "no extent");
        trail->SetTransform(At(50, 50, 50));
        ExpectNear(trail->m_head, c.head, "a following trail ignores transforms");
    }
    TrailEffect* trail = SpawnTrail(HandleOf(entity), "", 0.5f);
    EXPECT_EQ(trail->m_segmentLength, 3.5f);
    EXPECT_EQ(trail->m_fadeDelay, 1.0f);
    EXPECT_EQ(trail->m_fadeTime, 1.0f);
    ExpectNear(trail->m_alphaTerm, Vector(0.0f, 0.0f, 0.0f, 1.0f), "alpha term");
    EXPECT_EQ(trail->m_alphaTerm.w, 1.0f);
    EXPECT_EQ(trail->m_intensityTerm.x, 1.0f);
    EXPECT_EQ(trail->m_castShadow, 0);
    EXPECT_EQ(trail->GetRenderType(), RenderInstance::RenderTypeDynamic);
    EXPECT_TRUE(SceneManager::Instance().GetOctree().Contains(trail));
    // Zero durations are raised to 0.01.
    trail->SetDuration(0.0f, 0.0f);
    EXPECT_EQ(trail->m_fadeDelay, 0.01f);
    EXPECT_EQ(trail->m_fadeTime, 0.01f);

    // A free trail starts without nodes; its first transform gives it one.
    TrailEffect* free = SpawnTrail(nullptr, "Hand", 0.5f);
    ASSERT_NE(free, nullptr);
    EXPECT_EQ(free->m_nodeCount, 0);
    // Without an entity the bone name is not looked up, even though "Hand" is a name the bone
    // source knows.
    EXPECT_EQ(free->m_boneIndex, -1);
    free->Update(1.0f);
    EXPECT_EQ(free->m_elapsed, 0.0f) << "no update without nodes";
    free->SetTransform(At(1, 2, 3));
    EXPECT_EQ(free->m_nodeCount, 1);
    ExpectNear(free->m_head, MakeVector(1, 2, 3), "head");
}

TEST_F(TrailEffectTest, TheTrailGrowsAsItsHeadMovesASegmentLength)
{
    PlacedEntity* entity = Placed("Ship");
    struct Case
    {
        float step;
        std::vector<int32_t> counts;
    };
    // The distance is measured from the newest node to the new head, before that node is moved
    // there. A trail with a single node gains its second whatever the distance, which is why the
    // counts start at 2 even for step 0.
    const Case cases[] = {
        {10.0f, {2, 3, 4, 5}}, // a node per update
        {0.0f, {2, 2, 2, 2}}, // a still head keeps two nodes
        {3.5f, {2, 3, 4, 5}}, // exactly a segment length
        {3.0f, {2, 2, 2, 2}}, // the newest node rides the head: 3 from it each update
    };
    for (const Case& c : cases) {
        // Back to the origin before the spawn, since the first node is placed where the entity
        // stands at that moment.
        entity->m_world = At(0, 0, 0);
        TrailEffect* trail = SpawnTrail(HandleOf(entity), "", 1.0f);
        std::vector<int32_t> counts;
        for (int32_t frame = 1; frame <= 4; ++frame) {
            entity->m_world = At(c.step * static_cast<float>(frame), 0, 0);
            trail->Update(0.1f);
            counts.push_back(trail->m_nodeCount);
            EXPECT_EQ(trail->m_nodes->x, c.step * static_cast<float>(frame)) << "the newest node sits on the head";
        }
        EXPECT_EQ(counts, c.counts) << "step " << c.step;
        // The bounds hold every node and the head with the half width around them.
        const Aabb bounds = trail->GetBounds();
        // The nodes reach from 0 to 4 steps, so the centre is at 2 steps and the half extent is 2
        // steps plus the half width of 1. For step 10 that is 20 and 21.
        ExpectNear(bounds.m_centre, MakeVector(c.step * 2.0f, 0, 0), "centre");
        ExpectNear(bounds.m_halfExtents, MakeVector(c.step * 2.0f + 1.0f, 1, 1), "half extents");
    }

    // The entity gone: the head stays where it was.
    entity->m_world = At(0, 0, 0);
    TrailEffect* trail = SpawnTrail(HandleOf(entity), "", 1.0f);
    // The move comes after the spawn and no update sees it before the handle is cleared. A head at
    // 7 would mean the entity was still being followed.
    entity->m_world = At(7, 0, 0);
    EntityHandle::ClearHandle(entity->GetEntityID());
    trail->Update(0.1f);
    ExpectNear(trail->m_head, MakeVector(0, 0, 0), "head");
}

TEST_F(TrailEffectTest, NodesFadeByAgeAndThoseBehindTheFirstTooOldAreCut)
{
    TrailEffect& trail = *SpawnTrail(nullptr, "", 1.0f);
    trail.SetEffectParams("", 0.0f, 1.0f, static_cast<int32_t>(0xFFFF00FFu), 3.0f);
    std::vector<float> ages;
    for (int32_t frame = 0; frame < 8; ++frame) {
        trail.SetTransform(At(10.0f * static_cast<float>(frame), 0, 0));
        trail.Update(0.5f);
    }
    // Nodes live for two seconds, the delay of 1 plus the fade of 1. The node at 2.0 is not yet
    // too old; the one at 2.5 is the first that is, and stays as the tail while those behind it
    // are cut.
    EXPECT_EQ(Ages(trail), (std::vector<float>{0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f}));
    EXPECT_EQ(trail.m_nodeCount, 6);
    // The pool is shared by all trails, so this count shows that the cut nodes went back to it.
    EXPECT_EQ(TrailEffect::GetFreeNodes(), TrailEffect::NodeCapacity - 6);

    Look(Camera(MakeVector(20, 0, -30), Vector::UnitZ, Vector::UnitY));
    trail.Submit();
    ASSERT_GE(trail.m_vertexOffset, 0);
    // Fully opaque up to one second, half at 1.5, transparent from two seconds.
    const uint32_t alphas[6] = {255, 255, 255, 127, 0, 0};
    for (int32_t i = 0; i < 6; ++i) {
        for (int32_t side = 0; side < 2; ++side) {
            // A vertex is 24 bytes with its colour at byte 20, and a node has two vertices. The
            // low 24 bits keep the colour given to the trail; the top 8 hold the node's alpha.
            const uint32_t color = DynamicWord(static_cast<size_t>(trail.m_vertexOffset) + (2 * i + side) * 24 + 20);
            EXPECT_EQ(color, (alphas[i] << 24) | 0xFF00FFu) << "node " << i;
        }
    }
    EXPECT_EQ(trail.m_intensityTerm.x, 3.0f);
}

TEST_F(TrailEffectTest, VerticesPairAroundEachNodeFacingTheCamera)
{
    // Newest first: (0, 0, 0), (10, 0, 0), (10, 10, 0).
    TrailEffect& trail = FreeTrailThrough({MakeVector(10, 10, 0), MakeVector(10, 0, 0), MakeVector(0, 0, 0)});
    ASSERT_EQ(trail.m_nodeCount, 3);
    trail.m_halfWidth = 2.0f;
    trail.m_textureRepeat = 2.0f;
    trail.m_scrollSpeed = 0.5f;
    trail.m_elapsed = 1.0f;
    // BuildVertices is called directly here, so the test sets the node count that Submit would
    // otherwise fill in.
    trail.m_drawCount = 3;
    ASSERT_GE(trail.BuildVertices(MakeVector(0, 0, -10)), 0);
    // Node 0 faces along the next node, the others along the node before; each sees the
    // camera from the node before it. u runs from repeat - elapsed x scroll by repeat / 2.
    const float r = 2.0f * 0.70710678f;
    // A side is the view direction crossed with the trail direction, scaled to the half width. For
    // node 2 the view from the camera to node 1 is (10, 0, 10) and the trail runs along +Y, giving
    // (-10, 0, 10), which scales to (-r, 0, r).
    const Vector sides[3] = {MakeVector(0, 2, 0), MakeVector(0, 2, 0), Vector(-r, 0.0f, r, 0.0f)};
    const Vector nodes[3] = {MakeVector(0, 0, 0), MakeVector(10, 0, 0), MakeVector(10, 10, 0)};
    const float us[3] = {1.5f, 0.5f, -0.5f};
    for (int32_t i = 0; i < 3; ++i) {
        // A node's pair takes 48 bytes: the minus side first with v = 0, then the plus side with v
        // = 1.
        const size_t at = static_cast<size_t>(trail.m_vertexOffset) + i * 48;
        ExpectNear(DynamicPosition(at), Vector::Subtract(nodes[i], sides[i]), "minus side " + std::to_string(i));
        ExpectNear(DynamicPosition(at + 24), Vector::Sum(nodes[i], sides[i]), "plus side " + std::to_string(i));
        EXPECT_FLOAT_EQ(DynamicFloat(at + 12), us[i]) << i;
        EXPECT_FLOAT_EQ(DynamicFloat(at + 36), us[i]) << i;
        EXPECT_EQ(DynamicFloat(at + 16), 0.0f);
        EXPECT_EQ(DynamicFloat(at + 40), 1.0f);
    }
}

// With a width per distance, a node near the camera is narrowed to that share of its distance
// and one far from it keeps the trail's half width.
TEST_F(TrailEffectTest, AWidthPerDistanceNarrowsTheNodesNearTheCamera)
{
    // Newest first: (0, 0, 0), (10, 0, 0), (20, 0, 0), seen from 2 below the first.
    TrailEffect& trail = FreeTrailThrough({MakeVector(20, 0, 0), MakeVector(10, 0, 0), MakeVector(0, 0, 0)});
    ASSERT_EQ(trail.m_nodeCount, 3);
    trail.m_halfWidth = 0.5f;
    trail.m_widthPerDistance = 0.1f;
    trail.m_drawCount = 3;
    const Vector camera = MakeVector(0, -2, 0);
    ASSERT_GE(trail.BuildVertices(camera), 0);
    const Vector nodes[3] = {MakeVector(0, 0, 0), MakeVector(10, 0, 0), MakeVector(20, 0, 0)};
    // The distances are 2, about 10.2 and about 20.1, so the shares are 0.2, 1.02 and 2.01, and
    // the last two are capped at 0.5. The distance is the node's own: measured from the node
    // before it, node 1 would come out at 0.2.
    const float halfWidths[3] = {0.2f, std::min(0.5f, 0.1f * std::sqrt(104.0f)), 0.5f};
    for (int32_t i = 0; i < 3; ++i) {
        const size_t at = static_cast<size_t>(trail.m_vertexOffset) + i * 48;
        const float width = Vector::Subtract(DynamicPosition(at + 24), DynamicPosition(at)).Length();
        EXPECT_NEAR(width, 2.0f * halfWidths[i], 1e-4f) << "node " << i;
        ExpectNear(Vector::Scale(Vector::Sum(DynamicPosition(at), DynamicPosition(at + 24)), 0.5f), nodes[i],
                   "centred on node " + std::to_string(i));
    }
}

TEST_F(TrailEffectTest, SubmitAndDrawNeedTwoNodes)
{
    Look(Camera(MakeVector(0, 0, -20), Vector::UnitZ, Vector::UnitY));
    TrailEffect& one = FreeTrailThrough({MakeVector(0, 0, 0)});
    one.Submit();
    EXPECT_EQ(ListOf(&one), -1);

    TrailEffect& trail = FreeTrailThrough({MakeVector(0, 0, 10), MakeVector(10, 0, 10), MakeVector(20, 0, 10)});
    trail.m_texture = Texture("Streak");
    trail.Submit();
    EXPECT_EQ(trail.m_drawCount, 3);
    EXPECT_EQ(ListOf(&trail), Renderer::ListBlended);
    // The bounds centre (10, 0, 10) is 30 along the look.
    EXPECT_FLOAT_EQ(KeyOf(&trail, Renderer::ListBlended), 900.0f);
    trail.Draw();
    const platform::HeadlessDraw& draw = Gpu().GetDraws().back();
    EXPECT_EQ(draw.type, platform::GPU_PT_TRIANGLESTRIP);
    // Three nodes give six vertices, and a strip of six makes four triangles.
    EXPECT_EQ(draw.primitiveCount, 4u);
    EXPECT_EQ(draw.textures[0], TextureAsset::Find(trail.m_texture)->GetTexture());
    EXPECT_EQ(Gpu().GetSamplerState(0, platform::GPU_SAMP_ADDRESSV), platform::GPU_TADDRESS_WRAP);
    EXPECT_EQ(Gpu().GetPixelConstant(TrailEffect::PixelIntensityRegister)[0], 1.0f);
    const auto stream = Gpu().GetStreamSource(0);
    EXPECT_EQ(stream.offset, static_cast<uint32_t>(trail.m_vertexOffset));
    EXPECT_EQ(stream.stride, 24u);
    EXPECT_EQ(Gpu().GetVertexDeclaration(), EffectList::Instance().GetDeclaration(EffectList::PositionTexcoordColor));

    // The trail is still listed from the first submit, so the list is emptied before checking that
    // a full buffer keeps it out.
    Renderer::Instance().GetList(Renderer::ListBlended).Reset();
    FillDynamicBuffer();
    trail.Submit();
    EXPECT_EQ(ListOf(&trail), -1);
    EXPECT_LT(trail.m_vertexOffset, 0);
}

TEST_F(TrailEffectTest, AStoppedTrailAgesOutAndIsReleasedWithItsNodes)
{
    EffectList& list = EffectList::Instance();
    PlacedEntity* entity = Placed("Ship");
    TrailEffect* trail = SpawnTrail(HandleOf(entity), "", 1.0f);
    for (int32_t frame = 1; frame <= 3; ++frame) {
        entity->m_world = At(10.0f * static_cast<float>(frame), 0, 0);
        list.Update(0.25f);
        list.EndFrame();
    }
    ASSERT_EQ(trail->m_nodeCount, 4);
    trail->Stop();
    int32_t frames = 0;
    // The limit of 20 ends the loop should the trail never be released.
    while (list.Find(m_handle) != nullptr && frames < 20) {
        entity->m_world = At(10.0f * static_cast<float>(frames + 4), 0, 0);
        list.Update(0.25f);
        // The update may have released the trail, so the pointer is read only while its handle is
        // still found.
        if (list.Find(m_handle) != nullptr) {
            EXPECT_LE(trail->m_nodeCount, 4) << "no node is added once stopped";
        }
        list.EndFrame();
        ++frames;
    }
    // The newest node is older than two seconds after nine updates of a quarter.
    EXPECT_EQ(frames, 9);
    EXPECT_EQ(list.Find(m_handle), nullptr);
    EXPECT_EQ(TrailEffect::GetFreeNodes(), TrailEffect::NodeCapacity);
}

TEST_F(TrailEffectTest, AnEmptyNodePoolRefusesTrailsAndStopsGrowth)
{
    EffectList& list = EffectList::Instance();
    TrailEffect& big = *SpawnTrail(nullptr, "", 1.0f);
    // Lifetimes this long keep nodes from being cut while the pool is drained.
    big.SetDuration(1e6f, 1e6f);
    // The first transform takes one node, and steps of 10 exceed the default segment length of
    // 3.5, so the updates ask for enough nodes to empty the pool.
    for (int32_t frame = 0; frame < TrailEffect::NodeCapacity; ++frame) {
        big.SetTransform(At(10.0f * static_cast<float>(frame), 0, 0));
        big.Update(0.01f);
    }
    ASSERT_EQ(TrailEffect::GetFreeNodes(), 0);
    EXPECT_EQ(big.m_nodeCount, TrailEffect::NodeCapacity);
    big.SetTransform(At(1e5f, 0, 0));
    big.Update(0.01f);
    EXPECT_EQ(big.m_nodeCount, TrailEffect::NodeCapacity) << "no growth without a node";
    EXPECT_EQ(big.m_nodes->x, 1e5f) << "the newest node still follows the head";

    PlacedEntity* entity = Placed("Ship");
    const int32_t nodes = list.GetNodesInUse();
    const int32_t culled = SceneManager::Instance().GetOctree().GetCulledCount();
    const int32_t next = list.GetNextHandle();
    // A following trail needs its first node at spawn, so the spawn fails with handle 0 and must
    // undo its list node and octree entry without using up a handle number.
    EXPECT_EQ(list.SpawnTrail(HandleOf(entity), "", 1.0f), 0);
    EXPECT_EQ(list.GetNodesInUse(), nodes) << "the list node is given back";
    EXPECT_EQ(SceneManager::Instance().GetOctree().GetCulledCount(), culled);
    EXPECT_EQ(list.GetNextHandle(), next);

    // A free trail takes no node until its first transform, so this spawn succeeds and the
    // shortage shows only afterwards.
    TrailEffect* free = SpawnTrail(nullptr, "", 1.0f);
    ASSERT_NE(free, nullptr);
    free->SetTransform(At(0, 0, 0));
    EXPECT_EQ(free->m_stopped, 1u) << "a free trail without its first node is stopped";
    EXPECT_EQ(free->m_nodeCount, 0);
    EXPECT_TRUE(free->IsFinished());

    big.Stop();
    // Stopping alone would hold the nodes until they aged past two million seconds; Clear returns
    // them at once.
    list.Clear();
    EXPECT_EQ(TrailEffect::GetFreeNodes(), TrailEffect::NodeCapacity);
}

} // namespace
