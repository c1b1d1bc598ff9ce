#pragma once

#include "core/NamedHeap.h"
#include "core/NamedHeapManager.h"

#include <cstdint>

// Id of the calling thread's current heap, or the no-heap id when it has none. Containers
// record it when they are initialised and make every later allocation under it.
inline uint8_t CurrentHeapId()
{
    NamedHeap* heap = NamedHeapManager::Instance().GetCurrentHeap();
    return heap != nullptr ? heap->GetId() : NamedHeapManager::NoHeapId;
}
