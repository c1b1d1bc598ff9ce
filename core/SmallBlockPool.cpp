/*
 * Serves equal-sized blocks singly or in chains, first those given back, then slots never used.
 * Initialize sets the sizes, and CreateStorage must follow before blocks can be had. No method
 * takes a lock, so callers must keep threads apart.
 */
#include "core/SmallBlockPool.h"

// Free blocks are poisoned for the sanitizer; the pool links them through their first word.
HEAP_INTERNAL_BEGIN

void SmallBlockPool::Initialize(int32_t blockSize, int32_t blockCount)
{
    // A block must have room for a pointer, since free blocks store their link in the first word.
    m_blockSize = blockSize;
    m_slotCount = blockCount + 1;
}

bool SmallBlockPool::CreateStorage(AllocateFunction allocate, NamedHeap* heap)
{
    if (m_storageBegin || m_slotCount < 2 || m_blockSize <= 0)
        return false;
    // With size 16 and 3 blocks this is 64 bytes, and the blocks start at offsets 16, 32 and 48.
    const size_t bytes = static_cast<size_t>(m_blockSize) * static_cast<size_t>(m_slotCount);
    char* storage = static_cast<char*>(allocate(heap, bytes));
    if (!storage)
        return false;
    m_storageBegin = storage;
    m_storageEnd = storage + bytes;
    m_used = 0;
    // Slot 0 stays unused.
    m_freeHead = nullptr;
    m_unused = storage + m_blockSize;
    return true;
}

void* SmallBlockPool::PopUnused()
{
    if (m_unused >= m_storageEnd)
        return nullptr;
    void* block = m_unused;
    m_unused += m_blockSize;
    ++m_used;
    return block;
}

int32_t SmallBlockPool::PopChain(void*& chain, int32_t count)
{
    chain = nullptr;
    if (count <= 0)
        return 0;
    int32_t taken = 0;
    void* last = nullptr;
    if (m_freeHead != nullptr) {
        chain = m_freeHead;
        last = chain;
        taken = 1;
        while (taken < count && *static_cast<void**>(last) != nullptr) {
            last = *static_cast<void**>(last);
            ++taken;
        }
        // The rest of the list stays with the pool; this must read the link before it is
        // overwritten below.
        m_freeHead = *static_cast<void**>(last);
    }
    // The given-back blocks are followed by the slots never handed out, linked as taken.
    while (taken < count && m_unused < m_storageEnd) {
        if (last != nullptr)
            *static_cast<void**>(last) = m_unused;
        else
            chain = m_unused;
        last = m_unused;
        m_unused += m_blockSize;
        ++taken;
    }
    if (last != nullptr)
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

HEAP_INTERNAL_END
