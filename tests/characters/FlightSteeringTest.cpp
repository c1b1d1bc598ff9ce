// Steering behaviours, the weighted list, the pilot, and an AI craft flying a path.

#include "characters/FlightSteering.h"
#include "characters/FlightModel.h"
#include "characters/FlightPilot.h"
#include "characters/FlightTargeting.h"
#include "core/Random.h"
#include "tests/characters/FlightBodyIntegrator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Only the translation changes, so the craft keeps its default facing and rest; tests set a turn,
// a velocity or neighbours afterwards.
SteeringCraft CraftAt(const Vector& position, float topSpeed = 100.0f)
{
    SteeringCraft craft;
    craft.world.SetTranslationFromVector(position);
    // The longest half extent, 8, is what the shaft test adds to the shaft's radius: 80 + 8 = 88.
    craft.halfExtents = MakeVector(5.0f, 2.0f, 8.0f);
    craft.boundsCentre = craft.world.GetTranslation();
    craft.topSpeed = topSpeed;
    craft.idleSpeed = 10.0f;
    craft.accelRate = 30.0f;
    craft.brakeRate = 60.0f;
    return craft;
}

// Proposes a fixed vector.
class FixedBehavior : public SteeringBehavior {
public:
    explicit FixedBehavior(const Vector& v) : m_value(v) { }
    void Update(float, const SteeringCraft&, Vector& out) override { out = m_value; }
    Vector m_value;
};

} // namespace

TEST(SteeringListTest, AddsWeightedProposalsAndCapsAtTopSpeed)
{
    // The default top speed of 100 is the cap the list has to apply.
    const SteeringCraft craft = CraftAt(Vector::ZeroVector);
    FixedBehavior right(MakeVector(10, 0, 0));
    FixedBehavior ahead(MakeVector(0, 0, 20));
    FixedBehavior nothing(Vector::ZeroVector);
    // Its x, y and z are zero, so it can only show up in the sum's w, which has to come out as 0.
    FixedBehavior onlyW(Vector(0, 0, 0, 5));

    SteeringBehaviorList list;
    ASSERT_TRUE(list.Append(&right, 2.0f));
    ASSERT_TRUE(list.Append(&ahead, 1.5f));
    ASSERT_TRUE(list.Append(&nothing, 4.0f));
    ASSERT_TRUE(list.Append(&onlyW, 1.0f));
    // A weight of 0 adds nothing to the sum but still takes a slot. This is the fifth entry, which
    // is why the eighth Append further down is the one refused.
    ASSERT_TRUE(list.Append(&right, 0.0f));
    Vector sum;
    list.Update(kFlightStep, craft, sum);
    // x is 10 * 2 and z is 20 * 1.5. The length is about 36, under the cap of 100.
    EXPECT_FLOAT_EQ(sum.x, 20.0f);
    EXPECT_FLOAT_EQ(sum.z, 30.0f);
    EXPECT_EQ(sum.w, 0.0f) << "a sum below top speed is not stretched; w is cleared";

    // z grows to 30 + 200 = 230 beside an x of 20, a length of about 231, so the whole vector is
    // scaled down to 100.
    ASSERT_TRUE(list.Append(&ahead, 10.0f));
    list.Update(kFlightStep, craft, sum);
    EXPECT_NEAR(sum.Length(), 100.0f, 1e-3f);
    ASSERT_TRUE(list.Append(&right, 1.0f));
    EXPECT_FALSE(list.Append(&right, 1.0f)) << "an eighth entry is refused";
    EXPECT_EQ(list.GetCount(), 7u);
    list.Clear();
    // sum still holds the capped vector here, so an empty list has to write zero rather than leave
    // its argument alone.
    list.Update(kFlightStep, craft, sum);
    EXPECT_EQ(sum.LengthSquared(), 0.0f);
}

