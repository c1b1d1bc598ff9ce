#include "core/SmallBlockPool.h"

void SmallBlockPool::Initialize(int32_t blockSize, int32_t blockCount)
{
    m_BlockSize = blockSize;
    m_SlotCount = blockCount + 1;
}

bool SmallBlockPool::CreateStorage(AllocateFunction allocate, NamedHeap* heap)
{
    if (m_StorageBegin || m_SlotCount < 2 || m_BlockSize <= 0)
        return false;
    const size_t bytes = static_cast<size_t>(m_BlockSize) * static_cast<size_t>(m_SlotCount);
    char* storage = static_cast<char*>(allocate(heap, bytes));
    if (!storage)
        return false;
    m_StorageBegin = storage;
    m_StorageEnd = storage + bytes;
    m_Used = 0;
    // Slot 0 stays unused; slots 1..n are linked in address order.
    void* next = nullptr;
    for (int32_t slot = m_SlotCount - 1; slot >= 1; --slot) {
        char* block = storage + static_cast<size_t>(slot) * static_cast<size_t>(m_BlockSize);
        *reinterpret_cast<void**>(block) = next;
        next = block;
    }
    m_FreeHead = next;
    return true;
}

void* SmallBlockPool::Pop()
{
    void* block = m_FreeHead;
    if (!block)
        return nullptr;
    m_FreeHead = *static_cast<void**>(block);
    ++m_Used;
    return block;
}

bool SmallBlockPool::Push(void* address)
{
    if (!Contains(address))
        return false;
    *static_cast<void**>(address) = m_FreeHead;
    m_FreeHead = address;
    --m_Used;
    return true;
}

bool SmallBlockPool::Contains(const void* address) const
{
    const char* p = static_cast<const char*>(address);
    return m_StorageBegin && p > m_StorageBegin && p < m_StorageEnd;
}
