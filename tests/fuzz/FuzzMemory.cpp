// The fuzz targets' stand-in for the named heaps: the C library's allocator, so that the
// address sanitizer sees every block a reader allocates.

#include "core/Memory.h"

#include <cstdlib>

void* MemAlloc(size_t size)
{
    return std::malloc(size);
}

void MemFree(void* address)
{
    std::free(address);
}

void* MemRealloc(void* address, size_t size)
{
    return std::realloc(address, size);
}
