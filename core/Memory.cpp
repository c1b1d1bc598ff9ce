/*
 * Forwards allocation requests to the heaps and the platform layer, and keeps one process-wide
 * address-space reservation in an atomic pointer.
 */
#include "core/Memory.h"

#include "core/NamedHeapManager.h"
#include "platform/os/VirtualMemory.h"

#include <atomic>
#include <cstdint>

void* MemAllocArray(size_t count)
{
    // Tested by division, as count * 4 could wrap to a small size.
    if (count > SIZE_MAX / 4)
        return nullptr;
    return MemAlloc(count * 4);
}

void* AllocateVirtualMemory(size_t size)
{
    return platform::AllocateVirtualMemory(size);
}

namespace {

std::atomic<void*> g_ReservedAddressSpace{nullptr};

} // namespace

bool ReserveAddressSpace()
{
    if (g_ReservedAddressSpace.load())
        return true;
    void* base = platform::ReserveVirtualMemory(ReservedAddressSpaceSize);
    if (!base)
        return false;
    // Several threads may get past the first load; one publishes its range and the others release
    // theirs.
    void* expected = nullptr;
    if (!g_ReservedAddressSpace.compare_exchange_strong(expected, base))
        platform::ReleaseVirtualMemory(base, ReservedAddressSpaceSize);
    return true;
}

void* GetReservedAddressSpace()
{
    return g_ReservedAddressSpace.load();
}
