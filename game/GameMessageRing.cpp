/*
 * Checks network messages and copies the accepted ones end to end into a fixed buffer. Create must
 * run first, and Clear makes the room available again; the write position does not wrap, so once
 * the buffer is full further messages are refused until then.
 */
#include "game/GameMessageRing.h"

#include "core/HeapScope.h"

#include <algorithm>
#include <cstring>

namespace {

// The game messages the filter admits: types 0, 1, 2, 4, 5, 7, 8, 9, 10 and 12 to 18.
constexpr uint16_t GameMessageMagic = 0x9A35;
// The filter reads the first eight bytes: a 16-bit length, the 16-bit magic and a 32-bit type, all
// big-endian. The length excludes the header.
constexpr uint32_t GameMessageHeaderSize = 20;

bool IsAcceptedMessageType(uint32_t type)
{
    return type <= 18 && type != 3 && type != 6 && type != 11;
}

uint16_t ReadBigEndian16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

// Each high byte is widened to unsigned before its shift, since shifting a byte of 128 or more by
// 24 as a signed int would reach the sign bit.
uint32_t ReadBigEndian32(const uint8_t* bytes)
{
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

} // namespace

void GameMessageRing::Create()
{
    if (m_ring == nullptr)
        m_ring = new uint8_t[Size]();
}

bool GameMessageRing::Filter(const void* message, uint32_t size)
{
    if (message == nullptr || size < GameMessageHeaderSize || m_ring == nullptr)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(message);
    const uint32_t length = ReadBigEndian16(bytes);
    if (ReadBigEndian16(bytes + 2) != GameMessageMagic || !IsAcceptedMessageType(ReadBigEndian32(bytes + 4)))
        return false;
    // The stated length is capped by the bytes received: length 50 in a 100-byte message copies
    // 70, but in a 40-byte message copies 40.
    const uint32_t total = std::min(size, GameMessageHeaderSize + length);
    // m_used never exceeds Size, so this subtraction cannot wrap, and a message is stored whole or
    // not at all.
    if (total > Size - m_used)
        return false;
    HeapScope scope("Network");
    std::memcpy(m_ring + m_used, bytes, total);
    m_used += total;
    ++m_count;
    return true;
}
