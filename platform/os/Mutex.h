#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace platform {

// A recursive mutex: the owning thread may lock it again without blocking. An uncontended
// lock and unlock are one atomic operation each and no call into the C library's lock;
// a waiter sleeps on a futex.
class OsMutex {
public:
    OsMutex() = default;
    ~OsMutex() = default;
    OsMutex(const OsMutex&) = delete;
    OsMutex& operator=(const OsMutex&) = delete;

    void Lock()
    {
        const pthread_t self = pthread_self();
        if (m_owner.load(std::memory_order_relaxed) == self) {
            ++m_depth;
            return;
        }
        uint32_t expected = Free;
        if (!m_state.compare_exchange_strong(expected, Held, std::memory_order_acquire, std::memory_order_relaxed))
            LockContended();
        m_owner.store(self, std::memory_order_relaxed);
        m_depth = 1;
    }
    void Unlock()
    {
        if (--m_depth > 0)
            return;
        m_owner.store(pthread_t{}, std::memory_order_relaxed);
        if (m_state.exchange(Free, std::memory_order_release) == HeldWithWaiters)
            WakeOne();
    }
    // True when the lock was taken without waiting.
    bool TryLock();

private:
    static constexpr uint32_t Free = 0;
    static constexpr uint32_t Held = 1;
    static constexpr uint32_t HeldWithWaiters = 2;

    void LockContended();
    void WakeOne();

    std::atomic<uint32_t> m_state{Free};
    // The holding thread, or none; only the holder writes its own id here, so a thread that
    // reads its own id holds the lock.
    std::atomic<pthread_t> m_owner{pthread_t{}};
    uint32_t m_depth = 0;
};

} // namespace platform
