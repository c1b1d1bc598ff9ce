/*
 * Checks a Vorbis setup packet by moving one bit cursor through it, so the order and width of the
 * reads are the format itself: one wrong width shifts everything after it. ReadVorbisSetup matches
 * the 7-byte signature, then hands the same BitReader to ReadCodebook, ReadFloor and ReadResidue
 * in turn. The codebook count, known first, bounds the book numbers that floors and residues name.
 * The first failed check ends the walk with false, and the layout is complete only after true.
 */
#include "platform/audio/VorbisSetup.h"

#include <cmath>
#include <cstring>

namespace {

// Reads fields of up to 32 bits, low bit first; once past the end every read fails.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : m_data(data), m_bits(uint64_t{size} * 8) { }

    // A failed read leaves value at 0 and the position where it was; a read of 0 bits succeeds.
    // From the byte 0x05, Read(3) sees the bits 1, 0, 1 and gives 1 + 4 = 5.
    bool Read(uint32_t bits, uint32_t& value)
    {
        value = 0;
        if (bits > 32 || m_position + bits > m_bits)
            return false;
        for (uint32_t i = 0; i < bits; ++i, ++m_position)
            if ((m_data[m_position >> 3] >> (m_position & 7)) & 1)
                value |= uint32_t{1} << i;
        return true;
    }
    bool Skip(uint64_t bits)
    {
        // Compared with what is left, not added to the position, so a huge count cannot wrap
        // round; the position never passes m_bits.
        if (bits > m_bits - m_position)
            return false;
        m_position += bits;
        return true;
    }
    size_t Position() const { return static_cast<size_t>(m_position); }

private:
    const uint8_t* m_data;
    uint64_t m_bits;
    uint64_t m_position = 0;
};

// The bits needed to write value: 0 gives 0, 7 gives 3, 8 gives 4.
uint32_t ILog(uint32_t value)
{
    uint32_t bits = 0;
    for (; value != 0; value >>= 1)
        ++bits;
    return bits;
}

// The largest r with r^dimensions <= entries.
uint64_t Lookup1Values(uint32_t entries, uint32_t dimensions)
{
    // Leaving at the first power above entries also keeps the 64-bit product from overflowing.
    auto fits = [&](uint64_t r) {
        uint64_t power = 1;
        for (uint32_t i = 0; i < dimensions; ++i) {
            power *= r;
            if (power > entries)
                return false;
        }
        return true;
    };
    // The floating-point root may fall just beside a whole number, so the loops settle it in
    // integers. For 125 entries and 3 dimensions an estimate of 4 rises to 5, as 5^3 = 125 fits
    // and 6^3 = 216 does not.
    auto r = static_cast<uint64_t>(std::floor(std::pow(static_cast<double>(entries), 1.0 / dimensions)));
    while (r > 0 && !fits(r))
        --r;
    while (fits(r + 1))
        ++r;
    return r;
}

bool ReadCodebook(BitReader& bits, VorbisSetupLayout::Codebook& book)
{
    uint32_t sync = 0;
    if (!bits.Read(24, sync) || sync != 0x564342)
        return false;
    book.m_dimensionsBit = bits.Position();
    uint32_t ordered = 0;
    if (!bits.Read(16, book.m_dimensions) || !bits.Read(24, book.m_entries) || !bits.Read(1, ordered))
        return false;
    // Lookup1Values divides by the dimensions too, so zero has to stop here.
    if (book.m_dimensions == 0 || book.m_entries == 0)
        return false;
    uint32_t value = 0;
    if (ordered == 0) {
        uint32_t sparse = 0;
        if (!bits.Read(1, sparse))
            return false;
        // Each entry has a 5-bit length; in a sparse book a flag comes first, and an unused entry
        // has no length at all.
        for (uint32_t i = 0; i < book.m_entries; ++i) {
            uint32_t used = 1;
            if ((sparse != 0 && !bits.Read(1, used)) || (used != 0 && !bits.Read(5, value)))
                return false;
        }
    } else {
        if (!bits.Read(5, value))
            return false;
        // Each count covers a run of entries, in a field just wide enough for those left: with 10
        // left it takes 4 bits, and after a run of 6 the next takes ILog(4) = 3. A count of 0 is
        // accepted, yet the loop ends, since every pass uses up at least one bit.
        for (uint32_t entry = 0; entry < book.m_entries;) {
            uint32_t count = 0;
            if (!bits.Read(ILog(book.m_entries - entry), count) || count > book.m_entries - entry)
                return false;
            entry += count;
        }
    }
    book.m_lookupTypeBit = bits.Position();
    if (!bits.Read(4, book.m_lookupType) || book.m_lookupType > 2)
        return false;
    book.m_valuesBit = bits.Position();
    if (book.m_lookupType != 0) {
        uint32_t valueBits = 0;
        uint32_t sequence = 0;
        if (!bits.Skip(64) || !bits.Read(4, valueBits) || !bits.Read(1, sequence))
            return false;
        book.m_valuesBit = bits.Position();
        // Type 1 stores one short list shared by all dimensions, type 2 a value for each dimension
        // of each entry. With 8 entries of 2 dimensions that is 2 values (2^2 <= 8 < 3^2) against
        // 16.
        const uint64_t values = book.m_lookupType == 1 ? Lookup1Values(book.m_entries, book.m_dimensions)
                                                       : uint64_t{book.m_entries} * book.m_dimensions;
        // The width is stored less one: valueBits 3 means 4 bits a value.
        if (!bits.Skip(values * (valueBits + 1)))
            return false;
    }
    book.m_endBit = bits.Position();
    return true;
}

