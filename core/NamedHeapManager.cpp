#include "core/NamedHeapManager.h"

#include "core/Memory.h"
#include "core/ScopedLock.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// The manager links free pool blocks through their first word and reads block headers, all of
// which a sanitized build poisons.
HEAP_INTERNAL_BEGIN

namespace {

// Granule entries. Bits 0-7: heap id. Bits 8-19: the owners of up to three stretches of the
// granule, four bits each: a pool 0..7, GeneralOwner, or SearchOwner when the granule is
// split more often (its pools are then found by range). Bits 24-40 and 41-57: the offsets
// inside the granule where the second and third stretches begin (NoSplit when absent).
constexpr uint64_t GeneralOwner = 8;
constexpr uint64_t SearchOwner = 15;
constexpr uint64_t NoSplit = 0x10000;
constexpr uint32_t OwnerShift = 8;
constexpr uint32_t FirstSplitShift = 24;
constexpr uint32_t SecondSplitShift = 41;
constexpr uint64_t SplitMask = 0x1FFFF;

// The owner of the address inside the granule the entry describes.
uint32_t OwnerIn(uint64_t entry, uintptr_t address)
{
    const uint64_t inside = address & (NamedHeapManager::GranuleSize - 1);
    const uint32_t stretch = static_cast<uint32_t>(inside >= ((entry >> FirstSplitShift) & SplitMask)) +
        static_cast<uint32_t>(inside >= ((entry >> SecondSplitShift) & SplitMask));
    return static_cast<uint32_t>(entry >> (OwnerShift + 4 * stretch)) & 0xFu;
}

struct HeapLayout
{
    const char* name;
    uint32_t size;
    bool firstFit;
    int32_t pools[8][2];
};

const HeapLayout EngineHeap = {
    "Engine",
    0x1000000,
    false,
    {{16, 4000}, {32, 12000}, {48, 6000}, {64, 10000}, {80, 8000}, {96, 1000}, {112, 8000}, {128, 2400}}};

const HeapLayout GameHeaps[] = {
    {"Effects", 0xA00000, true, {{128, 65536}}},
    {"FMOD", 0x40000, true, {}},
    {"Havok", 0x2C00000, true, {}},
    {"Lua",
     0xC00000,
     true,
     {{16, 8000}, {32, 40000}, {48, 20000}, {64, 12000}, {80, 8000}, {96, 6000}, {112, 2000}, {128, 2000}}},
    {"Overflow", 0x800000, true, {}},
    {"Network", 0x40000, true, {}},
    {"UI", 0x40000, true, {}},
};

alignas(NamedHeapManager) unsigned char g_ManagerStorage[sizeof(NamedHeapManager)];

} // namespace

// One thread's cached pool blocks: per heap and size class a chain through the blocks' first
// word. Plain data, so a thread reaches its cache without a check. Only its thread writes it;
// the pool statistics read the counts. A bin takes frees only while its epoch matches the
// manager's for its pool: a cache not yet registered, or switched off, never matches.
struct NamedHeapManager::ThreadCache
{
    enum State : uint8_t { Unregistered = 0, Active = 1, Off = 2 };

    struct Bin
    {
        void* head;
        int32_t count;
        uint32_t epoch;
        // Blocks of the pool in the quarantine (a sanitized build's), also free.
        int32_t quarantined;
    };

    Bin bins[MaxHeaps][NamedHeap::PoolCount];
    // Made on the thread's first cached free of a heap's general block; written under the
    // manager's cache lock.
    GeneralCache* general[MaxHeaps];
    uint8_t state;
    // A sanitized build's last frees, oldest first from ringStart, poisoned and not yet given
    // back, so that a use right after a free finds them poisoned.
    void* ring[QuarantineLength];
    int32_t ringStart;
    int32_t ringCount;
};

// One thread's general blocks of one heap: per payload size (32, 64 ... GeneralCacheLimit) a
// chain through the blocks' first word, newest first. The thread holds the lock around each use,
// and so does a thread that takes the blocks back for the heap; nobody holds it for longer than
// a few links.
struct NamedHeapManager::GeneralCache
{
    static constexpr int32_t Sizes = static_cast<int32_t>(GeneralCacheLimit / NamedHeap::HeaderSize);

    std::atomic<uint32_t> busy;
    // Payload and header bytes held; the heap's reports read it.
    int32_t bytes;
    int32_t budget;
    int32_t counts[Sizes];
    void* heads[Sizes];
};

