#pragma once

#include <cstddef>
#include <cstdint>

// A region for streamed data: a committed buffer plus an overflow range inside the
// reserved address space whose pages are committed as they are used.
class MemoryArena {
public:
    MemoryArena() = default;

    // Sets all six fields; both used counters start at 0.
    void Init(void* buffer, int32_t size, void* overflowBase, int32_t overflowSize);

    void* GetBuffer() const { return m_buffer; }
    int32_t GetUsed() const { return m_used; }
    int32_t GetSize() const { return m_size; }
    void* GetOverflowBase() const { return m_overflowBase; }
    int32_t GetOverflowUsed() const { return m_overflowUsed; }
    int32_t GetOverflowSize() const { return m_overflowSize; }
    void SetUsed(int32_t used) { m_used = used; }
    void SetOverflowUsed(int32_t used) { m_overflowUsed = used; }

    // Commits the pages of [offset, offset + size) of the overflow range read-write;
    // false when the range leaves it or the system refuses.
    bool CommitOverflowPages(int32_t offset, int32_t size);
    // Commits read-write pages covering [address, address + size) of a reservation.
    static bool CommitPages(void* address, size_t size);

private:
    void* m_buffer = nullptr;
    int32_t m_used = 0;
    int32_t m_size = 0;
    void* m_overflowBase = nullptr;
    int32_t m_overflowUsed = 0;
    int32_t m_overflowSize = 0;
};