bool ReadFloor(BitReader& bits, uint32_t books)
{
    uint32_t type = 0;
    uint32_t value = 0;
    if (!bits.Read(16, type))
        return false;
    if (type == 0) {
        uint32_t count = 0;
        if (!bits.Skip(8 + 16 + 16 + 6 + 8) || !bits.Read(4, count))
            return false;
        // The count is stored less one, hence <=: at least one book follows.
        for (uint32_t i = 0; i <= count; ++i)
            if (!bits.Read(8, value) || value >= books)
                return false;
        return true;
    }
    if (type != 1)
        return false;
    uint32_t partitions = 0;
    if (!bits.Read(5, partitions))
        return false;
    // The field widths bound both arrays: 5 bits give at most 31 partitions, 4 bits at most class
    // 15.
    uint32_t partitionClass[32] = {};
    uint32_t classCount = 0;
    for (uint32_t i = 0; i < partitions; ++i) {
        if (!bits.Read(4, partitionClass[i]))
            return false;
        // One past the highest class named. Settings are stored for every class below it, named or
        // not: partitions of classes 0 and 2 make three.
        classCount = partitionClass[i] + 1 > classCount ? partitionClass[i] + 1 : classCount;
    }
    uint32_t classDimensions[16] = {};
    for (uint32_t c = 0; c < classCount; ++c) {
        uint32_t subclasses = 0;
        if (!bits.Read(3, classDimensions[c]) || !bits.Read(2, subclasses))
            return false;
        ++classDimensions[c];
        if (subclasses != 0 && (!bits.Read(8, value) || value >= books))
            return false;
        // Book numbers are stored plus one here, with 0 for none: of 4 books, 4 names the last and
        // 5 fails.
        for (uint32_t s = 0; s < (uint32_t{1} << subclasses); ++s)
            if (!bits.Read(8, value) || (value != 0 && value - 1 >= books))
                return false;
    }
    uint32_t rangeBits = 0;
    if (!bits.Skip(2) || !bits.Read(4, rangeBits))
        return false;
    // Each partition stores one rangeBits-wide value per dimension of its class.
    for (uint32_t i = 0; i < partitions; ++i)
        if (!bits.Skip(uint64_t{classDimensions[partitionClass[i]]} * rangeBits))
            return false;
    return true;
}

bool ReadResidue(BitReader& bits, uint32_t books, VorbisSetupLayout* layout)
{
    const size_t typeBit = bits.Position();
    uint32_t type = 0;
    uint32_t classifications = 0;
    uint32_t classbook = 0;
    if (!bits.Read(16, type) || type > 2 || !bits.Skip(24 + 24 + 24) || !bits.Read(6, classifications) ||
        !bits.Read(8, classbook) || classbook >= books)
        return false;
    if (layout != nullptr)
        layout->m_residueTypeBits.push_back(typeBit);
    uint32_t stages = 0;
    for (uint32_t c = 0; c <= classifications; ++c) {
        uint32_t low = 0;
        uint32_t flag = 0;
        uint32_t high = 0;
        if (!bits.Read(3, low) || !bits.Read(1, flag) || (flag != 0 && !bits.Read(5, high)))
            return false;
        // Each set bit of the cascade stands for one book number. low 5 and high 1 make 13, binary
        // 1101, so three books.
        for (uint32_t cascade = low | (high << 3); cascade != 0; cascade >>= 1)
            stages += cascade & 1;
    }
    uint32_t value = 0;
    // The book numbers come after all the cascades, which is why they are counted first and read
    // here.
    for (uint32_t i = 0; i < stages; ++i)
        if (!bits.Read(8, value) || value >= books)
            return false;
    return true;
}

} // namespace

bool ReadVorbisSetup(const uint8_t* packet, size_t size, VorbisSetupLayout* layout)
{
    if (layout != nullptr)
        *layout = VorbisSetupLayout{};
    if (packet == nullptr || size < 7 || packet[0] != 5 || std::memcmp(packet + 1, "vorbis", 6) != 0)
        return false;
    BitReader bits(packet + 7, size - 7);
    uint32_t count = 0;
    if (!bits.Read(8, count))
        return false;
    // Stored less one, so there are 1 to 256 books.
    const uint32_t books = count + 1;
    for (uint32_t i = 0; i < books; ++i) {
        VorbisSetupLayout::Codebook book;
        if (!ReadCodebook(bits, book))
            return false;
        if (layout != nullptr) {
            // As positions in the whole packet.
            book.m_dimensionsBit += 56;
            book.m_lookupTypeBit += 56;
            book.m_valuesBit += 56;
            book.m_endBit += 56;
            layout->m_codebooks.push_back(book);
        }
    }
    uint32_t value = 0;
    if (!bits.Read(6, count))
        return false;
    // Each time-domain transform is a 16-bit field, and only 0 is accepted.
    for (uint32_t i = 0; i <= count; ++i)
        if (!bits.Read(16, value) || value != 0)
            return false;
    if (!bits.Read(6, count))
        return false;
    for (uint32_t i = 0; i <= count; ++i)
        if (!ReadFloor(bits, books))
            return false;
    if (!bits.Read(6, count))
        return false;
    for (uint32_t i = 0; i <= count; ++i)
        if (!ReadResidue(bits, books, layout))
            return false;
    // The reader began after the 7 signature bytes, so its positions lack 7 * 8 = 56 bits.
    // Residues are moved only here, once all have passed.
    if (layout != nullptr)
        for (size_t& bit : layout->m_residueTypeBits)
            bit += 56;
    return true;
}
