#pragma once

#include "core/HeapPoison.h"

#include <cstddef>
#include <cstdint>

class NamedHeap;

// Fixed-size blocks carved from one stretch of a heap. Slot 0 of the storage is never
// handed out, so every block lies strictly between storage begin and storage end.
class SmallBlockPool {
public:
    using AllocateFunction = void* (*)(NamedHeap* heap, size_t size);
    // Blocks of the pool that threads hold in their caches (taken from the pool, not yet
    // handed out); installed by the heap manager, which keeps those caches.
    using CachedCountFunction = int32_t (*)(const SmallBlockPool* pool);

    SmallBlockPool() = default;

    // Sets the block size and slot count (blocks + 1); storage comes later.
    void Initialize(int32_t blockSize, int32_t blockCount);
    // Takes block size x slot count bytes through the function; slots 1..n are handed out
    // in address order. False when the storage was refused, when the pool already has
    // storage or has no blocks.
    bool CreateStorage(AllocateFunction allocate, NamedHeap* heap);
    // A free block, or null when the pool is exhausted or not configured.
    HEAP_INTERNAL void* Pop()
    {
        void* block = m_freeHead;
        if (!block)
            return PopUnused();
        m_freeHead = *static_cast<void**>(block);
        ++m_used;
        return block;
    }
    // Takes the block back; false when the address is not the pool's.
    HEAP_INTERNAL bool Push(void* address)
    {
        if (!Contains(address))
            return false;
        *static_cast<void**>(address) = m_freeHead;
        m_freeHead = address;
        --m_used;
        return true;
    }
    // Up to count free blocks as a chain linked through their first word (the last links to
    // null); the number taken.
    int32_t PopChain(void*& chain, int32_t count);
    // Takes back a chain of count blocks of this pool linked through their first word.
    void PushChain(void* first, void* last, int32_t count);
    // True when begin < address < end.
    bool Contains(const void* address) const
    {
        const char* p = static_cast<const char*>(address);
        return m_storageBegin && p > m_storageBegin && p < m_storageEnd;
    }

    int32_t GetBlockSize() const { return m_blockSize; }
    int32_t GetSlotCount() const { return m_slotCount; }
    // Blocks handed out (those waiting in thread caches are free).
    int32_t GetUsed() const { return m_used - (s_cachedCount != nullptr ? s_cachedCount(this) : 0); }
    bool HasStorage() const { return m_storageBegin != nullptr; }
    const char* GetStorageBegin() const { return m_storageBegin; }
    const char* GetStorageEnd() const { return m_storageEnd; }

    static void SetCachedCountFunction(CachedCountFunction function) { s_cachedCount = function; }

private:
    // The next slot never handed out, or null once every slot has been.
    void* PopUnused();

    int32_t m_blockSize = 0;
    int32_t m_slotCount = 1;
    int32_t m_used = 0;
    char* m_storageBegin = nullptr;
    char* m_storageEnd = nullptr;
    // Blocks given back, the last first; the slots never handed out follow them, from
    // m_unused up, in address order. They are not linked until taken, so a pool's pages are
    // not written before its blocks are used.
    void* m_freeHead = nullptr;
    char* m_unused = nullptr;

    static inline CachedCountFunction s_cachedCount = nullptr;
};
