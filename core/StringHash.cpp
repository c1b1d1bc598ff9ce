/*
 * Folds a text into 28 bits, shifting by four per character, with one step shared by the exact and
 * the lower-cased hash.
 */
#include "core/StringHash.h"

#include <cctype>
#include <cstring>

namespace {

inline uint32_t HashStep(uint32_t h, char c)
{
    // The sign extension shapes the keys: byte 0xFF adds 0xFFFFFFFF, which subtracts 1 instead of
    // adding 255.
    h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    const uint32_t g = h & 0xF0000000u;
    if (g != 0) {
        h ^= g >> 24;
        h ^= g;
    }
    return h;
}

} // namespace

uint32_t StringHash(const char* text)
{
    uint32_t h = 0;
    for (; *text != '\0'; ++text)
        h = HashStep(h, *text);
    return h;
}

uint32_t HashNameNoCase(const char* text)
{
    uint32_t h = 0;
    for (; *text != '\0'; ++text)
        h = HashStep(h, static_cast<char>(std::tolower(static_cast<unsigned char>(*text))));
    return h;
}

bool StringEquals(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}
