/*
 * Checks the blending of a camera behaviour directly against a View, with no manager. Start keeps
 * the view's camera as the one to blend from; in Update the behaviour writes its own camera into
 * the view, and the base class runs the modifiers, blends from the kept camera towards the result
 * and writes that back. The last tests cover smoothed values, which step by dt over a time
 * constant.
 */
#include "characters/cameras/CameraBehavior.h"
#include "engine/scene/View.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

Matrix Placed(const Vector& up, const Vector& look, float x, float y, float z)
{
    Matrix m(up, look);
    m.SetTranslationFromVector(Vector(x, y, z, 1.0f));
    return m;
}

// A behaviour that writes a fixed camera into the view before the blend, as every real
// behaviour does.
class FixedShot final : public CameraBehavior {
public:
    // The shot must go in before the base call, which takes the view's camera as the goal and
    // replaces it with the blend. The other way round, the raw shot would overwrite the blended
    // camera.
    void Update(float dt) override
    {
        if (m_view != nullptr) {
            m_view->SetCameraMatrix(m_shot);
            m_view->SetFieldOfView(m_fov);
        }
        CameraBehavior::Update(dt);
    }
    // With the fixture's view at the origin and a field of view of 1.5, progress can be read off
    // directly: at 0.5 the x is 5 and the field of view 1.0.
    Matrix m_shot = Placed(Vector::UnitY, Vector::UnitX, 10.0f, 0.0f, 0.0f);
    float m_fov = 0.5f;
};

// Records its calls and moves the view one unit along x.
class Nudge final : public CameraModifier {
public:
    void Apply(float dt, View* view) override
    {
        m_dts.push_back(dt);
        if (view != nullptr) {
            Matrix m = view->GetCameraMatrix();
            m.m[3][0] += 1.0f;
            view->SetCameraMatrix(m);
        }
    }
    std::vector<float> m_dts;
};

class CameraBlendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_view.SetCameraMatrix(Matrix::Identity);
        m_view.SetFieldOfView(1.5f);
        ASSERT_TRUE(m_shot.Initialize(&m_view));
    }
    // Declared before the behaviour that points to it, so it is destroyed after it.
    View m_view;
    FixedShot m_shot;
};

TEST_F(CameraBlendTest, FilteredBlendFollowsTheFilterAndEndsPastTheThreshold)
{
    // For a filtered blend the rate is a time constant. The first frame covers (1/30) / 0.5 =
    // 0.0667 of the way and the second the same share of the rest: 0.0667 + 0.9333 x 0.0667 =
    // 0.1289.
    m_shot.Start(true, CameraBlendFiltered, 0.5f);
    const float dt = 1.0f / 30.0f;
    m_shot.Update(dt);
    EXPECT_NEAR(m_shot.GetBlendProgress(), 0.0667f, 1e-4f);
    EXPECT_NEAR(m_view.GetCameraMatrix().m[3][0], 0.667f, 1e-3f);
    EXPECT_NEAR(m_view.GetFieldOfView(), 1.5f + (0.5f - 1.5f) * 0.0667f, 1e-4f);
    m_shot.Update(dt);
    EXPECT_NEAR(m_shot.GetBlendProgress(), 0.1289f, 1e-4f);
    int32_t frames = 2;
    // The gap shrinks to 14/15 of itself per frame and drops below 0.00001 after about 167 frames;
    // the limit stops the loop if the blend sticks.
    while (m_shot.GetBlendProgress() < 1.0f && frames < 1000) {
        m_shot.Update(dt);
        ++frames;
    }
    // The filter ends at exactly 1 on the first frame above 0.99999, and the view shows the
    // behaviour's own camera from then on.
    EXPECT_FLOAT_EQ(m_shot.GetBlendFilter().m_value, 1.0f);
    EXPECT_LT(frames, 1000);
    EXPECT_FLOAT_EQ(m_view.GetCameraMatrix().m[3][0], 10.0f);
    EXPECT_FLOAT_EQ(m_view.GetFieldOfView(), 0.5f);
    EXPECT_EQ(std::memcmp(&m_shot.GetCurrentMatrix(), &m_view.GetCameraMatrix(), sizeof(Matrix)), 0);
}

