/*
 * Allocates and clears the blocks that hold profile and save data, and decodes the name and value
 * of a save header.
 */
#include "input/ByteBuffer.h"

#include "core/HeapScope.h"
#include "core/Memory.h"

#include <cstring>

ByteBuffer::ByteBuffer(uint32_t size)
{
    HeapScope scope("Engine");
    m_data = static_cast<uint8_t*>(MemAlloc(size));
    // On failure the size stays 0, so ParseHeader returns before it touches the null data.
    if (m_data != nullptr) {
        std::memset(m_data, 0, size);
        m_size = size;
    }
}

ByteBuffer::~ByteBuffer()
{
    MemFree(m_data);
}

SaveHeaderBuffer::SaveHeaderBuffer() : ByteBuffer(Size)
{ }

void SaveHeaderBuffer::ParseHeader()
{
    if (GetSize() < HeaderSize)
        return;
    const uint8_t* data = GetData();
    if (data[NameOffset] == 0) {
        std::memset(m_name, 0, sizeof(m_name));
    } else {
        // The stored name may lack its terminator; keep the field terminated.
        std::memcpy(m_name, data + NameOffset, NameSize);
        m_name[NameSize - 1] = '\0';
    }
    // Built byte by byte, so neither host byte order nor alignment matters: bytes 1, 2, 0, 0 give
    // 513.
    m_value = static_cast<uint32_t>(data[ValueOffset]) | static_cast<uint32_t>(data[ValueOffset + 1]) << 8 |
        static_cast<uint32_t>(data[ValueOffset + 2]) << 16 | static_cast<uint32_t>(data[ValueOffset + 3]) << 24;
}
