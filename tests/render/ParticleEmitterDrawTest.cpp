/*
 * Checks the vertices an emitter writes for its particles and how it hands them to the renderer. A
 * test builds an emitter, lets an update spawn its particles, then calls BuildVertices with a
 * camera, or Submit and Draw after setting the view, and reads back the vertices, render lists or
 * headless device. The order matters: without a spawned particle there is nothing to write, and
 * Draw uses the offset that Submit left. Attributes are read at fixed byte offsets, so a new
 * vertex layout means new numbers here.
 */
#include "EffectFixture.h"

#include <cmath>
#include <vector>

namespace {

using namespace particle_documents;

// A camera 10 units behind the origin looking along +z with +y up: right is +x.
const Matrix Front = Camera(MakeVector(0, 0, -10), Vector::UnitZ, Vector::UnitY);

class ParticleEmitterDrawTest : public EffectFixture {
protected:
    // An emitter of the definition with its particles spawned (one update of 0).
    ParticleEmitter& Spawned(const std::string& name, Def def, const std::vector<Track>& tracks = {})
    {
        ParticleEmitter& e = MakeEmitter(Definition(name, def, tracks));
        // A negative first rate is a burst of that many particles, due once the start delay is
        // over, so an update of no length spawns them and leaves their age at 0.
        e.Update(0.0f);
        return e;
    }

