/*
 * Exercises the fog effect from the hashing of its grid points to its draw call and its removal
 * from the effect list. BuildMotes turns a camera matrix into a sorted array of motes,
 * BuildVertices writes them as quads into the frame's dynamic buffer, Submit puts the fog in the
 * blended list, and Draw issues the triangles. Submit has to come before Draw, which streams from
 * the m_vertexOffset that Submit leaves behind. The effect list, renderer and scene manager are
 * singletons, so several checks compare counts taken before and after a step rather than absolute
 * values.
 */
#include "EffectFixture.h"

#include "core/Random.h"
#include "render/FogEffect.h"
#include "render/TextureAsset.h"

#include <cmath>
#include <cstring>
#include <set>
#include <tuple>
#include <vector>

namespace {

using Mote = FogEffect::Mote;
using Motes = Mote[FogEffect::MoteCount];

// Compares bytes, not values: a coordinate that differs in its last bit counts as another mote,
// and so would 0.0 against -0.0. The callers rely on this to show that a mote is reproduced
// exactly rather than approximately.
bool SameMote(const Mote& a, const Mote& b)
{
    return std::memcmp(&a, &b, sizeof(Mote)) == 0;
}

class FogEffectTest : public EffectFixture {
protected:
    // Overwrites m_handle on each call, so a test that spawns several fogs keeps only the last
    // handle and must hold on to the references for the others.
    FogEffect& SpawnFog()
    {
        m_handle = EffectList::Instance().SpawnFog();
        EXPECT_NE(m_handle, 0);
        return *static_cast<FogEffect*>(EffectList::Instance().Find(m_handle));
    }

