#pragma once

#include <cstdint>

class NamedHeap;

// Makes a heap the calling thread's current heap until the scope ends. A name or id
// that no created heap has changes nothing.
class HeapScope {
public:
    // The user tag only documents who opened the scope.
    explicit HeapScope(const char* heapName, const char* user = nullptr);
    explicit HeapScope(int heapId);
    ~HeapScope();
    HeapScope(const HeapScope&) = delete;
    HeapScope& operator=(const HeapScope&) = delete;

    // The heap made current, or null when the name or id was not found.
    NamedHeap* GetHeap() const { return m_heap; }

private:
    void Push(NamedHeap* heap);

    NamedHeap* m_heap = nullptr;
};
