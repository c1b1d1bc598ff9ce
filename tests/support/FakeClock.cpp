#include "support/FakeClock.h"

FakeClock::FakeClock(int64_t frequency, int64_t start) : m_Frequency(frequency), m_Counter(start)
{
}

void FakeClock::Sleep(uint32_t ms)
{
    ++m_SleepCalls;
    m_SleptMs += ms;
    AdvanceMs(ms);
}

void FakeClock::AdvanceSeconds(double seconds)
{
    m_Counter += static_cast<int64_t>(seconds * static_cast<double>(m_Frequency));
}
