#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The bare work of a save and a load of one slot: both files written with open, write, fsync
// and close, the folder fsynced, both read back. False on any failure.
bool WriteAndReadSlot(const std::string& folder, const uint8_t* header, size_t headerSize, const uint8_t* body,
                      size_t bodySize, uint8_t* headerOut, uint8_t* bodyOut);
