/*
 * Drives the engine's frame timer from a fake clock and checks the raw, clamped and idle seconds
 * it reports. A test writes the FPS lock and the delta clamp into the engine settings, advances
 * the clock by the time the frame took, calls TickFrameTimer once and reads the results back from
 * the engine. The settings have to be written before the tick. Waiting is observed through the
 * sleep calls the stepping clock counts, so the tests depend on the fake clock being in place
 * before the engine is set up.
 */
#include "support/EngineTestFixture.h"

#include "platform/os/QuitSignal.h"
#include "support/FakeClock.h"

#include <cmath>
#include <csignal>
#include <memory>

namespace {

// One row of the table. The expected values hang together: raw delta is the frame's time plus the
// idle time (0.010 + 0.0233 = 0.0333), and delta is raw delta cut at the clamp (0.5 becomes 0.1).
struct FrameTimerCase
{
    const char* name;
    float fpsLock;
    float clamp;
    double frameSeconds; // time the frame took before the cap
    float rawDelta; // expected
    float delta;
    float idle;
    bool sleeps;
};

// Tolerance for the clock's own steps.
constexpr float Tolerance = 1e-4f;

// Adds the parameter interface to the engine fixture, so the table test and the plain TEST_F tests
// share it. GetParam may be called in the TEST_P body alone.
class FrameTimerTest : public EngineTest, public ::testing::WithParamInterface<FrameTimerCase> {
protected:
    void SetUp() override
    {
        // The fake clock goes in before the engine's set-up, so the engine does not take a first
        // time stamp from the real one.
        m_scopedClock = std::make_unique<ScopedClock>(m_clock);
        EngineTest::SetUp();
    }

    void TearDown() override
    {
        // Reverse order of SetUp: the engine is torn down while the fake clock is still installed.
        EngineTest::TearDown();
        m_scopedClock.reset();
    }

