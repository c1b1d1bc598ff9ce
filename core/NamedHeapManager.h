#pragma once

#include "core/CriticalSection.h"
#include "core/NamedHeap.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace heapdetail {

// Each thread's stack of current heaps. Plain data, so it needs no construction and stays
// usable while the thread exits; inline so that reading the current heap is a few loads.
struct ThreadHeapStack
{
    int32_t depth;
    NamedHeap* heaps[32];
};

inline thread_local ThreadHeapStack t_heapStack = {};

} // namespace heapdetail

// Owns the process's named heaps and each thread's stack of current heaps.
//
// The heaps are carved from one region reserved on first use, each starting on a 64 KB
// granule; a table from granule to heap and pool finds the owner of a freed address in one
// load. Each thread keeps a small cache of pool blocks per heap and size class, filled from
// and given back to the pools in batches under the heap's lock, and given back when the
// thread ends; blocks waiting in a cache count as free in their pool.
//
// Each thread also keeps the general blocks it frees (payloads up to GeneralCacheLimit) per
// heap and payload size, and serves a request of exactly that rounded size from them without
// the heap's lock. They count as free in their heap and go back to its free list in batches:
// when a size holds too many or the thread's cache of the heap too many bytes, when the thread
// ends, and when any thread finds the heap unable to serve a request (before it fails or turns
// to a fallback heap).
class NamedHeapManager {
public:
    static constexpr int32_t MaxHeaps = 20;
    static constexpr int32_t HeapStackDepth = 32;
    static_assert(sizeof(heapdetail::ThreadHeapStack::heaps) == HeapStackDepth * sizeof(NamedHeap*));
    // Heap id that stands for no heap.
    static constexpr uint8_t NoHeapId = 255;
    static constexpr uint32_t GranuleShift = 16;
    static constexpr size_t GranuleSize = size_t{1} << GranuleShift;
    // Room for every heap the engine creates; a heap that does not fit gets a block of its own.
    static constexpr size_t RegionSize = size_t{96} << 20;
    // Blocks a thread cache moves at once, and the most it holds per heap and size class.
    static constexpr int32_t CacheBatch = 32;
    static constexpr int32_t CacheCapacity = 2 * CacheBatch;
    // Threads that may keep caches; later threads use the pools directly.
    static constexpr int32_t MaxCachingThreads = 64;
    // Frees a sanitized build holds back per thread before the blocks are given back.
    static constexpr int32_t QuarantineLength = 32;
    // Largest payload of a general block a thread cache keeps, the most blocks of one payload
    // size it keeps per heap, and the most bytes per heap: the heap's size / GeneralCacheShare,
    // at most GeneralCacheBytes.
    static constexpr uint32_t GeneralCacheLimit = 4096;
    static constexpr int32_t GeneralCacheDepth = 16;
    static constexpr int32_t GeneralCacheShare = 16;
    static constexpr int32_t GeneralCacheBytes = 512 * 1024;

    // The one manager, built on first use with heap "Engine" current on that thread.
    static NamedHeapManager& Instance()
    {
        NamedHeapManager* manager = s_instance.load(std::memory_order_acquire);
        return manager != nullptr ? *manager : Create();
    }

    // Gives the calling thread's held-back frees (its cache of general blocks and a sanitized
    // build's quarantine) to their heaps now, so the heaps' free lists are what the fit rules
    // alone would have made.
    void FlushThreadFrees();

    // The heap in a slot, or null for an index outside the table.
    NamedHeap* GetHeap(int32_t index) { return index >= 0 && index < MaxHeaps ? &m_heaps[index] : nullptr; }
    // The first created heap with exactly this name, or null.
    NamedHeap* FindHeap(const char* name);
    // The first created heap holding the address, or null.
    NamedHeap* FindHeapByAddress(const void* address);
    // Top of the calling thread's heap stack; the fallback heap when the stack is empty
    // or deeper than HeapStackDepth.
    NamedHeap* GetCurrentHeap()
    {
        const heapdetail::ThreadHeapStack& stack = heapdetail::t_heapStack;
        const uint32_t top = static_cast<uint32_t>(stack.depth) - 1u;
        return top < static_cast<uint32_t>(HeapStackDepth) ? stack.heaps[top] : m_fallbackHeap;
    }
    // Pushes a heap on the calling thread's stack. Past HeapStackDepth the push is only
    // counted (its pop undoes it) and the thread is served by the fallback heap.
    void PushHeap(NamedHeap* heap)
    {
        heapdetail::ThreadHeapStack& stack = heapdetail::t_heapStack;
        if (stack.depth < HeapStackDepth)
            stack.heaps[stack.depth] = heap;
        ++stack.depth;
    }
    // Pops the calling thread's stack; an empty stack stays empty.
    void PopHeap()
    {
        heapdetail::ThreadHeapStack& stack = heapdetail::t_heapStack;
        if (stack.depth > 0)
            --stack.depth;
    }
    // Depth of the calling thread's stack, counting refused pushes.
    int32_t GetHeapStackDepth() const { return heapdetail::t_heapStack.depth; }

