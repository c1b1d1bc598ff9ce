/*
 * Manages one contiguous region as a chain of blocks, each a header followed by its payload, with
 * optional pools for small sizes. Allocate tries the pool of the size's class, then
 * AllocateGeneral, which picks a free block by first or best fit and splits off the surplus. Free
 * returns a slot to its pool or merges a block with free neighbours, so no two free blocks stay
 * adjacent. Free blocks form one list and, for best fit, also size bins ordered by key. Entry
 * points take m_lock, sometimes nested; helpers such as Resize and FreeGeneral rely on it being
 * held.
 */
#include "core/NamedHeap.h"

#include <cstdlib>
#include <cstring>

// The heap reads and writes headers, links and free blocks that the sanitizer is told are
// poisoned.
HEAP_INTERNAL_BEGIN

namespace {

// The unit must be a power of two: 33 rounded to 32 gives 64, and 0 stays 0. The result is cut to
// 32 bits, so the general block paths compare size with m_usableBytes first.
constexpr uint32_t RoundUp(size_t value, uint32_t to)
{
    return static_cast<uint32_t>((value + to - 1) & ~static_cast<size_t>(to - 1));
}

char* PayloadOf(HeapBlockHeader* block)
{
    return reinterpret_cast<char*>(block) + NamedHeap::HeaderSize;
}

// The C library's copy is checked by the sanitizer: both sides are made addressable first
// (the caller poisons what it must afterwards).
void CopyPayload(void* to, const void* from, size_t size)
{
    HEAP_UNPOISON(to, size);
    HEAP_UNPOISON(from, size);
    std::memcpy(to, from, size);
}

void WriteHeader(HeapBlockHeader* block, uint32_t prev, uint32_t next, uint32_t payload, bool inUse)
{
    block->m_guardFront = HeapBlockHeader::Guard;
    block->m_prevBlock = prev;
    block->m_nextBlock = next;
    block->m_prevFree = inUse ? HeapBlockHeader::AllocatedLink : HeapBlockHeader::NoLink;
    block->m_nextFree = inUse ? HeapBlockHeader::AllocatedLink : HeapBlockHeader::NoLink;
    block->SetSize(payload, inUse);
    block->m_spare = 0;
    block->m_guardBack = HeapBlockHeader::Guard;
}

} // namespace

NamedHeap::~NamedHeap()
{
    // Only memory from Initialize is freed; a block given to InitializeOver stays with its owner.
    if (m_ownsBlock)
        std::free(m_systemBlock);
}

bool NamedHeap::Initialize(const char* name, uint32_t size, bool firstFit, uint8_t id)
{
    if (m_systemBlock)
        return false;
    void* block = size <= MaxHeapSize ? std::malloc(size) : nullptr;
    if (!SetUp(name, block, size, firstFit, id)) {
        std::free(block);
        return false;
    }
    m_ownsBlock = true;
    return true;
}

bool NamedHeap::InitializeOver(const char* name, void* block, uint32_t size, bool firstFit, uint8_t id)
{
    return !m_systemBlock && SetUp(name, block, size, firstFit, id);
}

bool NamedHeap::SetUp(const char* name, void* block, uint32_t size, bool firstFit, uint8_t id)
{
    ScopedLock lock(m_lock);
    std::strncpy(m_name, name ? name : "", NameLength - 1);
    m_name[NameLength - 1] = '\0';
    m_firstFit = firstFit ? 1 : 0;
    m_id = id;
    m_totalBytes = 0;
    m_usableBytes = 0;
    m_usedBytes = 0;
    m_poolCount = 0;
    for (SmallBlockPool*& pool : m_configuredPools)
        pool = nullptr;
    for (uint32_t& head : m_binHeads)
        head = HeapBlockHeader::NoLink;
    for (uint64_t& word : m_binMap)
        word = 0;
    // Keys count down from here, so a block pushed later has a lower key and sorts nearer the list
    // head.
    m_nextKey = 0xFFFFFFFEu;
    if (size > MaxHeapSize)
        return false;
    m_totalBytes = static_cast<int32_t>(size);

    const uintptr_t base = reinterpret_cast<uintptr_t>(block);
    // Rounds the start up to a header boundary, which keeps the payloads on such boundaries too. A
    // base 8 bytes past a boundary loses HeaderSize - 8 bytes as gap.
    const uintptr_t first = (base + HeaderSize - 1) & ~static_cast<uintptr_t>(HeaderSize - 1);
    const uintptr_t gap = first - base;
    if (!block || size < gap + 2 * HeaderSize)
        return false;
    m_systemBlock = block;
    m_usableBytes = static_cast<int32_t>((size - gap) & ~static_cast<uintptr_t>(HeaderSize - 1));
    m_firstBlock = reinterpret_cast<HeapBlockHeader*>(first);
    WriteHeader(m_firstBlock, HeapBlockHeader::NoLink, HeapBlockHeader::NoLink,
                static_cast<uint32_t>(m_usableBytes - HeaderSize), false);
    m_freeListHead = m_firstBlock;
    if (!m_firstFit) {
        m_firstBlock->m_spare = NewHeadKey();
        if (IsBinned(m_firstBlock))
            BinInsert(m_firstBlock);
    }
    return true;
}

