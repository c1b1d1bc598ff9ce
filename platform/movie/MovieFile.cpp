/*
 * Turns an Ogg file held in memory into a queue of Theora packets and a finished 16-bit
 * soundtrack, then hands out pictures one call at a time. Open runs ReadWhole and then Demux,
 * which walks the pages once, picks one Theora and one Vorbis stream, checks the headers and fixes
 * the frame count. Sound is decoded inside Demux, after the page loop, because its limit depends
 * on that count. Pictures stay compressed until DecodeNext feeds them in order to the decoder that
 * Codec holds. EndAt can lower the frame count later, and Close drops everything before a new Open
 * or after a failed one.
 */
#include "platform/movie/MovieFile.h"

#include "platform/os/Files.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

namespace platform {

// Owns the Theora state of one open movie. Demux can give up at several points, so setup and
// decoder stay null until they exist and the destructor frees just what was made.
struct MovieFile::Codec
{
    th_info info;
    th_comment comment;
    th_setup_info* setup = nullptr;
    th_dec_ctx* decoder = nullptr;

    Codec()
    {
        th_info_init(&info);
        th_comment_init(&comment);
    }
    ~Codec()
    {
        if (decoder)
            th_decode_free(decoder);
        if (setup)
            th_setup_free(setup);
        th_comment_clear(&comment);
        th_info_clear(&info);
    }
};

namespace {

// A sound packet kept in a block of bytes.
struct SoundPacket
{
    // An index rather than a pointer, since the block of bytes moves when it grows.
    size_t offset;
    uint32_t size;
    int64_t granule;
    int64_t number;
    bool last;
};

// Samples of each channel a soundtrack keeps: the movie's length at the sound's rate and a
// second more, and never more bytes than the largest movie file.
size_t SoundtrackLimit(uint32_t frames, uint32_t rateNumerator, uint32_t rateDenominator, uint32_t soundRate,
                       uint16_t channels)
{
    // The caller has to rule out a zero rateNumerator and zero channels first. For 300 frames at
    // 30/1 and 48000 Hz this gives 10 s, so the limit is 480000 + 48000 = 528000 samples of each
    // channel.
    const double seconds = static_cast<double>(frames) * rateDenominator / rateNumerator;
    const double limit = std::ceil(seconds * soundRate) + soundRate * MovieFile::SoundtrackSlackSeconds;
    const double most = static_cast<double>(MovieFile::MaxFileSize / (sizeof(int16_t) * channels));
    return static_cast<size_t>(std::min(limit, most));
}

bool ReadWhole(const char* name, std::vector<uint8_t>& out)
{
    const int fd = Files::OpenRead(name);
    if (fd < 0)
        return false;
    FileSystem& files = Files::GetFileSystem();
    const int64_t size = files.Size(fd);
    // The size is checked before the buffer is allocated, so an empty or oversized file costs no
    // memory.
    bool ok = size > 0 && static_cast<uint64_t>(size) <= MovieFile::MaxFileSize;
    if (ok) {
        out.resize(static_cast<size_t>(size));
        size_t done = 0;
        while (ok && done < out.size()) {
            const int64_t got = files.Read(fd, out.data() + done, out.size() - done);
            // A read may return fewer bytes than asked, hence the loop. A result of 0 before the
            // expected size is reached counts as failure, otherwise the loop would never end.
            ok = got > 0;
            done += ok ? static_cast<size_t>(got) : 0;
        }
    }
    files.Close(fd);
    return ok;
}

// The first Vorbis stream, decoded as its packets arrive.
class VorbisTrack {
public:
    VorbisTrack()
    {
        vorbis_info_init(&m_info);
        vorbis_comment_init(&m_comment);
    }
    ~VorbisTrack()
    {
        // The block and the synthesis state are set up by the third header only, so they may be
        // cleared only then. They go before m_info, which the synthesis state refers to.
        if (m_started) {
            vorbis_block_clear(&m_block);
            vorbis_dsp_clear(&m_dsp);
        }
        vorbis_comment_clear(&m_comment);
        vorbis_info_clear(&m_info);
    }

