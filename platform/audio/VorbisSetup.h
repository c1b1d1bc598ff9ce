#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Where the parts of a Vorbis setup header packet lie, as bit positions from the packet's
// first byte (Vorbis packs its fields from the low bit of each byte up).
struct VorbisSetupLayout
{
    struct Codebook
    {
        uint32_t m_dimensions = 0;
        uint32_t m_entries = 0;
        uint32_t m_lookupType = 0;
        size_t m_dimensionsBit = 0;
        size_t m_lookupTypeBit = 0;
        // The lookup table's value list (empty for lookup type 0), and the codebook's end.
        size_t m_valuesBit = 0;
        size_t m_endBit = 0;
    };
    std::vector<Codebook> m_codebooks;
    // The 16-bit type field of each residue.
    std::vector<size_t> m_residueTypeBits;
};

// Walks a setup header packet through its codebooks, time-domain transforms, floors and
// residues, checking what the decoder would be given: false when a field runs past the
// packet, is out of its range, or a codebook has no dimensions or no entries (the decoder
// divides by the dimensions and would loop on an empty book). layout may be null.
bool ReadVorbisSetup(const uint8_t* packet, size_t size, VorbisSetupLayout* layout);
