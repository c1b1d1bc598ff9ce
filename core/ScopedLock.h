#pragma once

#include "core/CriticalSection.h"

// Holds a critical section for the lifetime of the scope.
class ScopedLock {
public:
    explicit ScopedLock(CriticalSection* section) : m_section(section) { m_section->Enter(); }
    explicit ScopedLock(CriticalSection& section) : ScopedLock(&section) { }
    ~ScopedLock() { m_section->Leave(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CriticalSection* m_section;
};
