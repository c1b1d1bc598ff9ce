#pragma once

#include "core/ContainerHeap.h"
#include "core/HeapScope.h"
#include "core/Memory.h"

#include <cstddef>
#include <cstdint>

// Free-list allocator of fixed-size nodes, carved from blocks allocated under the heap that
// was current at Init. Nodes are handed out as raw storage; blocks are freed only all together.
template <typename Node> class NodePool {
public:
    static constexpr int32_t NoLimit = 0x7FFFFFFF;

    NodePool() = default;
    ~NodePool() { FreeAll(); }
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;

    // First block of firstBlock nodes; later blocks of growthStep nodes ((firstBlock + 1) / 2
    // when negative). limit is recorded only.
    void Init(int32_t firstBlock, int32_t growthStep, int32_t limit = NoLimit)
    {
        FreeAll();
        m_growthStep = growthStep < 0 ? (firstBlock + 1) / 2 : growthStep;
        m_limit = limit;
        m_heapId = CurrentHeapId();
        m_used = 0;
        if (AddBlock(firstBlock))
            m_total = firstBlock;
    }

    // Storage for one node, or null when no block can be added (a pool never initialised,
    // a growth step of 0, or a failed allocation).
    Node* Alloc()
    {
        if (m_freeHead == nullptr) {
            if (!AddBlock(m_growthStep))
                return nullptr;
            m_total += m_growthStep;
        }
        Slot* slot = m_freeHead;
        m_freeHead = slot->nextFree;
        ++m_used;
        return reinterpret_cast<Node*>(slot);
    }

    // Returns a node's storage to the free list (the caller has destroyed the node).
    void Free(Node* node)
    {
        Slot* slot = reinterpret_cast<Slot*>(node);
        slot->nextFree = m_freeHead;
        m_freeHead = slot;
        --m_used;
    }

    // Frees every block and returns to the empty state.
    void FreeAll()
    {
        while (m_blocks != nullptr) {
            BlockHeader* next = m_blocks->next;
            MemFree(m_blocks);
            m_blocks = next;
        }
        m_freeHead = nullptr;
        m_used = m_total = m_growthStep = m_limit = 0;
        m_heapId = NamedHeapManager::NoHeapId;
    }

    int32_t GetUsed() const { return m_used; }
    int32_t GetTotal() const { return m_total; }
    int32_t GetGrowthStep() const { return m_growthStep; }
    uint8_t GetHeapId() const { return m_heapId; }

private:
    union Slot {
        Slot* nextFree;
        alignas(Node) unsigned char storage[sizeof(Node)];
    };
    struct BlockHeader
    {
        BlockHeader* next;
        int32_t count;
        Slot* first;
        void* spare;
    };
    static constexpr size_t NodesOffset = (sizeof(BlockHeader) + alignof(Slot) - 1) / alignof(Slot) * alignof(Slot);

    bool AddBlock(int32_t n)
    {
        if (n <= 0 || m_heapId == NamedHeapManager::NoHeapId)
            return false;
        HeapScope scope(static_cast<int>(m_heapId));
        void* memory = MemAlloc(NodesOffset + static_cast<size_t>(n) * sizeof(Slot));
        if (memory == nullptr)
            return false;
        auto* block = static_cast<BlockHeader*>(memory);
        auto* nodes = reinterpret_cast<Slot*>(static_cast<unsigned char*>(memory) + NodesOffset);
        block->next = m_blocks;
        block->count = n;
        block->first = nodes;
        block->spare = nullptr;
        m_blocks = block;
        for (int32_t i = 0; i + 1 < n; ++i)
            nodes[i].nextFree = &nodes[i + 1];
        nodes[n - 1].nextFree = m_freeHead;
        m_freeHead = nodes;
        return true;
    }

    BlockHeader* m_blocks = nullptr;
    Slot* m_freeHead = nullptr;
    int32_t m_used = 0;
    int32_t m_total = 0;
    int32_t m_growthStep = 0;
    int32_t m_limit = 0;
    uint8_t m_heapId = NamedHeapManager::NoHeapId;
};
