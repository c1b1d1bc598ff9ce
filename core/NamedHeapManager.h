#pragma once

#include "core/NamedHeap.h"

#include <cstddef>
#include <cstdint>

// Owns the process's named heaps and each thread's stack of current heaps.
class NamedHeapManager {
public:
    static constexpr int32_t MaxHeaps = 20;
    static constexpr int32_t HeapStackDepth = 32;
    // Heap id that stands for no heap.
    static constexpr uint8_t NoHeapId = 255;

    // The one manager, built on first use with heap "Engine" current on that thread.
    static NamedHeapManager& Instance();

    // The heap in a slot, or null for an index outside the table.
    NamedHeap* GetHeap(int32_t index);
    // The first created heap with exactly this name, or null.
    NamedHeap* FindHeap(const char* name);
    // The first created heap holding the address, or null.
    NamedHeap* FindHeapByAddress(const void* address);
    // Top of the calling thread's heap stack; the fallback heap when the stack is empty
    // or deeper than HeapStackDepth.
    NamedHeap* GetCurrentHeap();
    // Pushes a heap on the calling thread's stack. Past HeapStackDepth the push is only
    // counted (its pop undoes it) and the thread is served by the fallback heap.
    void PushHeap(NamedHeap* heap);
    // Pops the calling thread's stack; an empty stack stays empty.
    void PopHeap();
    // Depth of the calling thread's stack, counting refused pushes.
    int32_t GetHeapStackDepth() const;

    // Current heap, then the given fallback, then the manager's fallback; null when all fail.
    void* Allocate(size_t size, NamedHeap* fallback);
    // Frees in the owning heap; null and addresses no heap owns are ignored.
    void Free(void* address);
    // Resizes in the owning heap, else moves the block to a fallback heap; null when
    // nothing can hold it (the old block stays).
    void* Reallocate(void* address, size_t size, NamedHeap* fallback);

    // Creates heaps 1 to 7 and makes "Overflow" the fallback heap; later calls do nothing.
    void CreateGameHeaps();
    NamedHeap* GetFallbackHeap() const { return m_fallbackHeap; }
    int32_t GetHeapCount() const { return m_heapCount; }

private:
    NamedHeapManager();
    NamedHeap* CreateHeap(const char* name, uint32_t size, bool firstFit);

    int32_t m_heapCount = 0;
    NamedHeap m_heaps[MaxHeaps];
    NamedHeap* m_fallbackHeap = nullptr;
};