namespace {

// The spare word of a general block waiting in a thread's cache: in use for the heap, so only
// the caching thread writes it.
constexpr uint32_t CachedSpare = 0xCAC4EDu;

void LockCache(NamedHeapManager::GeneralCache& cache)
{
    while (cache.busy.exchange(1, std::memory_order_acquire) != 0) {
        while (cache.busy.load(std::memory_order_relaxed) != 0)
            __builtin_ia32_pause();
    }
}

void UnlockCache(NamedHeapManager::GeneralCache& cache)
{
    cache.busy.store(0, std::memory_order_release);
}

void AddBytes(NamedHeapManager::GeneralCache& cache, int32_t bytes)
{
    std::atomic_ref<int32_t>(cache.bytes).store(cache.bytes + bytes, std::memory_order_relaxed);
}

// Detaches the blocks of one size past the newest keep, put in front of chain; the new chain.
void* CutSize(NamedHeapManager::GeneralCache& cache, int32_t index, int32_t keep, void* chain)
{
    if (cache.counts[index] <= keep)
        return chain;
    void** link = &cache.heads[index];
    for (int32_t i = 0; i < keep; ++i)
        link = static_cast<void**>(*link);
    void* first = *link;
    *link = nullptr;
    void* last = first;
    while (*static_cast<void**>(last) != nullptr)
        last = *static_cast<void**>(last);
    *static_cast<void**>(last) = chain;
    const int32_t cut = cache.counts[index] - keep;
    cache.counts[index] = keep;
    AddBytes(cache, -cut * ((index + 1) * NamedHeap::HeaderSize + NamedHeap::HeaderSize));
    return first;
}

// Detaches every block, put in front of chain; the new chain.
void* CutAll(NamedHeapManager::GeneralCache& cache, void* chain)
{
    for (int32_t index = 0; index < NamedHeapManager::GeneralCache::Sizes; ++index)
        chain = CutSize(cache, index, 0, chain);
    return chain;
}

int32_t ReadCount(const NamedHeapManager::ThreadCache::Bin& bin)
{
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(bin.count)).load(std::memory_order_relaxed);
}

void WriteCount(NamedHeapManager::ThreadCache::Bin& bin, int32_t count)
{
    std::atomic_ref<int32_t>(bin.count).store(count, std::memory_order_relaxed);
}

int32_t ReadQuarantined(const NamedHeapManager::ThreadCache::Bin& bin)
{
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(bin.quarantined)).load(std::memory_order_relaxed);
}

void WriteQuarantined(NamedHeapManager::ThreadCache::Bin& bin, int32_t count)
{
    std::atomic_ref<int32_t>(bin.quarantined).store(count, std::memory_order_relaxed);
}

} // namespace

// Hands the thread's cache back when the thread ends.
struct ThreadCacheRelease
{
    NamedHeapManager::ThreadCache* cache = nullptr;
    ~ThreadCacheRelease()
    {
        if (cache != nullptr)
            NamedHeapManager::Instance().ReleaseCache(*cache);
    }
};

namespace {

thread_local NamedHeapManager::ThreadCache t_cache;
thread_local ThreadCacheRelease t_cacheRelease;

} // namespace

NamedHeapManager& NamedHeapManager::Create()
{
    // Built in static storage and never destroyed: allocations may come until exit.
    static NamedHeapManager* manager = new (g_ManagerStorage) NamedHeapManager();
    s_instance.store(manager, std::memory_order_release);
    return *manager;
}

NamedHeapManager::NamedHeapManager()
{
    // The region comes from the C library so that leak checkers see what the heaps hold.
    m_regionBlock = std::malloc(RegionSize + GranuleSize);
    if (void* block = m_regionBlock) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(block);
        m_region = reinterpret_cast<char*>((base + GranuleSize - 1) & ~(GranuleSize - 1));
    }
    SmallBlockPool::SetCachedCountFunction(&NamedHeapManager::CachedBlocks);
    NamedHeap::s_cachedBytes = &NamedHeapManager::CachedGeneralBytes;
    // Caches start at epoch 0, which no pool has: a thread's first free registers its cache.
    for (auto& heap : m_dryEpoch)
        for (std::atomic<uint32_t>& epoch : heap)
            epoch.store(1, std::memory_order_relaxed);
    NamedHeap* engine = CreateHeap(EngineHeap.name, EngineHeap.size, EngineHeap.firstFit);
    AddPools(engine, EngineHeap.pools);
    PushHeap(engine);
}

NamedHeap* NamedHeapManager::CreateHeap(const char* name, uint32_t size, bool firstFit)
{
    if (m_heapCount >= MaxHeaps)
        return nullptr;
    NamedHeap* heap = &m_heaps[m_heapCount];
    const uint8_t id = static_cast<uint8_t>(m_heapCount);
    const size_t span = (static_cast<size_t>(size) + GranuleSize - 1) & ~(GranuleSize - 1);
    // A heap whose block the system refuses keeps its slot but serves nothing.
    if (m_region != nullptr && size > 0 && span <= RegionSize - m_regionUsed) {
        if (heap->InitializeOver(name, m_region + m_regionUsed, size, firstFit, id)) {
            m_regionUsed += span;
            MarkGranules(heap);
        }
    } else {
        heap->Initialize(name, size, firstFit, id);
    }
    heap->StartPoisoning();
    ++m_heapCount;
    return heap;
}

