/*
 * Serves the physics kit's block requests from the engine allocator, turning sizes of zero or less
 * into one byte.
 */
#include "physics/HavokHeapAllocator.h"

#include "core/HeapScope.h"
#include "core/Memory.h"

void* HavokHeapAllocator::BlockAlloc(int32_t size)
{
    HeapScope scope(HeapName);
    return MemAlloc(size > 0 ? static_cast<size_t>(size) : 1u);
}

void HavokHeapAllocator::BlockFree(void* block, int32_t size)
{
    (void)size;
    HeapScope scope(HeapName);
    MemFree(block);
}
