// The flight characteristics, their blend and bonus, and the flight model's step.

#include "characters/FlightModel.h"
#include "characters/FlightCharacteristics.h"
#include "core/FieldReader.h"
#include "core/IntermediateDocument.h"
#include "core/MemoryReadStream.h"
#include "tests/characters/FlightBodyIntegrator.h"
#include "tests/support/DocumentWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using NodeId = DocumentWriter::NodeId;

// Characteristics read from a document holding the given fields.
FlightCharacteristics ReadFromDocument(const std::function<void(DocumentWriter&, NodeId)>& fill)
{
    // The byte vector stays in scope until the fields are read, because the stream is opened on
    // its memory.
    DocumentWriter w("Characteristics");
    fill(w, w.Root());
    const std::vector<uint8_t> bytes = w.Write();
    MemoryReadStream stream;
    stream.Open(bytes.data(), static_cast<uint32_t>(bytes.size()));
    IntermediateDocument doc;
    // EXPECT is used since ASSERT cannot return from a function that has a result; after a failed
    // load the code carries on.
    EXPECT_TRUE(doc.Load(&stream));
    doc.SelectRoot();
    FieldReader fields(doc);
    FlightCharacteristics c;
    c.Read(fields);
    return c;
}

// Sets speeds and rates only. Tests that turn the craft set m_TurnRate themselves.
FlightCharacteristics Handling(float idle, float top, float accel, float brake, float decel)
{
    FlightCharacteristics c;
    c.m_IdleSpeed = idle;
    c.m_TopSpeed = top;
    c.m_AccelRate = accel;
    c.m_BrakeRate = brake;
    c.m_DecelRate = decel;
    return c;
}

} // namespace

TEST(FlightCharacteristicsTest, ReadsTheDocumentAndDefaultsWhatIsAbsent)
{
    const FlightCharacteristics full = ReadFromDocument([](DocumentWriter& w, NodeId n) {
        w.AddString(n, "CharacteristicsName", "Interceptor");
        w.AddSingle(n, "IdleSpeed", 10.0f);
        w.AddSingle(n, "TopSpeed", 100.0f);
        w.AddSingle(n, "AccelRate", 30.0f);
        w.AddSingle(n, "BrakeRate", 60.0f);
        w.AddSingle(n, "DecelRate", 15.0f);
        // The three components differ, so a mixed-up axis shows in the check of y.
        w.AddVector3(n, "TurnRate", 90.0f, 45.0f, 180.0f);
    });
    EXPECT_STREQ(full.m_characteristicsName, "Interceptor");
    EXPECT_FLOAT_EQ(full.m_IdleSpeed, 10.0f);
    EXPECT_FLOAT_EQ(full.m_TopSpeed, 100.0f);
    EXPECT_FLOAT_EQ(full.m_AccelRate, 30.0f);
    EXPECT_FLOAT_EQ(full.m_BrakeRate, 60.0f);
    EXPECT_FLOAT_EQ(full.m_DecelRate, 15.0f);
    EXPECT_FLOAT_EQ(full.m_TurnRate.y, 45.0f);

    const FlightCharacteristics empty = ReadFromDocument([](DocumentWriter&, NodeId) {});
    EXPECT_STREQ(empty.m_characteristicsName, "");
    EXPECT_EQ(empty.m_TopSpeed, 0.0f);
    EXPECT_EQ(empty.m_TurnRate.LengthSquared(), 0.0f);

    // Of 100 characters 63 are kept, and strlen also shows that the cut name is terminated.
    const std::string longName(100, 'n');
    const FlightCharacteristics cut =
        ReadFromDocument([&](DocumentWriter& w, NodeId n) { w.AddString(n, "CharacteristicsName", longName); });
    EXPECT_EQ(std::strlen(cut.m_characteristicsName), 63u);
}

