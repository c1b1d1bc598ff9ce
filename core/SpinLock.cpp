/*
 * Gives threads the numbers that mark a lock's owner and supplies the slow path that Enter takes
 * once its own single attempt fails.
 */
#include "core/SpinLock.h"

#include <sched.h>

namespace {

std::atomic<uint32_t> g_nextTag{1};
thread_local uint32_t t_tag = 0;

} // namespace

uint32_t RecursiveSpinLock::ThreadTag()
{
    if (t_tag == 0)
        t_tag = g_nextTag.fetch_add(1, std::memory_order_relaxed);
    return t_tag;
}

void RecursiveSpinLock::Wait(uint32_t self)
{
    for (uint32_t spins = 0;; ++spins) {
        // The plain load comes first because a failed exchange would keep pulling the cache line
        // between waiting threads.
        if (m_owner.load(std::memory_order_relaxed) == 0) {
            uint32_t expected = 0;
            if (m_owner.compare_exchange_weak(expected, self, std::memory_order_acquire, std::memory_order_relaxed))
                return;
        }
        if (spins < 16)
            __builtin_ia32_pause();
        else
            sched_yield();
    }
}