TEST(SteeringBehaviorTest, SeekArriveFleeInterceptAndEngage)
{
    // Proposals come out in the craft's own axes, so the facing set below decides which component
    // each expected value lands in.
    SteeringCraft craft = CraftAt(MakeVector(100, 0, 0));
    // Facing +x: local z is world x.
    craft.world.SetRight(MakeVector(0, 0, -1));
    craft.world.SetLook(MakeVector(1, 0, 0));
    const Vector point = MakeVector(100, 0, 500);

    SeekBehavior seek;
    // The behaviour keeps a pointer, so the point has to outlive the Update calls.
    seek.m_targetPoint = &point;
    Vector out = Vector::ZeroVector;
    seek.Update(kFlightStep, craft, out);
    EXPECT_NEAR(out.Length(), 100.0f, 1e-3f);
    // The offset is 500 along world z and the right axis is world -z, so local x is -500, brought
    // down to the top speed of 100.
    EXPECT_NEAR(out.x, -100.0f, 1e-3f) << "to the craft's left";

    ArriveBehavior arrive;
    // The point is 300 ahead of the craft at x = 100. The result exceeds the top speed, as this
    // behaviour leaves capping to the list.
    arrive.m_point = MakeVector(400, 0, 0);
    arrive.Update(kFlightStep, craft, out);
    EXPECT_NEAR(out.z, 300.0f, 1e-3f) << "the raw offset, growing with distance";

    // The target is 50 straight above the craft, so all of the speed falls in local y, plus 100
    // for intercept and minus 100 for flee.
    const SteeringTarget target{MakeVector(100, 50, 0), MakeVector(0, 0, 10)};
    InterceptBehavior intercept;
    intercept.m_target = &target;
    intercept.Update(kFlightStep, craft, out);
    EXPECT_NEAR(out.y, 100.0f, 1e-3f);
    FleeBehavior flee;
    flee.m_target = &target;
    flee.Update(kFlightStep, craft, out);
    EXPECT_NEAR(out.y, -100.0f, 1e-3f);

    // Engage leads a crossing target; without a projectile speed it seeks the target itself.
    const SteeringTarget crossing{MakeVector(300, 50, 0), MakeVector(0, 0, 10)};
    EngageBehavior engage;
    engage.m_target = &crossing;
    engage.Update(kFlightStep, craft, out);
    EXPECT_NEAR(out.x, 0.0f, 1e-3f);
    EXPECT_GT(out.z, 0.0f);
    // At 50 per second a shot needs about 4 s for the 206 to the target, which moves about 41
    // along world z meanwhile. That is the craft's left, hence a negative x.
    engage.m_projectileSpeed = 50.0f;
    engage.Update(kFlightStep, craft, out);
    EXPECT_LT(out.x, -1.0f) << "the lead point moves with the target";
    EXPECT_NEAR(out.Length(), 100.0f, 1e-3f);

    // No target leaves the proposal as it was.
    SeekBehavior idle;
    // A value is put in beforehand to show that it survives; a caller that reuses out must
    // therefore clear it itself.
    out = MakeVector(1, 2, 3);
    idle.Update(kFlightStep, craft, out);
    EXPECT_FLOAT_EQ(out.y, 2.0f);
}

TEST(SteeringBehaviorTest, AvoidanceKeepsAwayFromNeighboursButNotStaticScenery)
{
    SteeringCraft craft = CraftAt(Vector::ZeroVector);
    craft.proxyRadius = 10.0f;
    // The sphere's w is its radius, 20.
    const Vector sphere[] = {Vector(0, 0, 100, 20)};
    SteeringNeighbour neighbour;
    neighbour.centre = MakeVector(0, 0, 100);
    neighbour.spheres = sphere;
    neighbour.sphereCount = 1;
    neighbour.velocity = MakeVector(0, 0, -50);
    craft.neighbours = &neighbour;
    // The craft only points at the neighbour, so changes made to it later count in the next
    // Update.
    craft.neighbourCount = 1;

    AvoidanceBehavior avoidance;
    Vector out = Vector::ZeroVector;
    // Taking both radii off the distance leaves 100 - 10 - 20 = 70, so f is 0.65. Its square times
    // the top speed gives a push of 42.25, negative in z because the neighbour is ahead.
    avoidance.Update(kFlightStep, craft, out);
    EXPECT_FLOAT_EQ(avoidance.m_ownRadius, 10.0f);
    // Reach 10 + 20 + 200; d 100: f = 1 - 70 / 200.
    EXPECT_NEAR(out.z, -100.0f * 0.65f * 0.65f, 1e-2f);

    CollisionAvoidanceBehavior collision;
    // The two close at 50 + 50 = 100 per second over a gap of 70, so they touch after about 0.7 s.
    // The sideways drift of 2 is far too small to miss.
    craft.linearVelocity = MakeVector(2, 0, 50);
    out = Vector::ZeroVector;
    collision.Update(kFlightStep, craft, out);
    EXPECT_GT(out.LengthSquared(), 0.0f) << "it meets the neighbour within 1.2 s";

    neighbour.staticScenery = true;
    // Starting from zero, the sum stays zero only if neither behaviour reacts to a neighbour
    // marked as static scenery.
    out = Vector::ZeroVector;
    avoidance.Update(kFlightStep, craft, out);
    collision.Update(kFlightStep, craft, out);
    EXPECT_EQ(out.LengthSquared(), 0.0f);
}