    // One of the three header packets; false once the stream is found damaged (its sound is
    // then dropped).
    bool Header(ogg_packet& packet)
    {
        if (vorbis_synthesis_headerin(&m_info, &m_comment, &packet) != 0)
            return false;
        if (++m_headers < 3)
            return true;
        // Only mono and stereo pass, which Decode and SoundtrackLimit rely on when they divide by
        // the channel count. A failure here leaves m_started false, so the destructor does not
        // touch the synthesis state.
        if (m_info.channels < 1 || m_info.channels > 2 || m_info.rate > INT32_MAX ||
            vorbis_synthesis_init(&m_dsp, &m_info) != 0)
            return false;
        vorbis_block_init(&m_dsp, &m_block);
        m_started = true;
        return true;
    }
    // Decodes a sound packet after the headers onto pcm, which holds at most limit samples of
    // each channel; false, the sound past the limit dropped, once that is reached. A packet
    // that does not decode is skipped.
    bool Decode(ogg_packet& packet, std::vector<int16_t>& pcm, size_t limit)
    {
        // A skipped packet still returns true, because false tells the caller to stop decoding
        // altogether.
        if (vorbis_synthesis(&m_block, &packet) != 0 || vorbis_synthesis_blockin(&m_dsp, &m_block) != 0)
            return true;
        const auto channels = static_cast<size_t>(m_info.channels);
        float** samples = nullptr;
        int frames;
        while ((frames = vorbis_synthesis_pcmout(&m_dsp, &samples)) > 0) {
            // pcm never grows past limit samples of each channel, so this cannot wrap below zero.
            // With a limit of 528000, 527500 held and 1024 decoded, room is 500: 500 are taken and
            // the call returns false.
            const size_t room = limit - pcm.size() / channels;
            const size_t taken = std::min(static_cast<size_t>(frames), room);
            for (size_t i = 0; i < taken; ++i)
                for (size_t c = 0; c < channels; ++c) {
                    // Vorbis output can overshoot the range -1 to 1, and without the clamp the
                    // cast to 16 bits would overflow. Full scale maps to 32767 and -32767.
                    const float v = std::clamp(samples[c][i], -1.0f, 1.0f);
                    pcm.push_back(static_cast<int16_t>(std::lrint(v * 32767.0f)));
                }
            // All decoded samples are marked as consumed, even those dropped. Otherwise
            // vorbis_synthesis_pcmout would offer the same ones again.
            vorbis_synthesis_read(&m_dsp, frames);
            if (taken < static_cast<size_t>(frames))
                return false;
        }
        return true;
    }
    bool Started() const { return m_started; }
    uint32_t Rate() const { return static_cast<uint32_t>(m_info.rate); }
    uint16_t Channels() const { return static_cast<uint16_t>(m_info.channels); }

private:
    vorbis_info m_info;
    vorbis_comment m_comment;
    vorbis_dsp_state m_dsp;
    vorbis_block m_block;
    int m_headers = 0;
    bool m_started = false;
};

} // namespace

MovieFile::~MovieFile()
{
    Close();
}

void MovieFile::Close()
{
    // With m_codec null, DecodeNext refuses to run. m_name is left alone, and clearing m_ended
    // lets the next movie report its own early end.
    delete m_codec;
    m_codec = nullptr;
    m_bytes.clear();
    m_packetBytes.clear();
    m_packets.clear();
    m_pcm.clear();
    m_pcmRate = 0;
    m_pcmChannels = 0;
    m_frames = 0;
    m_ended = false;
}

void MovieFile::EndAt(uint32_t frames, const char* why)
{
    // The count is set before the test, so a second call still shortens the movie but prints
    // nothing.
    m_frames = frames;
    if (m_ended)
        return;
    m_ended = true;
    std::fprintf(stderr, "the movie %s %s: it ends after frame %u\n", m_name.c_str(), why, frames);
}

bool MovieFile::Open(const char* name)
{
    Close();
    m_name = name != nullptr ? name : "";
    const bool read = ReadWhole(name, m_bytes);
    if (!read || !Demux()) {
        std::fprintf(stderr, "the movie %s %s\n", m_name.c_str(),
                     read ? "is damaged or no 4:2:0 Theora movie" : "cannot be read");
        Close();
        return false;
    }
    // Demux has copied the packets it needs, so the raw file, up to 1 GiB, need not stay in memory
    // beside them.
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    return true;
}

bool MovieFile::Demux()
{
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    // The whole file goes in as one buffer. MaxFileSize keeps its size within a long.
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(m_bytes.size()));
    std::memcpy(buffer, m_bytes.data(), m_bytes.size());
    ogg_sync_wrote(&sync, static_cast<long>(m_bytes.size()));

    std::map<int, ogg_stream_state> streams;
    int theoraSerial = -1;
    int vorbisSerial = -1;
    bool theoraHeaders = true;
    bool vorbisOk = true;
    int64_t lastGranule = -1;
    m_codec = new Codec();
    VorbisTrack vorbis;
    // The sound packets after the headers, kept until the movie's length is known.
    std::vector<uint8_t> soundBytes;
    std::vector<SoundPacket> soundPackets;
    bool damaged = false;
    // A hole in the picture stream after its headers: the frames after it cannot be shown.
    bool broken = false;