// Links are byte offsets from the first block, so offset 0 is a real block and the absent cases
// need two reserved values.
HeapBlockHeader* NamedHeap::At(uint32_t link) const
{
    if (link == HeapBlockHeader::NoLink || link == HeapBlockHeader::AllocatedLink)
        return nullptr;
    return reinterpret_cast<HeapBlockHeader*>(reinterpret_cast<char*>(m_firstBlock) + link);
}

uint32_t NamedHeap::LinkOf(const HeapBlockHeader* block) const
{
    if (!block)
        return HeapBlockHeader::NoLink;
    return static_cast<uint32_t>(reinterpret_cast<const char*>(block) - reinterpret_cast<const char*>(m_firstBlock));
}

// Steps back one header from the payload. Nothing is checked here; Free and Resize test the result
// with ContainsAddress and IsInUse.
HeapBlockHeader* NamedHeap::HeaderOf(const void* address) const
{
    const uintptr_t payload = reinterpret_cast<uintptr_t>(address) & ~static_cast<uintptr_t>(HeaderSize - 1);
    return reinterpret_cast<HeapBlockHeader*>(payload - HeaderSize);
}

const HeapBlockHeader* NamedHeap::GetNextBlock(const HeapBlockHeader* block) const
{
    return block ? At(block->m_nextBlock) : nullptr;
}

const HeapBlockHeader* NamedHeap::GetNextFree(const HeapBlockHeader* block) const
{
    return block ? At(block->m_nextFree) : nullptr;
}

SmallBlockPool* NamedHeap::PoolOf(const void* address)
{
    return const_cast<SmallBlockPool*>(FindPool(address));
}

bool NamedHeap::ContainsAddress(const void* address) const
{
    if (!m_firstBlock)
        return false;
    const char* p = static_cast<const char*>(address);
    const char* first = reinterpret_cast<const char*>(m_firstBlock);
    return p >= first && p <= first + m_usableBytes;
}

// Must run before blocks are handed out, as it poisons the whole usable range, live payloads
// included.
void NamedHeap::StartPoisoning()
{
    if (!heappoison::Enabled || !m_firstBlock)
        return;
    ScopedLock lock(m_lock);
    m_poison = true;
    // Pools made before keep their storage's block handed out; their free slots are poisoned.
    HEAP_POISON(m_firstBlock, static_cast<size_t>(m_usableBytes));
    for (int32_t i = 0; i < m_poolCount; ++i) {
        const SmallBlockPool& pool = *m_configuredPools[i];
        HEAP_UNPOISON(pool.GetStorageBegin(), static_cast<size_t>(pool.GetStorageEnd() - pool.GetStorageBegin()));
        HEAP_POISON(pool.GetStorageBegin(), static_cast<size_t>(pool.GetStorageEnd() - pool.GetStorageBegin()));
    }
}

