/*
 * A waitable event built from a flag, a mutex and a condition variable: Set and Reset change the
 * flag under the mutex, and Wait sleeps until it is set or the time runs out.
 */
#include "platform/OsEvent.h"

#include <ctime>

namespace platform {

OsEvent::OsEvent(bool manualReset, bool initiallySignalled)
    : m_ManualReset(manualReset), m_Signalled(initiallySignalled)
{
    pthread_mutex_init(&m_Mutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // Wait takes its deadline from the same clock, so setting the system time cannot stretch or
    // cut a timeout.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&m_Cond, &attr);
    pthread_condattr_destroy(&attr);
}

OsEvent::~OsEvent()
{
    pthread_cond_destroy(&m_Cond);
    pthread_mutex_destroy(&m_Mutex);
}

void OsEvent::Set()
{
    pthread_mutex_lock(&m_Mutex);
    m_Signalled = true;
    if (m_ManualReset)
        pthread_cond_broadcast(&m_Cond);
    else
        pthread_cond_signal(&m_Cond);
    pthread_mutex_unlock(&m_Mutex);
}

void OsEvent::Reset()
{
    pthread_mutex_lock(&m_Mutex);
    m_Signalled = false;
    pthread_mutex_unlock(&m_Mutex);
}

bool OsEvent::Wait(uint32_t timeoutMs)
{
    pthread_mutex_lock(&m_Mutex);
    if (timeoutMs == Infinite) {
        while (!m_Signalled)
            pthread_cond_wait(&m_Cond, &m_Mutex);
    } else if (!m_Signalled && timeoutMs > 0) {
        timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += timeoutMs / 1000;
        deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
        // tv_nsec must stay below one second: 2500 ms after 10.7 s gives 12 s and 1200000000 ns,
        // carried to 13 s and 200000000 ns.
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        while (!m_Signalled) {
            if (pthread_cond_timedwait(&m_Cond, &m_Mutex, &deadline) != 0)
                break;
        }
    }
    const bool signalled = m_Signalled;
    // Taken under the lock that saw it, so one Set releases one waiter; two Sets before a Wait
    // count once.
    if (signalled && !m_ManualReset)
        m_Signalled = false;
    pthread_mutex_unlock(&m_Mutex);
    return signalled;
}

} // namespace platform
