#pragma once

#include <cstdint>
#include <pthread.h>

namespace platform {

// A signalled/unsignalled event. An auto-reset event releases one waiter and resets
// itself; a manual-reset event stays signalled until Reset.
class OsEvent {
public:
    static constexpr uint32_t Infinite = 0xFFFFFFFFu;

    OsEvent(bool manualReset, bool initiallySignalled);
    ~OsEvent();
    OsEvent(const OsEvent&) = delete;
    OsEvent& operator=(const OsEvent&) = delete;

    void Set();
    void Reset();
    // Waits until signalled; returns false when the time-out (ms) passed first.
    bool Wait(uint32_t timeoutMs = Infinite);

private:
    pthread_mutex_t m_mutex;
    pthread_cond_t m_cond;
    bool m_manualReset;
    bool m_signalled;
};

} // namespace platform
