#pragma once

#include <cstdint>
#include <vector>

// Ogg Vorbis files for streamed sounds, encoded with the reference encoder.
struct OggVorbisWriter
{
    // Interleaved samples in -1..1 of one or two channels; empty when the encoder refuses.
    static std::vector<uint8_t> Encode(uint32_t rate, uint16_t channels, const std::vector<float>& samples);
    // The same stream with a setup header the decoder divides by zero with: every residue of
    // type 0 and every codebook with a value lookup made one of no dimensions (lookup type 2,
    // no values), on pages with valid checksums. Empty when the setup cannot be read.
    static std::vector<uint8_t> WithDimensionlessCodebooks(const std::vector<uint8_t>& ogg);
    // A mono sine tone.
    static std::vector<float> Tone(uint32_t rate, float frequency, float seconds, float amplitude);
};
