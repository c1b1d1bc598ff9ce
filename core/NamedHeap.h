#pragma once

#include "core/HeapPoison.h"
#include "core/ScopedLock.h"
#include "core/SmallBlockPool.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// The header before every general block's payload: eight 32-bit words. Links are byte
// offsets from the heap's first block (NoLink for none), so the header stays 32 bytes.
struct HeapBlockHeader
{
    static constexpr uint32_t Guard = 0xDEADDEAD;
    static constexpr uint32_t NoLink = 0xFFFFFFFF;
    // Free-list links while the block is in use.
    static constexpr uint32_t AllocatedLink = 0xDEADDEAD;

    uint32_t m_guardFront;
    uint32_t m_prevBlock;
    uint32_t m_nextBlock;
    uint32_t m_prevFree;
    uint32_t m_nextFree;
    uint32_t m_sizeWord; // (payload bytes << 1) | in-use bit
    uint32_t m_spare;
    uint32_t m_guardBack;

    // Headers are poisoned for the sanitizer: only the heap's code reads them.
    HEAP_INTERNAL uint32_t GetPayloadSize() const { return m_sizeWord >> 1; }
    HEAP_INTERNAL bool IsInUse() const { return (m_sizeWord & 1u) != 0; }
    HEAP_INTERNAL void SetSize(uint32_t payload, bool inUse) { m_sizeWord = (payload << 1) | (inUse ? 1u : 0u); }
};
static_assert(sizeof(HeapBlockHeader) == 32, "heap block headers are eight 32-bit words");

// One block of memory carved into 32-byte aligned blocks (first or best fit) and up to
// eight small-block pools for requests of 1 to 128 bytes.
//
// The free list is one list, newest first. A best-fit heap also files its free blocks in
// size bins, each kept in free-list order, so a search reads one bin instead of the list:
// exact bins of 32 bytes below 4 KB, four bins per power of two above. A free block of such
// a heap keeps its place in the free list as a key in its spare word (the list runs in rising
// keys) and its bin links in the first eight bytes of its payload.
class NamedHeap {
public:
    static constexpr int32_t HeaderSize = 32;
    static constexpr int32_t PoolCount = 8;
    static constexpr int32_t NameLength = 64;
    static constexpr size_t SmallRequestLimit = 128;
    // Largest heap one block can describe.
    static constexpr uint32_t MaxHeapSize = 0x7FFFFFE0u;
    // Bytes of general blocks (payload and header) that threads hold in their caches: freed, not
    // yet given back to the free list. Installed by the heap manager, which keeps those caches.
    using CachedBytesFunction = int32_t (*)(const NamedHeap* heap);

    NamedHeap() = default;
    ~NamedHeap();
    NamedHeap(const NamedHeap&) = delete;
    NamedHeap& operator=(const NamedHeap&) = delete;

    // Takes one block of size bytes from the system and makes it one free block.
    // False (the heap stays empty and serves nothing) when the block is refused or the
    // heap was already initialised.
    bool Initialize(const char* name, uint32_t size, bool firstFit, uint8_t id);
    // The payload address, or null when nothing fits.
    void* Allocate(size_t size);
    // Gives a block back to its pool or to the free list. Null is ignored.
    void Free(void* address);
    // Resizes a block, in place where it can; null when it cannot (the old block stays).
    void* Reallocate(void* address, size_t size);
    // Usable bytes of a block: its pool's block size or its payload size.
    uint32_t GetBlockSize(const void* address);
    // Configures the pool for block size (16, 32 ... 128) with its storage taken from
    // this heap; false when the size is not one of those, the pool exists, the count
    // is below 1 or the heap cannot hold it.
    bool AddPool(int32_t blockSize, int32_t blockCount);
    // True when first block <= address <= first block + usable bytes.
    bool ContainsAddress(const void* address) const;

    uint8_t GetId() const { return m_id; }
    const char* GetName() const { return m_name; }
    bool IsCreated() const { return m_firstBlock != nullptr; }
    bool IsFirstFit() const { return m_firstFit != 0; }
    int32_t GetTotalBytes() const { return m_totalBytes; }
    int32_t GetUsableBytes() const { return m_usableBytes; }
    // Used bytes plus what alignment cost (blocks that threads hold back after their free, in
    // their caches or a sanitized build's quarantine, are free).
    int32_t GetUsedBytes() const
    {
        return m_usedBytes - m_quarantinedBytes.load(std::memory_order_relaxed) -
            (s_cachedBytes != nullptr ? s_cachedBytes(this) : 0) + m_totalBytes - m_usableBytes;
    }
    int32_t GetConfiguredPoolCount() const { return m_poolCount; }
    // Pool k serves requests of 16k+1 to 16(k+1) bytes.
    const SmallBlockPool& GetPool(int32_t index) const { return m_pools[index]; }

