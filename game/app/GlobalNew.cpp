// The game's global new and delete: the engine's own allocations go through the named heaps,
// everything else (graphics driver, SDL, the sound library, the C++ runtime) to the C library.

#include "core/HeapPoison.h"
#include "core/Memory.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

// Bounds of the executable's code, from the linker: every engine library is linked into it.
extern "C" const char __executable_start[];
extern "C" const char etext[];

namespace {

constexpr size_t DefaultAlignment = 16;

// clang's AddressSanitizer poisons the element count a new[] keeps before its array (the first
// word, or the last word of a cookie as wide as the alignment) and only its own free clears it;
// the heaps keep their free lists in a freed block's first bytes. Heaps the sanitizer sees
// write those bytes with uninstrumented code, and must find a freed block still poisoned.
void DeleteArray(void* address, size_t alignment = DefaultAlignment)
{
    if (address != nullptr && !heappoison::Enabled)
        ASAN_UNPOISON_MEMORY_REGION(address, std::max(alignment, DefaultAlignment));
    MemDelete(address, alignment);
}

// Whether a call of new comes from the engine's code rather than a shared library's.
bool IsEngineCode(const void* caller)
{
    const char* address = static_cast<const char*>(caller);
    return address >= __executable_start && address < etext;
}

// The throwing forms may not return null, and the engine does not use exceptions.
[[noreturn]] void OutOfMemory(size_t size)
{
    std::fprintf(stderr, "Out of memory: a request of %zu bytes could not be served.\n", size);
    std::abort();
}

void* NewOrDie(size_t size, size_t alignment, const void* caller)
{
    void* address = MemNew(size, alignment, IsEngineCode(caller));
    if (!address)
        OutOfMemory(size);
    return address;
}

} // namespace

// The forms of new are never inlined, so that their return address is their caller.

[[gnu::noinline]] void* operator new(size_t size)
{
    return NewOrDie(size, DefaultAlignment, __builtin_return_address(0));
}
[[gnu::noinline]] void* operator new[](size_t size)
{
    return NewOrDie(size, DefaultAlignment, __builtin_return_address(0));
}
[[gnu::noinline]] void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return MemNew(size, DefaultAlignment, IsEngineCode(__builtin_return_address(0)));
}
[[gnu::noinline]] void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return MemNew(size, DefaultAlignment, IsEngineCode(__builtin_return_address(0)));
}
[[gnu::noinline]] void* operator new(size_t size, std::align_val_t alignment)
{
    return NewOrDie(size, static_cast<size_t>(alignment), __builtin_return_address(0));
}
[[gnu::noinline]] void* operator new[](size_t size, std::align_val_t alignment)
{
    return NewOrDie(size, static_cast<size_t>(alignment), __builtin_return_address(0));
}
[[gnu::noinline]] void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return MemNew(size, static_cast<size_t>(alignment), IsEngineCode(__builtin_return_address(0)));
}
[[gnu::noinline]] void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return MemNew(size, static_cast<size_t>(alignment), IsEngineCode(__builtin_return_address(0)));
}

void operator delete(void* address) noexcept
{
    MemDelete(address);
}
void operator delete[](void* address) noexcept
{
    DeleteArray(address);
}
void operator delete(void* address, size_t) noexcept
{
    MemDelete(address);
}
void operator delete[](void* address, size_t) noexcept
{
    DeleteArray(address);
}
void operator delete(void* address, const std::nothrow_t&) noexcept
{
    MemDelete(address);
}
void operator delete[](void* address, const std::nothrow_t&) noexcept
{
    DeleteArray(address);
}
void operator delete(void* address, std::align_val_t alignment) noexcept
{
    MemDelete(address, static_cast<size_t>(alignment));
}
void operator delete[](void* address, std::align_val_t alignment) noexcept
{
    DeleteArray(address, static_cast<size_t>(alignment));
}
void operator delete(void* address, size_t, std::align_val_t alignment) noexcept
{
    MemDelete(address, static_cast<size_t>(alignment));
}
void operator delete[](void* address, size_t, std::align_val_t alignment) noexcept
{
    DeleteArray(address, static_cast<size_t>(alignment));
}
void operator delete(void* address, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    MemDelete(address, static_cast<size_t>(alignment));
}
void operator delete[](void* address, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    DeleteArray(address, static_cast<size_t>(alignment));
}