TEST(SteeringBehaviorTest, ObstacleAvoidancePushesOutOfTheShaft)
{
    struct Case
    {
        Vector position;
        float expectedX; // world push along x
    };
    ObstacleAvoidanceBehavior shaft;
    shaft.m_centre = MakeVector(0, 0, 0);
    Vector out = Vector::ZeroVector;
    // The radius has not been set yet, so even a craft 10 from the axis gets no push.
    shaft.Update(kFlightStep, CraftAt(MakeVector(10, 0, 0)), out);
    EXPECT_EQ(out.LengthSquared(), 0.0f) << "radius 0 is off";
    // The push fades with the square of the remaining share: at 338 that is (588 - 338) / 500 =
    // 0.5, and 0.25 of the top speed 100 gives the expected 25.
    shaft.m_radius = 80.0f;
    // Extent 8: full push inside 88, none past 588; the height does not matter.
    for (const Case& k : {Case{MakeVector(50, 900, 0), 100.0f}, Case{MakeVector(338, 0, 0), 25.0f},
                          Case{MakeVector(-338, -50, 0), -25.0f}, Case{MakeVector(600, 0, 0), 0.0f}}) {
        // The reset keeps one case's push from being read as the next one's, which matters at 600,
        // where nothing is expected.
        out = Vector::ZeroVector;
        shaft.Update(kFlightStep, CraftAt(k.position), out);
        EXPECT_NEAR(out.x, k.expectedX, 1e-2f) << k.position.x;
    }
}

TEST(SteeringBehaviorTest, EvadeWandersAtTopSpeedAndHoldsBetweenIntervals)
{
    // The generator is shared by the whole process, so it is cleared before the draws that this
    // test depends on.
    Random::GetShared().Clear();
    const SteeringCraft craft = CraftAt(Vector::ZeroVector);
    EvadeBehavior evade;
    Vector first;
    evade.Update(kFlightStep, craft, first);
    EXPECT_NEAR(first.Length(), 100.0f, 1e-3f);
    EXPECT_GT(first.z, 0.0f) << "the offset keeps it ahead";
    Vector second;
    evade.Update(kFlightStep, craft, second);
    EXPECT_FALSE(Vector::IsApproximatelyEqualTo(first, second, 1e-4f)) << "no interval: re-jitters every update";

    evade.m_minimumInterval = 0.5f;
    evade.m_maximumInterval = 1.6f;
    // With the timer at 0 the next Update picks a new direction and draws a new wait between the
    // two intervals.
    evade.m_timer = 0.0f;
    evade.Update(kFlightStep, craft, first);
    EXPECT_GE(evade.m_timer, 0.5f);
    EXPECT_LT(evade.m_timer, 1.6f);
    // Even the shortest wait of 0.5 s outlasts one more step, so the direction is held.
    evade.Update(kFlightStep, craft, second);
    EXPECT_TRUE(Vector::IsApproximatelyEqualTo(first, second, 1e-4f));
}

