#include "core/NamedHeap.h"

#include "core/ScopedLock.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t RoundUp(size_t value, uint32_t to)
{
    return static_cast<uint32_t>((value + to - 1) & ~static_cast<size_t>(to - 1));
}

char* PayloadOf(HeapBlockHeader* block)
{
    return reinterpret_cast<char*>(block) + NamedHeap::HeaderSize;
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
    std::free(m_systemBlock);
}

bool NamedHeap::Initialize(const char* name, uint32_t size, bool firstFit, uint8_t id)
{
    if (m_systemBlock)
        return false;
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
    if (size > MaxHeapSize)
        return false;
    m_totalBytes = static_cast<int32_t>(size);

    void* block = std::malloc(size);
    const uintptr_t base = reinterpret_cast<uintptr_t>(block);
    const uintptr_t first = (base + HeaderSize - 1) & ~static_cast<uintptr_t>(HeaderSize - 1);
    const uintptr_t gap = first - base;
    if (!block || size < gap + 2 * HeaderSize) {
        std::free(block);
        return false;
    }
    m_systemBlock = block;
    m_usableBytes = static_cast<int32_t>((size - gap) & ~static_cast<uintptr_t>(HeaderSize - 1));
    m_firstBlock = reinterpret_cast<HeapBlockHeader*>(first);
    WriteHeader(m_firstBlock, HeapBlockHeader::NoLink, HeapBlockHeader::NoLink,
                static_cast<uint32_t>(m_usableBytes - HeaderSize), false);
    m_freeListHead = m_firstBlock;
    return true;
}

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
    for (int32_t i = 0; i < m_poolCount; ++i) {
        if (m_configuredPools[i]->Contains(address))
            return m_configuredPools[i];
    }
    return nullptr;
}

bool NamedHeap::ContainsAddress(const void* address) const
{
    if (!m_firstBlock)
        return false;
    const char* p = static_cast<const char*>(address);
    const char* first = reinterpret_cast<const char*>(m_firstBlock);
    return p >= first && p <= first + m_usableBytes;
}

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
    SmallBlockPool& pool = m_pools[(blockSize - 1) >> 4];
    if (pool.HasStorage() || m_poolCount >= PoolCount)
        return false;
    pool.Initialize(blockSize, blockCount);
    if (!pool.CreateStorage(&NamedHeap::AllocateForPool, this)) {
        pool.Initialize(0, 0);
        return false;
    }
    m_configuredPools[m_poolCount++] = &pool;
    return true;
}

void* NamedHeap::Allocate(size_t size)
{
    ScopedLock lock(m_lock);
    if (size >= 1 && size <= SmallRequestLimit) {
        if (void* block = m_pools[(size - 1) >> 4].Pop())
            return block;
    }
    return AllocateGeneral(size);
}

void NamedHeap::UnlinkFree(HeapBlockHeader* block)
{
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

void NamedHeap::PushFree(HeapBlockHeader* block)
{
    block->m_prevFree = HeapBlockHeader::NoLink;
    block->m_nextFree = LinkOf(m_freeListHead);
    if (m_freeListHead)
        m_freeListHead->m_prevFree = LinkOf(block);
    m_freeListHead = block;
}

void* NamedHeap::AllocateGeneral(size_t size)
{
    if (!m_firstBlock || size > static_cast<size_t>(m_usableBytes))
        return nullptr;
    const uint32_t rounded = RoundUp(size, HeaderSize);

    HeapBlockHeader* found = nullptr;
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
    if (!found)
        return nullptr;

    const uint32_t payload = found->GetPayloadSize();
    if (payload - rounded > static_cast<uint32_t>(HeaderSize)) {
        // The remainder becomes a free block in the found block's place in both lists.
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
        found->SetSize(rounded, true);
        found->m_spare = 0;
        found->m_prevFree = HeapBlockHeader::AllocatedLink;
        found->m_nextFree = HeapBlockHeader::AllocatedLink;
    } else {
        UnlinkFree(found);
        found->SetSize(payload, true);
    }
    m_usedBytes += static_cast<int32_t>(found->GetPayloadSize()) + HeaderSize;
    return PayloadOf(found);
}

void NamedHeap::Absorb(HeapBlockHeader* into, HeapBlockHeader* next)
{
    into->SetSize(into->GetPayloadSize() + HeaderSize + next->GetPayloadSize(), into->IsInUse());
    into->m_nextBlock = next->m_nextBlock;
    if (HeapBlockHeader* after = At(next->m_nextBlock))
        after->m_prevBlock = LinkOf(into);
}

void NamedHeap::InsertFreed(HeapBlockHeader* block)
{
    block->SetSize(block->GetPayloadSize(), false);
    block->m_spare = 0;
    if (!m_freeListHead) {
        block->m_prevFree = HeapBlockHeader::NoLink;
        block->m_nextFree = HeapBlockHeader::NoLink;
        m_freeListHead = block;
        return;
    }
    HeapBlockHeader* prev = At(block->m_prevBlock);
    if (prev && !prev->IsInUse()) {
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
}

void NamedHeap::FreeGeneral(HeapBlockHeader* block)
{
    m_usedBytes -= static_cast<int32_t>(block->GetPayloadSize()) + HeaderSize;
    InsertFreed(block);
}

void NamedHeap::Free(void* address)
{
    if (!address)
        return;
    ScopedLock lock(m_lock);
    if (SmallBlockPool* pool = PoolOf(address)) {
        pool->Push(address);
        return;
    }
    HeapBlockHeader* block = HeaderOf(address);
    // A block already free is left alone rather than linked twice.
    if (!ContainsAddress(block) || !block->IsInUse())
        return;
    FreeGeneral(block);
}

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
    m_usedBytes -= static_cast<int32_t>(old - payload);
    InsertFreed(tail);
}

void* NamedHeap::Reallocate(void* address, size_t size)
{
    if (!address)
        return Allocate(size);
    ScopedLock lock(m_lock);

    if (SmallBlockPool* pool = PoolOf(address)) {
        const size_t blockSize = static_cast<size_t>(pool->GetBlockSize());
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
        std::memcpy(moved, address, copy);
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
    if (next && !next->IsInUse() && payload + HeaderSize + next->GetPayloadSize() >= wanted) {
        m_usedBytes += HeaderSize + static_cast<int32_t>(next->GetPayloadSize());
        UnlinkFree(next);
        Absorb(block, next);
        ShrinkInPlace(block, wanted);
        return address;
    }
    void* moved = Allocate(wanted);
    if (!moved)
        return nullptr;
    std::memcpy(moved, address, payload);
    FreeGeneral(block);
    return moved;
}

uint32_t NamedHeap::GetBlockSize(const void* address)
{
    ScopedLock lock(m_lock);
    if (SmallBlockPool* pool = PoolOf(address))
        return static_cast<uint32_t>(pool->GetBlockSize());
    return HeaderOf(address)->GetPayloadSize();
}
