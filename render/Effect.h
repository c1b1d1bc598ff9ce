#pragma once

#include "core/Matrix.h"

#include <cstddef>
#include <cstdint>

// A live visual effect as the effect list drives it: updated every frame while it is not
// finished, moved when its list entry tracks an entity, swept at the end of the frame and
// released once finished (or when the list is cleared).
class Effect {
public:
    virtual ~Effect() = default;
    virtual void Update(float dt) = 0;
    virtual bool IsFinished() const = 0;
    // Asks the effect to end.
    virtual void Stop() = 0;
    // Moves the effect.
    virtual void SetTransform(const Matrix& transform) = 0;
    // End-of-frame clean-up of the finished parts.
    virtual void Sweep() = 0;
    // Takes the effect out of the scene and gives back its storage; the effect is gone after.
    virtual void Release() = 0;
};

// Slots of storage for Capacity objects of type T, handed out from an intrusive free list
// (the index of the next free slot kept in the first word of a freed slot) or, while that
// is empty, from the slots never used. Allocation fails once every slot is in use.
template <typename T, int32_t Capacity> class FixedPool {
public:
    static constexpr int32_t SlotCapacity = Capacity;

    // Storage for one object, or null when every slot is in use.
    void* Allocate()
    {
        if (m_freeHead >= 0) {
            const int32_t index = m_freeHead;
            m_freeHead = *reinterpret_cast<const int32_t*>(m_slots[index].m_bytes);
            --m_freeCount;
            return m_slots[index].m_bytes;
        }
        if (m_handedOut < Capacity) {
            --m_freeCount;
            return m_slots[m_handedOut++].m_bytes;
        }
        return nullptr;
    }
    // Gives a slot back (its object already destroyed); nothing for storage not of this pool.
    void Free(void* storage)
    {
        const int32_t index = IndexOf(storage);
        if (index < 0)
            return;
        *reinterpret_cast<int32_t*>(m_slots[index].m_bytes) = m_freeHead;
        m_freeHead = index;
        ++m_freeCount;
    }
    // The slot index of storage from this pool, or -1.
    int32_t IndexOf(const void* storage) const
    {
        const auto* bytes = static_cast<const unsigned char*>(storage);
        const auto* first = m_slots[0].m_bytes;
        if (bytes < first || bytes >= first + sizeof(m_slots))
            return -1;
        const auto offset = static_cast<size_t>(bytes - first);
        return offset % sizeof(Slot) == 0 ? static_cast<int32_t>(offset / sizeof(Slot)) : -1;
    }
    int32_t GetFreeCount() const { return m_freeCount; }
    int32_t GetHandedOut() const { return m_handedOut; }
    // Tests only: back to the state at start (objects still in slots are forgotten).
    void ResetForTests()
    {
        m_freeHead = -1;
        m_handedOut = 0;
        m_freeCount = Capacity;
    }

private:
    struct Slot
    {
        alignas(alignof(T) > alignof(int32_t) ? alignof(T) : alignof(int32_t)) unsigned char m_bytes[sizeof(T)];
    };
    static_assert(sizeof(T) >= sizeof(int32_t));

    int32_t m_freeHead = -1;
    int32_t m_handedOut = 0;
    int32_t m_freeCount = Capacity;
    Slot m_slots[Capacity];
};