TEST(SteeringBehaviorTest, SeparationMovesAwayFromCraftAheadOnly)
{
    SteeringCraft craft = CraftAt(Vector::ZeroVector);
    craft.linearVelocity = MakeVector(0, 0, 50);
    SteeringNeighbour other;
    other.flightCraft = true;
    // Static scenery does not exempt a flight craft here, unlike in the avoidance behaviours.
    other.staticScenery = true;
    other.halfExtents = MakeVector(5, 2, 8);
    craft.neighbours = &other;
    craft.neighbourCount = 1;
    SeparationBehavior separation;
    struct Case
    {
        Vector centre;
        // Ahead and abeam count, behind does not, and 400 ahead is too far.
        bool pushes;
    };
    for (const Case& k : {Case{MakeVector(0, 0, 100), true}, Case{MakeVector(100, 0, 0), true},
                          Case{MakeVector(0, 0, -100), false}, Case{MakeVector(0, 0, 400), false}}) {
        other.centre = k.centre;
        Vector out = Vector::ZeroVector;
        separation.Update(kFlightStep, craft, out);
        EXPECT_EQ(out.LengthSquared() > 0.0f, k.pushes) << k.centre.x << " " << k.centre.z;
        if (k.pushes) {
            // The craft sits at the origin, so the centre is also the offset to the neighbour, and
            // a negative dot product means a push away from it.
            EXPECT_LT(Vector::Dot(out, k.centre), 0.0f);
        }
    }
}

TEST(FlightPilotTest, AimsAlongTheDirectionAndMatchesTheVelocity)
{
    SteeringCraft craft = CraftAt(Vector::ZeroVector);
    FlightPilot pilot;
    // Angles are in radians, so this is about 0.02 degrees.
    pilot.m_deadBandAngle = 0.00035f;

    // Straight up: both errors pi/2; vertical dominates, full pitch up, no yaw budget.
    PilotOutput out;
    pilot.m_desiredVelocity = MakeVector(0, 50, 0);
    pilot.Update(kFlightStep, craft, MakeVector(0, 50, 0), out);
    EXPECT_NEAR(pilot.m_yawError, 1.5707964f, 1e-5f);
    EXPECT_NEAR(pilot.m_pitchError, 1.5707964f, 1e-5f);
    // Pitching up is negative.
    EXPECT_FLOAT_EQ(out.pitch, -1.0f);
    EXPECT_FLOAT_EQ(out.yaw, 0.0f);
    EXPECT_FLOAT_EQ(out.roll, 0.0f);

    // A small turn to the right: a partial yaw, and the lateral value dropped as the turn
    // takes care of it.
    PilotOutput turn;
    // The error is about 0.5 / 30 = 0.017 rad, well past the dead band yet far below the 0.3491
    // that gives full deflection at rest, so the yaw is partial.
    const Vector right = MakeVector(0.5f, 0, 30);
    pilot.m_desiredVelocity = right;
    pilot.Update(kFlightStep, craft, right, turn);
    EXPECT_GT(turn.yaw, 0.0f);
    EXPECT_LT(turn.yaw, 1.0f);
    EXPECT_FLOAT_EQ(turn.lateral, 0.0f);
    EXPECT_FLOAT_EQ(turn.forward, 1.0f);
    // The pilot keeps a copy of what it last put out.
    EXPECT_EQ(pilot.m_lastOutput.yaw, turn.yaw);

    // Standing still near the desired point: hold position.
    PilotOutput hold;
    // A wanted speed of 15 alone earns no thrust: with the point only 1 away the pilot brakes
    // instead.
    pilot.m_desiredVelocity = MakeVector(0, 0, 15);
    pilot.Update(kFlightStep, craft, MakeVector(0, 0, 1), hold);
    EXPECT_FLOAT_EQ(hold.brake, 1.0f);
    EXPECT_FLOAT_EQ(hold.forward, 0.0f);

    // A tuning whose top speed equals its idle speed steers as at rest.
    craft.idleSpeed = craft.topSpeed;
    craft.linearVelocity = MakeVector(0, 0, 100);
    pilot.Measure(kFlightStep, craft, MakeVector(1, 0, 1));
    EXPECT_FLOAT_EQ(pilot.m_fullDeflectionAngle, 0.3491f);
    EXPECT_FLOAT_EQ(pilot.m_brakeAngle, 3.1416f);
}