void NamedHeapManager::AddPools(NamedHeap* heap, const int32_t (*pools)[2])
{
    if (heap == nullptr)
        return;
    for (int32_t i = 0; i < NamedHeap::PoolCount; ++i) {
        if (pools[i][0] != 0)
            heap->AddPool(pools[i][0], pools[i][1]);
    }
    MarkGranules(heap);
}

void NamedHeapManager::MarkGranules(const NamedHeap* heap)
{
    const char* begin = static_cast<const char*>(heap->m_systemBlock);
    if (begin < m_region || begin >= m_region + m_regionUsed)
        return;
    const uint8_t id = heap->GetId();
    // Each pool claims its storage's whole block, header and rounding included: no general
    // block begins there, so neighbouring claims may meet.
    struct Claim
    {
        uintptr_t begin;
        uintptr_t end;
        uint64_t owner;
    };
    Claim claims[NamedHeap::PoolCount];
    int32_t claimCount = 0;
    for (int32_t k = 0; k < NamedHeap::PoolCount; ++k) {
        const SmallBlockPool& pool = heap->GetPool(k);
        if (!pool.HasStorage())
            continue;
        const uintptr_t low = reinterpret_cast<uintptr_t>(pool.GetStorageBegin()) - NamedHeap::HeaderSize;
        const uintptr_t high = (reinterpret_cast<uintptr_t>(pool.GetStorageEnd()) + NamedHeap::HeaderSize - 1) &
            ~static_cast<uintptr_t>(NamedHeap::HeaderSize - 1);
        claims[claimCount++] = {low, high, static_cast<uint64_t>(k)};
    }
    auto ownerAt = [&](uintptr_t address) {
        for (int32_t i = 0; i < claimCount; ++i)
            if (address >= claims[i].begin && address < claims[i].end)
                return claims[i].owner;
        return GeneralOwner;
    };
    const size_t first = static_cast<size_t>(begin - m_region) >> GranuleShift;
    const size_t count = (static_cast<size_t>(heap->GetTotalBytes()) + GranuleSize - 1) >> GranuleShift;
    for (size_t g = first; g < first + count; ++g) {
        const uintptr_t low = reinterpret_cast<uintptr_t>(m_region) + (g << GranuleShift);
        // Claim edges inside the granule, in address order, where the owner changes.
        uintptr_t edges[2 * NamedHeap::PoolCount];
        int32_t edgeCount = 0;
        for (int32_t i = 0; i < claimCount; ++i)
            for (uintptr_t edge : {claims[i].begin, claims[i].end})
                if (edge > low && edge < low + GranuleSize)
                    edges[edgeCount++] = edge;
        std::sort(edges, edges + edgeCount);
        uint64_t owners[3] = {ownerAt(low), 0, 0};
        uint64_t splits[2] = {NoSplit, NoSplit};
        int32_t stretches = 1;
        for (int32_t e = 0; e < edgeCount; ++e) {
            const uint64_t owner = ownerAt(edges[e]);
            if (owner == owners[stretches - 1])
                continue;
            if (stretches == 3) {
                stretches = 0;
                break;
            }
            splits[stretches - 1] = edges[e] - low;
            owners[stretches++] = owner;
        }
        uint64_t entry = id;
        if (stretches == 0) {
            entry |= SearchOwner << OwnerShift | NoSplit << FirstSplitShift | NoSplit << SecondSplitShift;
        } else {
            for (int32_t i = stretches; i < 3; ++i)
                owners[i] = owners[stretches - 1];
            entry |= owners[0] << OwnerShift | owners[1] << (OwnerShift + 4) | owners[2] << (OwnerShift + 8);
            entry |= splits[0] << FirstSplitShift | splits[1] << SecondSplitShift;
        }
        m_granules[g] = entry;
    }
    m_markedPools[id] = heap->GetConfiguredPoolCount();
}

void NamedHeapManager::CreateGameHeaps()
{
    if (m_heapCount > 1)
        return;
    for (const HeapLayout& layout : GameHeaps) {
        NamedHeap* heap = CreateHeap(layout.name, layout.size, layout.firstFit);
        AddPools(heap, layout.pools);
    }
    NamedHeap* overflow = FindHeap("Overflow");
    m_fallbackHeap = overflow && overflow->IsCreated() ? overflow : nullptr;
}

