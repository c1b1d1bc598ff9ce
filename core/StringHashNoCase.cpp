/*
 * Builds the CRC table at compile time, then runs a text through it byte by byte, starting from 0.
 */
#include "core/StringHashNoCase.h"

#include <array>

namespace {
constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // Eight shifts, low bit first: 128 reaches 1 after seven, so entry 128 is 0xEDB88320.
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();
} // namespace

uint32_t StringHashAddByte(uint8_t byte, uint32_t hash)
{
    return (hash >> 8) ^ kCrcTable[(byte ^ hash) & 0xFF];
}

uint32_t StringHashNoCase(const char* text)
{
    uint32_t hash = 0;
    if (text == nullptr)
        return hash;
    for (const char* p = text; *p != '\0'; ++p) {
        uint8_t b = static_cast<uint8_t>(*p);
        // Only A to Z are folded, whatever the locale, unlike HashNameNoCase, which goes through
        // tolower.
        if (b >= 'A' && b <= 'Z')
            b = static_cast<uint8_t>(b + ('a' - 'A'));
        hash = StringHashAddByte(b, hash);
    }
    return hash;
}
