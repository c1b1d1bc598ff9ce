#pragma once

#include "platform/os/Mutex.h"

// A re-entrant lock: the owning thread may enter it again; each Enter needs a Leave.
class CriticalSection {
public:
    CriticalSection() = default;
    ~CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() { m_section.Lock(); }
    void Leave() { m_section.Unlock(); }

private:
    platform::OsMutex m_section;
};
