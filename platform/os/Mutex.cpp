#include "platform/os/Mutex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// Spins before sleeping: most holders of the engine's locks let go within a few hundred cycles.
constexpr int SpinCount = 100;

} // namespace

bool OsMutex::TryLock()
{
    const pthread_t self = pthread_self();
    if (m_owner.load(std::memory_order_relaxed) == self) {
        ++m_depth;
        return true;
    }
    uint32_t expected = Free;
    if (!m_state.compare_exchange_strong(expected, Held, std::memory_order_acquire, std::memory_order_relaxed))
        return false;
    m_owner.store(self, std::memory_order_relaxed);
    m_depth = 1;
    return true;
}

void OsMutex::LockContended()
{
    for (int i = 0; i < SpinCount; ++i) {
        uint32_t expected = Free;
        if (m_state.load(std::memory_order_relaxed) == Free &&
            m_state.compare_exchange_weak(expected, Held, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        __builtin_ia32_pause();
    }
    // Marked as waited for; whoever unlocks next wakes one sleeper.
    while (m_state.exchange(HeldWithWaiters, std::memory_order_acquire) != Free)
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_state), FUTEX_WAIT_PRIVATE, HeldWithWaiters, nullptr, nullptr,
                0);
}

void OsMutex::WakeOne()
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_state), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

} // namespace platform