    void ExpectPosition(const ParticleEmitter& e, uint32_t vertex, const Vector& expected, const char* what)
    {
        const Vector p = VertexPosition(e, vertex);
        EXPECT_TRUE(Vector::IsApproximatelyEqualTo(p, expected, 1e-5f))
            << what << " vertex " << vertex << ": " << p.x << " " << p.y << " " << p.z;
    }
};

// The default size of 1 counts from the centre to an edge, so the corners are centre +/- right +/-
// up, here from -1 to 1. v grows downwards, and a particle without a colour track is opaque white.
TEST_F(ParticleEmitterDrawTest, AScreenParticleSpansTwoUnitsAlongTheScreensAxes)
{
    ParticleEmitter& e = Spawned("Screen", Def().Rates(-1.0f, 1.0f, 10.0f));
    ASSERT_GE(e.BuildVertices(Front), 0);
    EXPECT_EQ(e.GetVertexStride(), 24u);
    struct Corner
    {
        Vector position;
        float u;
        float v;
    };
    // Two triangles: top-left, top-right, bottom-right; top-left, bottom-right, bottom-left.
    const Corner corners[6] = {{{-1, 1, 0, 0}, 0, 0}, {{1, 1, 0, 0}, 1, 0},  {{1, -1, 0, 0}, 1, 1},
                               {{-1, 1, 0, 0}, 0, 0}, {{1, -1, 0, 0}, 1, 1}, {{-1, -1, 0, 0}, 0, 1}};
    for (uint32_t i = 0; i < 6; ++i) {
        ExpectPosition(e, i, corners[i].position, "screen");
        EXPECT_FLOAT_EQ(VertexFloat(e, i, 12), corners[i].u) << i;
        EXPECT_FLOAT_EQ(VertexFloat(e, i, 16), corners[i].v) << i;
        EXPECT_EQ(VertexWord(e, i, 20), 0xFFFFFFFFu) << i;
    }
}

// At size 1 and at the origin, vertex 0 is simply up - right, so one position tells which axes
// were chosen. Normal is set in each case, which shows that Screen and Ground take no notice of
// it.
TEST_F(ParticleEmitterDrawTest, AlignmentsChooseTheBaseAxes)
{
    struct Case
    {
        const char* alignment;
        Vector topLeft; // up - right
    };
    // Seen from above, so the screen's axes differ from the world's.
    const Matrix above = Camera(MakeVector(0, 10, 0), Vector(0, -1, 0, 0), Vector::UnitX);
    // Up is +x here and right is -z by the same handedness as Front. The Screen corner is
    // therefore (1, 0, 1), while Ground, with up +z and right +x, gives (-1, 0, 1).
    const Vector screenUp = above.GetUp();
    const Vector screenRight = above.GetRight();
    const Case cases[] = {
        {"Screen", Vector::Subtract(screenUp, screenRight)},
        {"Ground", {-1, 0, 1, 0}},
        {"Normal", {-1, -1, 0, 0}}, // N = +z: up = x cross N = -y, right = N cross up = +x
    };
    int n = 0;
    for (const Case& c : cases) {
        ParticleEmitter& e =
            Spawned("Aligned" + std::to_string(n++),
                    Def().Rates(-1.0f, 1.0f, 10.0f).Enum("EffectAlignment", c.alignment).Vec("Normal", 0, 0, 1));
        ASSERT_GE(e.BuildVertices(above), 0);
        ExpectPosition(e, 0, c.topLeft, c.alignment);
    }
}

// The velocity is 5 long, yet up must come out 3 long: only the direction counts, and
// VelocityScaleLength sets the length. Right is a cross product with that up axis, scaled by the
// width, so it measures 3 * 0.5 = 1.5 and not 0.5.
TEST_F(ParticleEmitterDrawTest, VelocityStretchingScalesAlongTheVelocity)
{
    ParticleEmitter& e = Spawned("Stretched",
                                 Def()
                                     .Rates(-1.0f, 1.0f, 10.0f)
                                     .Vec("InitialVelocity", 5, 0, 0)
                                     .Single("VelocityScaleLength", 3.0f)
                                     .Single("VelocityScaleWidth", 0.5f));
    ASSERT_GE(e.BuildVertices(Front), 0);
    const Vector topLeft = VertexPosition(e, 0);
    const Vector topRight = VertexPosition(e, 1);
    const Vector bottomLeft = VertexPosition(e, 5);
    const Vector right = Vector::Scale(Vector::Subtract(topRight, topLeft), 0.5f);
    const Vector up = Vector::Scale(Vector::Subtract(topLeft, bottomLeft), 0.5f);
    EXPECT_TRUE(Vector::IsApproximatelyEqualTo(up, {3, 0, 0, 0}, 1e-5f)) << "length 3 along the velocity";
    EXPECT_NEAR(right.Length(), 1.5f, 1e-5f) << "the cross product carries the up axis's length";
    EXPECT_NEAR(Vector::Dot(right, up), 0.0f, 1e-5f);
}

// Minimum and maximum are equal, so the spin is a quarter turn per second whatever is drawn, and
// one second gives a known angle. The dot product with the unturned corner is zero for a quarter
// turn in either direction, so the test does not fix the sense of rotation.
TEST_F(ParticleEmitterDrawTest, ASpinningParticleTurnsItsQuadAboutTheLookAxis)
{
    const float quarter = 1.5707964f;
    ParticleEmitter& e = Spawned(
        "Spinning",
        Def().Rates(-1.0f, 1.0f, 10.0f).Vec("RandomRotationMin", 0, 0, quarter).Vec("RandomRotation", 0, 0, quarter));
    e.Update(1.0f);
    ASSERT_NEAR(e.GetParticle(0)->m_rotationAngle, quarter, 1e-5f);
    ASSERT_GE(e.BuildVertices(Front), 0);
    const Vector corner = VertexPosition(e, 0);
    EXPECT_NEAR(corner.z, 0.0f, 1e-5f) << "still in the screen's plane";
    EXPECT_NEAR(corner.Length(), std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(Vector::Dot(corner, {-1, 1, 0, 0}), 0.0f, 1e-5f) << "a quarter turn from the unturned corner";
}

// Spawned at z = 0, 5 and -5 and seen from z = -10, the particles are 10, 15 and 5 away, so they
// must be written as 5, 0, -5. Vertices 0, 6 and 12 open the three quads.
TEST_F(ParticleEmitterDrawTest, ParticlesAreWrittenFarthestFirst)
{
    ParticleEmitter& e = Spawned("Sorted", Def().Rates(-3.0f, 1.0f, 10.0f).Positions({0, 0, 0, 0, 0, 5, 0, 0, -5}));
    ASSERT_GE(e.BuildVertices(Front), 0);
    EXPECT_FLOAT_EQ(VertexPosition(e, 0).z, 5.0f);
    EXPECT_FLOAT_EQ(VertexPosition(e, 6).z, 0.0f);
    EXPECT_FLOAT_EQ(VertexPosition(e, 12).z, -5.0f);

    // Many particles spread at random: every one is at most as far as the one before.
    ParticleEmitter& cloud =
        Spawned("Cloud", Def().Rates(-2000.0f, 1.0f, 10.0f).Vec("RandomPosition", 300.0f, 200.0f, 100.0f));
    ASSERT_GE(cloud.BuildVertices(Front), 0);
    const Vector eye = Front.GetTranslation();
    float previous = 1e30f;
    for (uint32_t n = 0; n < cloud.GetParticleCount(); ++n) {
        // The quad's centre is the middle of its first diagonal (top-left to bottom-right).
        const Vector centre =
            Vector::Scale(Vector::Sum(VertexPosition(cloud, n * 6), VertexPosition(cloud, n * 6 + 2)), 0.5f);
        // This is the straight-line distance from the eye, unlike the look-axis distance that keys
        // the render list; far from the axis the two can order particles differently. The relative
        // slack absorbs the rounding of a centre rebuilt from two corners.
        const float distance = Vector::Subtract(centre, eye).LengthSquared();
        ASSERT_LE(distance, previous * (1.0f + 1e-5f)) << n;
        previous = distance;
    }
}

// UV track corners are copied unchanged into a 24-byte vertex. Blended cells pack two cells into
// the same two floats and add the blend factor at 20, which moves the colour to 24 and makes the
// stride 28.
TEST_F(ParticleEmitterDrawTest, WritersLayOutTheirCoordinates)
{
    // The UV track's corners: upper (x, y) and (z, w) on top, lower (z, w) and (x, y) below.
    ParticleEmitter& uv =
        Spawned("UV", Def().Rates(-1.0f, 1.0f, 10.0f),
                {Track("UVKeyframeData", {{0.0f, UV(0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f)}})});
    ASSERT_GE(uv.BuildVertices(Front), 0);
    const float uvExpected[6][2] = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.7f, 0.8f}, {0.1f, 0.2f}, {0.7f, 0.8f}, {0.5f, 0.6f}};
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(VertexFloat(uv, i, 12), uvExpected[i][0]) << "uv " << i;
        EXPECT_FLOAT_EQ(VertexFloat(uv, i, 16), uvExpected[i][1]) << "uv " << i;
    }

    // Blended cells: frame 1 of 4 x 2 half-way to frame 2; u and v carry the next cell x 1000
    // in the whole part and the current cell (half scale) as the fraction.
    Track grid("UVGridKeyframeData", {{0.0f, Int("Frame", 1)}, {1.0f, Int("Frame", 2)}});
    grid.grid = {4, 2};
    ParticleEmitter& blended = Spawned("Blended", Def().Rates(-1.0f, 1.0f, 10.0f), {grid});
    blended.Update(0.5f);
    ASSERT_GE(blended.BuildVertices(Front), 0);
    EXPECT_EQ(blended.GetVertexStride(), 28u);
    // Frame 1 covers u 0.25 to 0.5 and frame 2 covers u 0.5 to 0.75, both with v 0 to 0.5. The
    // left u is 0.5 * 1000 + 0.25 / 2 = 500.125, the right u 0.75 * 1000 + 0.5 / 2 = 750.25, the
    // lower v 0.5 * 1000 + 0.5 / 2 = 500.25. Halving matters at the grid's far edge: a coordinate
    // of 1 becomes 0.5 and cannot spill into the whole part.
    const float packed[6][2] = {{500.125f, 0.0f}, {750.25f, 0.0f},    {750.25f, 500.25f},
                                {500.125f, 0.0f}, {750.25f, 500.25f}, {500.125f, 500.25f}};
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(VertexFloat(blended, i, 12), packed[i][0]) << "blended " << i;
        EXPECT_FLOAT_EQ(VertexFloat(blended, i, 16), packed[i][1]) << "blended " << i;
        EXPECT_FLOAT_EQ(VertexFloat(blended, i, 20), 0.5f) << "the blend factor";
        EXPECT_EQ(VertexWord(blended, i, 24), 0xFFFFFFFFu);
    }
}