// Each value becomes value x (1 + fraction): 100 x 1.25 = 125, 30 x 1.1 = 33, and the turn rate's
// w is 4 x 2 = 8. A fraction of 0 leaves the value alone, as with the idle speed. The w component
// is scaled like the others.
TEST(FlightCharacteristicsTest, BonusAddsItsFractionToEveryValue)
{
    FlightCharacteristics c = Handling(10.0f, 100.0f, 30.0f, 60.0f, 15.0f);
    c.m_TurnRate = Vector(1.0f, 2.0f, 3.0f, 4.0f);
    FlightCharacteristics bonus;
    bonus.m_TopSpeed = 0.25f;
    bonus.m_AccelRate = 0.1f;
    bonus.m_TurnRate = Vector(0.5f, 0.0f, 0.0f, 1.0f);
    c.ApplyBonus(bonus);
    EXPECT_FLOAT_EQ(c.m_TopSpeed, 125.0f);
    EXPECT_FLOAT_EQ(c.m_AccelRate, 33.0f);
    EXPECT_FLOAT_EQ(c.m_IdleSpeed, 10.0f);
    EXPECT_FLOAT_EQ(c.m_TurnRate.x, 1.5f);
    EXPECT_FLOAT_EQ(c.m_TurnRate.y, 2.0f);
    EXPECT_FLOAT_EQ(c.m_TurnRate.w, 8.0f);
}

// The rate is 1 / time, so the default time is 3 seconds and half a second gives 2. A time of 0
// gives infinity rather than an error, and callers have to cope with that.
TEST(FlightCharacteristicsTest, LockOnTimeIsStoredAsARate)
{
    EXPECT_FLOAT_EQ(LockOnRateFromTime(kDefaultLockOnTime), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(LockOnRateFromTime(0.5f), 2.0f);
    EXPECT_EQ(LockOnRateFromTime(0.0f), std::numeric_limits<float>::infinity());
}

// Progress 1 means the main tuning and 0 the animated one. Speeds, brake and turn rate are
// blended, while acceleration and deceleration take the larger of the two at any progress: 30 from
// main over 10, and 25 from animated over 15.
TEST(FlightCharacteristicsTest, AnimatedTuningBlendsByProgressAndTakesTheLargerRates)
{
    FlightCharacteristics main = Handling(10.0f, 100.0f, 30.0f, 60.0f, 15.0f);
    main.m_TurnRate = Vector(1.0f, 1.0f, 1.0f, 0.0f);
    FlightCharacteristics animated = Handling(20.0f, 200.0f, 10.0f, 40.0f, 25.0f);
    animated.m_TurnRate = Vector(3.0f, 3.0f, 3.0f, 0.0f);

    struct Case
    {
        float progress;
        float idle, top, brake, turn;
    };
    // At 0.5 the idle speed is halfway between 20 and 10, so 15. Progress -1 and 2 give the same
    // results as 0 and 1, which shows the clamp.
    for (const Case& k : {Case{0.0f, 20.0f, 200.0f, 40.0f, 3.0f}, Case{1.0f, 10.0f, 100.0f, 60.0f, 1.0f},
                          Case{0.5f, 15.0f, 150.0f, 50.0f, 2.0f}, Case{-1.0f, 20.0f, 200.0f, 40.0f, 3.0f},
                          Case{2.0f, 10.0f, 100.0f, 60.0f, 1.0f}}) {
        SCOPED_TRACE(k.progress);
        const FlightCharacteristics c = BlendCharacteristics(main, &animated, k.progress);
        EXPECT_FLOAT_EQ(c.m_IdleSpeed, k.idle);
        EXPECT_FLOAT_EQ(c.m_TopSpeed, k.top);
        EXPECT_FLOAT_EQ(c.m_BrakeRate, k.brake);
        EXPECT_FLOAT_EQ(c.m_TurnRate.x, k.turn);
        EXPECT_FLOAT_EQ(c.m_AccelRate, 30.0f);
        EXPECT_FLOAT_EQ(c.m_DecelRate, 25.0f);
    }
    // With no animated tuning the main one is used, even at progress 0, where the animated one
    // would otherwise count fully.
    EXPECT_FLOAT_EQ(BlendCharacteristics(main, nullptr, 0.0f).m_TopSpeed, 100.0f);
}

// Each case runs a single step from a given local velocity, with z as the forward axis. Rates are
// per second, so a step applies a thirtieth of them.
TEST(FlightModelTest, LocalVelocityFollowsTheSpeedRules)
{
    struct Case
    {
        const char* name;
        FlightCharacteristics c;
        Vector velocity;
        Vector movement;
        float brake;
        Vector expected;
    };
    const Vector none = Vector::ZeroVector;
    // Throttle asks for the gap to top speed times the input: from 45 that is 55 x 0.5 = 27.5,
    // giving 72.5, while from rest the wanted 50 is cut to 30 / 30 = 1. Coasting takes 15 / 30 =
    // 0.5 off the speed of 50 that (30, 0, 40) has, leaving 49.5. With an idle speed all of it
    // goes forward; without one the vector is scaled by 0.99. A brake input of 0.5 still takes the
    // full 60 / 30 = 2.
    const Case cases[] = {
        {"acceleration is capped at AccelRate / 30", Handling(0, 100, 30, 60, 15), none, MakeVector(0, 0, 0.5f), 0,
         MakeVector(0, 0, 1)},
        {"a change within the cap is taken whole", Handling(0, 100, 3000, 60, 15), MakeVector(0, 0, 45),
         MakeVector(0, 0, 0.5f), 0, MakeVector(0, 0, 72.5f)},
        {"over top speed it brakes by BrakeRate / 30", Handling(0, 100, 30, 60, 15), MakeVector(0, 0, 120), none, 0,
         MakeVector(0, 0, 118)},
        {"braking stops at top speed", Handling(0, 100, 30, 60, 15), MakeVector(0, 0, 101), none, 0,
         MakeVector(0, 0, 100)},
        {"coasting swings onto the forward axis", Handling(10, 100, 30, 60, 15), MakeVector(30, 0, 40), none, 0,
         MakeVector(0, 0, 49.5f)},
        {"the brake uses BrakeRate", Handling(10, 100, 30, 60, 15), MakeVector(0, 0, 50), none, 0.5f,
         MakeVector(0, 0, 48)},
        {"never below idle", Handling(10, 100, 30, 60, 15), MakeVector(0, 0, 10.2f), none, 0, MakeVector(0, 0, 10)},
        {"below idle it jumps to idle forward", Handling(10, 100, 30, 60, 15), MakeVector(3, 0, 0), none, 0,
         MakeVector(0, 0, 10)},
        {"without idle it keeps its heading", Handling(0, 100, 30, 60, 15), MakeVector(30, 0, 40), none, 0,
         MakeVector(29.7f, 0, 39.6f)},
        {"a stopped craft without idle stays stopped", Handling(0, 100, 30, 60, 15), none, none, 0, none},
        {"a tiny input counts as none", Handling(10, 100, 30, 60, 15), none, MakeVector(0, 0, 0.00005f), 0,
         MakeVector(0, 0, 10)},
    };
    // The name goes into the trace, so a failure tells which rule broke.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Vector v = StepLocalVelocity(k.velocity, k.movement, k.brake, k.c);
        EXPECT_NEAR(v.x, k.expected.x, 1e-4f);
        EXPECT_NEAR(v.y, k.expected.y, 1e-4f);
        EXPECT_NEAR(v.z, k.expected.z, 1e-4f);
    }
}

