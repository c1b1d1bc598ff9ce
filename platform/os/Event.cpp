/*
 * Builds an event from a flag guarded by a mutex and a condition variable that announces its
 * changes. A Set with no waiter is remembered in the flag, and several before a Wait count as one.
 */
#include "platform/os/Event.h"

#include <ctime>

namespace platform {

OsEvent::OsEvent(bool manualReset, bool initiallySignalled)
    : m_manualReset(manualReset), m_signalled(initiallySignalled)
{
    pthread_mutex_init(&m_mutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // Must match the clock Wait takes its deadline from.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&m_cond, &attr);
    pthread_condattr_destroy(&attr);
}

OsEvent::~OsEvent()
{
    pthread_cond_destroy(&m_cond);
    pthread_mutex_destroy(&m_mutex);
}

void OsEvent::Set()
{
    pthread_mutex_lock(&m_mutex);
    m_signalled = true;
    if (m_manualReset)
        pthread_cond_broadcast(&m_cond);
    else
        pthread_cond_signal(&m_cond);
    pthread_mutex_unlock(&m_mutex);
}

void OsEvent::Reset()
{
    pthread_mutex_lock(&m_mutex);
    m_signalled = false;
    pthread_mutex_unlock(&m_mutex);
}

bool OsEvent::Wait(uint32_t timeoutMs)
{
    pthread_mutex_lock(&m_mutex);
    if (timeoutMs == Infinite) {
        while (!m_signalled)
            pthread_cond_wait(&m_cond, &m_mutex);
    } else if (!m_signalled && timeoutMs > 0) {
        timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += timeoutMs / 1000;
        deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
        // Carries into seconds, as a nanosecond field of 1000000000 or more makes the timed wait
        // fail at once: 700000000 plus 500 ms becomes one second and 200000000.
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        while (!m_signalled) {
            if (pthread_cond_timedwait(&m_cond, &m_mutex, &deadline) != 0)
                break;
        }
    }
    // The flag decides, not the wait's result, so a Set that lands as the time runs out still
    // counts.
    const bool signalled = m_signalled;
    if (signalled && !m_manualReset)
        m_signalled = false;
    pthread_mutex_unlock(&m_mutex);
    return signalled;
}

} // namespace platform
