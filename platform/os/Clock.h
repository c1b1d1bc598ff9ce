#pragma once

#include <cstdint>

namespace platform {

// Source of time for everything that measures or waits: the performance counter,
// its frequency and sleeping. Tests install their own to run without real time.
class Clock {
public:
    virtual ~Clock() = default;
    // Current counter value in ticks.
    virtual int64_t ReadCounter() = 0;
    // Ticks per second; constant for the process.
    virtual int64_t GetFrequency() = 0;
    // Suspends the caller for about ms milliseconds (0 yields the processor).
    virtual void Sleep(uint32_t ms) = 0;
};

// The monotonic system clock (nanosecond ticks).
class SystemClock : public Clock {
public:
    int64_t ReadCounter() override;
    int64_t GetFrequency() override;
    void Sleep(uint32_t ms) override;
};

// The clock in use: the system clock unless a test installed another.
Clock& GetClock();
// Installs a clock (null restores the system clock); returns the previous one.
Clock* SetClock(Clock* clock);

// Shorthands through the current clock.
int64_t ReadPerformanceCounter();
int64_t GetPerformanceFrequency();
void Sleep(uint32_t ms);

} // namespace platform