    SteppingClock m_clock;
    // Held by pointer so that the clock's scope starts in SetUp and ends in TearDown, not with the
    // fixture object.
    std::unique_ptr<ScopedClock> m_scopedClock;
};

TEST_P(FrameTimerTest, CapsAndClampsTheFrameTime)
{
    const FrameTimerCase& c = GetParam();
    EngineSettings::FPSLock().GetValue()->SetFloat(c.fpsLock);
    EngineSettings::DeltaSecondsClamp().GetValue()->SetFloat(c.clamp);

    m_clock.AdvanceSeconds(c.frameSeconds);
    GetEngine().TickFrameTimer();

    const Engine& engine = GetEngine();
    EXPECT_NEAR(engine.GetRawDeltaSeconds(), c.rawDelta, Tolerance);
    EXPECT_NEAR(engine.GetDeltaSeconds(), c.delta, Tolerance);
    EXPECT_NEAR(engine.GetIdleSeconds(), c.idle, Tolerance);
    EXPECT_FLOAT_EQ(engine.GetDeltaClamp(), c.clamp);
    EXPECT_EQ(m_clock.GetSleepCalls() > 0, c.sleeps);
    // The rate comes from the raw delta, not the clamped one: the 0.5 s frame gives 2 frames per
    // second, not 10.
    EXPECT_FLOAT_EQ(engine.GetFrameRate(), 1.0f / engine.GetRawDeltaSeconds());
    // Without a wait both rates agree. With one, the uncapped rate leaves the wait out: about 100
    // for the 10 ms frame, against 30 capped. The tolerance is a whole frame because the
    // reciprocal magnifies clock steps: 0.0101 s already gives 99.
    if (!c.sleeps)
        EXPECT_FLOAT_EQ(engine.GetFrameRate(), engine.GetUncappedFrameRate());
    else
        EXPECT_NEAR(engine.GetUncappedFrameRate(), 1.0f / static_cast<float>(c.frameSeconds), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, FrameTimerTest,
    ::testing::Values(
        // Capped at 30: a 10 ms frame waits until 1/30 s has passed.
        FrameTimerCase{"CappedAt30", 30.0f, 0.1f, 0.010, 1.0f / 30.0f, 1.0f / 30.0f, 1.0f / 30.0f - 0.010f, true},
        // A frame longer than the cap does not wait.
        FrameTimerCase{"SlowFrameDoesNotWait", 30.0f, 0.1f, 0.050, 0.050f, 0.050f, 0.0f, false},
        // A 0.5 s frame is clamped to the default clamp.
        FrameTimerCase{"HalfSecondClamped", 30.0f, 0.1f, 0.5, 0.5f, 0.1f, 0.0f, false},
        // No cap: no waiting at all, even for a very short frame.
        FrameTimerCase{"NoCap", 0.0f, 0.1f, 0.001, 0.001f, 0.001f, 0.0f, false},
        FrameTimerCase{"NegativeCap", -5.0f, 0.1f, 0.002, 0.002f, 0.002f, 0.0f, false},
        // A lock far below 1 frame per second waits one second at most.
        FrameTimerCase{"TinyCapWaitsOneSecondAtMost", 0.001f, 0.1f, 0.010, 1.0f, 0.1f, 0.990f, true},
        FrameTimerCase{"VanishingCapWaitsOneSecondAtMost", 1e-30f, 0.1f, 0.010, 1.0f, 0.1f, 0.990f, true},
        FrameTimerCase{"NaNCapDoesNotWait", std::nanf(""), 0.1f, 0.002, 0.002f, 0.002f, 0.0f, false}),
    [](const ::testing::TestParamInfo<FrameTimerCase>& info) { return info.param.name; });

TEST_F(FrameTimerTest, CappedFrameSleepsInMillisecondStepsAndSpinsTheLast)
{
    EngineSettings::FPSLock().GetValue()->SetFloat(30.0f);
    m_clock.AdvanceSeconds(0.010);
    GetEngine().TickFrameTimer();
    // About 22 of the 23.3 ms left are slept; the last millisecond is spun.
    EXPECT_GE(m_clock.GetSleptMs(), 21);
    // More than 23 ms of sleep would overshoot the 33.3 ms frame.
    EXPECT_LE(m_clock.GetSleptMs(), 23);
}

TEST_F(FrameTimerTest, APacedFixedStepWaitsOnlyForAQuickerFrame)
{
    constexpr float Step = 1.0f / 30.0f;
    const struct
    {
        const char* name;
        bool paced;
        double frameSeconds;
        bool sleeps;
        float idle;
    } cases[] = {{"paced, quicker", true, 0.010, true, Step - 0.010f},
                 {"paced, slower", true, 0.050, false, 0.0f},
                 {"not paced, quicker", false, 0.010, false, 0.0f}};
    // With the lock at zero, a wait can come from the paced step alone.
    EngineSettings::FPSLock().GetValue()->SetFloat(0.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GetEngine().SetFixedStep(Step, c.paced);
        // The clock's count runs on through the loop, so each case compares with the count before
        // its own tick.
        const int32_t sleeps = m_clock.GetSleepCalls();
        m_clock.AdvanceSeconds(c.frameSeconds);
        GetEngine().TickFrameTimer();
        EXPECT_EQ(m_clock.GetSleepCalls() > sleeps, c.sleeps);
        EXPECT_NEAR(GetEngine().GetIdleSeconds(), c.idle, Tolerance);
        EXPECT_FLOAT_EQ(GetEngine().GetRawDeltaSeconds(), Step) << "the step, however long the frame took";
    }
    GetEngine().SetFixedStep(0.0f);
}

TEST_F(FrameTimerTest, UnusableClampsAreBounded)
{
    struct Case
    {
        float clamp;
        float usedClamp;
    };
    // NaN falls back to 0.1, a negative clamp becomes 0, one above 1 becomes 1, and 0.25 is kept.
    // The 2 s frame exceeds each of them, so delta equals the clamp in use.
    const Case cases[] = {{std::nanf(""), 0.1f}, {-1.0f, 0.0f}, {5.0f, 1.0f}, {0.25f, 0.25f}};
    EngineSettings::FPSLock().GetValue()->SetFloat(0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clamp);
        EngineSettings::DeltaSecondsClamp().GetValue()->SetFloat(c.clamp);
        m_clock.AdvanceSeconds(2.0);
        GetEngine().TickFrameTimer();
        EXPECT_FLOAT_EQ(GetEngine().GetDeltaClamp(), c.usedClamp);
        EXPECT_FLOAT_EQ(GetEngine().GetDeltaSeconds(), c.usedClamp);
    }
}

TEST_F(FrameTimerTest, AQuitSignalEndsTheWaitAndTheLoop)
{
    ASSERT_TRUE(platform::InstallQuitSignalHandlers());
    // The handler must be installed by now, or SIGTERM would end the test process. raise returns
    // after the handler has run, so the tick already sees the signal.
    ASSERT_EQ(raise(SIGTERM), 0);
    // One frame per second leaves 0.99 s to wait after a 10 ms frame, so zero sleep calls can only
    // mean that the signal cut the wait.
    EngineSettings::FPSLock().GetValue()->SetFloat(1.0f);
    m_clock.AdvanceSeconds(0.010);
    GetEngine().TickFrameTimer();
    // Read before the reset below, which keeps the signal from reaching later tests.
    const bool quit = GetEngine().IsQuitRequested();
    platform::ResetQuitSignalForTests();

    EXPECT_EQ(m_clock.GetSleepCalls(), 0);
    EXPECT_NEAR(GetEngine().GetIdleSeconds(), 0.0f, Tolerance);
    EXPECT_TRUE(quit);
}

TEST_F(FrameTimerTest, ElapsedEqualToTheClampGivesTheClamp)
{
    // The plain fake clock does not move while read, so the elapsed time is exact.
    FakeClock exact;
    ScopedClock scoped(exact);
    // The engine starts anew on the exact clock, so no earlier time stamp of the stepping clock
    // enters the elapsed time.
    Engine::ResetForTests();
    EngineSettings::FPSLock().GetValue()->SetFloat(0.0f);
    EngineSettings::DeltaSecondsClamp().GetValue()->SetFloat(0.05f);

    exact.AdvanceMs(50);
    Engine::Instance().TickFrameTimer();
    EXPECT_EQ(Engine::Instance().GetRawDeltaSeconds(), 0.05f);
    EXPECT_EQ(Engine::Instance().GetDeltaSeconds(), 0.05f);
}

TEST_F(FrameTimerTest, EngineClockSumsTheFrameLaps)
{
    EngineSettings::FPSLock().GetValue()->SetFloat(0.0f);
    float total = 0.0f;
    float previous = 0.0f;
    for (double seconds : {0.02, 0.03, 0.04}) {
        m_clock.AdvanceSeconds(seconds);
        GetEngine().TickFrameTimer();
        EXPECT_FLOAT_EQ(GetEngine().GetPreviousDeltaSeconds(), previous);
        // The previous delta lags one tick behind: 0 at the first tick, then the 0.02 frame's,
        // then the 0.03 frame's.
        previous = GetEngine().GetDeltaSeconds();
        total += GetEngine().GetRawDeltaSeconds();
    }
    EXPECT_NEAR(GetEngine().GetCurrentTime(), total, Tolerance);
    EXPECT_EQ(GetEngine().GetFrameTimer().GetLapCount(), 3);
}

} // namespace
