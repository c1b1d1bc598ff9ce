/*
 * Wraps a recursive pthread mutex: a thread may lock it again while holding it, and must unlock it
 * once for each lock.
 */
#include "platform/OsMutex.h"

namespace platform {

OsMutex::OsMutex()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_Mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

OsMutex::~OsMutex()
{
    pthread_mutex_destroy(&m_Mutex);
}

void OsMutex::Lock()
{
    pthread_mutex_lock(&m_Mutex);
}

void OsMutex::Unlock()
{
    pthread_mutex_unlock(&m_Mutex);
}

// Never waits; a thread already holding the mutex succeeds and owes another Unlock.
bool OsMutex::TryLock()
{
    return pthread_mutex_trylock(&m_Mutex) == 0;
}

} // namespace platform