NamedHeap* NamedHeapManager::FindHeap(const char* name)
{
    if (!name)
        return nullptr;
    for (int32_t i = 0; i < m_heapCount; ++i) {
        if (std::strcmp(m_heaps[i].GetName(), name) == 0)
            return &m_heaps[i];
    }
    return nullptr;
}

NamedHeap* NamedHeapManager::FindHeapByAddress(const void* address)
{
    for (int32_t i = 0; i < m_heapCount; ++i) {
        if (m_heaps[i].ContainsAddress(address))
            return &m_heaps[i];
    }
    return nullptr;
}

// Thread caches.

bool NamedHeapManager::RegisterCache(ThreadCache& cache)
{
    // Only the cache's own thread changes its state.
    if (cache.state != ThreadCache::Unregistered)
        return cache.state == ThreadCache::Active;
    ScopedLock lock(m_cacheLock);
    if (m_cacheCount >= MaxCachingThreads) {
        cache.state = ThreadCache::Off;
        return false;
    }
    m_caches[m_cacheCount++] = &cache;
    // Touching the release record makes the thread hand its cache back when it ends.
    t_cacheRelease.cache = &cache;
    cache.state = ThreadCache::Active;
    return true;
}

void NamedHeapManager::ReleaseCache(ThreadCache& cache)
{
    FlushQuarantine(cache);
    ScopedLock lock(m_cacheLock);
    for (int32_t id = 0; id < MaxHeaps; ++id) {
        for (int32_t k = 0; k < NamedHeap::PoolCount; ++k) {
            SpillCache(cache, id, k, ReadCount(cache.bins[id][k]));
            // Whatever the ending thread frees from now on goes straight back to its pool.
            cache.bins[id][k].epoch = 0;
        }
        if (GeneralCache* general = cache.general[id]) {
            EmptyGeneralCache(id, *general);
            cache.general[id] = nullptr;
            std::free(general);
        }
    }
    cache.state = ThreadCache::Off;
    for (int32_t i = 0; i < m_cacheCount; ++i) {
        if (m_caches[i] == &cache) {
            m_caches[i] = m_caches[--m_cacheCount];
            break;
        }
    }
}

int32_t NamedHeapManager::CachedBlocks(const SmallBlockPool* pool)
{
    NamedHeapManager& manager = Instance();
    for (int32_t id = 0; id < manager.m_heapCount; ++id) {
        for (int32_t k = 0; k < NamedHeap::PoolCount; ++k) {
            if (&manager.m_heaps[id].m_pools[k] != pool)
                continue;
            ScopedLock lock(manager.m_cacheLock);
            int32_t cached = 0;
            for (int32_t i = 0; i < manager.m_cacheCount; ++i)
                cached +=
                    ReadCount(manager.m_caches[i]->bins[id][k]) + ReadQuarantined(manager.m_caches[i]->bins[id][k]);
            return cached;
        }
    }
    return 0;
}

int32_t NamedHeapManager::CachedGeneralBytes(const NamedHeap* heap)
{
    NamedHeapManager& manager = Instance();
    const uint8_t id = heap->GetId();
    if (id >= MaxHeaps || &manager.m_heaps[id] != heap)
        return 0;
    ScopedLock lock(manager.m_cacheLock);
    int32_t bytes = 0;
    for (int32_t i = 0; i < manager.m_cacheCount; ++i)
        if (const GeneralCache* general = manager.m_caches[i]->general[id])
            bytes += std::atomic_ref<int32_t>(const_cast<int32_t&>(general->bytes)).load(std::memory_order_relaxed);
    return bytes;
}

NamedHeapManager::GeneralCache* NamedHeapManager::MakeGeneralCache(ThreadCache& cache, int32_t id)
{
    auto* general = static_cast<GeneralCache*>(std::calloc(1, sizeof(GeneralCache)));
    if (general == nullptr)
        return nullptr;
    general->budget = std::min(m_heaps[id].GetTotalBytes() / GeneralCacheShare, GeneralCacheBytes);
    ScopedLock lock(m_cacheLock);
    cache.general[id] = general;
    return general;
}

void* NamedHeapManager::TakeCachedGeneral(NamedHeap& heap, size_t size)
{
    GeneralCache* general = t_cache.general[heap.GetId()];
    if (general == nullptr)
        return nullptr;
    const uint32_t rounded =
        static_cast<uint32_t>((size + NamedHeap::HeaderSize - 1) & ~size_t{NamedHeap::HeaderSize - 1});
    const int32_t index = static_cast<int32_t>(rounded / NamedHeap::HeaderSize) - 1;
    LockCache(*general);
    void* block = general->heads[index];
    if (block != nullptr) {
        general->heads[index] = *static_cast<void**>(block);
        --general->counts[index];
        AddBytes(*general, -static_cast<int32_t>(rounded + NamedHeap::HeaderSize));
    }
    UnlockCache(*general);
    if (block == nullptr)
        return nullptr;
    heap.HeaderOf(block)->m_spare = 0;
    if constexpr (heappoison::Enabled)
        heappoison::HandOut(block, size, rounded);
    return block;
}

