/*
 * Checks the script functions for vectors, matrices, noise, ray tests, screen mapping and registry
 * reading against results worked out by hand. Results come back through an output argument in many
 * of these functions, so several tests fill that argument with marker values first, to see which
 * components get written and which stay. The pure maths needs no setup. Screen mapping gets a
 * scene with one viewport and a renderer whose view-projection matrix the test sets itself, and
 * the registry tests remember the values they create in order to release them afterwards.
 */
#include "script/ScriptGlobalsMath.h"
#include "core/Registry.h"
#include "core/RegistryValue.h"
#include "engine/app/Engine.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Viewport.h"
#include "script/ScriptGlobals.h"
#include "support/RecordingServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace ScriptGlobals;

namespace {

constexpr float Pi = 3.14159265f;

// Leaves w out, which the tests check by themselves. The tolerance is needed because the sine and
// cosine of a float quarter turn are not exactly 0 and 1.
void ExpectNear(const Vector& actual, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
    EXPECT_NEAR(actual.z, z, tolerance);
}

TEST(ScriptGlobalsMath, AxisRotationsMapUnitPointsAsRowVectors)
{
    struct Case
    {
        void (*rotation)(Matrix&, float);
        Vector point;
        Vector expected;
    };
    // Two unit points per axis settle the direction of the turn: a quarter turn about z takes x to
    // -y and y to x. With the opposite convention for vectors or angles the signs would be
    // swapped.
    const Case cases[] = {
        {RotationZ, {1, 0, 0, 1}, {0, -1, 0, 1}}, {RotationZ, {0, 1, 0, 1}, {1, 0, 0, 1}},
        {RotationX, {0, 1, 0, 1}, {0, 0, -1, 1}}, {RotationX, {0, 0, 1, 1}, {0, 1, 0, 1}},
        {RotationY, {1, 0, 0, 1}, {0, 0, -1, 1}}, {RotationY, {0, 0, 1, 1}, {1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        Matrix m;
        c.rotation(m, Pi / 2);
        Vector out;
        Transform(out, c.point, m);
        ExpectNear(out, c.expected.x, c.expected.y, c.expected.z);
        EXPECT_EQ(out.w, c.point.w);
    }
}

TEST(ScriptGlobalsMath, TransformAddsTranslationRotateDoesNot)
{
    Matrix m;
    RotationZ(m, Pi / 2);
    m.SetTranslationFromVector(MakeVector(10, 20, 30));
    // The point turns to (0, -1, 0) and the translation makes that (10, 19, 30). The w of 7 is
    // copied and does not weight the translation, which would otherwise add (70, 140, 210).
    const Vector v(1, 0, 0, 7);
    Vector moved;
    Vector turned;
    Transform(moved, v, m);
    Rotate(turned, v, m);
    ExpectNear(moved, 10, 19, 30);
    ExpectNear(turned, 0, -1, 0);
    EXPECT_EQ(moved.w, 7.0f);
    EXPECT_EQ(turned.w, 7.0f);
}

TEST(ScriptGlobalsMath, AddCoversFourComponentsCrossKeepsFirstW)
{
    Vector sum;
    Add(sum, Vector(1, 2, 3, 4), Vector(10, 20, 30, 40));
    ExpectNear(sum, 11, 22, 33);
    EXPECT_EQ(sum.w, 44.0f);
    Vector cross;
    // x cross y is z; the result's w is the 5 of the first operand, not the 9 of the second.
    CrossProduct(cross, Vector(1, 0, 0, 5), Vector(0, 1, 0, 9));
    ExpectNear(cross, 0, 0, 1);
    EXPECT_EQ(cross.w, 5.0f);
}

TEST(ScriptGlobalsMath, SlerpMatricesBlendsRotationAndTranslation)
{
    Matrix a = Matrix::Identity;
    Matrix b;
    RotationY(b, Pi / 2);
    b.SetTranslationFromVector(MakeVector(10, 0, -4));
    Matrix half;
    // The translation is blended evenly, 0 and 10 to 5, 0 and -4 to -2. The rotation is a true 45
    // degree turn: averaging the matrix elements would take x to (0.5, 0, -0.5), shorter than the
    // expected length of 1.
    SlerpMatrices(half, a, b, 0.5f);
    ExpectNear(half.GetTranslation(), 5, 0, -2);
    Vector out;
    Rotate(out, Vector(1, 0, 0, 0), half);
    ExpectNear(out, std::cos(Pi / 4), 0, -std::sin(Pi / 4), 1e-4f);
}

TEST(ScriptGlobalsMath, NoiseIsZeroOnIntegersAndRepeatsEvery256)
{
    for (float x : {-3.0f, 0.0f, 1.0f, 17.0f, 255.0f}) {
        // The nines show that the function writes all four components, w included.
        Vector out(9, 9, 9, 9);
        GetNoiseVector(out, Vector(x, x + 1, x - 1, 0));
        ExpectNear(out, 0, 0, 0);
        EXPECT_EQ(out.w, 0.0f);
    }
    // A plain 0 on every lattice point, whatever sign its gradients have ("-0" in a script).
    for (int32_t x = -256; x < 256; ++x)
        EXPECT_FALSE(std::signbit(Noise1(static_cast<float>(x)))) << x;
    // A noise function that gave 0 everywhere would pass the period and range checks, so at least
    // one sample has to differ from 0. The samples are binary fractions, which keeps x + 256 exact
    // in a float.
    bool anyNonZero = false;
    for (float x : {0.25f, 0.5f, 3.75f, 100.125f}) {
        EXPECT_FLOAT_EQ(Noise1(x), Noise1(x + 256.0f)) << x;
        EXPECT_LE(std::fabs(Noise1(x)), 1.0f);
        anyNonZero = anyNonZero || Noise1(x) != 0.0f;
    }
    EXPECT_TRUE(anyNonZero);
    // Far inputs are whole numbers as floats: zero as well, not the value of a wrapped int.
    for (float x : {1e10f, -1e10f, 3e38f, std::nanf("")})
        EXPECT_EQ(Noise1(x), 0.0f) << x;
}

TEST(ScriptGlobalsMath, RayIntersectsOBBNeedsEveryAxisToOverlap)
{
    struct Case
    {
        const char* what;
        Vector start;
        Vector end;
        bool hit;
    };
    const Vector centre(0, 0, 0, 0);
    const Vector extents(1, 1, 1, 0);
    // The box spans -1 to 1 on each axis. The diagonal case covers part of that range in x and in
    // y, but not at the same time: y passes 1 at x = -2.5, before x reaches -1. Comparing the
    // ranges axis by axis would call it a hit.
    const Case cases[] = {
        {"through the box", {-5, 0, 0, 1}, {5, 0, 0, 1}, true},
        {"inside the box", {-0.5f, 0.2f, 0, 1}, {0.5f, 0.1f, 0, 1}, true},
        {"beyond x only", {3, 0, 0, 1}, {4, 0.5f, 0.5f, 1}, false},
        {"above in y only", {-5, 3, 0, 1}, {5, 3, 0, 1}, false},
        {"diagonal past a corner", {-3, 0.5f, 0, 1}, {0.5f, 4, 0, 1}, false},
        {"short of the box", {-5, 0, 0, 1}, {-2, 0, 0, 1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RayIntersectsOBB(c.start, c.end, centre, extents, Matrix::Identity), c.hit) << c.what;
    // The segment is moved by the matrix before the test.
    Matrix shift = Matrix::Identity;
    // The matrix lifts a segment by 10, so the one at y = 0 leaves the box and the one at y = -10
    // lands in its middle.
    shift.SetTranslationFromVector(MakeVector(0, 10, 0));
    EXPECT_FALSE(RayIntersectsOBB(Vector(-5, 0, 0, 1), Vector(5, 0, 0, 1), centre, extents, shift));
    EXPECT_TRUE(RayIntersectsOBB(Vector(-5, -10, 0, 1), Vector(5, -10, 0, 1), centre, extents, shift));
}

class PlacedEntity : public Entity {
public:
    Matrix& GetWorldMatrix(Matrix& out) const override
    {
        out = m_world;
        return out;
    }
    Matrix m_world = Matrix::Identity;
};

TEST(ScriptGlobalsMath, DistancesAndPointingUseWorldTranslations)
{
    PlacedEntity a;
    PlacedEntity b;
    // The offset from a to b is (3, 4, 0), which gives 5 and 25. The points passed in carry a w of
    // 99 that must not count, and a null entity gives distance 0.
    a.m_world.SetTranslationFromVector(MakeVector(1, 2, 3));
    b.m_world.SetTranslationFromVector(MakeVector(4, 6, 3));
    EXPECT_FLOAT_EQ(GetDistanceBetween(&a, &b), 5.0f);
    EXPECT_FLOAT_EQ(GetDistanceSquaredBetween(&a, &b), 25.0f);
    EXPECT_FLOAT_EQ(GetDistanceToPoint(&a, Vector(1, 2, 5, 99)), 2.0f);
    EXPECT_FLOAT_EQ(GetDistanceSquaredToPoint(&a, Vector(1, 2, 5, 99)), 4.0f);
    EXPECT_EQ(GetDistanceBetween(&a, nullptr), 0.0f);

    Matrix out;
    // The first entity is the target and the second the place to look from: the look axis is (3,
    // 4, 0) / 5 and the translation is a's.
    GetMatrixPointingAtEntity(out, &b, &a);
    ExpectNear(out.GetLook(), 0.6f, 0.8f, 0);
    ExpectNear(out.GetTranslation(), 1, 2, 3);
    EXPECT_NEAR(Vector::Dot(out.GetRight(), out.GetLook()), 0.0f, 1e-5f);
    EXPECT_NEAR(Vector::Dot(out.GetUp(), out.GetLook()), 0.0f, 1e-5f);
}

// Does nothing as a renderer; it exists to hand out m_viewProjection for whichever view is asked
// about.
struct ProjectionRenderer : RendererService
{
    bool InitDevice() override { return true; }
    void BeginFrame(Viewport*) override { }
    void GatherVisible() override { }
    void RenderFrame() override { }
    void EndFrame() override { }
    void SetInactive(bool) override { }
    void ReleaseDynamicBuffers() override { }
    bool GetViewProjectionOfView(const View&, Matrix& out) const override
    {
        out = m_viewProjection;
        return true;
    }
    Matrix m_viewProjection = Matrix::Identity;
};

class ScreenMappingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_services = std::make_unique<RecordingServices>();
        m_services->Install(m_slots);
        // Installed after the recording services, so this slot ends up with the test's own
        // renderer.
        m_slots.Install(&ServiceTable::m_rendererService, &m_renderer);
        SceneManager::ResetForTests();
        Viewport* viewport = SceneManager::Instance().CreateViewport("Main");
        ASSERT_NE(viewport, nullptr);
        // The rectangle is 400 wide and 300 high with its centre at (300, 200), the numbers behind
        // the expectations below.
        ViewportRect rect;
        rect.left = 100;
        rect.right = 500;
        rect.top = 50;
        rect.bottom = 350;
        viewport->SetRect(&rect);
        // x and y scaled by one half.
        m_renderer.m_viewProjection.m[0][0] = 0.5f;
        m_renderer.m_viewProjection.m[1][1] = 0.5f;
    }
    void TearDown() override
    {
        // The scene is cleared while the test's services are still installed, and the slots are
        // restored after that.
        SceneManager::ResetForTests();
        m_slots.Restore();
    }

    std::unique_ptr<RecordingServices> m_services;
    ProjectionRenderer m_renderer;
    ServiceSlots m_slots;
};

TEST_F(ScreenMappingTest, ProjectsIntoTheViewportRectangle)
{
    // The markers in z and w show that just x and y are written. The origin lands on the centre of
    // the rectangle; (2, 2) is halved to (1, 1), the right edge at 500 and the top at 50, since
    // screen y runs downwards.
    Vector out(-1, -1, 42, 42);
    ProjectToScreenCoords(out, Vector(0, 0, 0, 1), 0);
    EXPECT_FLOAT_EQ(out.x, 300.0f);
    EXPECT_FLOAT_EQ(out.y, 200.0f);
    EXPECT_EQ(out.z, 42.0f);
    ProjectToScreenCoords(out, Vector(2, 2, 0, 1), 0);
    EXPECT_FLOAT_EQ(out.x, 500.0f);
    EXPECT_FLOAT_EQ(out.y, 50.0f);
}

TEST_F(ScreenMappingTest, UnprojectInvertsTheViewProjection)
{
    Vector out;
    Unproject(out, Vector(0.5f, -0.25f, 0.0f, 1.0f), 0);
    ExpectNear(out, 1.0f, -0.5f, 0.0f);
    // These coordinates count from the rectangle's corner: (200, 150) is half its size and so its
    // centre, although projecting gives (300, 200) for the same point. The corner (0, 0) is (-1,
    // 1) in clip space, doubled to (-2, 2) by the inverse.
    UnprojectScreenCoords(out, 200.0f, 150.0f, 0);
    ExpectNear(out, 0.0f, 0.0f, 0.0f);
    UnprojectScreenCoords(out, 0.0f, 0.0f, 0);
    EXPECT_NEAR(out.x, -2.0f, 1e-5f);
    EXPECT_NEAR(out.y, 2.0f, 1e-5f);
}

TEST_F(ScreenMappingTest, MissingViewportOrSingularMatrixLeavesOutput)
{
    Vector out(7, 8, 9, 1);
    // There is one viewport, so 3 and -1 name none and the output keeps its markers. A zero on the
    // diagonal then leaves the matrix without an inverse, with the same result.
    ProjectToScreenCoords(out, Vector(1, 1, 0, 1), 3);
    Unproject(out, Vector(1, 1, 0, 1), -1);
    ExpectNear(out, 7, 8, 9);
    m_renderer.m_viewProjection.m[0][0] = 0.0f;
    Unproject(out, Vector(1, 1, 0, 1), 0);
    ExpectNear(out, 7, 8, 9);
}

// The values a test makes leave the Registry with it, so no later test sees them.
class RegistryReaderTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (RegistryValue* value : m_made)
            GetRegistry().ReleaseValue(value);
        m_made.clear();
    }

    // Notes the value it hands out, so that TearDown can match this FindOrCreateValue with a
    // ReleaseValue.
    RegistryValue* Value(const char* key, const char* name)
    {
        m_made.push_back(GetRegistry().FindOrCreateValue(key, name));
        return m_made.back();
    }

    std::vector<RegistryValue*> m_made;
};

TEST_F(RegistryReaderTest, ReadsTheValueNamedAfterTheLastBackslash)
{
    Value("ScriptTest", "Count")->SetInt(30);
    Value("ScriptTest\\Nested", "Ratio")->SetFloat(0.25f);
    Value("ScriptTest\\Nested", "Flag")->SetBool(true);
    Value("ScriptTest\\Nested", "Name")->SetString("Rook");
    // The text before the last backslash is the key and the rest the value name:
    // ScriptTest\Nested\Ratio is read as Ratio under ScriptTest\Nested.
    EXPECT_EQ(GetRegistryInt("ScriptTest\\Count"), 30);
    EXPECT_FLOAT_EQ(GetRegistryFloat("ScriptTest\\Nested\\Ratio"), 0.25f);
    EXPECT_TRUE(GetRegistryBool("ScriptTest\\Nested\\Flag"));
    EXPECT_STREQ(GetRegistryString("ScriptTest\\Nested\\Name"), "Rook");
}

TEST_F(RegistryReaderTest, MissingValuesAndPathsWithoutBackslashGiveTheDefault)
{
    // A path without a backslash names no key, so it gives the default, as a null path does. When
    // no default is passed, a string that is not found comes back as null.
    EXPECT_EQ(GetRegistryInt("FPSLock", 7), 7);
    EXPECT_EQ(GetRegistryInt("ScriptTest\\NoSuchValue", 7), 7);
    EXPECT_FLOAT_EQ(GetRegistryFloat("ScriptTest\\NoSuchValue", 1.5f), 1.5f);
    EXPECT_TRUE(GetRegistryBool("ScriptTest\\NoSuchValue", true));
    EXPECT_STREQ(GetRegistryString("ScriptTest\\NoSuchValue", "fallback"), "fallback");
    EXPECT_EQ(GetRegistryString("ScriptTest\\NoSuchValue"), nullptr);
    EXPECT_EQ(GetRegistryInt(nullptr, 3), 3);
}

TEST_F(RegistryReaderTest, LongPathsAreCutTo255Characters)
{
    // 240 + 1 + 4 makes 245 characters, within the limit. With 300 letters the first 255 are all
    // K, so the lookup gives the default -1 and not 12.
    const std::string fits = std::string(240, 'K') + "\\Long";
    Value(std::string(240, 'K').c_str(), "Long")->SetInt(12);
    EXPECT_EQ(GetRegistryInt(fits.c_str(), -1), 12);
    // The backslash lies past the cut: no value name is left.
    const std::string tooLong = std::string(300, 'K') + "\\Long";
    EXPECT_EQ(GetRegistryInt(tooLong.c_str(), -1), -1);
}

} // namespace
