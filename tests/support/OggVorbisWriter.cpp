/*
 * Makes Ogg Vorbis streams in memory, with libvorbis doing the encoding and libogg the paging.
 * Encode turns interleaved samples into a complete stream, and Tone supplies a simple signal for
 * it. WithDimensionlessCodebooks takes a finished stream apart into packets, changes bit fields of
 * the setup header through ApplyEdits and pages the packets again.
 */
#include "support/OggVorbisWriter.h"

#include "platform/audio/VorbisSetup.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr float Quality = 0.4f;
constexpr size_t Block = 1024;
// Serial number of the logical stream, fixed so that it does not change from run to run.
constexpr uint32_t Seed = 1;

// Copies the page at once, because its header and body point into libogg's own buffers, which
// later calls on the stream may overwrite.
void OggVorbisWriterAppend(std::vector<uint8_t>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

// A packet with its own copy of the bytes. m_header keeps the flags and granule position, but its
// packet pointer goes stale and must be set again before use.
struct Packet
{
    std::vector<uint8_t> m_bytes;
    ogg_packet m_header;
};

// One change of a bit field: old bits [start, start + length) become bits of value.
struct BitEdit
{
    size_t m_start;
    size_t m_length;
    uint32_t m_value;
    uint32_t m_bits;
};

// Copies the packet bit by bit, lowest bit of a byte first as Vorbis packs them, and swaps in the
// edits on the way. Edits must not overlap: one that starts inside an earlier range is never
// reached and holds up those after it. With m_bits 0 a range is deleted; the last byte is filled
// up with zero bits. Value 2 in 4 bits is written as 0, 1, 0, 0.
std::vector<uint8_t> ApplyEdits(const std::vector<uint8_t>& packet, std::vector<BitEdit> edits)
{
    std::sort(edits.begin(), edits.end(), [](const BitEdit& a, const BitEdit& b) { return a.m_start < b.m_start; });
    std::vector<uint8_t> out;
    size_t written = 0;
    auto put = [&](bool bit) {
        if (written % 8 == 0)
            out.push_back(0);
        if (bit)
            out.back() |= static_cast<uint8_t>(1u << (written % 8));
        ++written;
    };
    size_t next = 0;
    for (size_t bit = 0; bit < packet.size() * 8;) {
        if (next < edits.size() && edits[next].m_start == bit) {
            for (uint32_t i = 0; i < edits[next].m_bits; ++i)
                put(((edits[next].m_value >> i) & 1) != 0);
            bit += edits[next].m_length;
            ++next;
            continue;
        }
        put(((packet[bit / 8] >> (bit % 8)) & 1) != 0);
        ++bit;
    }
    return out;
}

} // namespace