    // Current heap, then the given fallback, then the manager's fallback; null when all fail.
    void* Allocate(size_t size, NamedHeap* fallback);
    // Frees in the owning heap; null and addresses no heap owns are ignored.
    void Free(void* address);
    // Whether the address lies inside one of the heaps.
    bool Owns(const void* address)
    {
        const uintptr_t offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(m_region);
        return offset < m_regionUsed || (address != nullptr && FindHeapByAddress(address) != nullptr);
    }
    // Resizes in the owning heap, else moves the block to a fallback heap; null when
    // nothing can hold it (the old block stays).
    void* Reallocate(void* address, size_t size, NamedHeap* fallback);
    // Says on stderr, once per heap, that the calling thread's current heap (and the
    // fallbacks) could not serve a request: the heap's name, its size and the request's.
    void ReportFull(size_t request);

    // Creates heaps 1 to 7 and makes "Overflow" the fallback heap; later calls do nothing.
    void CreateGameHeaps();
    NamedHeap* GetFallbackHeap() const { return m_fallbackHeap; }
    int32_t GetHeapCount() const { return m_heapCount; }

    // One thread's cache of pool blocks, and of general blocks per heap (defined with the
    // manager's code).
    struct ThreadCache;
    struct GeneralCache;

private:
    NamedHeapManager();
    static NamedHeapManager& Create();
    NamedHeap* CreateHeap(const char* name, uint32_t size, bool firstFit);
    void AddPools(NamedHeap* heap, const int32_t (*pools)[2]);
    // Fills the granule entries of a heap carved from the region.
    void MarkGranules(const NamedHeap* heap);

    void* AllocateSlow(size_t size, NamedHeap* fallback, NamedHeap* current);
    // The heap's block for the request: from the calling thread's cache of general blocks, else
    // from the heap, else from the heap once every thread's held-back frees of it are back.
    void* AllocateIn(NamedHeap& heap, size_t size);
    // A general block of exactly the request's rounded size from the calling thread's cache.
    void* TakeCachedGeneral(NamedHeap& heap, size_t size);
    // Keeps a freed general block in the calling thread's cache; false when it is not kept.
    bool CacheGeneral(NamedHeap& heap, void* address);
    GeneralCache* MakeGeneralCache(ThreadCache& cache, int32_t id);
    // Gives every thread's held-back frees of the heap back to it; false when there were none.
    bool Reclaim(NamedHeap& heap);
    static int32_t CachedGeneralBytes(const NamedHeap* heap);
    // A block of the pool for the calling thread's cache (which it registers first), or null.
    void* RefillCache(NamedHeap& heap, int32_t pool);
    void FreeInRegion(void* address, uint64_t entry, uint32_t owner);
    // The pool of a region address whose granule names the owner, or -1 for a general block.
    int32_t PoolInRegion(NamedHeap& heap, const void* address, uint32_t owner) const;
    // Frees without the quarantine.
    void FreeNow(void* address);
    // A sanitized build's free: checks and poisons the block and holds it back in the calling
    // thread's quarantine; false when the block is to be freed now.
    bool Quarantine(void* address);
    void ReleaseQuarantined(ThreadCache& cache, void* address);
    void FlushQuarantine(ThreadCache& cache);
    void CacheFreeSlow(NamedHeap& heap, int32_t pool, void* address);
    // Gives up to count blocks of the cache's bin for heap id and pool back to the pool.
    void SpillCache(ThreadCache& cache, int32_t id, int32_t pool, int32_t count);
    // True when the cache may hold blocks (registering it the first time).
    bool RegisterCache(ThreadCache& cache);
    void ReleaseCache(ThreadCache& cache);
    // Gives every block the thread holds of the heap in its general cache back to the heap.
    void EmptyGeneralCache(int32_t id, GeneralCache& general);
    static int32_t CachedBlocks(const SmallBlockPool* pool);

    friend struct ThreadCacheRelease;

    int32_t m_heapCount = 0;
    NamedHeap m_heaps[MaxHeaps];
    NamedHeap* m_fallbackHeap = nullptr;

    // The region's block as the C library gave it, and its first granule.
    void* m_regionBlock = nullptr;
    char* m_region = nullptr;
    size_t m_regionUsed = 0;
    // Per granule of the region: its heap and which pool or general blocks own which part.
    uint64_t m_granules[RegionSize >> GranuleShift] = {};
    // Pools of each heap when its granules were marked; a heap that got pools since is
    // searched by range.
    int32_t m_markedPools[MaxHeaps] = {};

    // Bumped when a pool runs dry, so threads give back what their caches hold of it.
    std::atomic<uint32_t> m_dryEpoch[MaxHeaps][NamedHeap::PoolCount] = {};
    CriticalSection m_cacheLock;
    ThreadCache* m_caches[MaxCachingThreads] = {};
    int32_t m_cacheCount = 0;

    static inline std::atomic<NamedHeapManager*> s_instance{nullptr};
};
