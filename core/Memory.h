#pragma once

#include <cstddef>
#include <cstdint>

// Allocation through the named heaps, starting with the calling thread's current heap.
void* MemAlloc(size_t size);
// Frees a block from the named heaps; null is ignored.
void MemFree(void* address);
// Resizes a block (null address: allocates); null when it cannot, the old block stays.
void* MemRealloc(void* address, size_t size);
// Room for count 32-bit words.
void* MemAllocArray(size_t count);
// The program's global new and delete forward here. A request of the engine's own code on a
// thread with a current heap is served by the named heaps; other libraries' requests and those
// of threads that never entered a heap scope go to the C library, and so does a request the
// heaps cannot serve (the first such request is reported on stderr). Null only when the C
// library fails as well. Alignments up to 16 need no argument.
void* MemNew(size_t size, size_t alignment = 16, bool engineCode = true);
// Frees a block of MemNew, of the heaps or of the C library, given the alignment it was asked
// with; null is ignored.
void MemDelete(void* address, size_t alignment = 16);

// Fresh read-write pages of the given size; null when refused.
void* AllocateVirtualMemory(size_t size);

// Size of the address-space reservation made at start-up.
constexpr size_t ReservedAddressSpaceSize = 256u * 1024u * 1024u;
// Reserves (without committing) the address space once; false when refused.
bool ReserveAddressSpace();
// Base of the reservation, or null before ReserveAddressSpace succeeded.
void* GetReservedAddressSpace();
