// Lock-on, multi-lock, the path, closing and collision times, and agro.

#include "characters/FlightTargeting.h"
#include "characters/FlightCharacteristics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

// Seconds of 1/30 s LockOnTarget calls until the lock is full.
float SecondsToLock(float lockOnTime, float penalty)
{
    // Steps are counted rather than time summed, so rounding can shift the result by a step, which
    // the tests' tolerance of 0.05 s (1.5 steps) allows for.
    const float rate = LockOnRateFromTime(lockOnTime);
    float amount = 0.0f;
    int steps = 0;
    // A penalty that stops the lock from growing would loop forever without the limit on steps.
    while (amount < 1.0f && steps < 10000) {
        amount = LockOnStep(amount, rate, penalty, 1.0f / 30.0f);
        ++steps;
    }
    return static_cast<float>(steps) / 30.0f;
}

// Numbers from 1 up give distinct non-null values; 0 would give null, which is also what Get
// returns past the last slot.
EntityHandle* FakeHandle(uintptr_t n)
{
    // Only compared, never resolved.
    return reinterpret_cast<EntityHandle*>(n * 16);
}

// A shooter at rest at the origin looking along +z, so a target's z is its distance ahead and its
// x the sideways miss.
const FlightShooter kAtOrigin{Vector(0, 0, 0, 1), Vector::ZeroVector, Vector::UnitZ};

} // namespace

TEST(FlightLockOnTest, LockTakesTheTuningsTimeAndTheDroidPenaltyStretchesIt)
{
    EXPECT_NEAR(SecondsToLock(3.0f, 0.0f), 3.0f, 0.05f);
    // A penalty of 0.5 halves the gain per second, so 3 s become 6.
    EXPECT_NEAR(SecondsToLock(3.0f, 0.5f), 6.0f, 0.05f);
    EXPECT_NEAR(SecondsToLock(1.0f, 0.0f), 1.0f, 0.05f);
    EXPECT_FLOAT_EQ(LockOnStep(0.9f, 1.0f, 0.0f, 1.0f), 1.0f);
    // The amount would be 0.1 + (1 - 2) = -0.9 and is held at 0.
    EXPECT_FLOAT_EQ(LockOnStep(0.1f, 1.0f, 2.0f, 1.0f), 0.0f) << "a penalty past the rate unlocks, down to 0";
    // A lock time of 0 has to fill the lock in a single step instead of dividing by zero.
    EXPECT_FLOAT_EQ(LockOnStep(0.0f, LockOnRateFromTime(0.0f), 0.0f, 1.0f / 30.0f), 1.0f);
}

TEST(FlightLockOnTest, MultiLockHoldsFourAndRefusesAFifth)
{
    MultiLockTargets locks;
    EXPECT_TRUE(locks.Add(FakeHandle(1)));
    EXPECT_TRUE(locks.Add(FakeHandle(2)));
    // Invalidating only marks the entry; its slot stays taken, as the count of 3 below shows.
    locks.Invalidate(FakeHandle(1));
    EXPECT_FALSE(locks.IsValid(FakeHandle(1)));
    // A handle added again takes a slot of its own but marks its first slot valid.
    EXPECT_TRUE(locks.Add(FakeHandle(1)));
    EXPECT_TRUE(locks.IsValid(FakeHandle(1)));
    // Two different handles, but three slots: 1, 2 and 1 again.
    EXPECT_EQ(locks.GetCount(), 3u);
    EXPECT_TRUE(locks.Add(FakeHandle(3)));
    // The limit counts slots, not different handles, so the repeated one uses up room.
    EXPECT_FALSE(locks.Add(FakeHandle(4)));
    EXPECT_EQ(locks.GetCount(), 4u);
    EXPECT_EQ(locks.Get(3), FakeHandle(3));
    EXPECT_EQ(locks.Get(4), nullptr);
    EXPECT_FALSE(locks.IsValid(FakeHandle(4)));
    locks.Clear();
    // After a clear only the count tells which slots are in use, so code that reads through Get
    // has to stay below it.
    EXPECT_EQ(locks.GetCount(), 0u);
    EXPECT_FALSE(locks.IsValid(FakeHandle(1)));
    // The slots keep their handles through a clear.
    EXPECT_EQ(locks.Get(0), FakeHandle(1));
    EXPECT_TRUE(locks.Add(FakeHandle(4)));
}

