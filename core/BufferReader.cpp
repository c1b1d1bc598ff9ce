/*
 * Reads strings, raw bytes, 32-bit words and ids in sequence from a memory block. The reads share
 * one offset that stays within the block, and a read that does not fit moves it to the end.
 */
#include "core/BufferReader.h"

#include "core/EntityID.h"
#include "core/Matrix.h"
#include "core/StringUtil.h"
#include "core/Vector.h"

#include <cstring>

namespace {
constexpr uint32_t kEntityIDTextSize = 37;
} // namespace

BufferReader::BufferReader(const void* base, uint32_t size, bool nativeOrder)
    : m_base(static_cast<const uint8_t*>(base)), m_size(base != nullptr ? size : 0), m_nativeOrder(nativeOrder)
{ }

// Since the offset does not exceed the size, the subtraction cannot wrap. With size 10 and offset
// 8, asking for 4 bytes returns null and sets the offset to 10, so later reads of one or more
// bytes fail too.
const uint8_t* BufferReader::Take(uint64_t count)
{
    if (count > m_size - m_offset) {
        m_offset = m_size;
        return nullptr;
    }
    const uint8_t* bytes = m_base + m_offset;
    m_offset += static_cast<uint32_t>(count);
    return bytes;
}

const char* BufferReader::ReadString()
{
    const uint32_t left = m_size - m_offset;
    // The search stops at the block's end, so an unterminated string yields "" and uses up the
    // rest.
    const void* end = left != 0 ? std::memchr(m_base + m_offset, 0, left) : nullptr;
    if (end == nullptr) {
        m_offset = m_size;
        return "";
    }
    // Points into the block itself and is valid only as long as that memory is.
    const char* text = reinterpret_cast<const char*>(m_base + m_offset);
    m_offset = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - m_base) + 1;
    return text;
}

void BufferReader::ReadStringInto(char* buffer, uint32_t size)
{
    // The string is consumed even when size is 0.
    const char* text = ReadString();
    if (size != 0)
        StringCopy(buffer, text, size);
}

uint32_t BufferReader::ReadBytes(void* destination, uint32_t n)
{
    if (const uint8_t* bytes = Take(n))
        std::memcpy(destination, bytes, n);
    // This is the new offset, not the number of bytes copied; after a failed read the destination
    // is unchanged.
    return m_offset;
}

void BufferReader::ReadWords(void* destination, uint64_t byteCount)
{
    const uint8_t* bytes = Take(byteCount);
    if (bytes == nullptr)
        return;
    auto* out = static_cast<uint8_t*>(destination);
    std::memcpy(out, bytes, byteCount);
    if (m_nativeOrder)
        return;
    // Reverses each word in place, so 11 22 33 44 becomes 44 33 22 11. Bytes after the last whole
    // word stay as copied.
    for (uint64_t i = 0; i + 4 <= byteCount; i += 4) {
        const uint8_t b0 = out[i];
        const uint8_t b1 = out[i + 1];
        out[i] = out[i + 3];
        out[i + 1] = out[i + 2];
        out[i + 2] = b1;
        out[i + 3] = b0;
    }
}

void BufferReader::ReadVectors(Vector* destination, uint32_t n)
{
    // Widened before multiplying, so a large count cannot wrap to a small size and pass the check
    // in Take.
    ReadWords(destination, static_cast<uint64_t>(n) * sizeof(Vector));
}

void BufferReader::ReadMatrices(Matrix* destination, uint32_t n)
{
    ReadWords(destination, static_cast<uint64_t>(n) * sizeof(Matrix));
}

void BufferReader::ReadDwords(void* destination, uint32_t n)
{
    ReadWords(destination, static_cast<uint64_t>(n) * 4);
}

void BufferReader::ReadDwords2(void* destination, uint32_t n)
{
    ReadDwords(destination, n);
}

void BufferReader::ReadDwords3(void* destination, uint32_t n)
{
    ReadDwords(destination, n);
}

void BufferReader::ReadEntityIDs(EntityID* destination, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* bytes = Take(kEntityIDTextSize);
        // Ids from this one on keep their previous values.
        if (bytes == nullptr)
            return;
        // The stored text need not be terminated inside its 37 bytes.
        char text[kEntityIDTextSize + 1];
        std::memcpy(text, bytes, kEntityIDTextSize);
        text[kEntityIDTextSize] = '\0';
        destination[i].SetFromString(text);
    }
}
