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

int32_t SmallBlockPool::PopChain(void*& chain, int32_t count)
{
    chain = m_freeHead;
    if (chain == nullptr || count <= 0)
        return 0;
    int32_t taken = 1;
    void* last = chain;
    while (taken < count && *static_cast<void**>(last) != nullptr) {
        last = *static_cast<void**>(last);
        ++taken;
    }
    m_freeHead = *static_cast<void**>(last);
    *static_cast<void**>(last) = nullptr;
    m_used += taken;
    return taken;
}

void SmallBlockPool::PushChain(void* first, void* last, int32_t count)
{
    *static_cast<void**>(last) = m_freeHead;
    m_freeHead = first;
    m_used -= count;
}
