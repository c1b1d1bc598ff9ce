/*
 * Measures the seconds between ticks and gathers their statistics; Restart comes first, since it
 * sets the count that the first tick is measured from.
 */
#include "render/FrameTimer.h"

#include "platform/os/Clock.h"

#include <cfloat>

void FrameTimer::Restart()
{
    m_minimum = FLT_MAX;
    m_maximum = FLT_MIN;
    m_total = 0.0f;
    m_count = 0;
    m_lastCount = platform::ReadPerformanceCounter();
}

float FrameTimer::Tick()
{
    const int64_t now = platform::ReadPerformanceCounter();
    const int64_t frequency = platform::GetPerformanceFrequency();
    // 50000 counts at 10000000 per second give 0.005; a frequency of 0 or less gives 0.
    const float seconds = frequency > 0
        ? static_cast<float>(static_cast<double>(now - m_lastCount) / static_cast<double>(frequency))
        : 0.0f;
    if (seconds < m_minimum)
        m_minimum = seconds;
    if (seconds > m_maximum)
        m_maximum = seconds;
    m_total += seconds;
    ++m_count;
    m_lastCount = now;
    return seconds;
}
