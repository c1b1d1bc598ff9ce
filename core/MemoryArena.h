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

    void* GetBuffer() const { return m_Buffer; }
    int32_t GetUsed() const { return m_Used; }
    int32_t GetSize() const { return m_Size; }
    void* GetOverflowBase() const { return m_OverflowBase; }
    int32_t GetOverflowUsed() const { return m_OverflowUsed; }
    int32_t GetOverflowSize() const { return m_OverflowSize; }
    void SetUsed(int32_t used) { m_Used = used; }
    void SetOverflowUsed(int32_t used) { m_OverflowUsed = used; }

    // Commits the pages of [offset, offset + size) of the overflow range read-write;
    // false when the range leaves it or the system refuses.
    bool CommitOverflowPages(int32_t offset, int32_t size);
    // Commits read-write pages covering [address, address + size) of a reservation.
    static bool CommitPages(void* address, size_t size);

private:
    void* m_Buffer = nullptr;
    int32_t m_Used = 0;
    int32_t m_Size = 0;
    void* m_OverflowBase = nullptr;
    int32_t m_OverflowUsed = 0;
    int32_t m_OverflowSize = 0;
};