// Both directions are unit vectors here. The result is a pure rotation about the origin, so the
// translation stays 0.
TEST(FlightModelTest, RotateFromToTurnsOneDirectionOntoTheOther)
{
    const Vector directions[] = {MakeVector(1, 0, 0), MakeVector(0, 1, 0), Vector::Normalize(MakeVector(1, 2, -3)),
                                 Vector::Normalize(MakeVector(-1, 0, 0.2f))};
    for (const Vector& to : directions) {
        const Matrix r = RotateFromTo(Vector::UnitZ, to);
        Vector v = Matrix::TransformPoint(r, Vector::UnitZ);
        EXPECT_TRUE(Vector::IsApproximatelyEqualTo(v, to, 1e-5f)) << to.x << " " << to.y << " " << to.z;
        EXPECT_EQ(r.GetTranslation().x, 0.0f);
    }
    // Parallel directions give no rotation axis, since their cross product is zero. Both the same
    // and the opposite direction must therefore return exactly Identity; memcmp would reject a
    // nearly equal matrix or a -0. Target mode depends on this when the target is straight behind.
    for (const Vector& parallel : {Vector::UnitZ, MakeVector(0, 0, -1)}) {
        const Matrix r = RotateFromTo(Vector::UnitZ, parallel);
        EXPECT_EQ(std::memcmp(&r, &Matrix::Identity, sizeof(Matrix)), 0);
    }
}

