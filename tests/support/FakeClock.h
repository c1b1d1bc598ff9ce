#pragma once

#include "platform/Clock.h"

#include <atomic>
#include <cstdint>

// A clock that only moves when told to: Sleep advances it by the time asked for, and
// tests advance it by hand. Its frequency matches the system clock's by default, since
// timers read the frequency once per process.
class FakeClock : public platform::Clock {
public:
    explicit FakeClock(int64_t frequency = 1000000000LL, int64_t start = 0);

    int64_t ReadCounter() override { return m_Counter.load(); }
    int64_t GetFrequency() override { return m_Frequency; }
    void Sleep(uint32_t ms) override;

    void AdvanceTicks(int64_t ticks) { m_Counter += ticks; }
    void AdvanceMs(int64_t ms) { m_Counter += ms * m_Frequency / 1000; }
    void AdvanceSeconds(double seconds);
    // Total milliseconds passed to Sleep, and how often it was called.
    int64_t GetSleptMs() const { return m_SleptMs.load(); }
    int32_t GetSleepCalls() const { return m_SleepCalls.load(); }

private:
    int64_t m_Frequency;
    std::atomic<int64_t> m_Counter;
    std::atomic<int64_t> m_SleptMs{0};
    std::atomic<int32_t> m_SleepCalls{0};
};

// Installs a clock for the lifetime of the scope and restores the previous one.
class ScopedClock {
public:
    explicit ScopedClock(platform::Clock& clock) : m_Previous(platform::SetClock(&clock)) {}
    ~ScopedClock() { platform::SetClock(m_Previous); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    platform::Clock* m_Previous;
};
