// The game's global new and delete: every C++ allocation goes through the named heaps.

#include "core/Memory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// Heap blocks are at least this aligned (pool blocks 16, general blocks 32).
constexpr size_t HeapAlignment = 16;

// The throwing forms may not return null, and the engine does not use exceptions.
[[noreturn]] void OutOfMemory(size_t size)
{
    std::fprintf(stderr, "Out of memory: a request of %zu bytes could not be served.\n", size);
    std::abort();
}

// Wider alignments over-allocate and keep the heap's address just before the block.
void* AlignedNew(size_t size, size_t alignment)
{
    if (alignment <= HeapAlignment)
        return MemNew(size);
    if (size > SIZE_MAX - alignment - sizeof(void*))
        return nullptr;
    void* raw = MemNew(size + alignment + sizeof(void*));
    if (!raw)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw) + sizeof(void*);
    const uintptr_t aligned = (start + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
    reinterpret_cast<void**>(aligned)[-1] = raw;
    return reinterpret_cast<void*>(aligned);
}

void AlignedDelete(void* address, size_t alignment)
{
    if (!address)
        return;
    if (alignment <= HeapAlignment)
        MemDelete(address);
    else
        MemDelete(static_cast<void**>(address)[-1]);
}

void* NewOrDie(size_t size)
{
    void* address = MemNew(size);
    if (!address)
        OutOfMemory(size);
    return address;
}

void* AlignedNewOrDie(size_t size, std::align_val_t alignment)
{
    void* address = AlignedNew(size, static_cast<size_t>(alignment));
    if (!address)
        OutOfMemory(size);
    return address;
}

} // namespace

void* operator new(size_t size)
{
    return NewOrDie(size);
}
void* operator new[](size_t size)
{
    return NewOrDie(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return MemNew(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return MemNew(size);
}
void* operator new(size_t size, std::align_val_t alignment)
{
    return AlignedNewOrDie(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment)
{
    return AlignedNewOrDie(size, alignment);
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AlignedNew(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AlignedNew(size, static_cast<size_t>(alignment));
}

void operator delete(void* address) noexcept
{
    MemDelete(address);
}
void operator delete[](void* address) noexcept
{
    MemDelete(address);
}
void operator delete(void* address, size_t) noexcept
{
    MemDelete(address);
}
void operator delete[](void* address, size_t) noexcept
{
    MemDelete(address);
}
void operator delete(void* address, const std::nothrow_t&) noexcept
{
    MemDelete(address);
}
void operator delete[](void* address, const std::nothrow_t&) noexcept
{
    MemDelete(address);
}
void operator delete(void* address, std::align_val_t alignment) noexcept
{
    AlignedDelete(address, static_cast<size_t>(alignment));
}
void operator delete[](void* address, std::align_val_t alignment) noexcept
{
    AlignedDelete(address, static_cast<size_t>(alignment));
}
void operator delete(void* address, size_t, std::align_val_t alignment) noexcept
{
    AlignedDelete(address, static_cast<size_t>(alignment));
}
void operator delete[](void* address, size_t, std::align_val_t alignment) noexcept
{
    AlignedDelete(address, static_cast<size_t>(alignment));
}
void operator delete(void* address, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    AlignedDelete(address, static_cast<size_t>(alignment));
}
void operator delete[](void* address, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    AlignedDelete(address, static_cast<size_t>(alignment));
}
