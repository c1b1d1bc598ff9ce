/*
 * Serves time and sleep requests through one atomic pointer to the current clock. The pointer and
 * the system clock behind it are constant-initialized, so static constructors elsewhere can
 * already use them.
 */
#include "platform/os/Clock.h"

#include <atomic>
#include <ctime>

namespace platform {

int64_t SystemClock::ReadCounter()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

int64_t SystemClock::GetFrequency()
{
    return 1000000000LL;
}

void SystemClock::Sleep(uint32_t ms)
{
    if (ms == 0) {
        sched_yield();
        return;
    }
    timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep writes the unslept remainder back into wait, so a signal doesn't restart the full
    // time: 1500 ms starts as 1 s and 500000000 ns.
    while (nanosleep(&wait, &wait) != 0) {
    }
}

namespace {

// Never destroyed: destructors and threads that run late in the exit still read the time.
union LastingSystemClock {
    SystemClock m_clock;
    constexpr LastingSystemClock() : m_clock() { }
    ~LastingSystemClock() { }
};

constinit LastingSystemClock g_SystemClock;
std::atomic<Clock*> g_Clock{&g_SystemClock.m_clock};

} // namespace

Clock& GetClock()
{
    return *g_Clock.load(std::memory_order_acquire);
}

Clock* SetClock(Clock* clock)
{
    // Nothing is deleted here, so an installed clock must outlive its last use.
    return g_Clock.exchange(clock ? clock : &g_SystemClock.m_clock, std::memory_order_acq_rel);
}

int64_t ReadPerformanceCounter()
{
    return GetClock().ReadCounter();
}

int64_t GetPerformanceFrequency()
{
    return GetClock().GetFrequency();
}

void Sleep(uint32_t ms)
{
    GetClock().Sleep(ms);
}

} // namespace platform
