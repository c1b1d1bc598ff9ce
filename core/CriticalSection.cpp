/*
 * Forwards entering and leaving the lock to the wrapped platform mutex.
 */
#include "core/CriticalSection.h"

void CriticalSection::Enter()
{
    m_section.Lock();
}

void CriticalSection::Leave()
{
    m_section.Unlock();
}
