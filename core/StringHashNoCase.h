#pragma once

#include <cstdint>

// Case-insensitive hash of a text (CRC-32 steps with no initial or final inversion, ASCII
// letters lower-cased first). Keys asset names and network variable names. Null hashes to 0.
uint32_t StringHashNoCase(const char* text);

// One hash step over a byte, without lower-casing.
uint32_t StringHashAddByte(uint8_t byte, uint32_t hash);
