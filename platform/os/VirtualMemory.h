#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Size of one page of virtual memory.
size_t GetPageSize();
// Reserves address space with no access; null when refused.
void* ReserveVirtualMemory(size_t size);
// Makes pages of a reservation readable and writable (whole pages covering the range).
bool CommitVirtualMemory(void* address, size_t size);
// Returns committed pages of a reservation to the system and makes them inaccessible again
// (whole pages covering the range); the range stays reserved.
bool DecommitVirtualMemory(void* address, size_t size);
// Faults in the committed read-write pages covering the range now, so that their first use
// does not stop for them; their contents stay as they are. A hint: false when the system
// cannot do it.
bool PrefaultVirtualMemory(void* address, size_t size);
// Reserves and commits fresh zeroed read-write pages in one call; null when refused.
void* AllocateVirtualMemory(size_t size);
// Returns a reservation or allocation to the system.
void ReleaseVirtualMemory(void* address, size_t size);

// The process's memory figures in bytes: physical memory of the machine and the address space.
struct MemoryStatus
{
    uint64_t totalPhysical = 0;
    uint64_t availablePhysical = 0;
    uint64_t totalVirtual = 0;
    uint64_t availableVirtual = 0;
};
// Fills the figures; false (all zero) when the system gives none.
bool GlobalMemoryStatus(MemoryStatus& status);

} // namespace platform
