/*
 * Checks the pseudo-random generator against its known sequence and the lap timer against a clock
 * the tests move by hand. The range tests draw from the one shared generator, so they reset it
 * before they rely on its sequence and again when done. The timer tests install the fake clock
 * through their fixture, advance it by a chosen amount and compare the lap with that amount in
 * seconds.
 */
#include "core/Random.h"
#include "core/Timer.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

TEST(RandomTest, SeedOneGivesTheKnownSequence)
{
    Random random;
    EXPECT_EQ(random.GetSeed(), 1u);
    const int32_t expected[] = {16838, 5758, 10113, 17515, 31051};
    EXPECT_EQ(random.Next(), expected[0]);
    // The seed advances by seed * 1103515245 + 12345, and the result is the 15 bits above the low
    // 16: 1103527590 >> 16 = 16838.
    EXPECT_EQ(random.GetSeed(), 1103527590u);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(random.Next(), expected[i]);
}

TEST(RandomTest, ClearSetsSeedZero)
{
    Random random;
    random.Next();
    random.Clear();
    EXPECT_EQ(random.GetSeed(), 0u);
    EXPECT_EQ(random.Next(), 0);
    EXPECT_EQ(random.GetSeed(), 12345u);
}

TEST(RandomTest, NextStaysWithinFifteenBits)
{
    Random random;
    int32_t lowest = Random::MaxValue;
    int32_t highest = 0;
    // About six draws for each of the 32768 possible values, enough for both ends to turn up.
    for (int i = 0; i < 200000; ++i) {
        const int32_t value = random.Next();
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 32767);
}

TEST(RandomTest, SharedGeneratorIsOneObject)
{
    EXPECT_EQ(&Random::GetShared(), &Random::GetShared());
}

TEST(RandomTest, RandomRangeScalesTheUnitDrawOverTheRange)
{
    struct Case
    {
        float lo;
        float hi;
        float expected; // for the first draw, 16838 / 32767
    };
    // Dividing by the largest draw, 32767, lets the top of a range be reached. Here the unit is
    // about 0.514, so 2..5 gives about 3.54.
    const float unit = 16838.0f / 32767.0f;
    const Case cases[] = {
        {0.0f, 1.0f, unit},
        {2.0f, 5.0f, 2.0f + 3.0f * unit},
        {-1.0f, -0.75f, -1.0f + 0.25f * unit},
        {-50.0f, 50.0f, -50.0f + 100.0f * unit},
        {3.0f, 3.0f, 3.0f},
    };
    for (const Case& c : cases) {
        // Back to seed 1, so that every case gets the same first draw. Even the empty range 3..3
        // uses up one.
        Random::GetShared() = Random();
        const float value = RandomRange(c.lo, c.hi);
        EXPECT_FLOAT_EQ(value, c.expected) << c.lo << ".." << c.hi;
        EXPECT_EQ(Random::GetShared().GetSeed(), 1103527590u) << "one draw per call";
    }
    // A range wider than 1 is covered end to end, not bunched within 1 of lo.
    Random::GetShared() = Random();
    float lowest = FLT_MAX;
    float highest = -FLT_MAX;
    for (int i = 0; i < 1000; ++i) {
        const float value = RandomRange(-100.0f, 100.0f);
        EXPECT_GE(value, -100.0f);
        EXPECT_LE(value, 100.0f);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    // The lowest 10 of 200 units is a twentieth of the range, so about 50 of the 1000 draws should
    // land there, and as many at the top.
    EXPECT_LT(lowest, -90.0f);
    EXPECT_GT(highest, 90.0f);
    Random::GetShared() = Random();
}

class TimerTest : public ::testing::Test {
protected:
    FakeClock m_clock{1000000000LL, 5000};
    // Declared after the clock, so it is destroyed first and the clock outlives its use.
    ScopedClock m_use{m_clock};
};

TEST_F(TimerTest, InitClearsTheStatisticsAndStartsNow)
{
    Timer timer;
    EXPECT_EQ(timer.GetStartCount(), 5000);
    EXPECT_EQ(timer.GetTotal(), 0.0f);
    EXPECT_EQ(timer.GetLapCount(), 0);
    EXPECT_EQ(timer.GetMinimumLap(), FLT_MAX);
    uint32_t bits = 0;
    // The maximum starts at the smallest normal positive float, 2^-126, not at 0; comparing the
    // bits pins down that exact value.
    const float maximum = timer.GetMaximumLap();
    std::memcpy(&bits, &maximum, sizeof(bits));
    EXPECT_EQ(bits, 0x00800000u);
    EXPECT_EQ(Timer::GetFrequency(), 1000000000LL);
    EXPECT_EQ(Timer::ReadPerformanceCounter(), 5000);
}

TEST_F(TimerTest, LapsRecordMinimumMaximumCountAndTotal)
{
    Timer timer;
    struct Lap
    {
        int64_t ms;
        float seconds;
    };
    // The zero lap comes last: it still counts as a lap and becomes the minimum, while the total
    // stays at 1.75.
    const Lap laps[] = {{500, 0.5f}, {250, 0.25f}, {1000, 1.0f}, {0, 0.0f}};
    float total = 0.0f;
    for (const Lap& lap : laps) {
        m_clock.AdvanceMs(lap.ms);
        EXPECT_FLOAT_EQ(timer.Lap(), lap.seconds);
        EXPECT_EQ(timer.GetStartCount(), m_clock.ReadCounter()) << "each lap restarts";
        total += lap.seconds;
    }
    EXPECT_EQ(timer.GetLapCount(), 4);
    EXPECT_FLOAT_EQ(timer.GetTotal(), total);
    EXPECT_EQ(timer.GetMinimumLap(), 0.0f);
    EXPECT_FLOAT_EQ(timer.GetMaximumLap(), 1.0f);

    timer.Init();
    EXPECT_EQ(timer.GetLapCount(), 0);
    EXPECT_EQ(timer.GetTotal(), 0.0f);
}

TEST_F(TimerTest, RestartMovesOnlyTheStart)
{
    Timer timer;
    m_clock.AdvanceMs(300);
    timer.Restart();
    m_clock.AdvanceMs(100);
    // The 300 ms before the restart are dropped, neither added to this lap nor counted as one of
    // their own.
    EXPECT_FLOAT_EQ(timer.Lap(), 0.1f);
    EXPECT_EQ(timer.GetLapCount(), 1);
}

TEST_F(TimerTest, LapKeepsPrecisionFarIntoTheCounter)
{
    // At 2^62 neighbouring doubles are 1024 ticks apart, so a lap of one tick survives only if the
    // counts are subtracted as integers before the conversion to seconds.
    m_clock.AdvanceTicks(int64_t{1} << 62);
    Timer timer;
    m_clock.AdvanceTicks(1);
    EXPECT_FLOAT_EQ(timer.Lap(), 1e-9f);
    m_clock.AdvanceTicks(16666667);
    EXPECT_FLOAT_EQ(timer.Lap(), 0.016666667f);
}

} // namespace
