#pragma once

#include "core/ContainerHeap.h"
#include "core/EntityID.h"
#include "core/HeapScope.h"
#include "core/Memory.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

// Growable array of plain values. Storage comes from the heap that was current at Init,
// whatever heap is current when it grows.
template <typename T> class Array {
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved with memcpy");

public:
    static constexpr int32_t NoLimit = 0x7FFFFFFF;

    Array() = default;
    explicit Array(int32_t capacity) { Init(capacity, -1, NoLimit); }
    ~Array() { Free(); }
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;

    // Allocates capacity elements (value-initialised). A negative growBy becomes
    // (capacity + 1) / 2. maxSize is recorded only.
    void Init(int32_t capacity, int32_t growBy = -1, int32_t maxSize = NoLimit)
    {
        Free();
        m_heapId = CurrentHeapId();
        m_growBy = growBy < 0 ? (capacity + 1) / 2 : growBy;
        m_maxSize = maxSize;
        m_size = 0;
        if (capacity > 0) {
            m_data = static_cast<T*>(MemAlloc(static_cast<size_t>(capacity) * sizeof(T)));
            if (m_data != nullptr) {
                m_capacity = capacity;
                for (int32_t i = 0; i < capacity; ++i)
                    new (m_data + i) T();
            }
        }
    }

    // Appends, growing by growBy when full. False (nothing stored) when the array is full and
    // cannot grow: a growth step of 0, an array never initialised, or a failed allocation.
    bool Add(const T& element)
    {
        if (m_size >= m_capacity && !Grow())
            return false;
        m_data[m_size++] = element;
        return true;
    }

    // False when an equal element is already present (or the add failed).
    bool AddUnique(const T& element)
    {
        if (FindFrom(0, element) >= 0)
            return false;
        return Add(element);
    }

    // Reallocates to n elements under the array's own heap, keeping the first
    // min(size, n) elements.
    void SetCapacity(int32_t n)
    {
        if (m_heapId == NamedHeapManager::NoHeapId || n < 0)
            return;
        HeapScope scope(static_cast<int>(m_heapId));
        T* data = n > 0 ? static_cast<T*>(MemAlloc(static_cast<size_t>(n) * sizeof(T))) : nullptr;
        if (n > 0 && data == nullptr)
            return;
        const int32_t kept = m_size < n ? m_size : n;
        if (kept > 0)
            std::memcpy(static_cast<void*>(data), m_data, static_cast<size_t>(kept) * sizeof(T));
        MemFree(m_data);
        m_data = data;
        m_capacity = n;
        m_size = kept;
    }

    // No bound check.
    T& Get(int32_t i) { return m_data[i]; }
    const T& Get(int32_t i) const { return m_data[i]; }
    T* GetAddress(int32_t i) { return m_data + i; }
    T& operator[](int32_t i) { return m_data[i]; }
    const T& operator[](int32_t i) const { return m_data[i]; }

    // Index of the first equal element at or after start, -1 when none.
    int32_t FindFrom(int32_t start, const T& element) const
    {
        for (int32_t i = start < 0 ? 0 : start; i < m_size; ++i)
            if (m_data[i] == element)
                return i;
        return -1;
    }

    // Address of a new last element, or null when the array cannot grow.
    T* AddSlot()
    {
        if (m_size >= m_capacity && !Grow())
            return nullptr;
        T* slot = m_data + m_size++;
        new (slot) T();
        return slot;
    }

    // Removes element i keeping the order of the rest; returns it. No bound check.
    T RemoveAt(int32_t i)
    {
        T element = m_data[i];
        std::memmove(static_cast<void*>(m_data + i), m_data + i + 1, static_cast<size_t>(m_size - i - 1) * sizeof(T));
        --m_size;
        return element;
    }

    // Forgets the elements, keeping the storage.
    void Clear() { m_size = 0; }

    // Frees the storage and returns to the empty (uninitialised) state.
    void Free()
    {
        if (m_capacity != 0 || m_data != nullptr)
            MemFree(m_data);
        m_data = nullptr;
        m_size = m_capacity = m_growBy = m_maxSize = 0;
        m_heapId = NamedHeapManager::NoHeapId;
    }

    // Deletes every pointed-to object, then Free.
    void DeleteElements() requires(std::is_pointer_v<T> && !std::is_void_v<std::remove_pointer_t<T>>)
    {
        for (int32_t i = 0; i < m_size; ++i)
            delete m_data[i];
        Free();
    }

    T* GetData() { return m_data; }
    const T* GetData() const { return m_data; }
    int32_t GetSize() const { return m_size; }
    int32_t GetCapacity() const { return m_capacity; }
    int32_t GetGrowBy() const { return m_growBy; }
    int32_t GetMaxSize() const { return m_maxSize; }
    uint8_t GetHeapId() const { return m_heapId; }

private:
    bool Grow()
    {
        if (m_growBy <= 0 || m_heapId == NamedHeapManager::NoHeapId)
            return false;
        const int32_t wanted = m_capacity + m_growBy;
        SetCapacity(wanted);
        return m_capacity == wanted;
    }

    T* m_data = nullptr;
    int32_t m_size = 0;
    int32_t m_capacity = 0;
    int32_t m_growBy = 0;
    int32_t m_maxSize = 0;
    uint8_t m_heapId = NamedHeapManager::NoHeapId;
};

using PointerArray = Array<void*>;

// Two 32-bit words.
struct WordPair
{
    uint32_t first = 0;
    uint32_t second = 0;
    bool operator==(const WordPair&) const = default;
};

using PairArray = Array<WordPair>;

// Array of ids; allocated elements start as the null id.
class EntityIDArray : public Array<EntityID> {
public:
    using Array<EntityID>::Array;
    int32_t Find(const EntityID& id) const { return FindFrom(0, id); }
    bool Contains(const EntityID& id) const { return Find(id) >= 0; }
};
