#pragma once

#include "platform/physics/Memory.h"

// The physics kit's allocator: every block comes from the engine allocator with heap "Havok"
// current, so kit memory falls back to the engine's fallback heaps (and never fails) when
// "Havok" is full.
class HavokHeapAllocator final : public platform::kit::MemoryAllocator {
public:
    static constexpr const char* HeapName = "Havok";

    void* BlockAlloc(int32_t size) override;
    void BlockFree(void* block, int32_t size) override;
    void GetMemoryStatistics(platform::kit::MemoryStatistics& out) override { (void)out; }
    int32_t GetAllocatedSize(const void* block, int32_t size) override
    {
        (void)block;
        return size;
    }
    void ResetPeakMemoryStatistics() override { }
};