bool NamedHeapManager::CacheGeneral(NamedHeap& heap, void* address)
{
    if ((reinterpret_cast<uintptr_t>(address) & (NamedHeap::HeaderSize - 1)) != 0)
        return false;
    HeapBlockHeader* block = heap.HeaderOf(address);
    const uint32_t payload = block->GetPayloadSize();
    if (payload == 0 || payload > GeneralCacheLimit || !block->IsInUse() ||
        block->m_guardFront != HeapBlockHeader::Guard || block->m_guardBack != HeapBlockHeader::Guard)
        return false;
    // Freed already, and waiting in a cache: left alone rather than kept twice.
    if (block->m_spare == CachedSpare)
        return true;
    ThreadCache& cache = t_cache;
    if (!RegisterCache(cache))
        return false;
    const uint8_t id = heap.GetId();
    GeneralCache* general = cache.general[id];
    if (general == nullptr && (general = MakeGeneralCache(cache, id)) == nullptr)
        return false;
    const int32_t index = static_cast<int32_t>(payload / NamedHeap::HeaderSize) - 1;
    block->m_spare = CachedSpare;
    LockCache(*general);
    *static_cast<void**>(address) = general->heads[index];
    general->heads[index] = address;
    ++general->counts[index];
    AddBytes(*general, static_cast<int32_t>(payload) + NamedHeap::HeaderSize);
    void* spill = nullptr;
    if (general->counts[index] > GeneralCacheDepth) {
        spill = CutSize(*general, index, GeneralCacheDepth / 2, nullptr);
    } else if (general->bytes > general->budget) {
        // The older half of every size goes back (the block just freed stays).
        for (int32_t i = 0; i < GeneralCache::Sizes; ++i)
            spill = CutSize(*general, i, (general->counts[i] + 1) / 2, spill);
    }
    UnlockCache(*general);
    if (spill != nullptr)
        heap.FreeGeneralChain(spill);
    return true;
}

bool NamedHeapManager::Reclaim(NamedHeap& heap)
{
    bool any = false;
    if (heappoison::Enabled && t_cache.ringCount > 0) {
        FlushQuarantine(t_cache);
        any = true;
    }
    const uint8_t id = heap.GetId();
    if (id >= MaxHeaps || &m_heaps[id] != &heap)
        return any;
    void* chain = nullptr;
    {
        ScopedLock lock(m_cacheLock);
        for (int32_t i = 0; i < m_cacheCount; ++i) {
            if (GeneralCache* general = m_caches[i]->general[id]) {
                LockCache(*general);
                chain = CutAll(*general, chain);
                UnlockCache(*general);
            }
        }
    }
    if (chain == nullptr)
        return any;
    heap.FreeGeneralChain(chain);
    return true;
}

void NamedHeapManager::SpillCache(ThreadCache& cache, int32_t id, int32_t pool, int32_t count)
{
    ThreadCache::Bin& bin = cache.bins[id][pool];
    if (count <= 0 || bin.head == nullptr)
        return;
    void* first = bin.head;
    void* last = first;
    int32_t moved = 1;
    while (moved < count && *static_cast<void**>(last) != nullptr) {
        last = *static_cast<void**>(last);
        ++moved;
    }
    bin.head = *static_cast<void**>(last);
    WriteCount(bin, bin.count - moved);
    m_heaps[id].ReturnPoolBlocks(pool, first, last, moved);
}