    ogg_page page;
    for (;;) {
        const int got = ogg_sync_pageout(&sync, &page);
        if (got == 0)
            break;
        // A negative result means bytes were skipped to find the next page, so reading simply goes
        // on.
        if (got < 0)
            continue;
        const int serial = ogg_page_serialno(&page);
        auto found = streams.find(serial);
        if (found == streams.end()) {
            if (!ogg_page_bos(&page))
                continue;
            // The state is initialised in place in the map, whose elements do not move when other
            // streams are added.
            found = streams.emplace(serial, ogg_stream_state{}).first;
            ogg_stream_init(&found->second, serial);
        }
        ogg_stream_state& stream = found->second;
        if (ogg_stream_pagein(&stream, &page) != 0)
            continue;
        // A page on which no packet ends has the granule position -1 and must not replace the last
        // real one.
        if (serial == theoraSerial && ogg_page_granulepos(&page) >= 0)
            lastGranule = ogg_page_granulepos(&page);
        ogg_packet packet;
        int out;
        while ((out = ogg_stream_packetout(&stream, &packet)) != 0) {
            if (out < 0) {
                // A gap before the Theora headers are complete does not set broken, as no frame
                // has been kept yet.
                broken = broken || (serial == theoraSerial && !theoraHeaders);
                continue;
            }
            const bool unclaimed = theoraSerial < 0 || (vorbisSerial < 0 && serial != theoraSerial);
            if (unclaimed && packet.b_o_s) {
                // The first packet says which codec a stream carries.
                if (theoraSerial < 0 &&
                    th_decode_headerin(&m_codec->info, &m_codec->comment, &m_codec->setup, &packet) > 0) {
                    theoraSerial = serial;
                    // The page's granule position was passed over above, because this stream was
                    // not yet known to be the Theora one.
                    if (ogg_page_granulepos(&page) >= 0)
                        lastGranule = ogg_page_granulepos(&page);
                    continue;
                }
                if (vorbisSerial < 0 && vorbis_synthesis_idheader(&packet)) {
                    vorbisSerial = serial;
                    vorbisOk = vorbis.Header(packet);
                }
                continue;
            }
            if (serial == vorbisSerial) {
                if (vorbisOk && !vorbis.Started())
                    vorbisOk = vorbis.Header(packet);
                else if (vorbisOk) {
                    // The packet's data belongs to libogg and is valid only until the stream is
                    // read further, so it is copied. The offset is taken before the bytes are
                    // appended.
                    soundPackets.push_back({soundBytes.size(), static_cast<uint32_t>(packet.bytes), packet.granulepos,
                                            packet.packetno, packet.e_o_s != 0});
                    soundBytes.insert(soundBytes.end(), packet.packet, packet.packet + packet.bytes);
                }
                continue;
            }
            if (serial != theoraSerial)
                continue;
            if (theoraHeaders) {
                // A positive result is a header and a negative one is damage. Zero means the first
                // picture packet has arrived, which must fall through to be kept as frame 0.
                const int header = th_decode_headerin(&m_codec->info, &m_codec->comment, &m_codec->setup, &packet);
                if (header > 0)
                    continue;
                if (header < 0) {
                    damaged = true;
                    continue;
                }
                theoraHeaders = false;
            }
            // Theora frames build on earlier ones, so packets after a gap are dropped rather than
            // decoded against the wrong picture.
            if (broken)
                continue;
            Packet kept{m_packetBytes.size(), static_cast<uint32_t>(packet.bytes), packet.granulepos};
            m_packetBytes.insert(m_packetBytes.end(), packet.packet, packet.packet + packet.bytes);
            m_packets.push_back(kept);
        }
    }
    // Bytes left over are a last page cut short.
    const bool cut = sync.fill > sync.returned;
    for (auto& [serial, stream] : streams)
        ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);

    const th_info& info = m_codec->info;
    // DecodeNext copies without further checks, so the picture must lie inside the coded frame
    // here. The side limits also keep the sums from overflowing, and a zero frame rate would break
    // the division in SoundtrackLimit.
    if (damaged || theoraSerial < 0 || theoraHeaders || m_codec->setup == nullptr || info.pixel_fmt != TH_PF_420 ||
        info.pic_width == 0 || info.pic_height == 0 || info.pic_width > MaxSide || info.pic_height > MaxSide ||
        info.frame_width > MaxFrameSide || info.frame_height > MaxFrameSide ||
        info.pic_x + info.pic_width > info.frame_width || info.pic_y + info.pic_height > info.frame_height ||
        info.fps_numerator == 0 || info.fps_denominator == 0 || lastGranule < 0)
        return false;
    m_codec->decoder = th_decode_alloc(&m_codec->info, m_codec->setup);
    if (m_codec->decoder == nullptr)
        return false;
    const int64_t last = th_granule_frame(m_codec->decoder, lastGranule);
    if (last < 0 || last >= int64_t(1) << 31)
        return false;
    // The granule gives the index of the last frame, hence the + 1. An index of 299 with 300
    // packets gives 300 frames; with only 250 packets it gives 250, and the movie is reported as
    // damaged.
    m_frames = static_cast<uint32_t>(std::min<int64_t>(last + 1, static_cast<int64_t>(m_packets.size())));
    if (m_frames == 0)
        return false;
    if (broken || m_frames < last + 1)
        EndAt(m_frames, "is damaged");
    else if (cut)
        EndAt(m_frames, "is cut short");
    m_width = info.pic_width;
    m_height = info.pic_height;
    m_pictureX = info.pic_x;
    m_pictureY = info.pic_y;
    m_rateNumerator = info.fps_numerator;
    m_rateDenominator = info.fps_denominator;
    if (vorbisOk && vorbis.Started()) {
        m_pcmRate = vorbis.Rate();
        m_pcmChannels = vorbis.Channels();
        const size_t limit = SoundtrackLimit(m_frames, m_rateNumerator, m_rateDenominator, m_pcmRate, m_pcmChannels);
        for (const SoundPacket& kept : soundPackets) {
            // Rebuilt as libogg delivered it: the Vorbis decoder uses the packet number to notice
            // gaps, and the granule position with the end flag to trim the last block.
            ogg_packet packet{};
            packet.packet = soundBytes.data() + kept.offset;
            packet.bytes = kept.size;
            packet.granulepos = kept.granule;
            packet.packetno = kept.number;
            packet.e_o_s = kept.last ? 1 : 0;
            if (!vorbis.Decode(packet, m_pcm, limit)) {
                std::fprintf(stderr, "the movie %s has more sound than pictures: its soundtrack is cut after %.1f s\n",
                             m_name.c_str(), static_cast<double>(limit) / m_pcmRate);
                break;
            }
        }
    }
    m_next = 0;
    m_nextPacket = 0;
    return true;
}

