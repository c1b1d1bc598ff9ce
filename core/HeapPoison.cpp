#include "core/HeapPoison.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace heappoison {

#if defined(VR_HEAP_POISONING)

HEAP_INTERNAL bool IsFreed(const void* block)
{
    // The shadow byte of the block's first eight bytes, read uninstrumented (the sanitizer has
    // no shadow of its shadow). ASAN_POISON_MEMORY_REGION writes 0xF7 ("user poisoned"), unlike
    // a partly addressable granule or the sanitizer's own marks.
    size_t scale = 0;
    size_t offset = 0;
    __asan_get_shadow_mapping(&scale, &offset);
    const auto* shadow = reinterpret_cast<const unsigned char*>((reinterpret_cast<uintptr_t>(block) >> scale) + offset);
    return *shadow == 0xF7;
}

[[gnu::noinline]] void ReportBadFree(const char* heapName, const void* address, const char* why)
{
    std::fprintf(stderr, "Memory: heap \"%s\" refuses to free %p: %s.\n", heapName != nullptr ? heapName : "", address,
                 why);
    // The sanitizer's report of a write to the poisoned address, with this stack.
    void* frame = __builtin_frame_address(0);
    __asan_report_error(__builtin_return_address(0), frame, frame, const_cast<void*>(address), 1, 1);
    std::abort();
}

#else

bool IsFreed(const void*)
{
    return false;
}

void ReportBadFree(const char* heapName, const void* address, const char* why)
{
    std::fprintf(stderr, "Memory: heap \"%s\" refuses to free %p: %s.\n", heapName != nullptr ? heapName : "", address,
                 why);
    std::abort();
}

#endif

} // namespace heappoison

#if defined(VR_HEAP_POISONING)
// The leak checker skips poisoned memory unless told otherwise; the heaps' region is one block
// of the C library whose free parts are poisoned, and a block found only through a pointer
// left in freed memory was reported as reachable before the heaps were poisoned: so it stays.
extern "C" const char* __lsan_default_options()
{
    return "use_poisoned=1";
}
#endif