std::vector<uint8_t> OggVorbisWriter::WithDimensionlessCodebooks(const std::vector<uint8_t>& ogg)
{
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(ogg.size()));
    std::copy(ogg.begin(), ogg.end(), buffer);
    ogg_sync_wrote(&sync, static_cast<long>(ogg.size()));
    std::vector<Packet> packets;
    ogg_stream_state in;
    bool started = false;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) == 1) {
        if (!started) {
            ogg_stream_init(&in, ogg_page_serialno(&page));
            started = true;
        }
        ogg_stream_pagein(&in, &page);
        ogg_packet packet;
        while (ogg_stream_packetout(&in, &packet) == 1) {
            Packet copy{std::vector<uint8_t>(packet.packet, packet.packet + packet.bytes), packet};
            packets.push_back(std::move(copy));
        }
    }
    // The state is set up only once a page was found; without one there is nothing valid to clear.
    if (started)
        ogg_stream_clear(&in);
    ogg_sync_clear(&sync);

    std::vector<uint8_t> out;
    VorbisSetupLayout layout;
    // Vorbis starts with three header packets, the setup being the third, so at least one audio
    // packet must follow them.
    if (packets.size() < 4 || !ReadVorbisSetup(packets[2].m_bytes.data(), packets[2].m_bytes.size(), &layout))
        return out;
    std::vector<BitEdit> edits;
    for (const VorbisSetupLayout::Codebook& book : layout.m_codebooks) {
        if (book.m_lookupType == 0)
            continue;
        edits.push_back({book.m_dimensionsBit, 16, 0, 16});
        edits.push_back({book.m_lookupTypeBit, 4, 2, 4});
        // Lookup type 2 stores entries times dimensions values. With 0 dimensions that is none, so
        // the old values are cut out to keep the fields after them in step.
        edits.push_back({book.m_valuesBit, book.m_endBit - book.m_valuesBit, 0, 0});
    }
    for (size_t bit : layout.m_residueTypeBits)
        edits.push_back({bit, 16, 0, 16});
    packets[2].m_bytes = ApplyEdits(packets[2].m_bytes, edits);

    ogg_stream_state stream;
    ogg_stream_init(&stream, Seed);
    for (size_t i = 0; i < packets.size(); ++i) {
        ogg_packet packet = packets[i].m_header;
        packet.packet = packets[i].m_bytes.data();
        packet.bytes = static_cast<long>(packets[i].m_bytes.size());
        ogg_stream_packetin(&stream, &packet);
        // Audio has to begin on a fresh page after the headers. The flush also puts the first
        // header on a page by itself, and libogg computes the checksums as it makes the pages.
        if (i == 2)
            while (ogg_stream_flush(&stream, &page) != 0)
                OggVorbisWriterAppend(out, page);
        else if (i > 2)
            while (ogg_stream_pageout(&stream, &page) != 0)
                OggVorbisWriterAppend(out, page);
    }
    while (ogg_stream_flush(&stream, &page) != 0)
        OggVorbisWriterAppend(out, page);
    ogg_stream_clear(&stream);
    return out;
}

// Feeds the encoder up to 1024 frames at a time: 2500 frames go in as 1024, 1024, 452 and then 0.
// Samples of an incomplete last frame are dropped, so 5 samples in two channels make 2 frames.
std::vector<uint8_t> OggVorbisWriter::Encode(uint32_t rate, uint16_t channels, const std::vector<float>& samples)
{
    std::vector<uint8_t> out;
    if (channels < 1 || channels > 2 || rate == 0)
        return out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, static_cast<long>(rate), Quality) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, Seed);

    ogg_packet header;
    ogg_packet commentHeader;
    ogg_packet codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0)
        OggVorbisWriterAppend(out, page);

    const size_t frames = samples.size() / channels;
    size_t done = 0;
    bool ended = false;
    while (!ended) {
        const size_t count = std::min(Block, frames - done);
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
        for (size_t i = 0; i < count; ++i)
            for (uint16_t c = 0; c < channels; ++c)
                buffer[c][i] = samples[(done + i) * channels + c];
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        done += count;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    OggVorbisWriterAppend(out, page);
                    ended = ended || ogg_page_eos(&page) != 0;
                }
            }
        }
        // Writing 0 frames marks the end; the loop then drains the last pages.
        if (count == 0 && !ended) {
            while (ogg_stream_flush(&stream, &page) != 0) {
                OggVorbisWriterAppend(out, page);
                ended = ended || ogg_page_eos(&page) != 0;
            }
            ended = true;
        }
    }
    // The info is cleared last, since the block and the analysis state were built on it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// The length is cut to whole samples: 0.5 seconds at 8000 give 4000. The phase is worked out from
// i in double each time, so rounding does not add up along the tone.
std::vector<float> OggVorbisWriter::Tone(uint32_t rate, float frequency, float seconds, float amplitude)
{
    const auto count = static_cast<size_t>(seconds * static_cast<float>(rate));
    std::vector<float> samples(count);
    constexpr double TwoPi = 6.283185307179586;
    for (size_t i = 0; i < count; ++i)
        samples[i] = amplitude * static_cast<float>(std::sin(TwoPi * frequency * static_cast<double>(i) / rate));
    return samples;
}