bool MovieFile::DecodeNext(uint8_t* y, uint32_t yPitch, uint8_t* cr, uint32_t crPitch, uint8_t* cb, uint32_t cbPitch)
{
    if (m_codec == nullptr || m_codec->decoder == nullptr || m_next >= m_frames || m_nextPacket >= m_packets.size())
        return false;
    // Both counters advance before decoding, so m_next - 1 is the number of the frame at hand. If
    // frame 57 fails, EndAt sets the count to 57 and later calls return false at the check above.
    const Packet& kept = m_packets[m_nextPacket++];
    ++m_next;
    ogg_packet packet{};
    packet.packet = m_packetBytes.data() + kept.offset;
    packet.bytes = kept.size;
    packet.granulepos = kept.granule;
    packet.packetno = static_cast<ogg_int64_t>(m_nextPacket + 3);
    const int result = th_decode_packetin(m_codec->decoder, &packet, nullptr);
    th_ycbcr_buffer planes;
    // TH_DUPFRAME is a success: the packet repeats the previous picture, which is copied out
    // again.
    if ((result != 0 && result != TH_DUPFRAME) || th_decode_ycbcr_out(m_codec->decoder, planes) != 0) {
        EndAt(m_next - 1, "does not decode");
        return false;
    }
    // Plane 0 is Y, 1 is Cb, 2 is Cr; the picture sits at (pic_x, pic_y) of the frame.
    const uint32_t chromaWidth = (m_width + 1) / 2;
    // Rounded up so an odd side keeps its last chroma sample: a height of 853 needs 427 rows.
    const uint32_t chromaHeight = (m_height + 1) / 2;
    struct Target
    {
        const th_img_plane& from;
        uint8_t* to;
        uint32_t pitch, x, y, width, height;
    };
    // The order follows the parameters, Cr before Cb, so planes 2 and 1 are swapped against the
    // decoder's order.
    const Target targets[3] = {
        {planes[0], y, yPitch, m_pictureX, m_pictureY, m_width, m_height},
        {planes[2], cr, crPitch, m_pictureX / 2, m_pictureY / 2, chromaWidth, chromaHeight},
        {planes[1], cb, cbPitch, m_pictureX / 2, m_pictureY / 2, chromaWidth, chromaHeight},
    };
    for (const Target& t : targets) {
        // A null plane is skipped, so a caller can ask for some of the planes only.
        if (t.to == nullptr)
            continue;
        // Rows are copied singly because the decoder's stride and the caller's pitch may differ.
        // The stride is signed, so the offset is computed in ptrdiff_t.
        for (uint32_t row = 0; row < t.height; ++row)
            std::memcpy(t.to + static_cast<size_t>(row) * t.pitch,
                        t.from.data + static_cast<ptrdiff_t>(t.y + row) * t.from.stride + t.x, t.width);
    }
    return true;
}

} // namespace platform