void NamedHeap::CheckFree(const void* address, int32_t pool) const
{
    if (!m_poison)
        return;
    if (pool >= 0) {
        const SmallBlockPool& owner = m_pools[pool];
        const auto offset = static_cast<size_t>(static_cast<const char*>(address) - owner.GetStorageBegin());
        if (offset % static_cast<size_t>(owner.GetBlockSize()) != 0)
            heappoison::ReportBadFree(m_name, address, "the address is inside a pool block, not its start");
    } else {
        const HeapBlockHeader* block = HeaderOf(address);
        // The range is tested before the guards are read, so an address outside the heap is not
        // followed.
        if (PayloadOf(const_cast<HeapBlockHeader*>(block)) != address || !ContainsAddress(block) ||
            block->m_guardFront != HeapBlockHeader::Guard || block->m_guardBack != HeapBlockHeader::Guard)
            heappoison::ReportBadFree(m_name, address, "the address is no block of the heap");
        if (!block->IsInUse())
            heappoison::ReportBadFree(m_name, address, "the block is free already (a double free)");
    }
    if (heappoison::IsFreed(address))
        heappoison::ReportBadFree(m_name, address, "the block is free already (a double free)");
}

uint32_t NamedHeap::SlotSize(const void* address)
{
    if (const SmallBlockPool* pool = PoolOf(address))
        return static_cast<uint32_t>(pool->GetBlockSize());
    return HeaderOf(address)->GetPayloadSize();
}

// Runs while AddPool holds m_lock and takes it again through Allocate, so the lock must allow
// nested entry by one thread.
void* NamedHeap::AllocateForPool(NamedHeap* heap, size_t size)
{
    return heap->Allocate(size);
}

bool NamedHeap::AddPool(int32_t blockSize, int32_t blockCount)
{
    // Only whole 16-byte classes: a pool of odd blocks would hand out too little room.
    if (blockSize < 16 || blockSize > static_cast<int32_t>(SmallRequestLimit) || blockSize % 16 != 0 || blockCount < 1)
        return false;
    ScopedLock lock(m_lock);
    // One pool per 16-byte class: block size 16 maps to index 0, 32 to 1, 48 to 2.
    SmallBlockPool& pool = m_pools[(blockSize - 1) >> 4];
    if (pool.HasStorage() || m_poolCount >= PoolCount)
        return false;
    pool.Initialize(blockSize, blockCount);
    if (!pool.CreateStorage(&NamedHeap::AllocateForPool, this)) {
        pool.Initialize(0, 0);
        return false;
    }
    m_configuredPools[m_poolCount++] = &pool;
    if (m_poison)
        HEAP_POISON(pool.GetStorageBegin(), static_cast<size_t>(pool.GetStorageEnd() - pool.GetStorageBegin()));
    return true;
}

void* NamedHeap::Allocate(size_t size)
{
    ScopedLock lock(m_lock);
    void* block = nullptr;
    // A request maps to the smallest class that holds it: 20 bytes give (20 - 1) >> 4 = 1, the
    // 32-byte pool. Size 0, larger sizes and an empty pool fall through to the general blocks.
    if (size >= 1 && size <= SmallRequestLimit)
        block = m_pools[(size - 1) >> 4].Pop();
    if (!block)
        block = AllocateGeneral(size);
    if (m_poison && block)
        heappoison::HandOut(block, size, SlotSize(block));
    return block;
}

// Size bins.

int32_t NamedHeap::BinOf(uint32_t payload)
{
    // Below 32 * ExactBins there is one bin per 32-byte step, so payload 96 goes to bin 3. Above,
    // each power of two has four bins: 5120 has exponent 12 and quarter 1, so it lands in
    // ExactBins + 1.
    if (payload < 32u * ExactBins)
        return static_cast<int32_t>(payload >> 5);
    const int32_t exponent = 31 - __builtin_clz(payload);
    const int32_t quarter = static_cast<int32_t>((payload >> (exponent - 2)) & 3u);
    return ExactBins + (exponent - 12) * 4 + quarter;
}

// A free block's own payload stores its bin links, word 0 the previous block and word 1 the next,
// so they last only while the payload is not handed out or overwritten.
uint32_t* NamedHeap::BinLinks(HeapBlockHeader* block) const
{
    return reinterpret_cast<uint32_t*>(PayloadOf(block));
}

// Gives a key lower than those already in the free list. When the counter reaches 0, the list is
// renumbered from head to tail with rising keys from 0x80000000, which keeps the order inside the
// bins, and new keys go on below from 0x7FFFFFFF.
uint32_t NamedHeap::NewHeadKey()
{
    if (m_nextKey == 0) {
        // Keys run out once in four billion pushes: number the free list afresh, in order.
        uint32_t key = 0x80000000u;
        for (HeapBlockHeader* block = m_freeListHead; block; block = At(block->m_nextFree))
            block->m_spare = key++;
        m_nextKey = 0x7FFFFFFFu;
    }
    return m_nextKey--;
}