// The quads take (x, y), (y, z) and (z, x) as (A1, A2), and each normal is the remaining axis. A
// particle thus has 18 vertices of 36 bytes: position, normal at 12, texture coordinates at 24,
// colour at 32.
TEST_F(ParticleEmitterDrawTest, TriboardsWriteThreeCrossedQuadsWithTheirNormals)
{
    ParticleEmitter& e = Spawned("Tri", Def().Rates(-1.0f, 1.0f, 10.0f).Enum("EffectType", "Triboard"));
    EXPECT_EQ(e.GetVertexStride(), 36u);
    ASSERT_GE(e.BuildVertices(Front), 0);
    struct Quad
    {
        Vector topLeft; // A2 - A1
        Vector normal;
    };
    const Quad quads[3] = {{{-1, 1, 0, 0}, {0, 0, 1, 0}}, {{0, -1, 1, 0}, {1, 0, 0, 0}}, {{1, 0, -1, 0}, {0, 1, 0, 0}}};
    for (uint32_t q = 0; q < 3; ++q) {
        ExpectPosition(e, q * 6, quads[q].topLeft, "triboard");
        for (uint32_t i = 0; i < 6; ++i) {
            const Vector normal{VertexFloat(e, q * 6 + i, 12), VertexFloat(e, q * 6 + i, 16),
                                VertexFloat(e, q * 6 + i, 20), 0.0f};
            EXPECT_TRUE(Vector::IsApproximatelyEqualTo(normal, quads[q].normal, 0.0f)) << q << " " << i;
        }
        EXPECT_FLOAT_EQ(VertexFloat(e, q * 6 + 5, 24), 0.0f) << "bottom-left u";
        EXPECT_FLOAT_EQ(VertexFloat(e, q * 6 + 5, 28), 1.0f) << "bottom-left v";
        EXPECT_EQ(VertexWord(e, q * 6 + 5, 32), 0xFFFFFFFFu);
    }
}