void* NamedHeapManager::RefillCache(NamedHeap& heap, int32_t pool)
{
    ThreadCache& cache = t_cache;
    if (!heap.GetPool(pool).HasStorage() || !RegisterCache(cache))
        return nullptr;
    const uint8_t id = heap.GetId();
    ThreadCache::Bin& bin = cache.bins[id][pool];
    void* chain = nullptr;
    const int32_t taken = heap.TakePoolBlocks(pool, chain, CacheBatch);
    if (taken == 0) {
        // Epoch 0 belongs to caches that take no frees; the count steps over it.
        if (m_dryEpoch[id][pool].fetch_add(1, std::memory_order_relaxed) + 1 == 0)
            m_dryEpoch[id][pool].fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    bin.head = *static_cast<void**>(chain);
    WriteCount(bin, taken - 1);
    bin.epoch = m_dryEpoch[id][pool].load(std::memory_order_relaxed);
    return chain;
}

void NamedHeapManager::CacheFreeSlow(NamedHeap& heap, int32_t pool, void* address)
{
    ThreadCache& cache = t_cache;
    const uint8_t id = heap.GetId();
    ThreadCache::Bin& bin = cache.bins[id][pool];
    const uint32_t epoch = m_dryEpoch[id][pool].load(std::memory_order_relaxed);
    if (!RegisterCache(cache)) {
        heap.ReturnPoolBlocks(pool, address, address, 1);
        return;
    }
    if (bin.epoch != epoch) {
        // A new cache, or someone found this pool dry: give back everything held of it.
        bin.epoch = epoch;
        SpillCache(cache, id, pool, bin.count);
        heap.ReturnPoolBlocks(pool, address, address, 1);
        return;
    }
    if (bin.count >= CacheCapacity)
        SpillCache(cache, id, pool, CacheBatch);
    *static_cast<void**>(address) = bin.head;
    bin.head = address;
    WriteCount(bin, bin.count + 1);
}

// Allocation.

void* NamedHeapManager::Allocate(size_t size, NamedHeap* fallback)
{
    NamedHeap* current = GetCurrentHeap();
    // Small requests of the manager's own heaps come from the thread's cache of their pool.
    if (size - 1 < NamedHeap::SmallRequestLimit && current != nullptr) {
        const uint8_t id = current->GetId();
        if (id < MaxHeaps && current == &m_heaps[id]) {
            const int32_t pool = static_cast<int32_t>((size - 1) >> 4);
            ThreadCache::Bin& bin = t_cache.bins[id][pool];
            void* block = bin.head;
            if (block == nullptr)
                block = RefillCache(*current, pool);
            if (block == nullptr && heappoison::Enabled && t_cache.ringCount > 0 &&
                current->GetPool(pool).HasStorage()) {
                // A dry pool takes back the quarantine's blocks first, as it would have them.
                FlushQuarantine(t_cache);
                block = bin.head != nullptr ? bin.head : RefillCache(*current, pool);
            }
            if (block != nullptr) {
                if (block == bin.head) {
                    bin.head = *static_cast<void**>(block);
                    WriteCount(bin, bin.count - 1);
                }
                if constexpr (heappoison::Enabled)
                    heappoison::HandOut(block, size, static_cast<size_t>(pool + 1) << 4);
                return block;
            }
        }
    }
    return AllocateSlow(size, fallback, current);
}

void* NamedHeapManager::AllocateSlow(size_t size, NamedHeap* fallback, NamedHeap* current)
{
    void* address = current != nullptr ? AllocateIn(*current, size) : nullptr;
    if (!address && fallback)
        address = AllocateIn(*fallback, size);
    if (!address && m_fallbackHeap && m_fallbackHeap != fallback)
        address = AllocateIn(*m_fallbackHeap, size);
    return address;
}

void* NamedHeapManager::AllocateIn(NamedHeap& heap, size_t size)
{
    const uint8_t id = heap.GetId();
    const bool managed = id < MaxHeaps && &m_heaps[id] == &heap;
    if (managed && size - 1 < GeneralCacheLimit) {
        if (void* block = TakeCachedGeneral(heap, size))
            return block;
    }
    if (void* address = heap.Allocate(size))
        return address;
    // What threads hold back after their frees is free: a full heap takes it back before a
    // fallback serves.
    if (!managed || !Reclaim(heap))
        return nullptr;
    return heap.Allocate(size);
}

int32_t NamedHeapManager::PoolInRegion(NamedHeap& heap, const void* address, uint32_t owner) const
{
    // A heap that got pools after its granules were marked is searched by range.
    if (owner == SearchOwner ||
        (owner == GeneralOwner && m_markedPools[heap.GetId()] != heap.GetConfiguredPoolCount())) {
        const SmallBlockPool* found = heap.FindPool(address);
        return found != nullptr ? static_cast<int32_t>(found - &heap.GetPool(0)) : -1;
    }
    return owner == GeneralOwner ? -1 : static_cast<int32_t>(owner);
}

void NamedHeapManager::Free(void* address)
{
    if constexpr (heappoison::Enabled) {
        if (Quarantine(address))
            return;
    }
    FreeNow(address);
}

bool NamedHeapManager::Quarantine(void* address)
{
    const uintptr_t offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(m_region);
    // Heaps outside the region check their frees themselves.
    if (offset >= m_regionUsed)
        return false;
    const uint64_t entry = m_granules[offset >> GranuleShift];
    NamedHeap& heap = m_heaps[entry & 0xFFu];
    const int32_t pool = PoolInRegion(heap, address, OwnerIn(entry, offset));
    heap.CheckFree(address, pool);
    const uint32_t slot = pool >= 0 ? static_cast<uint32_t>(heap.GetPool(pool).GetBlockSize()) : heap.SlotSize(address);
    HEAP_POISON(address, slot);
    ThreadCache& cache = t_cache;
    if (!RegisterCache(cache))
        return false;
    if (pool >= 0) {
        ThreadCache::Bin& bin = cache.bins[heap.GetId()][pool];
        if (bin.epoch != m_dryEpoch[heap.GetId()][pool].load(std::memory_order_relaxed)) {
            // Someone found the pool dry (or the bin is new): as without the quarantine, this
            // free gives back everything the thread holds of the pool.
            FlushQuarantine(cache);
            return false;
        }
        WriteQuarantined(bin, bin.quarantined + 1);
    } else {
        heap.m_quarantinedBytes.fetch_add(static_cast<int32_t>(slot) + NamedHeap::HeaderSize,
                                          std::memory_order_relaxed);
    }
    if (cache.ringCount == QuarantineLength) {
        void* oldest = cache.ring[cache.ringStart];
        cache.ring[cache.ringStart] = address;
        cache.ringStart = (cache.ringStart + 1) % QuarantineLength;
        ReleaseQuarantined(cache, oldest);
    } else {
        cache.ring[(cache.ringStart + cache.ringCount) % QuarantineLength] = address;
        ++cache.ringCount;
    }
    return true;
}

void NamedHeapManager::ReleaseQuarantined(ThreadCache& cache, void* address)
{
    const uintptr_t offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(m_region);
    const uint64_t entry = m_granules[offset >> GranuleShift];
    NamedHeap& heap = m_heaps[entry & 0xFFu];
    const int32_t pool = PoolInRegion(heap, address, OwnerIn(entry, offset));
    if (pool >= 0) {
        ThreadCache::Bin& bin = cache.bins[heap.GetId()][pool];
        WriteQuarantined(bin, bin.quarantined - 1);
    } else {
        heap.m_quarantinedBytes.fetch_sub(static_cast<int32_t>(heap.SlotSize(address)) + NamedHeap::HeaderSize,
                                          std::memory_order_relaxed);
    }
    FreeNow(address);
}

void NamedHeapManager::FlushThreadFrees()
{
    ThreadCache& cache = t_cache;
    FlushQuarantine(cache);
    for (int32_t id = 0; id < MaxHeaps; ++id) {
        if (GeneralCache* general = cache.general[id])
            EmptyGeneralCache(id, *general);
    }
}

void NamedHeapManager::EmptyGeneralCache(int32_t id, GeneralCache& general)
{
    LockCache(general);
    void* chain = CutAll(general, nullptr);
    UnlockCache(general);
    if (chain != nullptr)
        m_heaps[id].FreeGeneralChain(chain);
}

void NamedHeapManager::FlushQuarantine(ThreadCache& cache)
{
    while (cache.ringCount > 0) {
        void* oldest = cache.ring[cache.ringStart];
        cache.ringStart = (cache.ringStart + 1) % QuarantineLength;
        --cache.ringCount;
        ReleaseQuarantined(cache, oldest);
    }
}

void NamedHeapManager::FreeNow(void* address)
{
    const uintptr_t offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(m_region);
    if (offset < m_regionUsed) {
        const uint64_t entry = m_granules[offset >> GranuleShift];
        const uint32_t pool = OwnerIn(entry, offset);
        if (pool < static_cast<uint32_t>(NamedHeap::PoolCount)) {
            const uint32_t id = static_cast<uint32_t>(entry & 0xFFu);
            ThreadCache::Bin& bin = t_cache.bins[id][pool];
            if (bin.count < CacheCapacity && bin.epoch == m_dryEpoch[id][pool].load(std::memory_order_relaxed)) {
                *static_cast<void**>(address) = bin.head;
                bin.head = address;
                WriteCount(bin, bin.count + 1);
                return;
            }
        }
        FreeInRegion(address, entry, pool);
        return;
    }
    if (address == nullptr)
        return;
    if (NamedHeap* heap = FindHeapByAddress(address))
        heap->Free(address);
}

void NamedHeapManager::FreeInRegion(void* address, uint64_t entry, uint32_t owner)
{
    NamedHeap& heap = m_heaps[entry & 0xFFu];
    const int32_t pool = PoolInRegion(heap, address, owner);
    if (pool < 0) {
        if (!CacheGeneral(heap, address))
            heap.FreeGeneralBlock(address);
        return;
    }
    CacheFreeSlow(heap, pool, address);
}

void NamedHeapManager::ReportFull(size_t request)
{
    static std::atomic<uint32_t> reported{0};
    const NamedHeap* current = GetCurrentHeap();
    const uint32_t bit = current != nullptr && current->GetId() < MaxHeaps ? 1u << current->GetId() : 1u << MaxHeaps;
    if ((reported.fetch_or(bit, std::memory_order_relaxed) & bit) != 0)
        return;
    std::fprintf(stderr, "Memory: heap \"%s\" of %d bytes (%d in use) is full: a request of %zu bytes failed.\n",
                 current != nullptr ? current->GetName() : "", current != nullptr ? current->GetTotalBytes() : 0,
                 current != nullptr ? current->GetUsedBytes() : 0, request);
}

// The global allocation functions, here beside the thread state they use.

void* MemAlloc(size_t size)
{
    NamedHeapManager& manager = NamedHeapManager::Instance();
    void* address = manager.Allocate(size, nullptr);
    if (address == nullptr && size != 0)
        manager.ReportFull(size);
    return address;
}

void MemFree(void* address)
{
    NamedHeapManager::Instance().Free(address);
}

void* MemRealloc(void* address, size_t size)
{
    NamedHeapManager& manager = NamedHeapManager::Instance();
    void* resized = manager.Reallocate(address, size, nullptr);
    if (resized == nullptr && size != 0 && (address == nullptr || manager.Owns(address)))
        manager.ReportFull(size);
    return resized;
}

namespace {

// Heap blocks are at least this aligned (pool blocks 16, general blocks 32), as are the C
// library's.
constexpr size_t HeapAlignment = 16;

void* SystemNew(size_t size, size_t alignment)
{
    if (alignment <= HeapAlignment)
        return std::malloc(size != 0 ? size : 1);
    void* address = nullptr;
    return posix_memalign(&address, alignment, size != 0 ? size : 1) == 0 ? address : nullptr;
}

// Wider alignments over-allocate and keep the block's address just before the aligned one.
void* HeapNew(NamedHeapManager& manager, size_t size, size_t alignment)
{
    if (alignment <= HeapAlignment)
        return manager.Allocate(size, nullptr);
    if (size > SIZE_MAX - alignment - sizeof(void*))
        return nullptr;
    void* raw = manager.Allocate(size + alignment + sizeof(void*), nullptr);
    if (!raw)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw) + sizeof(void*);
    const uintptr_t aligned = (start + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
    reinterpret_cast<void**>(aligned)[-1] = raw;
    return reinterpret_cast<void*>(aligned);
}

std::atomic<bool> g_HeapsFullReported{false};

} // namespace

void* MemNew(size_t size, size_t alignment, bool engineCode)
{
    // Other libraries' code (graphics drivers, SDL, the sound library, the C++ runtime) and
    // threads that never entered a heap scope have no share in the heaps' fixed budgets.
    if (!engineCode)
        return SystemNew(size, alignment);
    NamedHeapManager& manager = NamedHeapManager::Instance();
    if (manager.GetHeapStackDepth() == 0)
        return SystemNew(size, alignment);
    if (void* address = HeapNew(manager, size, alignment))
        return address;
    if (!g_HeapsFullReported.exchange(true, std::memory_order_relaxed)) {
        const NamedHeap* current = manager.GetCurrentHeap();
        std::fprintf(stderr,
                     "Memory: heap \"%s\" and the fallback heap could not serve a request of %zu bytes; "
                     "such requests now go to the system allocator.\n",
                     current != nullptr ? current->GetName() : "", size);
    }
    return SystemNew(size, alignment);
}

void MemDelete(void* address, size_t alignment)
{
    NamedHeapManager& manager = NamedHeapManager::Instance();
    if (!manager.Owns(address)) {
        std::free(address);
        return;
    }
    manager.Free(alignment <= HeapAlignment ? address : static_cast<void**>(address)[-1]);
}

void* NamedHeapManager::Reallocate(void* address, size_t size, NamedHeap* fallback)
{
    if (!address)
        return Allocate(size, fallback);
    NamedHeap* owner = FindHeapByAddress(address);
    if (!owner)
        return nullptr;
    if (void* resized = owner->Reallocate(address, size))
        return resized;
    if (Reclaim(*owner)) {
        if (void* resized = owner->Reallocate(address, size))
            return resized;
    }

    void* moved = nullptr;
    if (fallback)
        moved = fallback->Allocate(size);
    if (!moved && m_fallbackHeap && m_fallbackHeap != fallback)
        moved = m_fallbackHeap->Allocate(size);
    if (!moved)
        return nullptr;
    const size_t oldSize = owner->GetBlockSize(address);
    const size_t copy = size < oldSize ? size : oldSize;
    // The sanitizer checks the C library's copy: the old slot's end is poisoned.
    HEAP_UNPOISON(address, copy);
    std::memcpy(moved, address, copy);
    owner->Free(address);
    return moved;
}

HEAP_INTERNAL_END
