#pragma once

#include <cstdint>
#include <vector>

// An Ogg Theora file decoded with libtheora alone: the packets and the decoder set up once,
// then every frame decoded and its picture copied into plain Y, Cr and Cb buffers.
struct BareTheora;

// Null when the file is no Theora.
BareTheora* BareOpen(const std::vector<uint8_t>& file);
// A new decoder at the movie's first frame (the one before is freed), as the player's open
// makes one: false when libtheora refuses.
bool BareStart(BareTheora* movie);
// Decodes the frames from the first one with the decoder of the last BareStart, each into the
// buffers (picture size, Cr and Cb halved); returns the frames decoded.
uint32_t BareDecodeAll(BareTheora* movie, uint8_t* y, uint8_t* cr, uint8_t* cb);
void BareClose(BareTheora* movie);
