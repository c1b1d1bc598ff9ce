#pragma once

#include "core/Vector.h"

#include <cstdint>

class RenderInstance;

// One entry of a render list: what to draw and the key the list is sorted by.
struct RenderItem
{
    RenderInstance* m_object;
    uint32_t m_key;
};

// The items of a render list. It grows by (initial capacity + 1) / 2 items at a time under
// the heap that was current when it was made, and keeps its storage when it is emptied.
class RenderItemArray {
public:
    static constexpr int32_t Maximum = 0x7FFFFFFF;

    explicit RenderItemArray(int32_t capacity);
    ~RenderItemArray();
    RenderItemArray(const RenderItemArray&) = delete;
    RenderItemArray& operator=(const RenderItemArray&) = delete;

    // Appends, growing when full; false (nothing stored) when the storage cannot grow.
    bool Add(const RenderItem& item);
    // Storage for at least capacity items, the items kept; false when it cannot be had.
    bool Reserve(int32_t capacity);
    void Clear() { m_count = 0; }

    RenderItem* GetItems() { return m_items; }
    const RenderItem* GetItems() const { return m_items; }
    int32_t GetCount() const { return m_count; }
    int32_t GetCapacity() const { return m_capacity; }
    int32_t GetGrowStep() const { return m_growStep; }

private:
    RenderItem* m_items = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    int32_t m_growStep = 0;
    uint8_t m_heapId;
};

// A list the gathering fills and a pass draws: its items and the world-space box that holds
// the bounds of everything added since it was last reset.
class RenderList {
public:
    enum class Order { Ascending, Descending, Unsorted };

    explicit RenderList(int32_t capacity) : m_items(capacity) { Reset(); }

    // Appends the object with the key and widens the bounds by the object's.
    void Add(RenderInstance* object, uint32_t key);
    // The key is the distance's bit pattern, so that key order is distance order (a
    // negative or not-a-number distance counts as 0).
    void AddByDistance(RenderInstance* object, float distance);
    // Empties the list (the storage stays) and sets the bounds to nothing: the largest
    // float as minimum and the most negative as maximum, in all four components.
    void Reset();
    // Orders the items by key; items with equal keys come out in any order.
    void Sort(Order order);

    int32_t GetCount() const { return m_items.GetCount(); }
    bool IsEmpty() const { return m_items.GetCount() == 0; }
    const RenderItem& GetItem(int32_t i) const { return m_items.GetItems()[i]; }
    const RenderItemArray& GetItems() const { return m_items; }
    const Vector& GetBoundsMinimum() const { return m_boundsMinimum; }
    const Vector& GetBoundsMaximum() const { return m_boundsMaximum; }

private:
    RenderItemArray m_items;
    Vector m_boundsMinimum;
    Vector m_boundsMaximum;
};