TEST(FlightPilotTest, AnAICraftFliesAPathPastAShaftWithinTopSpeed)
{
    FlightCharacteristics handling;
    // Idle and top speed repeat what CraftAt gives, so the steering and the flight model work to
    // the same limits.
    handling.m_IdleSpeed = 10.0f;
    handling.m_TopSpeed = 100.0f;
    handling.m_AccelRate = 90.0f;
    handling.m_BrakeRate = 60.0f;
    handling.m_DecelRate = 15.0f;
    handling.m_TurnRate = Vector::Scale(MakeVector(90, 90, 90), kFlightDegreesToRadians);

    FlightPath path;
    for (const Vector& node :
         {MakeVector(0, 0, 1500), MakeVector(1500, 200, 1500), MakeVector(1500, 0, 0), MakeVector(0, -100, 0)}) {
        // The node has no entity, so the offset set by AdjustLast is its whole position.
        ASSERT_TRUE(path.Add(nullptr));
        path.AdjustLast(node);
    }
    path.SetCurrent(0);

    SeekBehavior seek;
    ObstacleAvoidanceBehavior shaft;
    // The axis lies almost on the straight line from the start to the first node, which passes
    // about 4 from it, so seek alone would fly through the shaft.
    shaft.m_centre = MakeVector(0, 0, 750);
    shaft.m_radius = 80.0f;
    SteeringBehaviorList list;
    list.Append(&seek, 4.0f);
    list.Append(&shaft, 4.0f);
    FlightPilot pilot;
    pilot.m_deadBandAngle = 0.00035f;

    FlightMotion motion;
    FlightInputs inputs;
    Matrix world = Matrix::Identity;
    world.SetTranslationFromVector(MakeVector(10, 0, -200));
    FlightBodyState body;
    body.world = world;
    float closestToShaft = 1e9f;
    int acquired = 0;
    // The limit of 9000 steps ends the loop when the craft never arrives, and the checks after it
    // then fail.
    for (int step = 0; step < 30 * 300 && !path.IsComplete(); ++step) {
        // The craft is rebuilt from the body each step; what carries over lives in the motion,
        // body, pilot and path.
        SteeringCraft craft = CraftAt(Vector::ZeroVector);
        craft.world = world;
        craft.boundsCentre = world.GetTranslation();
        craft.linearVelocity = body.linearVelocity;
        // A node counts as reached within 100. The continue goes back to the loop condition, so
        // IsComplete is tested before another node is asked for.
        if (Vector::Subtract(path.GetCurrentNodePosition(), craft.boundsCentre).Length() <= 100.0f) {
            ++acquired;
            path.SetNext();
            continue;
        }
        const Vector node = path.GetCurrentNodePosition();
        // node lives for one pass only, so the pointer has to be set again each time before
        // steering.
        seek.m_targetPoint = &node;
        SteerWithPilot(kFlightStep, craft, list, seek, pilot, inputs);

        // The inputs filled by the pilot become a velocity on the body here; the integrator then
        // moves the body, and world is copied back for the next step.
        FlightStep(motion, inputs, handling, 80.0f, Vector::ZeroVector, world, body, kFlightStep);
        ASSERT_LE(body.linearVelocity.Length(), handling.m_TopSpeed + 1e-3f) << "step " << step;
        IntegrateFlightBody(body, kFlightStep);
        world = body.world;
        const Vector p = world.GetTranslation();
        // Height is left out, as the shaft counts at any height.
        closestToShaft = std::min(closestToShaft, std::sqrt(p.x * p.x + (p.z - 750.0f) * (p.z - 750.0f)));
    }
    EXPECT_EQ(acquired, 4);
    EXPECT_TRUE(path.IsComplete());
    EXPECT_GT(closestToShaft, 80.0f) << "it kept out of the shaft";
}