// Each step moves the rate by a fixed share s of the distance to input x turn rate, here 1 x 2 =
// 2. The first step gives 2s, and the second adds (2 - 2s)s, which makes 2s(2 - s).
TEST(FlightModelTest, AngularRateIsSmoothedTowardTheInputAngles)
{
    FlightCharacteristics c = Handling(0, 100, 30, 60, 15);
    c.m_TurnRate = Vector(1.0f, 2.0f, 0.5f, 0.0f);
    FlightMotion motion;
    FlightInputs inputs;
    inputs.angles = MakeVector(0.0f, 1.0f, 0.0f);
    Matrix world = Matrix::Identity;
    FlightBodyState body;
    FlightStep(motion, inputs, c, 80.0f, Vector::ZeroVector, world, body, kFlightStep);
    EXPECT_FLOAT_EQ(motion.angularRate.y, 2.0f * kFlightAngularSmoothing);
    FlightStep(motion, inputs, c, 80.0f, Vector::ZeroVector, world, body, kFlightStep);
    EXPECT_FLOAT_EQ(motion.angularRate.y, 2.0f * kFlightAngularSmoothing * (2.0f - kFlightAngularSmoothing));
    // A yaw about the craft's own up axis.
    EXPECT_GT(body.angularVelocity.y, 0.0f);
    EXPECT_NEAR(body.angularVelocity.x, 0.0f, 1e-5f);
}

// The velocity gained is impulse / mass, 160 / 80 = 2. A mass of zero or below must skip the
// division and add nothing.
TEST(FlightModelTest, ImpulseAddsByMassAndAMasslessCraftTakesNone)
{
    const FlightCharacteristics c = Handling(0, 100, 30, 60, 15);
    for (float mass : {80.0f, 0.0f, -1.0f}) {
        SCOPED_TRACE(mass);
        FlightMotion motion;
        FlightInputs inputs;
        Matrix world = Matrix::Identity;
        FlightBodyState body;
        FlightStep(motion, inputs, c, mass, MakeVector(160.0f, 0.0f, 0.0f), world, body, kFlightStep);
        EXPECT_FLOAT_EQ(body.linearVelocity.x, mass > 0.0f ? 2.0f : 0.0f);
        // The impulse's y is 0, so dividing by a mass of 0 would give NaN here, not infinity.
        EXPECT_TRUE(std::isfinite(body.linearVelocity.y));
    }
}