void NamedHeap::BinInsert(HeapBlockHeader* block)
{
    const int32_t bin = BinOf(block->GetPayloadSize());
    const uint32_t key = block->m_spare;
    const uint32_t self = LinkOf(block);
    uint32_t* links = BinLinks(block);
    HeapBlockHeader* head = At(m_binHeads[bin]);
    if (!head || key < head->m_spare) {
        links[0] = HeapBlockHeader::NoLink;
        links[1] = m_binHeads[bin];
        if (head)
            BinLinks(head)[0] = self;
        m_binHeads[bin] = self;
        m_binMap[bin >> 6] |= uint64_t{1} << (bin & 63);
        return;
    }
    // Blocks keep their free-list order inside the bin: after every block with a lower key.
    HeapBlockHeader* at = head;
    for (HeapBlockHeader* next = At(BinLinks(at)[1]); next && next->m_spare < key; next = At(BinLinks(at)[1]))
        at = next;
    uint32_t* atLinks = BinLinks(at);
    links[0] = LinkOf(at);
    links[1] = atLinks[1];
    if (HeapBlockHeader* next = At(atLinks[1]))
        BinLinks(next)[0] = self;
    atLinks[1] = self;
}

// The bin is found from the current size, so a block must leave before its size changes; otherwise
// the wrong head and map bit could be altered.
void NamedHeap::BinRemove(HeapBlockHeader* block)
{
    const int32_t bin = BinOf(block->GetPayloadSize());
    const uint32_t* links = BinLinks(block);
    if (HeapBlockHeader* prev = At(links[0]))
        BinLinks(prev)[1] = links[1];
    else
        m_binHeads[bin] = links[1];
    if (HeapBlockHeader* next = At(links[1]))
        BinLinks(next)[0] = links[0];
    if (m_binHeads[bin] == HeapBlockHeader::NoLink)
        m_binMap[bin >> 6] &= ~(uint64_t{1} << (bin & 63));
}

// Masks off the bins below from, then scans word by word; -1 when none is left. From 70 with bin
// 130 the next filled one: word 1 is empty after the mask, word 2 has bit 2 set, and 2 * 64 + 2 =
// 130.
int32_t NamedHeap::NextFilledBin(int32_t from) const
{
    if (from >= BinCount)
        return -1;
    int32_t word = from >> 6;
    uint64_t bits = m_binMap[word] & (~uint64_t{0} << (from & 63));
    while (bits == 0) {
        if (++word >= BinWords)
            return -1;
        bits = m_binMap[word];
    }
    return word * 64 + __builtin_ctzll(bits);
}

HeapBlockHeader* NamedHeap::BestInBin(int32_t bin, uint32_t rounded) const
{
    HeapBlockHeader* best = nullptr;
    for (HeapBlockHeader* block = At(m_binHeads[bin]); block; block = At(BinLinks(block)[1])) {
        const uint32_t payload = block->GetPayloadSize();
        if (payload < rounded)
            continue;
        if (payload == rounded)
            return block;
        // Strictly smaller, so of equal sizes the first in free-list order wins.
        if (!best || payload < best->GetPayloadSize())
            best = block;
    }
    return best;
}

// The smallest free block that fits, the first in free-list order of equals: an exact bin
// holds one size, so its head; a wider bin is searched.
HeapBlockHeader* NamedHeap::FindBestFit(uint32_t rounded) const
{
    const int32_t bin = BinOf(rounded);
    if (bin < ExactBins) {
        const int32_t filled = NextFilledBin(bin);
        if (filled < 0)
            return nullptr;
        return filled < ExactBins ? At(m_binHeads[filled]) : BestInBin(filled, rounded);
    }
    // The request's own wide bin may also hold blocks too small for it: for 4608 it can hold 4096
    // and 5088, and only the second fits. In later bins every block fits, so the first filled one
    // is enough.
    if (HeapBlockHeader* found = BestInBin(bin, rounded))
        return found;
    const int32_t filled = NextFilledBin(bin + 1);
    return filled < 0 ? nullptr : BestInBin(filled, rounded);
}

