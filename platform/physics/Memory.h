#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The physics kit's memory and base system. Every allocation of the kit, its objects and the
// rigid-body library under it included, goes through the allocator the memory system was
// started with; before that (and after it is stopped) the C++ allocator serves them. Start it
// before the first kit object is made and stop it after the last one is gone.

namespace platform::kit {

struct MemoryStatistics
{
    int64_t m_allocated = 0;
    int64_t m_inUse = 0;
    int64_t m_peakInUse = 0;
};

// Where the kit's memory comes from. The block operations are the ones to implement; the
// buffer and batch operations build on them unless overridden.
class MemoryAllocator {
public:
    virtual ~MemoryAllocator() = default;
    // A block of at least size bytes (16-byte aligned), or null.
    virtual void* BlockAlloc(int32_t size) = 0;
    // Frees a block of BlockAlloc with the size it was asked for.
    virtual void BlockFree(void* block, int32_t size) = 0;
    // A buffer of at least requestedSize bytes; requestedSize is updated to what was given.
    virtual void* BufAlloc(int32_t& requestedSize);
    virtual void BufFree(void* buffer, int32_t size);
    // A buffer of requestedSize bytes holding the old one's first min(old, new) bytes; the old
    // one is freed. Null (the old one kept) when it cannot.
    virtual void* BufRealloc(void* old, int32_t oldSize, int32_t& requestedSize);
    // count blocks of one size; a block that could not be had is null.
    virtual void BlockAllocBatch(void** blocks, int32_t count, int32_t size);
    virtual void BlockFreeBatch(void** blocks, int32_t count, int32_t size);
    virtual void GetMemoryStatistics(MemoryStatistics& out) = 0;
    // The size the allocator really keeps for a block asked for with size bytes.
    virtual int32_t GetAllocatedSize(const void* block, int32_t size) = 0;
    virtual void ResetPeakMemoryStatistics() = 0;
};

// The kit's memory system: blocks up to FreeListMaxSize bytes are kept on free lists by size
// and reused; larger ones go to the allocator and back at once. Everything kept is handed
// back when the system stops.
class FreeListMemorySystem {
public:
    static constexpr int32_t FreeListMaxSize = 512;
    static constexpr int32_t FreeListGranularity = 16;

    // Routes the kit's memory to the allocator; the solver buffer is the bytes reserved for one
    // step's solver work. False (nothing changed) when a system runs already.
    static bool Start(MemoryAllocator& allocator, int32_t solverBufferSize);
    // Hands every kept block back and returns the kit to the C++ allocator. Nothing when not
    // running.
    static void Stop();
    static bool IsRunning();
    static int32_t GetSolverBufferSize();
    // Blocks handed out and not yet freed (through this system).
    static int64_t GetLiveBlockCount();
};

// The kit's own allocation entry points (16-byte aligned); null is ignored on free.
void* Allocate(size_t size);
void Free(void* block);

// An allocator for the kit's containers.
template <typename T> struct KitAllocator
{
    using value_type = T;
    KitAllocator() = default;
    template <typename U> KitAllocator(const KitAllocator<U>&) { }
    T* allocate(size_t n) { return static_cast<T*>(Allocate(n * sizeof(T))); }
    void deallocate(T* p, size_t) { Free(p); }
    template <typename U> bool operator==(const KitAllocator<U>&) const { return true; }
};

template <typename T> using Array = std::vector<T, KitAllocator<T>>;

// Base of every kit object handed out by pointer: reference counted from 1 (the creator's
// reference), deleted when the last reference goes. Counting is atomic.
class ReferencedObject {
public:
    ReferencedObject(const ReferencedObject&) = delete;
    ReferencedObject& operator=(const ReferencedObject&) = delete;

    void AddReference() const { m_referenceCount.fetch_add(1, std::memory_order_relaxed); }
    void RemoveReference() const
    {
        if (m_referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int32_t GetReferenceCount() const { return m_referenceCount.load(std::memory_order_relaxed); }

    static void* operator new(size_t size) { return Allocate(size); }
    static void operator delete(void* block) { Free(block); }

protected:
    ReferencedObject() = default;
    virtual ~ReferencedObject() = default;

private:
    mutable std::atomic<int32_t> m_referenceCount{1};
};

// Kit messages (reports, warnings, failed checks) go to the callback with their format and
// arguments; without a callback they are dropped.
using MessageCallback = void (*)(const char* format, va_list arguments);

// False (nothing changed) when the base system is initialised already.
bool InitBaseSystem(MessageCallback callback);
void QuitBaseSystem();
bool IsBaseSystemInitialized();
// Hands one message to the callback.
void ReportMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace platform::kit