// Each emitter is built again for every alpha without another update. The alpha of 3 comes after 0
// and -1 and still expects the full 0xC8, so BuildVertices must scale a copy and leave the
// particle's own colour alone.
TEST_F(ParticleEmitterDrawTest, TheObjectAlphaScalesEveryVertexsAlphaInEachWriter)
{
    Track grid("UVGridKeyframeData", {{0.0f, Int("Frame", 1)}});
    grid.grid = {2, 2};
    const Track color("ColorKeyframeData", {{0.0f, Int("Color", static_cast<int32_t>(0xC8336699u))}});
    struct Writer
    {
        const char* name;
        bool triboard;
        bool blended;
        uint32_t colorOffset;
    };
    const Writer writers[] = {
        {"Rectangle", false, false, 20}, {"Triboard", true, false, 32}, {"Blended", false, true, 24}};
    struct Case
    {
        float alpha;
        uint32_t expected;
    };
    // 0xC8 is 200: half of it is 100 (0x64); outside [0, 1] the alpha is taken at the edge.
    const Case cases[] = {
        {1.0f, 0xC8336699u}, {0.5f, 0x64336699u}, {0.0f, 0x00336699u}, {-1.0f, 0x00336699u}, {3.0f, 0xC8336699u}};
    for (const Writer& w : writers) {
        Def def = Def().Rates(-1.0f, 1.0f, 10.0f);
        if (w.triboard)
            def.Enum("EffectType", "Triboard");
        std::vector<Track> tracks = {color};
        if (w.blended)
            tracks.push_back(grid);
        ParticleEmitter& e = Spawned(std::string("Faded") + w.name, def, tracks);
        e.Update(0.0f);
        for (const Case& c : cases) {
            e.SetObjectAlpha(c.alpha);
            ASSERT_GE(e.BuildVertices(Front), 0);
            const uint32_t vertices = w.triboard ? 18 : 6;
            for (uint32_t i = 0; i < vertices; ++i)
                EXPECT_EQ(VertexWord(e, i, w.colorOffset), c.expected)
                    << w.name << " alpha " << c.alpha << " vertex " << i;
        }
    }
}