void NamedHeap::UnlinkFree(HeapBlockHeader* block)
{
    if (IsBinned(block))
        BinRemove(block);
    HeapBlockHeader* prev = At(block->m_prevFree);
    HeapBlockHeader* next = At(block->m_nextFree);
    if (prev)
        prev->m_nextFree = block->m_nextFree;
    else
        m_freeListHead = next;
    if (next)
        next->m_prevFree = block->m_prevFree;
    block->m_prevFree = HeapBlockHeader::AllocatedLink;
    block->m_nextFree = HeapBlockHeader::AllocatedLink;
}

// Puts the block at the list head but not in a bin, as the caller may still merge it and change
// its size. The key is drawn after linking, so a renumbering covers this block too.
void NamedHeap::PushFree(HeapBlockHeader* block)
{
    block->m_prevFree = HeapBlockHeader::NoLink;
    block->m_nextFree = LinkOf(m_freeListHead);
    if (m_freeListHead)
        m_freeListHead->m_prevFree = LinkOf(block);
    m_freeListHead = block;
    if (!m_firstFit)
        block->m_spare = NewHeadKey();
}

void* NamedHeap::AllocateGeneral(size_t size)
{
    if (!m_firstBlock || size > static_cast<size_t>(m_usableBytes))
        return nullptr;
    const uint32_t rounded = RoundUp(size, HeaderSize);

    HeapBlockHeader* found = nullptr;
    if (!m_firstFit && rounded != 0) {
        found = FindBestFit(rounded);
    } else {
        // First fit takes the first block large enough. Size 0 under best fit walks here too, and
        // keeps the smallest block unless an exact one turns up.
        for (HeapBlockHeader* block = m_freeListHead; block; block = At(block->m_nextFree)) {
            const uint32_t payload = block->GetPayloadSize();
            if (payload < rounded)
                continue;
            if (m_firstFit || payload == rounded) {
                found = block;
                break;
            }
            if (!found || payload < found->GetPayloadSize())
                found = block;
        }
    }
    if (!found)
        return nullptr;

    const uint32_t payload = found->GetPayloadSize();
    // A split needs room for a header and some payload. With H for HeaderSize, a request of 2 H
    // from a payload of 5 H leaves a free block of 2 H; a request of 4 H takes all 5 H, as the
    // last H could hold only a header.
    if (payload - rounded > static_cast<uint32_t>(HeaderSize)) {
        // The remainder becomes a free block in the found block's place in both lists.
        if (IsBinned(found))
            BinRemove(found);
        auto* rest = reinterpret_cast<HeapBlockHeader*>(PayloadOf(found) + rounded);
        WriteHeader(rest, LinkOf(found), found->m_nextBlock, payload - rounded - HeaderSize, false);
        rest->m_prevFree = found->m_prevFree;
        rest->m_nextFree = found->m_nextFree;
        if (HeapBlockHeader* prevFree = At(found->m_prevFree))
            prevFree->m_nextFree = LinkOf(rest);
        else
            m_freeListHead = rest;
        if (HeapBlockHeader* nextFree = At(found->m_nextFree))
            nextFree->m_prevFree = LinkOf(rest);
        if (HeapBlockHeader* next = At(found->m_nextBlock))
            next->m_prevBlock = LinkOf(rest);
        found->m_nextBlock = LinkOf(rest);
        if (!m_firstFit) {
            // The rest inherits the key with the list place, so bin order and free-list order
            // still agree.
            rest->m_spare = found->m_spare;
            BinInsert(rest);
        }
        found->SetSize(rounded, true);
        found->m_prevFree = HeapBlockHeader::AllocatedLink;
        found->m_nextFree = HeapBlockHeader::AllocatedLink;
    } else {
        UnlinkFree(found);
        found->SetSize(payload, true);
    }
    found->m_spare = 0;
    m_usedBytes += static_cast<int32_t>(found->GetPayloadSize()) + HeaderSize;
    return PayloadOf(found);
}

// Joins next, the block directly behind, to into, and keeps into's use flag, as Resize grows live
// blocks with it. Free list and bins are not touched, so next must be in neither by now.
void NamedHeap::Absorb(HeapBlockHeader* into, HeapBlockHeader* next)
{
    into->SetSize(into->GetPayloadSize() + HeaderSize + next->GetPayloadSize(), into->IsInUse());
    into->m_nextBlock = next->m_nextBlock;
    if (HeapBlockHeader* after = At(next->m_nextBlock))
        after->m_prevBlock = LinkOf(into);
}

