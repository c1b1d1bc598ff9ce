/*
 * Serves the kit's allocations from a started memory system or, while none runs, from the C++
 * allocator, and passes kit messages to a callback. Each block carries a header naming its source,
 * so a free goes back the right way even if the system was started or stopped in between. Small
 * system blocks are kept on free lists by size, under one mutex shared with starting and stopping.
 * The message part has its own state and lock.
 */
#include "platform/physics/Memory.h"

#include <LinearMath/btAlignedAllocator.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace platform::kit {

namespace {

// Every kit block starts with this header, so a block finds its way back to where it came
// from whether the memory system ran when it was made or not.
struct BlockHeader
{
    // The payload's bytes without this header: rounded up for a system block, as asked for
    // otherwise.
    uint64_t m_size;
    uint32_t m_source;
    uint32_t m_magic;
};
// At 16 bytes the header keeps the payload behind it on the same 16-byte alignment as the block
// itself.
static_assert(sizeof(BlockHeader) == 16);

constexpr uint32_t SourceDefault = 1;
constexpr uint32_t SourceSystem = 2;
constexpr uint32_t BlockMagic = 0x4B49544Bu;
constexpr int32_t ClassCount = FreeListMemorySystem::FreeListMaxSize / FreeListMemorySystem::FreeListGranularity;

// The link of a kept block. It lies over the start of the block's header, so the header has to be
// written anew when the block is used again.
struct FreeBlock
{
    FreeBlock* m_next;
};

struct MemorySystemState
{
    std::mutex m_mutex;
    // The allocator of the running system; kept after Stop so late frees still reach it.
    MemoryAllocator* m_allocator = nullptr;
    bool m_running = false;
    int32_t m_solverBufferSize = 0;
    int64_t m_liveBlocks = 0;
    FreeBlock* m_lists[ClassCount] = {};
};

MemorySystemState& State()
{
    // Built on first use, because allocations can come while other static objects are still being
    // constructed.
    static MemorySystemState state;
    return state;
}

size_t RoundedPayload(size_t size)
{
    // Rounds up to a multiple of the granularity, which must be a power of two for the mask to
    // work: 20 becomes 35, then 32.
    return (size + FreeListMemorySystem::FreeListGranularity - 1) &
        ~static_cast<size_t>(FreeListMemorySystem::FreeListGranularity - 1);
}

// The caller holds the state's mutex, which is not recursive, so the allocator's BlockAlloc must
// not call back into Allocate or Free.
void* SystemAllocate(MemorySystemState& state, size_t payload)
{
    // An empty request counts as 1 byte and so becomes 16; a rounded size of 0 would give list
    // index -1 below.
    const size_t rounded = RoundedPayload(payload == 0 ? 1 : payload);
    const size_t total = rounded + sizeof(BlockHeader);
    void* block = nullptr;
    if (rounded <= static_cast<size_t>(FreeListMemorySystem::FreeListMaxSize)) {
        // List 0 holds payloads of 16 bytes and list 31 those of 512.
        FreeBlock*& head = state.m_lists[rounded / FreeListMemorySystem::FreeListGranularity - 1];
        if (head != nullptr) {
            block = head;
            head = head->m_next;
        }
    }
    if (block == nullptr) {
        // BlockAlloc takes a signed 32-bit size, so a larger total fails here instead of being cut
        // short.
        if (total > 0x7FFFFFFFu)
            return nullptr;
        block = state.m_allocator->BlockAlloc(static_cast<int32_t>(total));
        if (block == nullptr)
            return nullptr;
    }
    auto* header = static_cast<BlockHeader*>(block);
    header->m_size = rounded;
    header->m_source = SourceSystem;
    header->m_magic = BlockMagic;
    ++state.m_liveBlocks;
    return header + 1;
}

void SystemFree(MemorySystemState& state, BlockHeader* header)
{
    --state.m_liveBlocks;
    const size_t rounded = header->m_size;
    // After a stop nothing would empty the lists any more, so a late free goes straight to the
    // allocator, with the same total it was asked for.
    if (state.m_running && rounded <= static_cast<size_t>(FreeListMemorySystem::FreeListMaxSize)) {
        auto* block = reinterpret_cast<FreeBlock*>(header);
        FreeBlock*& head = state.m_lists[rounded / FreeListMemorySystem::FreeListGranularity - 1];
        block->m_next = head;
        head = block;
        return;
    }
    state.m_allocator->BlockFree(header, static_cast<int32_t>(rounded + sizeof(BlockHeader)));
}

void* BulletAllocate(size_t size)
{
    return Allocate(size);
}

void BulletFree(void* block)
{
    Free(block);
}

// The rigid-body library allocates through the kit from the start, so its blocks carry the
// kit's header whichever allocator served them.
const bool g_bulletRouted = (btAlignedAllocSetCustom(&BulletAllocate, &BulletFree), true);

struct BaseSystemState
{
    std::mutex m_mutex;
    bool m_initialized = false;
    MessageCallback m_callback = nullptr;
};

BaseSystemState& BaseState()
{
    static BaseSystemState state;
    return state;
}

} // namespace