    // Walking the blocks, for statistics and checks.
    const HeapBlockHeader* GetFirstBlock() const { return m_firstBlock; }
    const HeapBlockHeader* GetFreeListHead() const { return m_freeListHead; }
    const HeapBlockHeader* GetNextBlock(const HeapBlockHeader* block) const;
    const HeapBlockHeader* GetNextFree(const HeapBlockHeader* block) const;

    // The pool holding the address, or null.
    const SmallBlockPool* FindPool(const void* address) const
    {
        for (int32_t i = 0; i < m_poolCount; ++i)
            if (m_configuredPools[i]->Contains(address))
                return m_configuredPools[i];
        return nullptr;
    }

private:
    friend class NamedHeapManager;

    static constexpr int32_t ExactBins = 128;
    static constexpr int32_t BinCount = ExactBins + 4 * 19;
    static constexpr int32_t BinWords = (BinCount + 63) / 64;

    // From now on the sanitizer sees the heap's blocks: what is not handed out is poisoned,
    // and a free of a block that is free already or of no block of the heap stops the program.
    void StartPoisoning();
    // Stops with a report when the address is no block of this heap handed out (pool: the
    // pool's index, or -1 for a general block).
    void CheckFree(const void* address, int32_t pool) const;
    // Bytes from the block's start to the end of its slot.
    uint32_t SlotSize(const void* address);
    // As Initialize, over a block the caller owns and keeps.
    bool InitializeOver(const char* name, void* block, uint32_t size, bool firstFit, uint8_t id);
    // Thread caches: up to count blocks of pool k as a chain through their first word
    // (the number taken), and a chain of count blocks given back to pool k.
    int32_t TakePoolBlocks(int32_t k, void*& chain, int32_t count);
    void ReturnPoolBlocks(int32_t k, void* first, void* last, int32_t count);
    // Frees a general block (the address is known not to be a pool block).
    void FreeGeneralBlock(void* address);
    // Frees a chain of general blocks linked through their payloads' first word.
    void FreeGeneralChain(void* chain);
    SmallBlockPool& GetPoolSlot(int32_t k) { return m_pools[k]; }

    HeapBlockHeader* At(uint32_t link) const;
    uint32_t LinkOf(const HeapBlockHeader* block) const;
    HeapBlockHeader* HeaderOf(const void* address) const;
    SmallBlockPool* PoolOf(const void* address);
    void* AllocateGeneral(size_t size);
    void FreeGeneral(HeapBlockHeader* block);
    void UnlinkFree(HeapBlockHeader* block);
    void PushFree(HeapBlockHeader* block);
    void Absorb(HeapBlockHeader* into, HeapBlockHeader* next);
    void InsertFreed(HeapBlockHeader* block);
    void ShrinkInPlace(HeapBlockHeader* block, uint32_t payload);
    // Reallocate's work, with the lock held and the block checked.
    void* Resize(void* address, size_t size);
    static void* AllocateForPool(NamedHeap* heap, size_t size);
    bool SetUp(const char* name, void* block, uint32_t size, bool firstFit, uint8_t id);

    // Size bins of a best-fit heap.
    static int32_t BinOf(uint32_t payload);
    bool IsBinned(const HeapBlockHeader* block) const { return m_firstFit == 0 && block->GetPayloadSize() != 0; }
    uint32_t* BinLinks(HeapBlockHeader* block) const;
    void BinInsert(HeapBlockHeader* block);
    void BinRemove(HeapBlockHeader* block);
    HeapBlockHeader* FindBestFit(uint32_t rounded) const;
    HeapBlockHeader* BestInBin(int32_t bin, uint32_t rounded) const;
    int32_t NextFilledBin(int32_t from) const;
    // A key before every free block: the place of a block pushed on the free-list head.
    uint32_t NewHeadKey();

    CriticalSection m_lock;
    int32_t m_totalBytes = 0;
    int32_t m_usableBytes = 0;
    int32_t m_usedBytes = 0;
    int32_t m_firstFit = 0;
    int32_t m_headerSize = HeaderSize;
    HeapBlockHeader* m_firstBlock = nullptr;
    HeapBlockHeader* m_freeListHead = nullptr;
    uint8_t m_id = 255;
    char m_name[NameLength] = {};
    SmallBlockPool m_pools[PoolCount];
    int32_t m_poolCount = 0;
    SmallBlockPool* m_configuredPools[PoolCount] = {};
    void* m_systemBlock = nullptr;
    bool m_ownsBlock = false;

    uint32_t m_binHeads[BinCount];
    uint64_t m_binMap[BinWords] = {};
    uint32_t m_nextKey = 0;

    // A sanitized build's poisoning, and the general blocks the manager holds back after their
    // free (counted free, not yet given back).
    bool m_poison = false;
    std::atomic<int32_t> m_quarantinedBytes{0};

    static inline CachedBytesFunction s_cachedBytes = nullptr;
};
