#pragma once

#include <atomic>
#include <cstdint>

// A re-entrant lock for short stretches of work (a heap's free list): a waiting thread spins
// a little, then yields, instead of sleeping in the kernel. Each Enter needs a Leave.
class RecursiveSpinLock {
public:
    RecursiveSpinLock() = default;
    RecursiveSpinLock(const RecursiveSpinLock&) = delete;
    RecursiveSpinLock& operator=(const RecursiveSpinLock&) = delete;

    void Enter()
    {
        const uint32_t self = ThreadTag();
        if (m_owner.load(std::memory_order_relaxed) == self) {
            ++m_depth;
            return;
        }
        uint32_t expected = 0;
        if (!m_owner.compare_exchange_weak(expected, self, std::memory_order_acquire, std::memory_order_relaxed))
            Wait(self);
        m_depth = 1;
    }

    void Leave()
    {
        if (--m_depth == 0)
            m_owner.store(0, std::memory_order_release);
    }

private:
    // A number of the calling thread, never 0.
    static uint32_t ThreadTag();
    void Wait(uint32_t self);

    std::atomic<uint32_t> m_owner{0};
    uint32_t m_depth = 0;
};

// Holds a spin lock for the lifetime of the scope.
class ScopedSpinLock {
public:
    explicit ScopedSpinLock(RecursiveSpinLock& lock) : m_lock(lock) { m_lock.Enter(); }
    ~ScopedSpinLock() { m_lock.Leave(); }
    ScopedSpinLock(const ScopedSpinLock&) = delete;
    ScopedSpinLock& operator=(const ScopedSpinLock&) = delete;

private:
    RecursiveSpinLock& m_lock;
};