// Frees the block and merges it on both sides; one step each way is enough, as free blocks are
// never adjacent. With H for HeaderSize, free neighbours of 2 H and 3 H around a block of 1 H give
// 4 H, then 8 H, one header being gained per merge.
void NamedHeap::InsertFreed(HeapBlockHeader* block)
{
    block->SetSize(block->GetPayloadSize(), false);
    block->m_spare = 0;
    if (!m_freeListHead) {
        block->m_prevFree = HeapBlockHeader::NoLink;
        block->m_nextFree = HeapBlockHeader::NoLink;
        m_freeListHead = block;
        if (!m_firstFit) {
            block->m_spare = NewHeadKey();
            if (IsBinned(block))
                BinInsert(block);
        }
        return;
    }
    HeapBlockHeader* prev = At(block->m_prevBlock);
    // The previous block keeps its key and list place; it only leaves its bin while its size
    // changes.
    if (prev && !prev->IsInUse()) {
        if (IsBinned(prev))
            BinRemove(prev);
        Absorb(prev, block);
        block = prev;
    } else {
        PushFree(block);
    }
    HeapBlockHeader* next = At(block->m_nextBlock);
    if (next && !next->IsInUse()) {
        UnlinkFree(next);
        Absorb(block, next);
    }
    if (IsBinned(block))
        BinInsert(block);
}

void NamedHeap::FreeGeneral(HeapBlockHeader* block)
{
    // Counted before the insertion, which may enlarge the block by a merge.
    m_usedBytes -= static_cast<int32_t>(block->GetPayloadSize()) + HeaderSize;
    InsertFreed(block);
}

int32_t NamedHeap::TakePoolBlocks(int32_t k, void*& chain, int32_t count)
{
    ScopedLock lock(m_lock);
    return m_pools[k].PopChain(chain, count);
}

void NamedHeap::ReturnPoolBlocks(int32_t k, void* first, void* last, int32_t count)
{
    ScopedLock lock(m_lock);
    m_pools[k].PushChain(first, last, count);
}

// For blocks with their own header: no pool is looked up, so a pool slot must not come here.
void NamedHeap::FreeGeneralBlock(void* address)
{
    ScopedLock lock(m_lock);
    HeapBlockHeader* block = HeaderOf(address);
    if (!ContainsAddress(block) || !block->IsInUse())
        return;
    // Poisoned while the header still gives this block's own size; a merge may change it.
    if (m_poison)
        HEAP_POISON(address, block->GetPayloadSize());
    FreeGeneral(block);
}

// The first word of each payload points to the next block. Each entry must be a live block with
// its own header, as neither the pools nor the use flag are consulted.
void NamedHeap::FreeGeneralChain(void* chain)
{
    ScopedLock lock(m_lock);
    while (chain != nullptr) {
        void* next = *static_cast<void**>(chain);
        // The free reuses the payload's first bytes.
        FreeGeneral(HeaderOf(chain));
        chain = next;
    }
}

void NamedHeap::Free(void* address)
{
    if (!address)
        return;
    ScopedLock lock(m_lock);
    if (SmallBlockPool* pool = PoolOf(address)) {
        CheckFree(address, static_cast<int32_t>(pool - m_pools));
        if (m_poison)
            HEAP_POISON(address, static_cast<size_t>(pool->GetBlockSize()));
        pool->Push(address);
        return;
    }
    CheckFree(address, -1);
    HeapBlockHeader* block = HeaderOf(address);
    // A block already free is left alone rather than linked twice.
    if (!ContainsAddress(block) || !block->IsInUse())
        return;
    if (m_poison)
        HEAP_POISON(address, block->GetPayloadSize());
    FreeGeneral(block);
}

