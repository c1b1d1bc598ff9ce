#pragma once

#include "platform/os/Clock.h"

#include <atomic>
#include <cstdint>

// A clock that only moves when told to: Sleep advances it by the time asked for, and
// tests advance it by hand. Its frequency matches the system clock's by default, since
// timers read the frequency once per process.
class FakeClock : public platform::Clock {
public:
    explicit FakeClock(int64_t frequency = 1000000000LL, int64_t start = 0);

    int64_t ReadCounter() override { return m_counter.load(); }
    int64_t GetFrequency() override { return m_frequency; }
    void Sleep(uint32_t ms) override;

    void AdvanceTicks(int64_t ticks) { m_counter += ticks; }
    void AdvanceMs(int64_t ms) { m_counter += ms * m_frequency / 1000; }
    void AdvanceSeconds(double seconds);
    // Total milliseconds passed to Sleep, and how often it was called.
    int64_t GetSleptMs() const { return m_sleptMs.load(); }
    int32_t GetSleepCalls() const { return m_sleepCalls.load(); }

private:
    int64_t m_frequency;
    std::atomic<int64_t> m_counter;
    std::atomic<int64_t> m_sleptMs{0};
    std::atomic<int32_t> m_sleepCalls{0};
};

// Installs a clock for the lifetime of the scope and restores the previous one.
class ScopedClock {
public:
    explicit ScopedClock(platform::Clock& clock) : m_previous(platform::SetClock(&clock)) { }
    ~ScopedClock() { platform::SetClock(m_previous); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    platform::Clock* m_previous;
};

// A fake clock that also moves 10 microseconds at every read, as a real counter does while
// a wait spins on it.
class SteppingClock : public FakeClock {
public:
    static constexpr int64_t StepTicks = 10000;

    int64_t ReadCounter() override
    {
        AdvanceTicks(StepTicks);
        return FakeClock::ReadCounter();
    }
};
