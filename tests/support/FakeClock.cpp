/*
 * Moves a simulated counter by hand, so a sleep returns at once with the time already passed.
 */
#include "support/FakeClock.h"

FakeClock::FakeClock(int64_t frequency, int64_t start) : m_frequency(frequency), m_counter(start)
{ }

void FakeClock::Sleep(uint32_t ms)
{
    ++m_sleepCalls;
    m_sleptMs += ms;
    AdvanceMs(ms);
}

void FakeClock::AdvanceSeconds(double seconds)
{
    // Fractions of a tick are cut off: 0.5 s at 1000000000 ticks per second adds 500000000.
    m_counter += static_cast<int64_t>(seconds * static_cast<double>(m_frequency));
}