TEST(FlightPathTest, TenNodesWithOffsetsAndAFullPathRefusesMore)
{
    FlightPath path;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(path.Add(nullptr));
        path.AdjustLast(MakeVector(static_cast<float>(i) * 100.0f, 0.0f, 0.0f));
    }
    EXPECT_FALSE(path.Add(nullptr));
    EXPECT_EQ(path.GetCount(), 10u);
    // Component 1 is y. An index past the vector's components, such as 7, is ignored.
    path.AdjustLastComponent(1, 5.0f);
    path.AdjustLastComponent(7, 5.0f);
    EXPECT_FLOAT_EQ(path.GetNodePosition(9).x, 900.0f);
    EXPECT_FLOAT_EQ(path.GetNodePosition(9).y, 5.0f);
    // An index past the end gives the zero vector, which cannot be told from a node at the origin.
    EXPECT_EQ(path.GetNodePosition(10).LengthSquared(), 0.0f);

    // The search runs from the start index onward, so from 6 the node at 400 is no longer found. A
    // start outside the path counts as 0, and at 450, halfway between nodes 4 and 5, the lower
    // index wins.
    struct Nearest
    {
        float x;
        int32_t start;
        int32_t expected;
    };
    for (const Nearest& k : {Nearest{420.0f, 0, 4}, Nearest{420.0f, 6, 6}, Nearest{-50.0f, -3, 0},
                             Nearest{450.0f, 0, 4}, Nearest{0.0f, 10, 0}}) {
        EXPECT_EQ(path.FindNearest(MakeVector(k.x, 0, 0), k.start), k.expected) << k.x << " from " << k.start;
    }

    path.SetCurrent(8);
    // The result says whether the new index is still a node: 9 is, 10 is not.
    EXPECT_TRUE(path.SetNext());
    EXPECT_FALSE(path.SetNext());
    EXPECT_EQ(path.GetCurrentIndex(), 10);
    EXPECT_TRUE(path.IsComplete());
    EXPECT_FALSE(path.SetNext());
    EXPECT_EQ(path.GetCurrentIndex(), 11) << "past the last node the index keeps counting";

    // Whatever index a script gives stays within -1 .. node count, so moving on never wraps.
    struct Bound
    {
        int32_t index;
        int32_t expected;
    };
    // With ten nodes the upper bound is 10. Without it, moving on from INT32_MAX would overflow.
    for (const Bound& b :
         {Bound{3, 3}, Bound{-1, -1}, Bound{-7, -1}, Bound{11, 10}, Bound{INT32_MAX, 10}, Bound{INT32_MIN, -1}}) {
        path.SetCurrent(b.index);
        EXPECT_EQ(path.GetCurrentIndex(), b.expected) << b.index;
        path.SetNext();
        EXPECT_EQ(path.GetCurrentIndex(), b.expected + 1) << b.index;
    }
    path.Clear();
    // -1 stands before the first node, so the next SetNext moves to node 0.
    EXPECT_EQ(path.GetCurrentIndex(), -1);
    EXPECT_EQ(path.GetCount(), 0u);
    EXPECT_TRUE(path.Add(nullptr));
    EXPECT_EQ(path.GetNodePosition(0).LengthSquared(), 0.0f) << "a fresh node starts without offset";
}