void* Allocate(size_t size)
{
    (void)g_bulletRouted;
    // Leaves room for the header and for rounding up, which together add at most 31 bytes, so the
    // later sums cannot wrap.
    if (size > SIZE_MAX - 2 * sizeof(BlockHeader))
        return nullptr;
    MemorySystemState& state = State();
    {
        // Held across both the check and the allocation, so the system cannot stop between them.
        std::lock_guard<std::mutex> lock(state.m_mutex);
        if (state.m_running)
            return SystemAllocate(state, size);
    }
    void* block = ::operator new (size + sizeof(BlockHeader), std::align_val_t{16}, std::nothrow);
    if (block == nullptr)
        return nullptr;
    auto* header = static_cast<BlockHeader*>(block);
    header->m_size = size;
    header->m_source = SourceDefault;
    header->m_magic = BlockMagic;
    return header + 1;
}

void Free(void* block)
{
    if (block == nullptr)
        return;
    // Steps back from the payload to the header; the pointer must therefore be exactly one that
    // Allocate returned.
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    if (header->m_source == SourceSystem) {
        MemorySystemState& state = State();
        std::lock_guard<std::mutex> lock(state.m_mutex);
        SystemFree(state, header);
        return;
    }
    ::operator delete (header, std::align_val_t{16});
}

void* MemoryAllocator::BufAlloc(int32_t& requestedSize)
{
    return BlockAlloc(requestedSize);
}

void MemoryAllocator::BufFree(void* buffer, int32_t size)
{
    BlockFree(buffer, size);
}

void* MemoryAllocator::BufRealloc(void* old, int32_t oldSize, int32_t& requestedSize)
{
    void* fresh = BufAlloc(requestedSize);
    if (fresh == nullptr)
        return nullptr;
    if (old != nullptr) {
        // Shrinking from 100 to 40 bytes copies 40, growing from 40 to 100 copies 40 too. BufAlloc
        // may have raised the requested size, but no more than the old size is read.
        std::memcpy(fresh, old, static_cast<size_t>(oldSize < requestedSize ? oldSize : requestedSize));
        BufFree(old, oldSize);
    }
    return fresh;
}

void MemoryAllocator::BlockAllocBatch(void** blocks, int32_t count, int32_t size)
{
    for (int32_t i = 0; i < count; ++i)
        blocks[i] = BlockAlloc(size);
}

void MemoryAllocator::BlockFreeBatch(void** blocks, int32_t count, int32_t size)
{
    // Null entries are passed over, so a batch that was only partly filled can be given back
    // whole.
    for (int32_t i = 0; i < count; ++i)
        if (blocks[i] != nullptr)
            BlockFree(blocks[i], size);
}

bool FreeListMemorySystem::Start(MemoryAllocator& allocator, int32_t solverBufferSize)
{
    MemorySystemState& state = State();
    std::lock_guard<std::mutex> lock(state.m_mutex);
    if (state.m_running)
        return false;
    // Only the address is kept, so the allocator must outlive the system and every block still to
    // be freed through it.
    state.m_allocator = &allocator;
    state.m_solverBufferSize = solverBufferSize;
    state.m_running = true;
    return true;
}

void FreeListMemorySystem::Stop()
{
    MemorySystemState& state = State();
    std::lock_guard<std::mutex> lock(state.m_mutex);
    if (!state.m_running)
        return;
    state.m_running = false;
    for (int32_t i = 0; i < ClassCount; ++i) {
        // Rebuilds the size the block was asked for from its list: list 1 holds 32-byte payloads,
        // so 48 with the header.
        const int32_t total = (i + 1) * FreeListGranularity + static_cast<int32_t>(sizeof(BlockHeader));
        while (FreeBlock* block = state.m_lists[i]) {
            state.m_lists[i] = block->m_next;
            state.m_allocator->BlockFree(block, total);
        }
    }
    state.m_solverBufferSize = 0;
}

bool FreeListMemorySystem::IsRunning()
{
    MemorySystemState& state = State();
    std::lock_guard<std::mutex> lock(state.m_mutex);
    return state.m_running;
}

int32_t FreeListMemorySystem::GetSolverBufferSize()
{
    MemorySystemState& state = State();
    std::lock_guard<std::mutex> lock(state.m_mutex);
    return state.m_solverBufferSize;
}

int64_t FreeListMemorySystem::GetLiveBlockCount()
{
    MemorySystemState& state = State();
    std::lock_guard<std::mutex> lock(state.m_mutex);
    // Blocks resting on the free lists are not counted, nor are those from the C++ allocator. The
    // count carries on through a stop.
    return state.m_liveBlocks;
}

bool InitBaseSystem(MessageCallback callback)
{
    BaseSystemState& state = BaseState();
    std::lock_guard<std::mutex> lock(state.m_mutex);
    if (state.m_initialized)
        return false;
    // Set even for a null callback; messages are then dropped, and a second call still fails until
    // QuitBaseSystem.
    state.m_initialized = true;
    state.m_callback = callback;
    return true;
}

void QuitBaseSystem()
{
    BaseSystemState& state = BaseState();
    std::lock_guard<std::mutex> lock(state.m_mutex);
    state.m_initialized = false;
    state.m_callback = nullptr;
}

bool IsBaseSystemInitialized()
{
    BaseSystemState& state = BaseState();
    std::lock_guard<std::mutex> lock(state.m_mutex);
    return state.m_initialized;
}

void ReportMessage(const char* format, ...)
{
    MessageCallback callback = nullptr;
    {
        BaseSystemState& state = BaseState();
        std::lock_guard<std::mutex> lock(state.m_mutex);
        // Copied so that the call is made without the lock, and the callback may itself report a
        // message or quit the base system.
        callback = state.m_callback;
    }
    if (callback == nullptr || format == nullptr)
        return;
    va_list arguments;
    va_start(arguments, format);
    callback(format, arguments);
    va_end(arguments);
}

} // namespace platform::kit
