/*
 * Manages address ranges with mmap, mprotect and madvise, and reports memory totals. A reserved
 * range has no access until parts of it are committed; decommitting drops their contents and
 * access but keeps the addresses, and releasing unmaps them. AllocateVirtualMemory gives a range
 * that is usable at once. No sizes are recorded here, so the caller must keep them for the
 * release.
 */
#include "platform/os/VirtualMemory.h"

#include <cstdint>
#include <cstdio>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace platform {

size_t GetPageSize()
{
    static const size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return pageSize;
}

void* ReserveVirtualMemory(size_t size)
{
    if (size == 0)
        return nullptr;
    void* address = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return address == MAP_FAILED ? nullptr : address;
}

bool CommitVirtualMemory(void* address, size_t size)
{
    if (!address || size == 0)
        return false;
    const uintptr_t page = GetPageSize();
    // Rounds the start down and the end up to whole pages. With 4096-byte pages, address 0x1800
    // and size 0x1000 give 0x1000 to 0x3000, so two pages become accessible.
    const uintptr_t begin = reinterpret_cast<uintptr_t>(address) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(address) + size + page - 1) & ~(page - 1);
    return mprotect(reinterpret_cast<void*>(begin), end - begin, PROT_READ | PROT_WRITE) == 0;
}

bool DecommitVirtualMemory(void* address, size_t size)
{
    if (!address || size == 0)
        return false;
    const uintptr_t page = GetPageSize();
    const uintptr_t begin = reinterpret_cast<uintptr_t>(address) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(address) + size + page - 1) & ~(page - 1);
    void* start = reinterpret_cast<void*>(begin);
    // Discards the pages, so a private anonymous range reads as zeros once committed again. The
    // widening applies here too: other data on the first or last page is lost with it. If the
    // mprotect below fails, the contents are already gone.
    if (madvise(start, end - begin, MADV_DONTNEED) != 0)
        return false;
    return mprotect(start, end - begin, PROT_NONE) == 0;
}

bool PrefaultVirtualMemory(void* address, size_t size)
{
#ifdef MADV_POPULATE_WRITE
    if (!address || size == 0)
        return false;
    const uintptr_t page = GetPageSize();
    const uintptr_t begin = reinterpret_cast<uintptr_t>(address) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(address) + size + page - 1) & ~(page - 1);
    // Faults the pages in for writing now rather than at first touch; the range must already be
    // committed. A kernel that does not know this advice makes the call return false.
    return madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) == 0;
#else
    (void)address;
    (void)size;
    return false;
#endif
}

void* AllocateVirtualMemory(size_t size)
{
    if (size == 0)
        return nullptr;
    void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return address == MAP_FAILED ? nullptr : address;
}

void ReleaseVirtualMemory(void* address, size_t size)
{
    if (address && size > 0)
        munmap(address, size);
}

bool GlobalMemoryStatus(MemoryStatus& status)
{
    status = MemoryStatus();
    struct sysinfo info = {};
    if (sysinfo(&info) != 0)
        return false;
    status.totalPhysical = static_cast<uint64_t>(info.totalram) * info.mem_unit;
    // Page cache that the kernel could reclaim is not in these two fields, so the figure can be
    // well below what is obtainable.
    status.availablePhysical = static_cast<uint64_t>(info.freeram + info.bufferram) * info.mem_unit;
    // The user half of the x86_64 address space, unless a limit is set.
    uint64_t total = uint64_t{1} << 47;
    struct rlimit limit = {};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        total = limit.rlim_cur;
    uint64_t used = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        unsigned long pages = 0;
        // The first field of statm is the process's total size in pages. If it cannot be read,
        // used stays 0 and the whole total counts as available.
        if (std::fscanf(statm, "%lu", &pages) == 1)
            used = static_cast<uint64_t>(pages) * GetPageSize();
        std::fclose(statm);
    }
    status.totalVirtual = total;
    // Usage can exceed a limit lowered later; the test keeps the unsigned subtraction from
    // wrapping.
    status.availableVirtual = used < total ? total - used : 0;
    return true;
}

} // namespace platform
