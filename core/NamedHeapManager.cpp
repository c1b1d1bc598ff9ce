#include "core/NamedHeapManager.h"

#include <cstring>
#include <new>

namespace {

// Each thread's stack of current heaps. Plain data, so it needs no construction and
// stays usable while the thread exits.
struct ThreadHeapStack
{
    int32_t depth;
    NamedHeap* heaps[NamedHeapManager::HeapStackDepth];
};

thread_local ThreadHeapStack t_HeapStack;

struct HeapLayout
{
    const char* name;
    uint32_t size;
    bool firstFit;
    int32_t pools[8][2];
};

const HeapLayout EngineHeap = {
    "Engine",
    0x1000000,
    false,
    {{16, 4000}, {32, 12000}, {48, 6000}, {64, 10000}, {80, 8000}, {96, 1000}, {112, 8000}, {128, 2400}}};

const HeapLayout GameHeaps[] = {
    {"Effects", 0xA00000, true, {{128, 65536}}},
    {"FMOD", 0x40000, true, {}},
    {"Havok", 0x2C00000, true, {}},
    {"Lua",
     0xC00000,
     true,
     {{16, 8000}, {32, 40000}, {48, 20000}, {64, 12000}, {80, 8000}, {96, 6000}, {112, 2000}, {128, 2000}}},
    {"Overflow", 0x800000, true, {}},
    {"Network", 0x40000, true, {}},
    {"UI", 0x40000, true, {}},
};

void AddPools(NamedHeap* heap, const HeapLayout& layout)
{
    for (const auto& pool : layout.pools) {
        if (pool[0] != 0)
            heap->AddPool(pool[0], pool[1]);
    }
}

alignas(NamedHeapManager) unsigned char g_ManagerStorage[sizeof(NamedHeapManager)];

} // namespace

NamedHeapManager& NamedHeapManager::Instance()
{
    // Built in static storage and never destroyed: allocations may come until exit.
    static NamedHeapManager* manager = new (g_ManagerStorage) NamedHeapManager();
    return *manager;
}

NamedHeapManager::NamedHeapManager()
{
    NamedHeap* engine = CreateHeap(EngineHeap.name, EngineHeap.size, EngineHeap.firstFit);
    AddPools(engine, EngineHeap);
    PushHeap(engine);
}

NamedHeap* NamedHeapManager::CreateHeap(const char* name, uint32_t size, bool firstFit)
{
    if (m_heapCount >= MaxHeaps)
        return nullptr;
    NamedHeap* heap = &m_heaps[m_heapCount];
    // A heap whose block the system refuses keeps its slot but serves nothing.
    heap->Initialize(name, size, firstFit, static_cast<uint8_t>(m_heapCount));
    ++m_heapCount;
    return heap;
}

void NamedHeapManager::CreateGameHeaps()
{
    if (m_heapCount > 1)
        return;
    for (const HeapLayout& layout : GameHeaps) {
        NamedHeap* heap = CreateHeap(layout.name, layout.size, layout.firstFit);
        AddPools(heap, layout);
    }
    NamedHeap* overflow = FindHeap("Overflow");
    m_fallbackHeap = overflow && overflow->IsCreated() ? overflow : nullptr;
}

NamedHeap* NamedHeapManager::GetHeap(int32_t index)
{
    if (index < 0 || index >= MaxHeaps)
        return nullptr;
    return &m_heaps[index];
}

NamedHeap* NamedHeapManager::FindHeap(const char* name)
{
    if (!name)
        return nullptr;
    for (int32_t i = 0; i < m_heapCount; ++i) {
        if (std::strcmp(m_heaps[i].GetName(), name) == 0)
            return &m_heaps[i];
    }
    return nullptr;
}

NamedHeap* NamedHeapManager::FindHeapByAddress(const void* address)
{
    for (int32_t i = 0; i < m_heapCount; ++i) {
        if (m_heaps[i].ContainsAddress(address))
            return &m_heaps[i];
    }
    return nullptr;
}

NamedHeap* NamedHeapManager::GetCurrentHeap()
{
    const ThreadHeapStack& stack = t_HeapStack;
    if (stack.depth <= 0 || stack.depth > HeapStackDepth)
        return m_fallbackHeap;
    return stack.heaps[stack.depth - 1];
}

void NamedHeapManager::PushHeap(NamedHeap* heap)
{
    ThreadHeapStack& stack = t_HeapStack;
    if (stack.depth < HeapStackDepth)
        stack.heaps[stack.depth] = heap;
    ++stack.depth;
}

void NamedHeapManager::PopHeap()
{
    ThreadHeapStack& stack = t_HeapStack;
    if (stack.depth > 0)
        --stack.depth;
}

int32_t NamedHeapManager::GetHeapStackDepth() const
{
    return t_HeapStack.depth;
}

void* NamedHeapManager::Allocate(size_t size, NamedHeap* fallback)
{
    void* address = nullptr;
    if (NamedHeap* current = GetCurrentHeap())
        address = current->Allocate(size);
    if (!address && fallback)
        address = fallback->Allocate(size);
    if (!address && m_fallbackHeap && m_fallbackHeap != fallback)
        address = m_fallbackHeap->Allocate(size);
    return address;
}

void NamedHeapManager::Free(void* address)
{
    if (!address)
        return;
    if (NamedHeap* heap = FindHeapByAddress(address))
        heap->Free(address);
}

void* NamedHeapManager::Reallocate(void* address, size_t size, NamedHeap* fallback)
{
    if (!address)
        return Allocate(size, fallback);
    NamedHeap* owner = FindHeapByAddress(address);
    if (!owner)
        return nullptr;
    if (void* resized = owner->Reallocate(address, size))
        return resized;

    void* moved = nullptr;
    if (fallback)
        moved = fallback->Allocate(size);
    if (!moved && m_fallbackHeap && m_fallbackHeap != fallback)
        moved = m_fallbackHeap->Allocate(size);
    if (!moved)
        return nullptr;
    const size_t oldSize = owner->GetBlockSize(address);
    std::memcpy(moved, address, size < oldSize ? size : oldSize);
    owner->Free(address);
    return moved;
}
