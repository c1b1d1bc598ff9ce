#pragma once

#include <cstdint>

// A count word followed by a fixed number of items, as the scenario managers keep their
// lists. It never grows: an append to a full array stores nothing.
template <typename T, int32_t Capacity> class FixedArray {
public:
    static_assert(Capacity > 0, "a fixed array holds at least one item");

    // Stores the item after the last one; returns the new count, or the count unchanged
    // when the array is full.
    int32_t Append(const T& item)
    {
        if (m_count >= Capacity)
            return m_count;
        m_items[m_count] = item;
        return ++m_count;
    }

    // Address of item i, or null outside the stored items.
    T* ElementAt(int32_t i) { return i >= 0 && i < m_count ? &m_items[i] : nullptr; }
    const T* ElementAt(int32_t i) const { return i >= 0 && i < m_count ? &m_items[i] : nullptr; }

    // Removes item i by moving the last item into its place; false outside the stored items.
    bool RemoveSwap(int32_t i)
    {
        // m_count never passes Capacity; saying so lets the optimiser see the read in bounds.
        if (i < 0 || i >= m_count || m_count > Capacity)
            return false;
        m_items[i] = m_items[--m_count];
        return true;
    }

    int32_t GetCount() const { return m_count; }
    void Clear() { m_count = 0; }

private:
    int32_t m_count = 0;
    T m_items[Capacity] = {};
};

// The same layout read by element: an array stored after its count word.
template <typename T, int32_t Capacity> using CountedArray = FixedArray<T, Capacity>;