// A UV track takes precedence over both the Triboard type and a grid track, and the reserved size
// must follow that choice: 10 * 6 * 24 = 1440 bytes, where triboard vertices would take 10 * 18 *
// 36 = 6480.
TEST_F(ParticleEmitterDrawTest, TheLayoutFollowsTheWriterWhenAUVTrackComesWithOthers)
{
    Track grid("UVGridKeyframeData", {{0.0f, Int("Frame", 1)}});
    grid.grid = {2, 2};
    const Track uv("UVKeyframeData", {{0.0f, UV(0, 0, 1, 0, 0, 1, 1, 1)}});
    ParticleEmitter& withTriboard =
        Spawned("UVTri", Def().Rates(-10.0f, 1.0f, 10.0f).Enum("EffectType", "Triboard"), {uv});
    ParticleEmitter& withGrid = Spawned("UVGrid", Def().Rates(-10.0f, 1.0f, 10.0f), {uv, grid});
    for (ParticleEmitter* e : {&withTriboard, &withGrid}) {
        EXPECT_EQ(e->GetWriter(), ParticleEmitter::Writer::UVTrack);
        EXPECT_EQ(e->GetVertexStride(), 24u);
        const uint32_t before = Renderer::Instance().GetDynamicBytesUsed();
        ASSERT_GE(e->BuildVertices(Front), 0);
        EXPECT_EQ(Renderer::Instance().GetDynamicBytesUsed() - before, 10u * 6u * 24u);
    }
}

// Blend modes 0 and 1 go to the opaque list, 2 to the blended and 3 to the distortion list. A
// material that does not exist counts as opaque, and a blended triboard goes to the
// half-resolution list instead.
TEST_F(ParticleEmitterDrawTest, SubmitChoosesTheListByBlendModeAndKeysByTheLookDistance)
{
    Material("Opaque", 0);
    Material("Tested", 1);
    Material("Blended", 2);
    Material("Distorting", 3);
    struct Case
    {
        const char* material;
        const char* type;
        int32_t list;
    };
    const Case cases[] = {
        {"Opaque.SParams", "Billboard", Renderer::ListOpaque},
        {"Tested.SParams", "Billboard", Renderer::ListOpaque},
        {"Blended.SParams", "Billboard", Renderer::ListBlended},
        {"Distorting.SParams", "Billboard", Renderer::ListDistortion},
        {"Missing.SParams", "Billboard", Renderer::ListOpaque},
        {"Blended.SParams", "Triboard", Renderer::ListHalfResolution}, // 720 lines
    };
    // The camera stands 3 to the side so that the two measures differ: along the look axis the
    // particle is 10 away, squared 100, while the straight line would give 9 + 100 = 109.
    Look(Camera(MakeVector(3, 0, -10), Vector::UnitZ, Vector::UnitY));
    int n = 0;
    for (const Case& c : cases) {
        // Emptied lists make the count of 1 and item 0 below belong to this case's emitter, not to
        // an earlier one.
        for (int32_t list = 0; list < Renderer::ListCount; ++list)
            Renderer::Instance().GetList(list).Reset();
        ParticleEmitter& e =
            Spawned("Listed" + std::to_string(n++),
                    Def().Rates(-1.0f, 1.0f, 10.0f).Reference("SParamsAsset", c.material).Enum("EffectType", c.type));
        e.Submit();
        EXPECT_EQ(ListOf(&e), c.list) << c.material << " " << c.type;
        const RenderList& list = Renderer::Instance().GetList(c.list);
        ASSERT_EQ(list.GetCount(), 1);
        float key;
        std::memcpy(&key, &list.GetItem(0).m_key, 4);
        EXPECT_FLOAT_EQ(key, 100.0f) << "the square of the distance along the look axis only";
        EXPECT_EQ(e.GetDrawCount(), 1u);
    }
}

