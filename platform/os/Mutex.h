#pragma once

#include <pthread.h>

namespace platform {

// A recursive mutex: the owning thread may lock it again without blocking.
class OsMutex {
public:
    OsMutex();
    ~OsMutex();
    OsMutex(const OsMutex&) = delete;
    OsMutex& operator=(const OsMutex&) = delete;

    void Lock() { pthread_mutex_lock(&m_mutex); }
    void Unlock() { pthread_mutex_unlock(&m_mutex); }
    // True when the lock was taken without waiting.
    bool TryLock();

private:
    pthread_mutex_t m_mutex;
};

} // namespace platform