TEST_F(CameraBlendTest, BlendTimesAndRates)
{
    struct Case
    {
        const char* what;
        CameraBlendType type;
        float rate;
        float filterTime;
        std::vector<float> factors;
    };
    // The rate is a time for the filtered blend but progress per second for the linear one: 0.05 x
    // 2 = 0.1 an update. Start sets the filter time for the other types too; zero and negative
    // rates become 0.1 there. With 0.1 s, a step of 0.05 covers half of what is left: 0.5, then
    // 0.75.
    const Case cases[] = {
        {"filtered, rate 0 uses 0.1 s", CameraBlendFiltered, 0.0f, 0.1f, {0.5f, 0.75f}},
        {"filtered, negative rate", CameraBlendFiltered, -3.0f, 0.1f, {0.5f, 0.75f}},
        {"filtered, largest float keeps the time", CameraBlendFiltered, FLT_MAX, 0.3f, {0.05f / 0.3f}},
        {"linear, rate 2", CameraBlendLinear, 2.0f, 2.0f, {0.1f, 0.2f, 0.3f}},
        {"linear, rate 0 never advances", CameraBlendLinear, 0.0f, 0.1f, {0.0f, 0.0f, 0.0f}},
        {"none", CameraBlendNone, 5.0f, 5.0f, {1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Brings the filter time back to 0.3, which the FLT_MAX case needs after two cases that
        // left 0.1. The view must also be reset before Start copies its camera.
        ASSERT_TRUE(m_shot.Initialize(&m_view));
        m_view.SetCameraMatrix(Matrix::Identity);
        m_shot.Start(true, c.type, c.rate);
        EXPECT_FLOAT_EQ(m_shot.GetBlendRate(), c.rate);
        EXPECT_FLOAT_EQ(m_shot.GetBlendFilter().m_time, c.filterTime);
        for (float factor : c.factors) {
            m_shot.Update(0.05f);
            EXPECT_NEAR(m_shot.GetBlendProgress(), factor, 1e-5f);
        }
        if (c.type == CameraBlendLinear && c.rate == 0.0f) {
            EXPECT_FLOAT_EQ(m_view.GetCameraMatrix().m[3][0], 0.0f) << "still the blend-from camera";
        }
        if (c.type == CameraBlendNone) {
            EXPECT_EQ(std::memcmp(&m_view.GetCameraMatrix(), &m_shot.m_shot, sizeof(Matrix)), 0);
        }
    }
}

TEST_F(CameraBlendTest, LinearBlendTurnsAlongTheShorterArcAndLandsOnTheShot)
{
    m_shot.Start(true, CameraBlendLinear, 2.0f);
    m_shot.Update(0.25f);
    EXPECT_FLOAT_EQ(m_shot.GetBlendProgress(), 0.5f);
    // Half way from looking along z to looking along x.
    const float half = std::sqrt(0.5f);
    // A turn of 45 degrees puts sqrt(0.5) in both components; averaging the two matrices would
    // give 0.5.
    EXPECT_NEAR(m_view.GetCameraMatrix().m[2][0], half, 1e-5f);
    EXPECT_NEAR(m_view.GetCameraMatrix().m[2][2], half, 1e-5f);
    EXPECT_NEAR(m_view.GetCameraMatrix().m[3][0], 5.0f, 1e-5f);
    EXPECT_NEAR(m_view.GetFieldOfView(), 1.0f, 1e-6f);
    m_shot.Update(0.25f);
    EXPECT_FLOAT_EQ(m_shot.GetBlendProgress(), 1.0f);
    EXPECT_EQ(std::memcmp(&m_view.GetCameraMatrix(), &m_shot.m_shot, sizeof(Matrix)), 0);
    EXPECT_FLOAT_EQ(m_view.GetFieldOfView(), 0.5f);
}

TEST(CameraBehaviorTest, WithoutAViewTheFactorRunsAndNothingIsWritten)
{
    CameraBehavior plain;
    EXPECT_FALSE(plain.Initialize(nullptr));
    // Initialize has refused, yet the blend must still count: two updates of 0.1 x 2 make 0.4.
    plain.Start(true, CameraBlendLinear, 2.0f);
    plain.Update(0.1f);
    plain.Update(0.1f);
    EXPECT_FLOAT_EQ(plain.GetBlendProgress(), 0.4f);
    EXPECT_EQ(std::memcmp(&plain.GetCurrentMatrix(), &Matrix::Identity, sizeof(Matrix)), 0);
    EXPECT_EQ(plain.GetTarget(), nullptr);
}

TEST(CameraBehaviorTest, ModifiersRunInOrderBeforeTheBlendAndAreKeptOnce)
{
    View view;
    view.SetCameraMatrix(Matrix::Identity);
    CameraBehavior plain;
    plain.Initialize(&view);
    Nudge a;
    Nudge b;
    Nudge c;
    plain.AddModifier(&a);
    plain.AddModifier(&b);
    // Added twice but run once: three modifiers bring x to 3, where a double entry would make it
    // 4.
    plain.AddModifier(&a);
    plain.AddModifier(&c);
    plain.Start(true, CameraBlendNone, 0.3f);
    plain.Update(0.25f);
    EXPECT_EQ(a.m_dts, std::vector<float>{0.25f});
    EXPECT_FLOAT_EQ(view.GetCameraMatrix().m[3][0], 3.0f);
    EXPECT_FLOAT_EQ(plain.GetCurrentMatrix().m[3][0], 3.0f);
    // The last takes the place of the removed one.
    plain.RemoveModifier(&a);
    // The modifier is already gone, so this call must not take out the one that moved into its
    // place.
    plain.RemoveModifier(&a);
    EXPECT_FALSE(plain.HasModifier(&a));
    plain.Update(0.5f);
    EXPECT_EQ(a.m_dts.size(), 1u);
    EXPECT_EQ(b.m_dts.size(), 2u);
    EXPECT_EQ(c.m_dts.size(), 2u);
}

TEST(CameraBehaviorTest, RebaseMovesBothKeptMatricesAndIdentityChangesNothing)
{
    View view;
    view.SetCameraMatrix(Placed(Vector::UnitY, Vector::UnitZ, 1.0f, 2.0f, 3.0f));
    CameraBehavior plain;
    plain.Initialize(&view);
    plain.Start(true, CameraBlendNone, 0.3f);
    plain.Update(0.1f);
    // Copies, not references, because Rebase changes the behaviour's own matrices. The byte
    // comparison allows no rounding.
    const Matrix current = plain.GetCurrentMatrix();
    const Matrix from = plain.GetBlendFromMatrix();
    plain.Rebase(Matrix::Identity, Matrix::Identity);
    EXPECT_EQ(std::memcmp(&plain.GetCurrentMatrix(), &current, sizeof(Matrix)), 0);
    EXPECT_EQ(std::memcmp(&plain.GetBlendFromMatrix(), &from, sizeof(Matrix)), 0);
    Matrix shift = Matrix::Identity;
    shift.m[3][1] = 10.0f;
    plain.Rebase(shift, Matrix::Identity);
    EXPECT_FLOAT_EQ(plain.GetCurrentMatrix().m[3][1], 12.0f);
    EXPECT_FLOAT_EQ(plain.GetBlendFromMatrix().m[3][1], 12.0f);
}

TEST(CameraBehaviorTest, TheTokenNamesTheBehaviourUntilItIsGone)
{
    uint32_t token = 0;
    {
        CameraBehavior plain;
        token = plain.GetToken();
        EXPECT_EQ(CameraBehavior::FromToken(token), &plain);
    }
    EXPECT_EQ(CameraBehavior::FromToken(token), nullptr);
    EXPECT_EQ(CameraBehavior::FromToken(0), nullptr);
}

TEST(SmoothedFloatTest, StepsByTheShareOfTheTimeConstant)
{
    SmoothedFloat f(0.0f, 0.5f);
    EXPECT_FLOAT_EQ(f.Update(1.0f, 0.25f), 0.5f);
    EXPECT_FLOAT_EQ(f.Update(1.0f, 2.0f), 1.0f) << "a step longer than the time lands on the target";
    // There is one time constant per axis: x covers 0.25 / 0.5 of the way, y 0.25 / 1 and z all of
    // it. The w component is not smoothed and stays 0 although its target is 9.
    SmoothedVector v(Vector(0, 0, 0, 0), Vector(0.5f, 1.0f, 0.25f, 0.0f));
    const Vector out = v.Update(Vector(4.0f, 4.0f, 4.0f, 9.0f), 0.25f);
    EXPECT_FLOAT_EQ(out.x, 2.0f);
    EXPECT_FLOAT_EQ(out.y, 1.0f);
    EXPECT_FLOAT_EQ(out.z, 4.0f);
    EXPECT_FLOAT_EQ(out.w, 0.0f);
}

TEST(SmoothedFloatTest, ATimeOfZeroOrLessLandsOnTheTarget)
{
    struct Case
    {
        float time;
        float dt;
    };
    // Dividing dt by these times would give infinity, NaN for 0 / 0, or a step away from the
    // target, so the target itself is expected.
    const Case cases[] = {{0.0f, 0.25f}, {0.0f, 0.0f}, {-0.5f, 0.25f}, {-0.0f, 1.0f}};
    for (const Case& c : cases) {
        SmoothedFloat f(1.0f, c.time);
        EXPECT_EQ(f.Update(3.0f, c.dt), 3.0f) << "time " << c.time << ", dt " << c.dt;
        EXPECT_EQ(f.Update(-2.0f, c.dt), -2.0f) << "time " << c.time << ", dt " << c.dt;
    }
    SmoothedVector v(Vector(0, 0, 0, 0), Vector(0.5f, 0.0f, -1.0f, 0.0f));
    const Vector out = v.Update(Vector(4.0f, 4.0f, 4.0f, 0.0f), 0.25f);
    EXPECT_FLOAT_EQ(out.x, 2.0f);
    EXPECT_EQ(out.y, 4.0f);
    EXPECT_EQ(out.z, 4.0f);
}

} // namespace
