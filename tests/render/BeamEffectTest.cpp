/*
 * Spawns beams through the shared effect list and checks their bounds, segments, fading, colour,
 * vertices, sorting key and draw call. The tests drive a beam either directly or through the
 * list's Update and EndFrame, then read back its fields and the recorded GPU state. Submit has to
 * come before Draw, because it places the vertices in the frame's dynamic buffer from which Draw
 * streams them. The effect list, octree and renderer are singletons shared by the tests, so the
 * fixture resets the effect list after each one.
 */
#include "EffectFixture.h"

#include "render/BeamEffect.h"
#include "render/TextureAsset.h"

#include <cmath>
#include <vector>

namespace {

class BeamEffectTest : public EffectFixture {
protected:
    // The returned reference lasts only until the list releases the beam, in EndFrame or Clear; a
    // test that goes on after that must look the handle up again.
    BeamEffect& SpawnBeam(const Vector& start, const Vector& end, float width)
    {
        m_handle = EffectList::Instance().SpawnBeam(start, end, width);
        // EXPECT, because ASSERT returns without a value and cannot stand in a function that
        // returns one.
        EXPECT_NE(m_handle, 0);
        return *static_cast<BeamEffect*>(EffectList::Instance().Find(m_handle));
    }

    // The translations of the live particle effects, oldest first.
    static std::vector<Vector> ParticleEffectPlaces(std::vector<Vector>* looks = nullptr)
    {
        std::vector<Vector> places;
        for (const EffectNode* node = EffectList::Instance().GetLiveHead(); node != nullptr; node = node->m_next) {
            // The live list holds the beam as well as its segments; the cast gives null for the
            // beam, which is skipped.
            const auto* effect = dynamic_cast<const ParticleEffect*>(node->m_effect);
            if (effect == nullptr)
                continue;
            // The list runs from newest to oldest, so inserting at the front turns the order
            // round.
            places.insert(places.begin(), effect->GetTransform().GetTranslation());
            if (looks != nullptr)
                looks->insert(looks->begin(), effect->GetTransform().GetLook());
        }
        return places;
    }