// Gives the surplus back as a new block if it exceeds one header. With H for HeaderSize, 6 H cut
// to 2 H leaves a tail of 3 H, and used bytes fall by 4 H.
void NamedHeap::ShrinkInPlace(HeapBlockHeader* block, uint32_t payload)
{
    const uint32_t old = block->GetPayloadSize();
    if (old - payload <= static_cast<uint32_t>(HeaderSize))
        return;
    auto* tail = reinterpret_cast<HeapBlockHeader*>(PayloadOf(block) + payload);
    WriteHeader(tail, LinkOf(block), block->m_nextBlock, old - payload - HeaderSize, true);
    if (HeapBlockHeader* next = At(block->m_nextBlock))
        next->m_prevBlock = LinkOf(tail);
    block->m_nextBlock = LinkOf(tail);
    block->SetSize(payload, true);
    block->m_spare = 0;
    // This already covers the tail's header and payload, so the tail goes to InsertFreed;
    // FreeGeneral would subtract it twice.
    m_usedBytes -= static_cast<int32_t>(old - payload);
    InsertFreed(tail);
}

void* NamedHeap::Reallocate(void* address, size_t size)
{
    if (!address)
        return Allocate(size);
    ScopedLock lock(m_lock);
    if (!m_poison)
        return Resize(address, size);
    const SmallBlockPool* pool = PoolOf(address);
    CheckFree(address, pool != nullptr ? static_cast<int32_t>(pool - m_pools) : -1);
    if (!pool && (!ContainsAddress(HeaderOf(address)) || !HeaderOf(address)->IsInUse()))
        return nullptr;
    // Read now, as Resize may free the old block or change its size.
    const uint32_t oldSlot = SlotSize(address);
    void* resized = Resize(address, size);
    if (resized) {
        // The old slot (moved, shrunk or grown in place) is poisoned; the new request is not.
        HEAP_POISON(address, oldSlot);
        heappoison::HandOut(resized, size, SlotSize(resized));
    }
    return resized;
}

void* NamedHeap::Resize(void* address, size_t size)
{
    if (SmallBlockPool* pool = PoolOf(address)) {
        const size_t blockSize = static_cast<size_t>(pool->GetBlockSize());
        // Compares 16-byte classes: 40 bytes in a 48-byte slot round to 48 and stay, while 20
        // bytes round to 32 and move.
        const size_t classSize = RoundUp(size, 16);
        if (classSize == blockSize)
            return address;
        void* moved = nullptr;
        size_t copy = 0;
        if (size >= 1 && size <= SmallRequestLimit)
            moved = m_pools[(size - 1) >> 4].Pop();
        if (moved) {
            copy = classSize < blockSize ? classSize : blockSize;
        } else {
            moved = AllocateGeneral(size);
            copy = size < blockSize ? size : blockSize;
        }
        // A smaller size always fits the block it has.
        if (!moved)
            return size <= blockSize ? address : nullptr;
        CopyPayload(moved, address, copy);
        pool->Push(address);
        return moved;
    }

    HeapBlockHeader* block = HeaderOf(address);
    if (!ContainsAddress(block) || !block->IsInUse() || size > static_cast<size_t>(m_usableBytes))
        return nullptr;
    const uint32_t wanted = RoundUp(size, HeaderSize);
    const uint32_t payload = block->GetPayloadSize();
    if (wanted == payload)
        return address;
    if (wanted < payload) {
        ShrinkInPlace(block, wanted);
        return address;
    }
    HeapBlockHeader* next = At(block->m_nextBlock);
    // Grows in place when the free block behind is large enough. With H for HeaderSize, 2 H
    // growing to 4 H beside a free 5 H merges to 8 H and gives back a tail of 3 H; used bytes rise
    // by 6 H, then fall by 4 H.
    if (next && !next->IsInUse() && payload + HeaderSize + next->GetPayloadSize() >= wanted) {
        m_usedBytes += HeaderSize + static_cast<int32_t>(next->GetPayloadSize());
        UnlinkFree(next);
        Absorb(block, next);
        ShrinkInPlace(block, wanted);
        return address;
    }
    // Takes m_lock again. The request may land in a pool, and on failure the old block stays as it
    // was.
    void* moved = Allocate(wanted);
    if (!moved)
        return nullptr;
    CopyPayload(moved, address, payload);
    FreeGeneral(block);
    return moved;
}

// Gives the slot's size, not the request's: 20 bytes served from the 32-byte pool report 32.
uint32_t NamedHeap::GetBlockSize(const void* address)
{
    ScopedLock lock(m_lock);
    if (SmallBlockPool* pool = PoolOf(address))
        return static_cast<uint32_t>(pool->GetBlockSize());
    return HeaderOf(address)->GetPayloadSize();
}

HEAP_INTERNAL_END
