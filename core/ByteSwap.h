#pragma once

#include <cstdint>
#include <cstring>

// Reverses the four bytes of a word.
inline uint32_t ByteSwap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Swaps every whole 32-bit word of the buffer in place; a tail of 1 to 3 bytes is left alone.
inline void ByteSwapWords(void* buffer, uint32_t byteCount)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (uint32_t i = 0; i + 4 <= byteCount; i += 4) {
        uint32_t word;
        std::memcpy(&word, bytes + i, 4);
        word = ByteSwap32(word);
        std::memcpy(bytes + i, &word, 4);
    }
}
