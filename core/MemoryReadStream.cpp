#include "core/MemoryReadStream.h"

#include <cstring>

namespace
{
// Position arithmetic wraps instead of overflowing.
int64_t AddWrapping(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
} // namespace

void MemoryReadStream::Open(const void* buffer, uint32_t size)
{
    m_Buffer = static_cast<const uint8_t*>(buffer);
    m_Size = buffer != nullptr ? size : 0;
    m_Position = 0;
    m_LastCount = 0;
}

void MemoryReadStream::Close()
{
    m_Buffer = nullptr;
    m_Size = 0;
}

uint32_t MemoryReadStream::Read(void* buffer, uint32_t count)
{
    uint32_t n = 0;
    // A position before the start (after a negative seek) reads nothing, like one past the end.
    if (m_Position >= 0 && m_Position < m_Size)
    {
        const uint32_t left = m_Size - static_cast<uint32_t>(m_Position);
        n = count < left ? count : left;
        std::memcpy(buffer, m_Buffer + m_Position, n);
        m_Position += n;
    }
    m_LastCount = n;
    return n;
}

bool MemoryReadStream::Skip(int64_t count)
{
    m_Position = AddWrapping(m_Position, count);
    return true;
}

bool MemoryReadStream::Seek(int origin, int64_t offset)
{
    switch (origin)
    {
    case kSeekBegin:
        m_Position = offset;
        return true;
    case kSeekCurrent:
        m_Position = AddWrapping(m_Position, offset);
        return true;
    case kSeekEnd:
        m_Position = AddWrapping(m_Size, offset);
        return true;
    default:
        return false;
    }
}
