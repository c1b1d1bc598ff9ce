/*
 * Keeps the bounds and fill counts of a buffer and an overflow range, and commits pages through
 * the platform layer on request.
 */
#include "core/MemoryArena.h"

#include "platform/os/VirtualMemory.h"

void MemoryArena::Init(void* buffer, int32_t size, void* overflowBase, int32_t overflowSize)
{
    m_buffer = buffer;
    m_used = 0;
    m_size = size;
    m_overflowBase = overflowBase;
    m_overflowUsed = 0;
    m_overflowSize = overflowSize;
}

bool MemoryArena::CommitOverflowPages(int32_t offset, int32_t size)
{
    // Subtracting avoids the integer overflow of offset + size: with an overflow size of 100 and
    // offset 60, sizes up to 40 pass.
    if (!m_overflowBase || offset < 0 || size <= 0 || offset > m_overflowSize || size > m_overflowSize - offset)
        return false;
    return CommitPages(static_cast<char*>(m_overflowBase) + offset, static_cast<size_t>(size));
}

bool MemoryArena::CommitPages(void* address, size_t size)
{
    return platform::CommitVirtualMemory(address, size);
}