// The target replaces the input angles: the craft turns toward a point, by a limited amount per
// step.
TEST(FlightModelTest, TargetModeTurnsAtMostTheHalfAngleLimit)
{
    FlightCharacteristics c = Handling(0, 100, 30, 60, 15);
    struct Case
    {
        const char* name;
        float turnRate;
        Vector target;
        float expectedYaw; // radians turned about up
    };
    // The quaternion's half-angle is compared with TurnRate.x x dt, so one step turns by
    // twice that.
    const Case cases[] = {
        {"limited", 0.3f, MakeVector(100, 0, 0), 2.0f * 0.3f * kFlightStep},
        {"within the limit", 30.0f, MakeVector(100, 0, 0), 1.5707964f},
        {"straight behind does not turn", 30.0f, MakeVector(0, 0, -100), 0.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c.m_TurnRate = Vector(k.turnRate, 0, 0, 0);
        FlightMotion motion;
        // Starts at a rate other than zero so that the check below proves target mode clears it. A
        // leftover rate would otherwise carry on once the target is gone.
        motion.angularRate = MakeVector(1, 1, 1);
        FlightInputs inputs;
        inputs.target = true;
        inputs.targetPoint = k.target;
        Matrix world = Matrix::Identity;
        FlightBodyState body;
        FlightStep(motion, inputs, c, 80.0f, Vector::ZeroVector, world, body, kFlightStep);
        const Vector look = world.GetLook();
        EXPECT_NEAR(std::atan2(look.x, look.z), k.expectedYaw, 1e-4f);
        EXPECT_EQ(motion.angularRate.LengthSquared(), 0.0f);
        // The step writes the turned matrix to both the craft and the body, and the two must match
        // bit for bit.
        EXPECT_EQ(std::memcmp(&world, &body.world, sizeof(Matrix)), 0);
    }
}

// Follows one craft through idling, acceleration, coasting and a turn, with state carried from one
// phase to the next. The order of the phases matters, as the expected numbers build on each other.
TEST(FlightModelTest, ABuiltCraftFliesHeadlessWithItsWorldMatrixFollowingTheBody)
{
    const FlightCharacteristics c = ReadFromDocument([](DocumentWriter& w, NodeId n) {
        w.AddString(n, "CharacteristicsName", "Scout");
        w.AddSingle(n, "IdleSpeed", 10.0f);
        w.AddSingle(n, "TopSpeed", 100.0f);
        w.AddSingle(n, "AccelRate", 30.0f);
        w.AddSingle(n, "BrakeRate", 60.0f);
        w.AddSingle(n, "DecelRate", 15.0f);
        w.AddVector3(n, "TurnRate", 90.0f, 90.0f, 90.0f);
    });
    FlightCharacteristics tuned;
    tuned.Copy(c);
    // The document holds degrees, while the flight step works in radians. Without this scaling 90
    // would be taken as 90 radians per second.
    tuned.m_TurnRate = Vector::Scale(c.m_TurnRate, kFlightDegreesToRadians);

    FlightMotion motion;
    FlightInputs inputs;
    Matrix world = Matrix::Identity;
    FlightBodyState body;
    // The scene takes the craft's transform back from its body after the physics step.
    auto step = [&] {
        // The order counts: the step sets the body's velocities, the integrator moves the body by
        // them, and the craft then takes the new matrix as the start of the next step.
        FlightStep(motion, inputs, tuned, 80.0f, Vector::ZeroVector, world, body, kFlightStep);
        IntegrateFlightBody(body, kFlightStep);
        world = body.world;
    };
    // Idle from rest, then full throttle for 4 s: 1 unit per second more each step.
    step();
    // From rest the speed jumps straight to idle, without passing through the acceleration cap.
    EXPECT_FLOAT_EQ(motion.localVelocity.z, 10.0f);
    inputs.movement = MakeVector(0, 0, 1);
    // Thirty steps of 1 unit per second each, on top of the idle 10, make 40.
    for (int i = 0; i < 30; ++i)
        step();
    EXPECT_NEAR(motion.localVelocity.z, 40.0f, 1e-3f);
    // Sixty of these steps are enough to reach 100; the other thirty show that the speed holds
    // there.
    for (int i = 0; i < 90; ++i)
        step();
    EXPECT_NEAR(motion.localVelocity.z, 100.0f, 1e-3f);
    // Coasting falls by DecelRate / 30 a step.
    inputs.movement = Vector::ZeroVector;
    step();
    EXPECT_NEAR(motion.localVelocity.z, 99.5f, 1e-3f);
    // Full yaw for one second at 90 degrees per second, smoothed in.
    inputs.angles = MakeVector(0, 1, 0);
    // An unsmoothed turn would reach 90 degrees, 1.5708 radians. Smoothing makes the yaw lag at
    // first, hence the lower bound of 1.2 and the small margin above.
    for (int i = 0; i < 30; ++i)
        step();
    // One more step without integration: the integrator would move the body on, and the two
    // matrices could no longer be compared as the step left them.
    FlightStep(motion, inputs, tuned, 80.0f, Vector::ZeroVector, world, body, kFlightStep);
    EXPECT_EQ(std::memcmp(&world, &body.world, sizeof(Matrix)), 0) << "the craft takes the body's matrix";
    const Vector look = world.GetLook();
    const float yaw = std::atan2(look.x, look.z);
    EXPECT_GT(yaw, 1.2f);
    EXPECT_LT(yaw, 1.5708f + 0.1f);
    // The craft flies where it faces.
    EXPECT_GT(Vector::Dot(Vector::Normalize(body.linearVelocity), look), 0.99f);
    // The craft has been coasting all through the turn, so the speed is compared with the model's
    // current value and not with a fixed number.
    EXPECT_NEAR(GetForwardSpeed(world, body.linearVelocity), motion.localVelocity.Length(), 1e-2f);
    // Flying backward counts as a forward speed of 0, not as a negative one.
    EXPECT_EQ(GetForwardSpeed(world, Vector::Negate(body.linearVelocity)), 0.0f);
}
