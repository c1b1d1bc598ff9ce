#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The bare work of a save and a load of one slot, made crash-safe as the manager makes it:
// each file written to a temporary beside it (open, write, fsync, close), the folder fsynced,
// the temporaries renamed over the files (the header last), the folder fsynced again, then
// both read back. The save and the load each run on a thread started for it and joined. False
// on any failure.
bool WriteAndReadSlot(const std::string& folder, const uint8_t* header, size_t headerSize, const uint8_t* body,
                      size_t bodySize, uint8_t* headerOut, uint8_t* bodyOut);
