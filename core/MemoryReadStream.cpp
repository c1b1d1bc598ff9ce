/*
 * Serves reads from caller memory through a signed 64-bit position that skips and seeks move
 * freely; the bounds are applied in Read alone.
 */
#include "core/MemoryReadStream.h"

#include <cstring>

namespace {
// Position arithmetic wraps instead of overflowing.
int64_t AddWrapping(int64_t a, int64_t b)
{
    // Signed overflow is undefined, so the sum is made in unsigned arithmetic.
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
} // namespace

void MemoryReadStream::Open(const void* buffer, uint32_t size)
{
    m_buffer = static_cast<const uint8_t*>(buffer);
    // A null buffer gets size 0, so Read does not reach the copy.
    m_size = buffer != nullptr ? size : 0;
    m_position = 0;
    m_lastCount = 0;
}

void MemoryReadStream::Close()
{
    // Position and last count stay; size 0 is what makes later reads return 0.
    m_buffer = nullptr;
    m_size = 0;
}

uint32_t MemoryReadStream::Read(void* buffer, uint32_t count)
{
    uint32_t n = 0;
    // A position before the start (after a negative seek) reads nothing, like one past the end.
    if (m_position >= 0 && m_position < m_size) {
        const uint32_t left = m_size - static_cast<uint32_t>(m_position);
        n = count < left ? count : left;
        std::memcpy(buffer, m_buffer + m_position, n);
        m_position += n;
    }
    m_lastCount = n;
    return n;
}

bool MemoryReadStream::Skip(int64_t count)
{
    m_position = AddWrapping(m_position, count);
    return true;
}

bool MemoryReadStream::Seek(int origin, int64_t offset)
{
    switch (origin) {
    case kSeekBegin:
        m_position = offset;
        return true;
    case kSeekCurrent:
        m_position = AddWrapping(m_position, offset);
        return true;
    case kSeekEnd:
        // A negative offset lands inside the data: size 10 and offset -4 give position 6.
        m_position = AddWrapping(m_size, offset);
        return true;
    default:
        return false;
    }
}
