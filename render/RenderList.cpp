/*
 * Keeps items with their sort keys in growing storage, together with a box around the objects'
 * bounds. A list adds through its item array and widens the box only if the item was stored.
 * Resetting empties both but frees nothing, so a reused list allocates only when it outgrows its
 * past size.
 */
#include "render/RenderList.h"

#include "core/ContainerHeap.h"
#include "core/HeapScope.h"
#include "core/Memory.h"
#include "engine/scene/SceneOctree.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

RenderItemArray::RenderItemArray(int32_t capacity) : m_growStep((capacity + 1) / 2), m_heapId(CurrentHeapId())
{
    Reserve(capacity);
}

RenderItemArray::~RenderItemArray()
{
    MemFree(m_items);
}

bool RenderItemArray::Reserve(int32_t capacity)
{
    if (capacity <= m_capacity)
        return true;
    if (capacity > Maximum)
        return false;
    RenderItem* items = nullptr;
    {
        // Growth may happen while another heap is current, so the recorded one is put back for
        // this allocation.
        const bool ownHeap = m_heapId != NamedHeapManager::NoHeapId;
        HeapScope scope(ownHeap ? static_cast<int>(m_heapId) : -1);
        items = static_cast<RenderItem*>(MemAlloc(static_cast<size_t>(capacity) * sizeof(RenderItem)));
    }
    if (items == nullptr)
        return false;
    if (m_count > 0)
        std::memcpy(items, m_items, static_cast<size_t>(m_count) * sizeof(RenderItem));
    MemFree(m_items);
    m_items = items;
    m_capacity = capacity;
    return true;
}

bool RenderItemArray::Add(const RenderItem& item)
{
    if (m_count >= m_capacity) {
        // A capacity of 0 gives a step of 0, hence the minimum of 1; the 64-bit sum cannot
        // overflow before it is capped.
        const int64_t grown = static_cast<int64_t>(m_capacity) + std::max(m_growStep, 1);
        if (!Reserve(static_cast<int32_t>(std::min<int64_t>(grown, Maximum))) || m_count >= m_capacity)
            return false;
    }
    m_items[m_count++] = item;
    return true;
}

void RenderList::Add(RenderInstance* object, uint32_t key)
{
    // A null object is still stored and counted, but leaves the box alone.
    if (!m_items.Add(RenderItem{object, key}) || object == nullptr)
        return;
    const Aabb bounds = object->GetBounds();
    m_boundsMinimum = Vector::Min(m_boundsMinimum, Vector::Subtract(bounds.m_centre, bounds.m_halfExtents));
    m_boundsMaximum = Vector::Max(m_boundsMaximum, Vector::Sum(bounds.m_centre, bounds.m_halfExtents));
}

void RenderList::AddByDistance(RenderInstance* object, float distance)
{
    uint32_t key = 0;
    // Bit patterns of positive floats rise with their value: 1.0 gives 0x3F800000 and 2.0 gives
    // 0x40000000.
    if (distance > 0.0f)
        std::memcpy(&key, &distance, sizeof(key));
    Add(object, key);
}

void RenderList::Reset()
{
    m_items.Clear();
    m_boundsMinimum = Vector(FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX);
    m_boundsMaximum = Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX);
}

void RenderList::Sort(Order order)
{
    RenderItem* items = m_items.GetItems();
    const int32_t count = m_items.GetCount();
    if (count < 2 || order == Order::Unsorted)
        return;
    if (order == Order::Ascending)
        std::sort(items, items + count, [](const RenderItem& a, const RenderItem& b) { return a.m_key < b.m_key; });
    else
        std::sort(items, items + count, [](const RenderItem& a, const RenderItem& b) { return a.m_key > b.m_key; });
}
