#pragma once

#include <cstdint>
#include <vector>

// Ogg Vorbis files for streamed sounds, encoded with the reference encoder.
struct OggVorbisWriter
{
    // Interleaved samples in -1..1 of one or two channels; empty when the encoder refuses.
    static std::vector<uint8_t> Encode(uint32_t rate, uint16_t channels, const std::vector<float>& samples);
    // A mono sine tone.
    static std::vector<float> Tone(uint32_t rate, float frequency, float seconds, float amplitude);
};
