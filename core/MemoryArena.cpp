#include "core/MemoryArena.h"

#include "platform/VirtualMemory.h"

void MemoryArena::Init(void* buffer, int32_t size, void* overflowBase, int32_t overflowSize)
{
    m_Buffer = buffer;
    m_Used = 0;
    m_Size = size;
    m_OverflowBase = overflowBase;
    m_OverflowUsed = 0;
    m_OverflowSize = overflowSize;
}

bool MemoryArena::CommitOverflowPages(int32_t offset, int32_t size)
{
    if (!m_OverflowBase || offset < 0 || size <= 0 || offset > m_OverflowSize || size > m_OverflowSize - offset)
        return false;
    return CommitPages(static_cast<char*>(m_OverflowBase) + offset, static_cast<size_t>(size));
}

bool MemoryArena::CommitPages(void* address, size_t size)
{
    return platform::CommitVirtualMemory(address, size);
}
