#pragma once

#include <cstddef>

// What AddressSanitizer is told about the named heaps' blocks. In a build with the sanitizer
// (clang's), a block is addressable only from its handing out to its free and only for the
// bytes asked for; headers, free blocks and the rest of a slot are poisoned. The heaps' own
// code, which reads and writes those bytes, is left uninstrumented (HEAP_INTERNAL_BEGIN/END
// around it). In other builds every macro here is empty.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VR_HEAP_POISONING 1
#endif
#endif

#if defined(VR_HEAP_POISONING)
#include <sanitizer/asan_interface.h>
#define HEAP_POISON(address, size) ASAN_POISON_MEMORY_REGION((address), (size))
#define HEAP_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION((address), (size))
#define HEAP_INTERNAL __attribute__((no_sanitize("address")))
#define HEAP_INTERNAL_BEGIN                                                                                            \
    _Pragma("clang attribute push(__attribute__((no_sanitize(\"address\"))), apply_to = function)")
#define HEAP_INTERNAL_END _Pragma("clang attribute pop")
#else
#define HEAP_POISON(address, size) ((void)(address), (void)(size))
#define HEAP_UNPOISON(address, size) ((void)(address), (void)(size))
#define HEAP_INTERNAL
#define HEAP_INTERNAL_BEGIN
#define HEAP_INTERNAL_END
#endif

namespace heappoison {

// Whether the sanitizer sees the heaps' blocks in this build.
constexpr bool Enabled =
#if defined(VR_HEAP_POISONING)
    true;
#else
    false;
#endif

// A block of slot bytes handed out for a request of size bytes: the request addressable
// (at least one byte, so that a freed block is told from a live one), the rest poisoned.
inline void HandOut(void* block, size_t size, size_t slot)
{
    HEAP_POISON(block, slot);
    HEAP_UNPOISON(block, size != 0 ? size : 1);
}

// Whether the block's first bytes were poisoned by a free (not by a request's end or by
// the sanitizer's own marks, such as a new[]'s element count).
bool IsFreed(const void* block);

// Says on stderr which heap refused the free and why, then stops with the sanitizer's report
// on the address.
[[noreturn]] void ReportBadFree(const char* heapName, const void* address, const char* why);

} // namespace heappoison
