#pragma once

#include <cstdint>

// PJW/ELF hash over the bytes taken as signed chars; results stay below 0x10000000 and the
// empty text hashes to 0. Keys every text-keyed map, channel and event names included.
uint32_t StringHash(const char* text);

// The same rule over the lower-cased bytes; keys the case-insensitive name maps.
uint32_t HashNameNoCase(const char* text);

// True when both texts are byte for byte equal up to and including the terminator.
bool StringEquals(const char* a, const char* b);
