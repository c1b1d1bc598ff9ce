#pragma once

#include <cstdint>
#include <cstring>
#include <new>

// History entries; each ends with its time stamp (engine clock minus the setter's offset).
struct InputEventEntry
{
    int32_t event; // 1 released, 2 pressed
    float time;
};

struct InputValueEntry
{
    float value;
    float time;
};

struct InputDirectionEntry
{
    int32_t code;
    int32_t unused[2]; // always 0
    float time;
};

struct InputMotionEntry
{
    int32_t state[5];
    float time;
};

struct InputPositionEntry
{
    float x;
    float y;
    float time;
};

// Capacities of the rings.
constexpr int32_t InputHistoryLong = 128; // values, axes, positions, motion
constexpr int32_t InputHistoryShort = 16; // events, directions

// The engine clock that stamps and windows the histories.
float InputClockNow();

// A fixed ring of time-stamped entries, allocated once and never grown. Entry 0 is the
// oldest. A ring whose storage could not be allocated has capacity 0 and records nothing.
template <typename T> class InputHistory {
public:
    InputHistory() = default;
    ~InputHistory() { delete[] m_entries; }
    InputHistory(const InputHistory&) = delete;
    InputHistory& operator=(const InputHistory&) = delete;

    // Allocates and zeroes capacity entries; count and head 0.
    void Init(int32_t capacity)
    {
        delete[] m_entries;
        m_entries = capacity > 0 ? new (std::nothrow) T[capacity]() : nullptr;
        m_capacity = m_entries ? capacity : 0;
        m_count = 0;
        m_head = 0;
    }

    // Appends an entry; when the ring was full the oldest is dropped and the result is false.
    bool Push(const T& entry)
    {
        if (m_capacity == 0)
            return false;
        m_entries[(m_head + m_count) % m_capacity] = entry;
        if (m_count == m_capacity) {
            m_head = (m_head + 1) % m_capacity;
            return false;
        }
        ++m_count;
        return true;
    }

    // Entry i, 0 = oldest (i in 0..count-1).
    const T& At(int32_t i) const { return m_entries[(m_head + i) % m_capacity]; }
    // The newest entry; only when count > 0.
    const T& Newest() const { return At(m_count - 1); }

    void Clear(bool zeroStorage)
    {
        m_count = 0;
        m_head = 0;
        if (zeroStorage && m_entries)
            std::memset(static_cast<void*>(m_entries), 0, sizeof(T) * static_cast<size_t>(m_capacity));
    }

    // Writes the n newest entries to out, newest first; false when n < 0, n > count or n > max.
    bool CopyNewest(T* out, int32_t max, int32_t n) const
    {
        if (n < 0 || n > m_count || n > max)
            return false;
        for (int32_t i = 0; i < n; ++i)
            out[i] = At(m_count - 1 - i);
        return true;
    }

    // Copies the newest consecutive entries stamped within window seconds of the engine
    // clock (at most max), newest first; false on an empty ring.
    bool CopyWindow(T* out, int32_t max, float window) const
    {
        if (m_count == 0)
            return false;
        const float oldest = InputClockNow() - window;
        int32_t n = 0;
        while (n < m_count && n < max && At(m_count - 1 - n).time >= oldest)
            ++n;
        return CopyNewest(out, max, n);
    }

    int32_t GetCount() const { return m_count; }
    int32_t GetCapacity() const { return m_capacity; }

private:
    T* m_entries = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    int32_t m_head = 0;
};
