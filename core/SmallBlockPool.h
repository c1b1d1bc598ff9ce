#pragma once

#include <cstddef>
#include <cstdint>

class NamedHeap;

// Fixed-size blocks carved from one stretch of a heap. Slot 0 of the storage is never
// handed out, so every block lies strictly between storage begin and storage end.
class SmallBlockPool {
public:
    using AllocateFunction = void* (*)(NamedHeap* heap, size_t size);

    SmallBlockPool() = default;

    // Sets the block size and slot count (blocks + 1); storage comes later.
    void Initialize(int32_t blockSize, int32_t blockCount);
    // Takes block size x slot count bytes through the function and threads slots 1..n
    // into the free list in address order. False when the storage was refused, when the
    // pool already has storage or has no blocks.
    bool CreateStorage(AllocateFunction allocate, NamedHeap* heap);
    // A free block, or null when the pool is exhausted or not configured.
    void* Pop();
    // Takes the block back; false when the address is not the pool's.
    bool Push(void* address);
    // True when begin < address < end.
    bool Contains(const void* address) const;

    int32_t GetBlockSize() const { return m_blockSize; }
    int32_t GetSlotCount() const { return m_slotCount; }
    int32_t GetUsed() const { return m_used; }
    bool HasStorage() const { return m_storageBegin != nullptr; }

private:
    int32_t m_blockSize = 0;
    int32_t m_slotCount = 1;
    int32_t m_used = 0;
    char* m_storageBegin = nullptr;
    char* m_storageEnd = nullptr;
    void* m_freeHead = nullptr;
};