    // 0 stands for no effect, the value a failed spawn returns.
    int32_t m_handle = 0;
};

// Values of the mix worked out apart from the engine, negative ones included (the shifts
// are arithmetic and the remainder keeps the sign).
TEST_F(FogEffectTest, TheGridPointHashMixesTheCoordinateBits)
{
    const std::tuple<float, float, float, int32_t> cases[] = {
        {0.0f, 0.0f, 0.0f, 0},
        {1.0f, 2.0f, 3.0f, -21189},
        {-300.0f, 100.0f, -700.0f, -5835},
        {200.0f, -200.0f, 400.0f, 17659},
        {-1.5f, 0.25f, 1e6f, 11929},
    };
    for (const auto& [x, y, z, r] : cases)
        EXPECT_EQ(FogEffect::HashPoint(x, y, z), r) << x << " " << y << " " << z;
}

TEST_F(FogEffectTest, MotesSitOnTheSnappedGridWithTheirJitterAndQuarterFromThePointsHash)
{
    FogEffect& fog = SpawnFog();
    // One coordinate is negative, to pin down which way the grid snaps on that side of zero.
    const Vector eye(130.0f, -20.0f, 470.0f, 1.0f);
    const Matrix camera = Camera(eye, Vector::UnitZ, Vector::UnitY);
    Motes motes;
    ASSERT_TRUE(fog.BuildMotes(camera, motes));

    // Spacing 200: h 100, d 300, centre (130, -20, 770); origin = centre - fmod(centre, 200).
    const float h = 100.0f;
    // fmod keeps the sign of its first argument, so y = -20 snaps up to 0 and not down to -200,
    // while z = 770 leaves 170 and snaps down to 600.
    const float origin[3] = {130.0f - 130.0f, -20.0f + 20.0f, 770.0f - 170.0f};
    std::set<std::tuple<int, int, int>> cells;
    float farthest = 1e30f;
    for (const Mote& mote : motes) {
        const float c[3] = {mote.x, mote.y, mote.z};
        float grid[3];
        int index[3];
        for (int axis = 0; axis < 3; ++axis) {
            // The grid point is the cell corner at or just above the coordinate.
            index[axis] = static_cast<int>(std::ceil((c[axis] - origin[axis] + 300.0f) / 200.0f));
            // Recovers the point from the jittered coordinate. Jitter moves a mote down by at most
            // 100 of the 200 between points, so rounding up finds its own point. With origin 600,
            // z = 640 gives (640 - 600 + 300) / 200 = 1.7, index 2, and the point 600 - 300 + 400
            // = 700.
            grid[axis] = origin[axis] - 300.0f + 200.0f * static_cast<float>(index[axis]);
            EXPECT_GE(c[axis], grid[axis] - h);
            EXPECT_LE(c[axis], grid[axis]);
            EXPECT_GE(index[axis], 0);
            EXPECT_LE(index[axis], 3);
        }
        // Indices run from 0 to 3 on each axis, so 64 distinct triples mean that the 4 x 4 x 4
        // grid is filled without gaps or doubles.
        cells.insert({index[0], index[1], index[2]});
        const int32_t r = FogEffect::HashPoint(grid[0], grid[1], grid[2]);
        // The hash is signed, and a negative one wraps to a large unsigned seed. One generator
        // serves all three axes, so the order in which they draw from it is part of the expected
        // result.
        Random jitter(static_cast<uint32_t>(r));
        for (int axis = 0; axis < 3; ++axis) {
            // Next() / 32767 scales the draw so that 0 puts the mote a full h below its point and
            // 32767 exactly on it.
            const float expected = grid[axis] + h * (static_cast<float>(jitter.Next()) / 32767.0f) - h;
            EXPECT_FLOAT_EQ(c[axis], expected) << "axis " << axis << ", x then y then z";
        }
        // The two lowest bits of the hash pick a quarter of the texture, for negative hashes too:
        // -21189 ends in binary 11, which gives uL = 0.5 and vT = 0.5.
        EXPECT_EQ(mote.uL, (r & 1) != 0 ? 0.5f : 0.0f);
        EXPECT_EQ(mote.vT, (r & 2) != 0 ? 0.5f : 0.0f);
        EXPECT_EQ(mote.uR, mote.uL + 0.5f);
        EXPECT_EQ(mote.vB, mote.vT + 0.5f);
        // Measured from the eye, not from the grid's centre 300 units ahead. Blended motes have to
        // be drawn back to front as the viewer sees them.
        const float distance = Vector::Subtract(Vector(mote.x, mote.y, mote.z, 1.0f), eye).LengthSquared();
        EXPECT_LE(distance, farthest) << "farthest first";
        farthest = distance;
    }
    EXPECT_EQ(cells.size(), 64u) << "one mote per grid point";
}

TEST_F(FogEffectTest, MotesAreTheSameEveryFrameAndStayPutInTheWorldAsTheCameraMoves)
{
    FogEffect& fog = SpawnFog();
    const Matrix camera = Camera(MakeVector(30, 40, 50), Vector::Normalize(MakeVector(1, 0.5f, 1)), Vector::UnitY);
    Motes first;
    ASSERT_TRUE(fog.BuildMotes(camera, first));
    // Time passes here, but with no wind the scroll offset stays put, so the motes must match byte
    // for byte.
    for (int frame = 0; frame < 3; ++frame)
        EffectList::Instance().Update(0.25f);
    Motes later;
    ASSERT_TRUE(fog.BuildMotes(camera, later));
    for (int32_t i = 0; i < FogEffect::MoteCount; ++i)
        EXPECT_TRUE(SameMote(first[i], later[i])) << "mote " << i << " without wind and with a still camera";

    // One spacing along x: three of the four x layers are still in range.
    Matrix moved = camera;
    // The centre moves from x = 230 to 430 and its snapped origin from 200 to 400. The x layers go
    // from -100, 100, 300, 500 to 100, 300, 500, 700, sharing three layers of 16 motes, hence 48.
    // Every pair is compared because the sort by distance reorders the motes.
    moved.SetTranslationFromVector(MakeVector(230, 40, 50));
    Motes shifted;
    ASSERT_TRUE(fog.BuildMotes(moved, shifted));
    int32_t kept = 0;
    for (const Mote& a : first)
        for (const Mote& b : shifted)
            kept += SameMote(a, b) ? 1 : 0;
    EXPECT_EQ(kept, 48);
}

TEST_F(FogEffectTest, TheWindScrollsTheGridWithinOneSpacing)
{
    struct Case
    {
        float wind;
        std::vector<float> offsets; // after 5, 10, 15 and 20 updates of a second
    };
    // The offset wraps at the spacing of 200 and keeps the wind's sign. At 60 a second it runs 60,
    // 120, 180, 40, 100, so the fifth update gives 100 and the tenth, at 600 in total, gives 0.
    const Case cases[] = {
        {10.0f, {50.0f, 100.0f, 150.0f, 0.0f}},
        {-10.0f, {-50.0f, -100.0f, -150.0f, 0.0f}},
        {60.0f, {100.0f, 0.0f, 100.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        FogEffect& fog = SpawnFog();
        fog.m_wind = Vector(c.wind, 0.0f, 0.0f, 0.0f);
        std::vector<float> offsets;
        for (int second = 1; second <= 20; ++second) {
            fog.Update(1.0f);
            if (second % 5 == 0)
                offsets.push_back(fog.m_scrollOffset[0]);
            EXPECT_LT(std::fabs(fog.m_scrollOffset[0]), 200.0f);
        }
        // Vectors of floats compare by value, so a wrapped offset of -0.0 still equals the 0.0 in
        // the table.
        EXPECT_EQ(offsets, c.offsets) << "wind " << c.wind;
        EXPECT_EQ(fog.m_scrollOffset[1], 0.0f);
        fog.Stop();
    }

    // The offset moves the grid points: still, the centre (0, 0, 300) snaps to z 200 and the
    // points lie at 200 - 300 + 200k; 20 along z puts them at 120 + 200k.
    FogEffect& windy = SpawnFog();
    windy.m_wind = Vector(0.0f, 0.0f, 20.0f, 0.0f);
    windy.Update(1.0f);
    Motes motes;
    ASSERT_TRUE(windy.BuildMotes(Camera(MakeVector(0, 0, 0), Vector::UnitZ, Vector::UnitY), motes));
    for (const Mote& mote : motes) {
        // Adding 2000, a multiple of the spacing, keeps the argument positive, so fmod gives a
        // remainder from 0 up to 200. A mote at 250, 70 below the point 320, gives 2130 and a
        // remainder of 130. Had the wind not moved the points, a mote 95 below 300 would give 85
        // and fail.
        const float below = std::fmod(mote.z - 120.0f + 2000.0f, 200.0f);
        EXPECT_TRUE(below == 0.0f || below >= 100.0f) << mote.z << " lies within half a cell below its point";
    }
}

TEST_F(FogEffectTest, EachMoteIsThreeCrossedQuadsWithItsNormalAxis)
{
    FogEffect& fog = SpawnFog();
    fog.m_moteSize = 10.0f;
    const Matrix camera = Camera(MakeVector(5, 5, 5), Vector::UnitX, Vector::UnitY);
    Look(camera);
    Motes motes;
    // Rebuilding from the same camera gives the same motes, so this array serves as the reference
    // for the vertices written next.
    ASSERT_TRUE(fog.BuildMotes(camera, motes));
    ASSERT_GE(fog.BuildVertices(camera), 0);

    // (right, up, normal) of the three quads; corners top-left, top-right, bottom-right,
    // bottom-left in the order of the two triangles.
    const Vector axes[3][3] = {{Vector::UnitX, Vector::UnitY, Vector::UnitZ},
                               {Vector::UnitY, Vector::UnitZ, Vector::UnitX},
                               {Vector::UnitZ, Vector::UnitX, Vector::UnitY}};
    const int corners[6] = {0, 1, 2, 0, 2, 3};
    // The first mote, one from the middle and the last, which together catch a wrong stride or a
    // wrong order.
    for (int32_t m : {0, 17, 63}) {
        const Mote& mote = motes[m];
        const Vector p(mote.x, mote.y, mote.z, 1.0f);
        for (int q = 0; q < 3; ++q) {
            // The mote size is the distance from the centre to each edge, so a size of 10 makes a
            // quad 20 units across.
            const Vector r = Vector::Scale(axes[q][0], 10.0f);
            const Vector u = Vector::Scale(axes[q][1], 10.0f);
            const Vector place[4] = {Vector::Subtract(Vector::Sum(p, u), r), Vector::Sum(Vector::Sum(p, r), u),
                                     Vector::Subtract(Vector::Sum(p, r), u),
                                     Vector::Subtract(Vector::Subtract(p, r), u)};
            const float us[4] = {mote.uL, mote.uR, mote.uR, mote.uL};
            const float vs[4] = {mote.vT, mote.vT, mote.vB, mote.vB};
            for (int k = 0; k < 6; ++k) {
                // Each mote takes 18 vertices of 32 bytes: position at 0, normal at 12, texture
                // coordinates at 24. Mote 17, quad 1, vertex 2 lies (306 + 6 + 2) * 32 = 10048
                // bytes past the fog's offset.
                const size_t at = static_cast<size_t>(fog.m_vertexOffset) + (m * 18 + q * 6 + k) * 32;
                const int corner = corners[k];
                const std::string what =
                    "mote " + std::to_string(m) + " quad " + std::to_string(q) + " vertex " + std::to_string(k);
                ExpectNear(DynamicPosition(at), place[corner], what);
                ExpectNear(DynamicPosition(at + 12), Vector(axes[q][2].x, axes[q][2].y, axes[q][2].z, 1.0f),
                           what + " normal");
                EXPECT_EQ(DynamicFloat(at + 24), us[corner]) << what;
                EXPECT_EQ(DynamicFloat(at + 28), vs[corner]) << what;
            }
        }
    }
    // 64 motes x 18 vertices x 32 bytes. Only BuildVertices takes room in the buffer; the
    // BuildMotes call before it adds nothing.
    EXPECT_EQ(Renderer::Instance().GetDynamicBytesUsed(), 36864u);
}

TEST_F(FogEffectTest, SubmitListsTheFogBlendedWithKeyZeroWhenItsVerticesAreWritten)
{
    Look(Camera(MakeVector(0, 0, -500), Vector::UnitZ, Vector::UnitY));
    FogEffect& fog = SpawnFog();
    fog.Submit();
    EXPECT_EQ(ListOf(&fog), Renderer::ListBlended);
    EXPECT_EQ(KeyOf(&fog, Renderer::ListBlended), 0.0f);
    EXPECT_GE(fog.m_vertexOffset, 0);

    // No room left in the frame's buffer, then a spacing that gives no grid.
    Renderer::Instance().GetList(Renderer::ListBlended).Reset();
    FillDynamicBuffer();
    fog.Submit();
    EXPECT_EQ(ListOf(&fog), -1);
    // The failed submit replaces the offset of the earlier successful one, so the fog no longer
    // points at vertices it did not write this time.
    EXPECT_LT(fog.m_vertexOffset, 0);
    FogEffect& flat = SpawnFog();
    flat.m_spacing = 0.0f;
    flat.m_wind = Vector(5.0f, 5.0f, 5.0f, 0.0f);
    flat.Update(1.0f);
    // The wind is not zero here, so wrapping 5 by a spacing of 0 would turn the offset into NaN.
    EXPECT_EQ(flat.m_scrollOffset[0], 0.0f) << "no remainder by zero";
    flat.Submit();
    EXPECT_EQ(ListOf(&flat), -1);
}

TEST_F(FogEffectTest, DrawNeedsATextureAndDrawsEveryMoteInOneList)
{
    Look(Camera(MakeVector(0, 0, -500), Vector::UnitZ, Vector::UnitY));
    FogEffect& fog = SpawnFog();
    fog.m_color = Vector(0.5f, 0.25f, 1.0f, 0.75f);
    // Spacing and size differ from the defaults of 200 and 10, so the constants read back below
    // can only come from these fields.
    fog.m_spacing = 300.0f;
    fog.m_moteSize = 12.0f;
    fog.Submit();
    ASSERT_GE(fog.m_vertexOffset, 0);
    const size_t draws = Gpu().GetDraws().size();
    fog.Draw();
    EXPECT_EQ(Gpu().GetDraws().size(), draws) << "nothing without a texture";

    const AssetHandle texture = Texture("Mote");
    // Set after Submit: the texture is read when drawing, and the vertices already written stay
    // valid.
    fog.m_texture = texture;
    const int32_t depth = GraphicsDevice::GetStateStackDepth();
    const uint32_t cull = Gpu().GetRenderState(platform::GPU_RS_CULLMODE);
    fog.Draw();
    ASSERT_EQ(Gpu().GetDraws().size(), draws + 1);
    const platform::HeadlessDraw& draw = Gpu().GetDraws().back();
    EXPECT_EQ(draw.type, platform::GPU_PT_TRIANGLELIST);
    // 64 motes x 3 quads x 2 triangles.
    EXPECT_EQ(draw.primitiveCount, 384u);
    EXPECT_EQ(draw.textures[0], TextureAsset::Find(texture)->GetTexture());
    const float* color = Gpu().GetPixelConstant(FogEffect::ColorRegister);
    EXPECT_EQ(std::vector<float>(color, color + 4), (std::vector<float>{0.5f, 0.25f, 1.0f, 0.75f}));
    const float* size = Gpu().GetPixelConstant(FogEffect::SizeRegister);
    EXPECT_EQ(size[0], 300.0f);
    EXPECT_EQ(size[1], 12.0f);
    const auto stream = Gpu().GetStreamSource(0);
    EXPECT_EQ(stream.offset, static_cast<uint32_t>(fog.m_vertexOffset));
    EXPECT_EQ(stream.stride, 32u);
    EXPECT_EQ(Gpu().GetVertexDeclaration(), EffectList::Instance().GetDeclaration(EffectList::PositionNormalTexcoord));
    EXPECT_EQ(GraphicsDevice::GetStateStackDepth(), depth);
    EXPECT_EQ(Gpu().GetRenderState(platform::GPU_RS_CULLMODE), cull) << "the cull mode is popped";
}

TEST_F(FogEffectTest, TheFogIsAnAlwaysVisibleSceneInstanceUntilStopped)
{
    SceneOctree& octree = SceneManager::Instance().GetOctree();
    const int32_t unculled = octree.GetUnculledCount();
    FogEffect& fog = SpawnFog();
    EXPECT_EQ(fog.GetRenderType(), RenderInstance::RenderTypeAlwaysVisible);
    EXPECT_EQ(fog.m_castShadow, 0);
    EXPECT_EQ(octree.GetUnculledCount(), unculled + 1);
    EXPECT_EQ(fog.m_spacing, 200.0f);
    EXPECT_EQ(fog.m_moteSize, 10.0f);
    EXPECT_EQ(fog.GetBounds().m_centre.w, 1.0f);
    fog.SetTransform(Camera(MakeVector(1000, 0, 0), Vector::UnitZ, Vector::UnitY));
    // Neither a distant transform nor a sweep ends the fog; it lasts until Stop.
    fog.Sweep();
    EXPECT_FALSE(fog.IsFinished());

    EffectList& list = EffectList::Instance();
    const int32_t nodes = list.GetNodesInUse();
    fog.Stop();
    EXPECT_TRUE(fog.IsFinished());
    // Stop marks the fog as finished; its handle, node and unculled octree entry are gone once the
    // frame has ended.
    list.EndFrame();
    EXPECT_EQ(list.Find(m_handle), nullptr);
    EXPECT_EQ(list.GetNodesInUse(), nodes - 1);
    EXPECT_EQ(octree.GetUnculledCount(), unculled);
}

TEST_F(FogEffectTest, AFullNodePoolSpawnsNoFog)
{
    EffectList& list = EffectList::Instance();
    std::vector<int32_t> handles;
    while (list.GetNodesInUse() < EffectList::NodeCapacity)
        ASSERT_NE(list.SpawnWith([]() -> Effect* { return ParticleEffect::Allocate(); }), 0);
    // Counted after the pool is full, so a change could come only from the refused fog having
    // registered itself with the scene.
    const int32_t unculled = SceneManager::Instance().GetOctree().GetUnculledCount();
    EXPECT_EQ(list.SpawnFog(), 0);
    EXPECT_EQ(SceneManager::Instance().GetOctree().GetUnculledCount(), unculled);
}

} // namespace
