#include "core/Timer.h"

#include "platform/Clock.h"

#include <atomic>
#include <cfloat>

namespace {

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
    m_Total = 0.0f;
    m_MinimumLap = FLT_MAX;
    m_MaximumLap = FLT_MIN;
    m_LapCount = 0;
    Restart();
}

void Timer::Restart()
{
    m_StartCount = ReadPerformanceCounter();
}

float Timer::Lap()
{
    const int64_t now = ReadPerformanceCounter();
    const long double elapsed =
        static_cast<long double>(now - m_StartCount) / static_cast<long double>(GetFrequency());
    const float seconds = static_cast<float>(elapsed);
    if (seconds < m_MinimumLap)
        m_MinimumLap = seconds;
    if (seconds > m_MaximumLap)
        m_MaximumLap = seconds;
    ++m_LapCount;
    m_StartCount = now;
    m_Total += seconds;
    return seconds;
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