TEST(FlightCollisionTimeTest, ClosingAndCollisionTimes)
{
    // A target ahead coming toward the craft at 10 per second.
    const Vector ahead(0, 0, 100, 0);
    const Vector toward(0, 0, -10, 0);
    // 100 / 10 = 10 s; with a projectile speed of 40 added below it is 100 / (10 + 40) = 2 s.
    EXPECT_FLOAT_EQ(ClosingTime(kAtOrigin, ahead, toward, 0.0f), 10.0f);
    EXPECT_FLOAT_EQ(ClosingTime(kAtOrigin, ahead, toward, 40.0f), 2.0f);
    EXPECT_LT(ClosingTime(kAtOrigin, ahead, Vector(0, 0, 10, 0), 0.0f), 0.0f) << "moving away";
    EXPECT_FLOAT_EQ(ClosingTime(kAtOrigin, ahead, Vector::ZeroVector, 0.0f), -1.0f) << "nothing closes";

    struct Case
    {
        const char* name;
        Vector centre;
        float radius;
        Vector velocity;
        // Added to the radius for a moving meeting: a centre 5 away is inside 3 + 2.5 and gives 0.
        // For an instant shot it does not widen the sphere: an offset of 3 misses although the
        // radius alone is 5.
        float extra;
        // The projectile's speed; 0 means the craft itself is what meets the target, and a
        // negative value an instant shot, which answers 0 for a hit.
        float speed;
        // Times run to the centre, not the surface, so head on is 100 / 10 = 10. -1 means no
        // meeting.
        float expected;
    };
    const Case cases[] = {
        {"inside radius plus extra", Vector(0, 0, 5, 0), 3.0f, toward, 2.5f, 0.0f, 0.0f},
        {"head on", ahead, 5.0f, toward, 1.0f, 0.0f, 10.0f},
        {"passes wide", Vector(50, 0, 100, 0), 5.0f, toward, 1.0f, 0.0f, -1.0f},
        {"a projectile meets it", ahead, 5.0f, Vector::ZeroVector, 1.0f, 50.0f, 2.0f},
        {"a still target and craft never meet", ahead, 5.0f, Vector::ZeroVector, 1.0f, 0.0f, -1.0f},
        {"an instant shot along the look axis", Vector(1, 0, 100, 0), 5.0f, Vector::ZeroVector, 2.0f, -1.0f, 0.0f},
        {"an instant shot past it", Vector(3, 0, 100, 0), 5.0f, Vector::ZeroVector, 2.0f, -1.0f, -1.0f},
        {"an instant shot behind", Vector(0, 0, -100, 0), 5.0f, Vector::ZeroVector, 2.0f, -1.0f, -1.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_FLOAT_EQ(SphereCollisionTime(kAtOrigin, k.centre, k.radius, k.velocity, k.extra, k.speed), k.expected);
    }

    // Over proxy spheres the earliest hit counts and a miss is skipped.
    const Vector spheres[] = {Vector(40, 0, 100, 5), Vector(0, 0, 120, 5), Vector(0, 0, 100, 5)};
    // The first sphere is 40 off the path and misses, the second is met after 12 s and the third
    // after 10, so the order in the array does not matter.
    EXPECT_FLOAT_EQ(SpheresCollisionTime(kAtOrigin, spheres, 3, toward, 1.0f, 0.0f), 10.0f);
    EXPECT_FLOAT_EQ(SpheresCollisionTime(kAtOrigin, spheres, 1, toward, 1.0f, 0.0f), -1.0f);
    // With no spheres the answer is a miss.
    EXPECT_FLOAT_EQ(SpheresCollisionTime(kAtOrigin, spheres, 0, toward, 1.0f, 0.0f), -1.0f);
}

TEST(FlightAgroTest, EvaluatesOnTheTimerAndByProximityOrDamage)
{
    const Vector own(0, 0, 0, 0);
    const Vector nearPlayer(100, 0, 0, 0);
    const Vector farPlayer(1000, 0, 0, 0);

    // Evaluate is given the current state, a flag that forces a decision, the player's position or
    // null, the craft's own position and an optional anchor.
    FlightAgro agro;
    agro.interval = 2.0f;
    agro.proximity = 200.0f;
    EXPECT_FALSE(agro.Evaluate(true, true, nullptr, own, nullptr)) << "no player craft";
    // The timer starts out expired, so this call decides: 1000 is beyond the proximity of 200. It
    // also restarts the timer at the interval.
    EXPECT_FALSE(agro.Evaluate(false, false, &farPlayer, own, nullptr));
    EXPECT_FLOAT_EQ(agro.timer, 2.0f);
    // While the timer runs, the answer is the one given.
    EXPECT_FALSE(agro.Evaluate(false, false, &nearPlayer, own, nullptr));
    EXPECT_TRUE(agro.Evaluate(true, false, &farPlayer, own, nullptr));
    // The flag overrides the running timer, and 100 is within the proximity.
    EXPECT_TRUE(agro.Evaluate(false, true, &nearPlayer, own, nullptr));

    FlightAgro damaged;
    damaged.damageThreshold = 50.0f;
    damaged.accumulatedDamage = 60.0f;
    EXPECT_TRUE(damaged.TestAccumulatedDamage());
    // The player is far away, so it is the damage of 60 against a threshold of 50 that engages.
    EXPECT_TRUE(damaged.Evaluate(false, true, &farPlayer, own, nullptr));

    // Disengaging: far from the craft and from the anchor.
    damaged.disengageProximity = 500.0f;
    const Vector anchorNearPlayer(900, 0, 0, 0);
    // The craft is 1000 from the player, but the anchor only 100, so it stays engaged. Both have
    // to be beyond 500 to let go.
    EXPECT_TRUE(damaged.Evaluate(true, true, &farPlayer, own, &anchorNearPlayer));
    EXPECT_FLOAT_EQ(damaged.accumulatedDamage, 60.0f);
    EXPECT_TRUE(damaged.Evaluate(true, true, &nearPlayer, own, nullptr));
    EXPECT_FALSE(damaged.Evaluate(true, true, &farPlayer, own, nullptr));
    // Disengaging drops the damage; otherwise the old 60 would engage the craft again at the next
    // decision.
    EXPECT_EQ(damaged.accumulatedDamage, 0.0f);
}