// There are two reasons to stay out of the lists, for which ListOf gives -1. The first emitter has
// had no update, so its burst is still to come; the second has its particle but finds the buffer
// full, which leaves a negative vertex offset.
TEST_F(ParticleEmitterDrawTest, NothingIsSubmittedWithoutParticlesOrRoomInTheBuffer)
{
    Look(Front);
    ParticleEmitter& empty = MakeEmitter(Definition("Empty", Def().Rates(-1.0f, 1.0f, 10.0f)));
    empty.Submit();
    EXPECT_EQ(ListOf(&empty), -1);

    ParticleEmitter& e = Spawned("Full", Def().Rates(-1.0f, 1.0f, 10.0f));
    FillDynamicBuffer();
    e.Submit();
    EXPECT_EQ(ListOf(&e), -1);
    EXPECT_LT(e.GetVertexOffset(), 0);
}

// Ten particles make 10 * 6 = 60 triangles as triboards and 10 * 2 = 20 as billboards, all in a
// single call. Submit has to come first, as it writes the vertices and sets the offset that Draw
// binds.
TEST_F(ParticleEmitterDrawTest, DrawIssuesOneTriangleListFromTheFramesVertices)
{
    Material("Tested", 1);
    Look(Front);
    struct Case
    {
        const char* type;
        uint32_t triangles;
        EffectList::Declaration declaration;
    };
    const Case cases[] = {{"Triboard", 60, EffectList::PositionNormalTexcoordColor},
                          {"Billboard", 20, EffectList::PositionTexcoordColor}};
    for (const Case& c : cases) {
        ParticleEmitter& e = Spawned(
            c.type,
            Def().Rates(-10.0f, 1.0f, 10.0f).Enum("EffectType", c.type).Reference("SParamsAsset", "Tested.SParams"));
        e.Submit();
        ASSERT_GE(e.GetVertexOffset(), 0);
        // Depth and draw count are taken just before Draw, because the device still holds the
        // draws of earlier cases; what counts is one more draw and an unchanged stack.
        const int32_t depth = GraphicsDevice::GetStateStackDepth();
        const size_t draws = Gpu().GetDraws().size();
        e.Draw();
        ASSERT_EQ(Gpu().GetDraws().size(), draws + 1);
        const platform::HeadlessDraw& draw = Gpu().GetDraws().back();
        EXPECT_EQ(draw.type, platform::GPU_PT_TRIANGLELIST);
        EXPECT_EQ(draw.primitiveCount, c.triangles) << c.type;
        const auto stream = Gpu().GetStreamSource(0);
        EXPECT_EQ(stream.buffer, Renderer::Instance().GetDynamicVertexBuffer());
        EXPECT_EQ(stream.offset, static_cast<uint32_t>(e.GetVertexOffset()));
        EXPECT_EQ(stream.stride, e.GetVertexStride());
        EXPECT_EQ(Gpu().GetVertexDeclaration(), EffectList::Instance().GetDeclaration(c.declaration));
        EXPECT_EQ(Gpu().GetRenderState(platform::GPU_RS_ALPHATESTENABLE), 0u) << "alpha testing off again";
        EXPECT_EQ(GraphicsDevice::GetStateStackDepth(), depth) << "the cull mode is popped";
    }
}

} // namespace
