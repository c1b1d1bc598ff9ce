#include "core/SmallBlockPool.h"

void SmallBlockPool::Initialize(int32_t blockSize, int32_t blockCount)
{
    m_blockSize = blockSize;
    m_slotCount = blockCount + 1;
}

bool SmallBlockPool::CreateStorage(AllocateFunction allocate, NamedHeap* heap)
{
    if (m_storageBegin || m_slotCount < 2 || m_blockSize <= 0)
        return false;
    const size_t bytes = static_cast<size_t>(m_blockSize) * static_cast<size_t>(m_slotCount);
    char* storage = static_cast<char*>(allocate(heap, bytes));
    if (!storage)
        return false;
    m_storageBegin = storage;
    m_storageEnd = storage + bytes;
    m_used = 0;
    // Slot 0 stays unused; slots 1..n are linked in address order.
    void* next = nullptr;
    for (int32_t slot = m_slotCount - 1; slot >= 1; --slot) {
        char* block = storage + static_cast<size_t>(slot) * static_cast<size_t>(m_blockSize);
        *reinterpret_cast<void**>(block) = next;
        next = block;
    }
    m_freeHead = next;
    return true;
}

void* SmallBlockPool::Pop()
{
    void* block = m_freeHead;
    if (!block)
        return nullptr;
    m_freeHead = *static_cast<void**>(block);
    ++m_used;
    return block;
}

bool SmallBlockPool::Push(void* address)
{
    if (!Contains(address))
        return false;
    *static_cast<void**>(address) = m_freeHead;
    m_freeHead = address;
    --m_used;
    return true;
}

bool SmallBlockPool::Contains(const void* address) const
{
    const char* p = static_cast<const char*>(address);
    return m_storageBegin && p > m_storageBegin && p < m_storageEnd;
}
