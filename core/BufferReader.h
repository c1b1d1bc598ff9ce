#pragma once

#include <cstdint>

struct EntityID;
struct Matrix;
struct Vector;

// Sequential reader over a packed binary block, in place on the caller's memory. A read
// that would pass the end of the block copies nothing and moves the offset to the end, so
// every later read finds nothing too.
class BufferReader {
public:
    // nativeOrder false reverses the bytes of every 32-bit word the element reads copy.
    BufferReader(const void* base, uint32_t size, bool nativeOrder = true);

    uint32_t GetOffset() const { return m_offset; }
    uint32_t GetSize() const { return m_size; }

    // The terminated text at the offset, moving past its terminator; the empty text when no
    // terminator lies inside the block.
    const char* ReadString();
    // Copies the next text, at most size - 1 characters, always terminated.
    void ReadStringInto(char* buffer, uint32_t size);
    // Copies n bytes; returns the new offset.
    uint32_t ReadBytes(void* destination, uint32_t n);
    // n elements of 16, 64 and 4 bytes (the three dword forms are the same).
    void ReadVectors(Vector* destination, uint32_t n);
    void ReadMatrices(Matrix* destination, uint32_t n);
    void ReadDwords(void* destination, uint32_t n);
    void ReadDwords2(void* destination, uint32_t n);
    void ReadDwords3(void* destination, uint32_t n);
    // n ids, each stored as 37 bytes of text.
    void ReadEntityIDs(EntityID* destination, uint32_t n);

private:
    // The bytes of a read of count bytes, moving past them; null (offset at the end) when the
    // block does not hold them.
    const uint8_t* Take(uint64_t count);
    void ReadWords(void* destination, uint64_t byteCount);

    const uint8_t* m_base;
    uint32_t m_size;
    uint32_t m_offset = 0;
    bool m_nativeOrder;
};
