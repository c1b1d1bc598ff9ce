#include "core/CriticalSection.h"

void CriticalSection::Enter()
{
    m_Section.Lock();
}

void CriticalSection::Leave()
{
    m_Section.Unlock();
}
