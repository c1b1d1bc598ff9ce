/*
 * Looks up a heap by name or id and pushes it on the manager only if it was created. The
 * destructor pops only when m_heap records a push, keeping both paired.
 */
#include "core/HeapScope.h"

#include "core/NamedHeapManager.h"

HeapScope::HeapScope(const char* heapName, const char*)
{
    Push(NamedHeapManager::Instance().FindHeap(heapName));
}

HeapScope::HeapScope(int heapId)
{
    NamedHeapManager& manager = NamedHeapManager::Instance();
    Push(heapId >= 0 && heapId < manager.GetHeapCount() ? manager.GetHeap(heapId) : nullptr);
}

HeapScope::~HeapScope()
{
    if (m_heap)
        NamedHeapManager::Instance().PopHeap();
}

void HeapScope::Push(NamedHeap* heap)
{
    if (!heap || !heap->IsCreated())
        return;
    m_heap = heap;
    NamedHeapManager::Instance().PushHeap(heap);
}