    // Handle of the latest beam only, since every SpawnBeam overwrites it.
    int32_t m_handle = 0;
};

// The centre is half of end minus start, relative to the start, and each half extent is the
// absolute half difference plus the width. From (0, 0, 0) to (-4, 6, 0) with width 1 that gives
// (-2, 3, 0) and (2 + 1, 3 + 1, 0 + 1) = (3, 4, 1). A beam of no length still has a box, with the
// width as every half extent.
TEST_F(BeamEffectTest, BoundsAreABoxAboutTheStartThatTheTransformMoves)
{
    struct Case
    {
        Vector start;
        Vector end;
        float width;
        Vector centre;
        Vector halfExtents;
    };
    const Case cases[] = {
        {MakeVector(1, 2, 3), MakeVector(11, 2, 3), 0.5f, MakeVector(5, 0, 0), MakeVector(5.5f, 0.5f, 0.5f)},
        {MakeVector(0, 0, 0), MakeVector(-4, 6, 0), 1.0f, MakeVector(-2, 3, 0), MakeVector(3, 4, 1)},
        {MakeVector(7, 7, 7), MakeVector(7, 7, 7), 2.0f, MakeVector(0, 0, 0), MakeVector(2, 2, 2)},
    };
    for (const Case& c : cases) {
        BeamEffect& beam = SpawnBeam(c.start, c.end, c.width);
        ExpectNear(beam.GetBounds().m_centre, c.centre, "centre");
        ExpectNear(beam.GetBounds().m_halfExtents, c.halfExtents, "half extents");
        // The centre is a point, so w is 1 and a translation moves it; the extents are a size, so
        // w is 0.
        EXPECT_EQ(beam.GetBounds().m_centre.w, 1.0f);
        EXPECT_EQ(beam.GetBounds().m_halfExtents.w, 0.0f);
        ExpectNear(beam.GetWorldMatrix().GetTranslation(), c.start, "the world matrix sits at the start");
        // With a tolerance of 0 the look must be exactly z: the matrix is not turned towards the
        // end of the beam.
        EXPECT_TRUE(Vector::IsApproximatelyEqualTo(beam.GetWorldMatrix().GetLook(), Vector::UnitZ, 0.0f));
    }

    BeamEffect& beam = SpawnBeam(MakeVector(0, 0, 0), MakeVector(10, 0, 0), 1.0f);
    EXPECT_EQ(beam.GetRenderType(), RenderInstance::RenderTypeDynamic);
    EXPECT_TRUE(SceneManager::Instance().GetOctree().Contains(&beam));
    EXPECT_EQ(beam.m_textureLength, 1.0f);
    ExpectNear(beam.m_color, Vector(1.0f, 1.0f, 1.0f, 1.0f), "white");
    Matrix moved = Matrix::Identity;
    moved.SetTranslationFromVector(MakeVector(10, 4, 0));
    // Only the start moves, so the beam now runs from (10, 4, 0) to (10, 0, 0). The bounds have to
    // be worked out anew: half the difference is (0, -2, 0), and width 1 makes the extents (0 + 1,
    // 2 + 1, 0 + 1).
    beam.SetTransform(moved);
    ExpectNear(beam.m_start, MakeVector(10, 4, 0), "start");
    ExpectNear(beam.m_end, MakeVector(10, 0, 0), "the end stays");
    ExpectNear(beam.GetBounds().m_centre, MakeVector(0, -2, 0), "centre after the move");
    ExpectNear(beam.GetBounds().m_halfExtents, MakeVector(1, 3, 1), "half extents after the move");
}

TEST_F(BeamEffectTest, SegmentsArePlacedEverySpacingAndAtMost48)
{
    Definition("Spark", Def().Rates(-1.0f, 10.0f, 10.0f));
    const AssetHandle system = System("Sparks", {"Spark"});
    struct Case
    {
        float spacing;
        AssetHandle system;
        int32_t count;
        float step;
    };
    // The beam is 100 long. Spacing 30 fits three times, at 30, 60 and 90. Spacing 1 would need
    // 100 segments, so the count stops at 48 and the step grows to 100 / 48, about 2.08, which
    // still reaches the end. A spacing of zero or less, or a null system, places nothing.
    const Case cases[] = {
        {10.0f, system, 10, 10.0f}, {1.0f, system, 48, 100.0f / 48.0f}, {30.0f, system, 3, 30.0f},
        {0.0f, system, 0, 0.0f},    {-5.0f, system, 0, 0.0f},           {10.0f, nullptr, 0, 0.0f},
    };
    const Vector start = MakeVector(0, 5, 0);
    const Vector direction = Vector::Normalize(MakeVector(0, 3, 4));
    for (const Case& c : cases) {
        // Places are collected from the whole live list, so the segments of the previous case must
        // be gone first.
        EffectList::Instance().Clear();
        BeamEffect& beam = SpawnBeam(start, Vector::Sum(start, Vector::Scale(direction, 100.0f)), 1.0f);
        beam.PlaceSegments(c.system, c.spacing);
        EXPECT_EQ(beam.m_segmentSpacing, c.spacing);
        std::vector<Vector> looks;
        const std::vector<Vector> places = ParticleEffectPlaces(&looks);
        ASSERT_EQ(places.size(), static_cast<size_t>(c.count)) << "spacing " << c.spacing;
        for (int32_t k = 0; k < c.count; ++k) {
            // The first segment sits one step away from the start, not on it; with spacing 10 the
            // tenth lies on the end.
            ExpectNear(places[k], Vector::Sum(start, Vector::Scale(direction, c.step * static_cast<float>(k + 1))),
                       "segment " + std::to_string(k + 1));
            ExpectNear(looks[k], direction, "each segment looks along the beam");
        }
    }

    EffectList::Instance().Clear();
    BeamEffect& beam = SpawnBeam(start, MakeVector(0, 5, 100), 1.0f);
    beam.SetSegmentEffect(10.0f, "Missing");
    EXPECT_TRUE(ParticleEffectPlaces().empty()) << "a name that names no system places nothing";
    EXPECT_EQ(beam.m_segmentEffect, nullptr);
}

TEST_F(BeamEffectTest, ADurationKeepsTheBeamThenFadesItOutAndEndsIt)
{
    EffectList& list = EffectList::Instance();
    BeamEffect& beam = SpawnBeam(MakeVector(0, 0, 0), MakeVector(10, 0, 0), 1.0f);
    beam.SetDuration(2.0f, 1.0f);
    std::vector<float> alphas;
    for (int frame = 0; frame < 6; ++frame) {
        list.Update(0.5f);
        list.EndFrame();
        // ASSERT stops the test here if the beam was released, since the next line reads through
        // the reference.
        ASSERT_EQ(list.Find(m_handle), &beam) << "live after " << (frame + 1) * 0.5f << " seconds";
        alphas.push_back(beam.m_color.w);
    }
    // 0.5 .. 2.0 fully visible; at 2.5 the fade is half way (the alpha is scaled every update);
    // at 3.0 it is out.
    EXPECT_EQ(alphas[3], 1.0f);
    // Entry k is the alpha after (k + 1) x 0.5 seconds, so entry 4 belongs to 2.5 seconds: 1 -
    // (2.5 - 2) / 1 = 0.5.
    EXPECT_FLOAT_EQ(alphas[4], 0.5f);
    EXPECT_EQ(alphas[5], 0.0f);
    // The end is a strict comparison: at exactly 2 + 1 = 3 seconds the beam is invisible but still
    // live, and the update to 3.5 finishes it.
    EXPECT_FALSE(beam.IsFinished()) << "elapsed 3 is not past duration and fade";
    list.Update(0.5f);
    list.EndFrame();
    EXPECT_EQ(list.Find(m_handle), nullptr) << "released once past 3 seconds";

    // No fade time: out at once after the duration, never a division by zero.
    BeamEffect& sudden = SpawnBeam(MakeVector(0, 0, 0), MakeVector(10, 0, 0), 1.0f);
    sudden.SetDuration(1.0f, 0.0f);
    // Updated directly and not through the list, so no EndFrame can release the beam before its
    // fields are read. An elapsed time equal to the duration still counts as fully visible.
    sudden.Update(1.0f);
    EXPECT_EQ(sudden.m_color.w, 1.0f);
    sudden.Update(0.25f);
    EXPECT_EQ(sudden.m_color.w, 0.0f);
    EXPECT_TRUE(sudden.IsFinished());
}

TEST_F(BeamEffectTest, StopEndsABeamWithoutADurationAtTheNextSweep)
{
    EffectList& list = EffectList::Instance();
    BeamEffect& beam = SpawnBeam(MakeVector(0, 0, 0), MakeVector(10, 0, 0), 1.0f);
    list.Update(5.0f);
    list.EndFrame();
    ASSERT_EQ(list.Find(m_handle), &beam) << "without a duration the beam lives on";
    // Taken while the beam is still in the octree; its release must lower the count by exactly
    // one.
    const int32_t culled = SceneManager::Instance().GetOctree().GetCulledCount();
    beam.Stop();
    // No Update comes between Stop and this call: EndFrame by itself finds and releases a finished
    // effect.
    list.EndFrame();
    EXPECT_EQ(list.Find(m_handle), nullptr);
    EXPECT_EQ(SceneManager::Instance().GetOctree().GetCulledCount(), culled - 1);
    EXPECT_EQ(list.GetNodesInUse(), 0);
}

TEST_F(BeamEffectTest, EffectParamsTakeThePackedColourTimesTheIntensity)
{
    BeamEffect& beam = SpawnBeam(MakeVector(0, 0, 0), MakeVector(10, 0, 0), 1.0f);
    beam.m_texture = Texture("Ray");
    // The packed value reads alpha, red, green, blue from the top byte down: 0x80, 0xFF, 0x80,
    // 0x40. Each is divided by 255 and multiplied by the intensity 0.5, alpha included.
    beam.SetEffectParams("Missing", 2.0f, 4.0f, static_cast<int32_t>(0x80FF8040u), 0.5f);
    ExpectNear(beam.m_color, Vector::Scale(Vector(255.0f, 128.0f, 64.0f, 0.0f), 0.5f / 255.0f), "colour");
    // Checked apart from the colour, whose expected vector has 0 in w: 128 x 0.5 / 255 = 64 / 255.
    EXPECT_FLOAT_EQ(beam.m_color.w, 64.0f / 255.0f);
    EXPECT_EQ(beam.m_texture, nullptr) << "an unknown name gives an untextured beam";
    EXPECT_EQ(beam.m_scrollSpeed, 2.0f);
    EXPECT_EQ(beam.m_textureLength, 4.0f);
    // As a packed colour -1 has all bits set, which is opaque white.
    beam.SetEffectParams("", 0.0f, 1.0f, -1, 1.0f);
    EXPECT_EQ(beam.m_texture, nullptr);
    ExpectNear(beam.m_color, Vector(1.0f, 1.0f, 1.0f, 1.0f), "white");
}

TEST_F(BeamEffectTest, FourVerticesFaceTheCameraWithTheScrolledCoordinates)
{
    const Vector camera = MakeVector(5, 0, -10);
    BeamEffect& beam = SpawnBeam(MakeVector(0, 0, 0), MakeVector(10, 0, 0), 0.5f);
    beam.SetEffectParams("", 2.0f, 4.0f, -1, 1.0f);
    beam.Update(0.5f);
    ASSERT_GE(beam.BuildVertices(camera), 0);
    // side = normalize((10, 0, 0) x (5, 0, -10)) x 0.5 = (0, 0.5, 0); u0 = -(0.5 x 2);
    // u1 = 10 / 4 + u0.
    struct Vertex
    {
        Vector position;
        float u;
        float v;
    };
    // Strip order: both sides of the start, then both sides of the end. v goes from 0 to 1 across
    // the width and u runs along the beam.
    const Vertex expected[4] = {{MakeVector(0, -0.5f, 0), -1.0f, 0.0f},
                                {MakeVector(0, 0.5f, 0), -1.0f, 1.0f},
                                {MakeVector(10, -0.5f, 0), 1.5f, 0.0f},
                                {MakeVector(10, 0.5f, 0), 1.5f, 1.0f}};
    for (int32_t i = 0; i < 4; ++i) {
        // A vertex takes 20 bytes: three position floats, then u at 12 and v at 16.
        const size_t at = static_cast<size_t>(beam.m_vertexOffset) + i * 20;
        ExpectNear(DynamicPosition(at), expected[i].position, "vertex " + std::to_string(i));
        EXPECT_FLOAT_EQ(DynamicFloat(at + 12), expected[i].u) << i;
        EXPECT_FLOAT_EQ(DynamicFloat(at + 16), expected[i].v) << i;
    }
}

TEST_F(BeamEffectTest, SubmitKeysTheBeamByItsWorldCentreAlongTheLook)
{
    Look(Camera(MakeVector(5, 0, -10), Vector::UnitZ, Vector::UnitY));
    // The bounds centre is (5, 0, 0) about the start; in the world it is 30 along the look.
    BeamEffect& beam = SpawnBeam(MakeVector(0, 0, 20), MakeVector(10, 0, 20), 1.0f);
    beam.Submit();
    EXPECT_EQ(ListOf(&beam), Renderer::ListBlended);
    // The key is the squared distance: (20 + 10) squared = 900. Using the centre without the
    // start's offset would give 10 squared = 100.
    EXPECT_FLOAT_EQ(KeyOf(&beam, Renderer::ListBlended), 900.0f);

    // The entry from the first Submit has to go, or ListOf would find it and hide that the second
    // one added nothing.
    Renderer::Instance().GetList(Renderer::ListBlended).Reset();
    FillDynamicBuffer();
    beam.Submit();
    EXPECT_EQ(ListOf(&beam), -1);
    // A negative offset marks a beam that got no vertices this frame; the earlier valid offset
    // must not survive.
    EXPECT_LT(beam.m_vertexOffset, 0);
}

TEST_F(BeamEffectTest, DrawIsAStripOfTwoTrianglesWithTheColourAndAWrappedTexture)
{
    Look(Camera(MakeVector(5, 0, -10), Vector::UnitZ, Vector::UnitY));
    BeamEffect& beam = SpawnBeam(MakeVector(0, 0, 0), MakeVector(10, 0, 0), 1.0f);
    beam.SetEffectParams("", 0.0f, 1.0f, static_cast<int32_t>(0xFF336699u), 1.0f);
    // Set after SetEffectParams, which would replace it with null for a name that finds no
    // texture.
    beam.m_texture = Texture("Ray");
    beam.Submit();
    ASSERT_GE(beam.m_vertexOffset, 0);
    // Starts from the opposite mode, so the wrap found below can only come from Draw.
    Gpu().SetSamplerState(0, platform::GPU_SAMP_ADDRESSU, platform::GPU_TADDRESS_CLAMP);
    beam.Draw();
    const platform::HeadlessDraw& draw = Gpu().GetDraws().back();
    EXPECT_EQ(draw.type, platform::GPU_PT_TRIANGLESTRIP);
    EXPECT_EQ(draw.primitiveCount, 2u);
    EXPECT_EQ(draw.textures[0], TextureAsset::Find(beam.m_texture)->GetTexture());
    EXPECT_EQ(Gpu().GetSamplerState(0, platform::GPU_SAMP_ADDRESSU), platform::GPU_TADDRESS_WRAP);
    EXPECT_EQ(Gpu().GetSamplerState(0, platform::GPU_SAMP_ADDRESSV), platform::GPU_TADDRESS_WRAP);
    const float* color = Gpu().GetPixelConstant(BeamEffect::PixelColorRegister);
    EXPECT_FLOAT_EQ(color[2], 0x99 / 255.0f);
    EXPECT_FLOAT_EQ(color[3], 1.0f);
    const auto stream = Gpu().GetStreamSource(0);
    EXPECT_EQ(stream.offset, static_cast<uint32_t>(beam.m_vertexOffset));
    EXPECT_EQ(stream.stride, 20u);
    EXPECT_EQ(Gpu().GetVertexDeclaration(), EffectList::Instance().GetDeclaration(EffectList::PositionTexcoord));
}

TEST_F(BeamEffectTest, AFullNodePoolSpawnsNoBeam)
{
    EffectList& list = EffectList::Instance();
    while (list.GetNodesInUse() < EffectList::NodeCapacity)
        ASSERT_NE(list.SpawnWith([]() -> Effect* { return ParticleEffect::Allocate(); }), 0);
    // Measured with the pool already full: a refused beam must not leave an entry in the octree.
    const int32_t culled = SceneManager::Instance().GetOctree().GetCulledCount();
    EXPECT_EQ(list.SpawnBeam(MakeVector(0, 0, 0), MakeVector(1, 0, 0), 1.0f), 0);
    EXPECT_EQ(SceneManager::Instance().GetOctree().GetCulledCount(), culled);
}

} // namespace
