#pragma once

#include "core/Memory.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// A resizable run of plain values in the named heaps, for readers whose sizes come from data:
// growing takes the heap current at that moment and reports a refusal instead of aborting.
template <typename T> class HeapBuffer {
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved with memcpy");

public:
    HeapBuffer() = default;
    ~HeapBuffer() { Free(); }
    HeapBuffer(const HeapBuffer&) = delete;
    HeapBuffer& operator=(const HeapBuffer&) = delete;

    // Keeps the first min(size, n) elements; new elements are zero bytes. False (the buffer
    // unchanged) when the heaps cannot hold n elements.
    bool Resize(size_t n)
    {
        if (n == m_size)
            return true;
        if (n == 0) {
            Free();
            return true;
        }
        if (n > SIZE_MAX / sizeof(T))
            return false;
        T* data = static_cast<T*>(MemRealloc(m_data, n * sizeof(T)));
        if (data == nullptr)
            return false;
        if (n > m_size)
            std::memset(static_cast<void*>(data + m_size), 0, (n - m_size) * sizeof(T));
        m_data = data;
        m_size = n;
        return true;
    }

    void Free()
    {
        MemFree(m_data);
        m_data = nullptr;
        m_size = 0;
    }

    T* GetData() { return m_data; }
    const T* GetData() const { return m_data; }
    size_t GetSize() const { return m_size; }
    bool IsEmpty() const { return m_size == 0; }
    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }

private:
    T* m_data = nullptr;
    size_t m_size = 0;
};
