/*
 * Turns performance counter ticks into laps in seconds. Lap measures and AddLap takes a given
 * length, but both end in Record, which updates the statistics and starts the next lap.
 */
#include "core/Timer.h"

#include "platform/os/Clock.h"

#include <atomic>
#include <cfloat>

namespace {

// Ticks per second, shared by all timers; 0 means not read yet, and GetFrequency then asks the
// platform directly.
std::atomic<int64_t> g_Frequency{0};

} // namespace

Timer::Timer()
{
    if (g_Frequency.load(std::memory_order_relaxed) == 0)
        g_Frequency.store(platform::GetPerformanceFrequency(), std::memory_order_relaxed);
    Init();
}

void Timer::Init()
{
    m_total = 0.0f;
    m_minimumLap = FLT_MAX;
    m_maximumLap = FLT_MIN;
    m_lapCount = 0;
    Restart();
}

void Timer::Restart()
{
    m_startCount = ReadPerformanceCounter();
}

float Timer::Lap()
{
    const int64_t now = ReadPerformanceCounter();
    // Divides in long double and narrows only the result: 25,000 ticks at 10,000,000 per second
    // give 0.0025.
    const long double elapsed = static_cast<long double>(now - m_startCount) / static_cast<long double>(GetFrequency());
    Record(static_cast<float>(elapsed), now);
    return static_cast<float>(elapsed);
}

float Timer::AddLap(float seconds)
{
    Record(seconds, ReadPerformanceCounter());
    return seconds;
}

void Timer::Record(float seconds, int64_t now)
{
    if (seconds < m_minimumLap)
        m_minimumLap = seconds;
    if (seconds > m_maximumLap)
        m_maximumLap = seconds;
    ++m_lapCount;
    // The reading that ended this lap starts the next, so no time falls between laps.
    m_startCount = now;
    m_total += seconds;
}

int64_t Timer::ReadPerformanceCounter()
{
    return platform::ReadPerformanceCounter();
}

int64_t Timer::GetFrequency()
{
    const int64_t frequency = g_Frequency.load(std::memory_order_relaxed);
    return frequency != 0 ? frequency : platform::GetPerformanceFrequency();
}
