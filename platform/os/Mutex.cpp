#include "platform/os/Mutex.h"

namespace platform {

OsMutex::OsMutex()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

OsMutex::~OsMutex()
{
    pthread_mutex_destroy(&m_mutex);
}

bool OsMutex::TryLock()
{
    return pthread_mutex_trylock(&m_mutex) == 0;
}

} // namespace platform
