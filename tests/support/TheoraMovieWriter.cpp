/*
 * Encodes painted frames and optional sound into one Ogg file held in memory, and supplies
 * ready-made movies to feed it. Encode asks the movie's painter for each frame, copies the planes
 * into padded buffers, and passes the encoder's packets through an Ogg stream whose finished pages
 * are appended to the output. Sound has a stream of its own, and its calls must keep the order
 * Start, Headers with true, Headers with false, Data. The default movie's painter and DefaultColor
 * share the same bar and block constants, so a test can compare decoded pixels with the colours
 * that were painted.
 */
#include "support/TheoraMovieWriter.h"

#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Ogg tells the streams of one file apart by serial number, so these two must differ.
constexpr int Serial = 0x7e0;
constexpr int SoundSerial = 0x50d;
constexpr int TheoraMovieWriterQuality = 48;

void TheoraMovieWriterAppend(std::vector<uint8_t>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

// Rounds first, then limits: 254.6 gives 255, and -3.2 gives 0 instead of wrapping round in the
// cast.
uint8_t Clamp(double v)
{
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// The soundtrack as Vorbis: the header pages go after the video's first page, the rest at the
// end (the reader takes the packets of each stream, whatever their order).
class SoundEncoder {
public:
    SoundEncoder()
    {
        vorbis_info_init(&m_info);
        vorbis_comment_init(&m_comment);
    }
    // Sets up the encoder and queues the three Vorbis header packets; no page is written until
    // Headers is called. Only the address of the samples is kept, so the vector has to outlive the
    // call to Data. On failure m_started stays false, which tells the destructor that the later
    // states were never initialised.
    bool Start(const std::vector<float>& samples)
    {
        if (vorbis_encode_init_vbr(&m_info, 1, TheoraMovieWriter::SoundtrackRate, 0.3f) != 0)
            return false;
        vorbis_analysis_init(&m_dsp, &m_info);
        vorbis_block_init(&m_dsp, &m_block);
        ogg_stream_init(&m_stream, SoundSerial);
        m_started = true;
        ogg_packet a, b, c;
        vorbis_analysis_headerout(&m_dsp, &m_comment, &a, &b, &c);
        ogg_stream_packetin(&m_stream, &a);
        ogg_stream_packetin(&m_stream, &b);
        ogg_stream_packetin(&m_stream, &c);
        m_samples = &samples;
        return true;
    }
    ~SoundEncoder()
    {
        // These three exist only after a successful Start. They are cleared in the reverse order
        // of their setup, and the info goes last because the analysis state refers to it.
        if (m_started) {
            ogg_stream_clear(&m_stream);
            vorbis_block_clear(&m_block);
            vorbis_dsp_clear(&m_dsp);
        }
        vorbis_comment_clear(&m_comment);
        vorbis_info_clear(&m_info);
    }
    // The first page alone (the stream's beginning), then the other headers.
    void Headers(std::vector<uint8_t>& out, bool first)
    {
        ogg_page page;
        if (first) {
            // libogg ends the first page after the identification packet, so pageout normally
            // delivers it; flush is the fallback that forces the page out. The comment and setup
            // packets stay queued for the second call.
            if (ogg_stream_pageout(&m_stream, &page) != 0 || ogg_stream_flush(&m_stream, &page) != 0)
                TheoraMovieWriterAppend(out, page);
            return;
        }
        while (ogg_stream_flush(&m_stream, &page) != 0)
            TheoraMovieWriterAppend(out, page);
    }
    // Feeds the samples in runs of up to 1024 and drains the finished blocks after each run. With
    // 2500 samples the runs are 1024, 1024, 452 and 0.
    void Data(std::vector<uint8_t>& out)
    {
        const std::vector<float>& samples = *m_samples;
        size_t done = 0;
        for (;;) {
            const size_t count = std::min<size_t>(1024, samples.size() - done);
            float** buffer = vorbis_analysis_buffer(&m_dsp, static_cast<int>(count));
            for (size_t i = 0; i < count; ++i)
                buffer[0][i] = samples[done + i];
            // A count of 0 tells Vorbis that the input has ended. The loop therefore makes one
            // last empty pass, and only after draining its blocks does it stop; leaving earlier
            // would lose the tail and the end-of-stream mark.
            vorbis_analysis_wrote(&m_dsp, static_cast<int>(count));
            done += count;
            while (vorbis_analysis_blockout(&m_dsp, &m_block) == 1) {
                // The null packet leaves the output to the bitrate calls below, which hand over
                // the packets.
                vorbis_analysis(&m_block, nullptr);
                vorbis_bitrate_addblock(&m_block);
                ogg_packet packet;
                while (vorbis_bitrate_flushpacket(&m_dsp, &packet) != 0)
                    ogg_stream_packetin(&m_stream, &packet);
            }
            if (count == 0)
                break;
        }
        ogg_page page;
        while (ogg_stream_flush(&m_stream, &page) != 0)
            TheoraMovieWriterAppend(out, page);
    }

private:
    vorbis_info m_info;
    vorbis_comment m_comment;
    vorbis_dsp_state m_dsp;
    vorbis_block m_block;
    ogg_stream_state m_stream;
    const std::vector<float>* m_samples = nullptr;
    bool m_started = false;
};

} // namespace

// Luma spans 16 to 235 and chroma is centred on 128. Pure red (255, 0, 0) gives 81, 90, 240; for
// greys the chroma weights cancel out, leaving Cb and Cr at 128.
void TheoraMovieWriter::ToYCbCr(uint8_t r, uint8_t g, uint8_t b, uint8_t& y, uint8_t& cb, uint8_t& cr)
{
    const double R = r / 255.0, G = g / 255.0, B = b / 255.0;
    y = Clamp(16.0 + 65.481 * R + 128.553 * G + 24.966 * B);
    cb = Clamp(128.0 - 37.797 * R - 74.203 * G + 112.0 * B);
    cr = Clamp(128.0 + 112.0 * R - 93.786 * G - 18.214 * B);
}

// The rectangle is clipped to the picture, so callers may let it hang over an edge: on a picture
// 20 wide, x = 16 with width 8 paints columns 16 to 19. A rectangle wholly outside paints nothing.
void TheoraMovieWriter::Picture::Fill(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t r, uint8_t g,
                                      uint8_t b)
{
    uint8_t Y, Cb, Cr;
    ToYCbCr(r, g, b, Y, Cb, Cr);
    const int32_t right = std::min<int32_t>(x + width, static_cast<int32_t>(m_width));
    const int32_t bottom = std::min<int32_t>(y + height, static_cast<int32_t>(m_height));
    for (int32_t row = std::max(y, 0); row < bottom; ++row)
        for (int32_t col = std::max(x, 0); col < right; ++col)
            m_y[static_cast<size_t>(row) * m_width + static_cast<size_t>(col)] = Y;
    const uint32_t sx = m_width / m_chromaWidth;
    const uint32_t sy = m_height / m_chromaHeight;
    for (int32_t row = std::max(y, 0); row < bottom; ++row)
        for (int32_t col = std::max(x, 0); col < right; ++col) {
            // At 320 x 180 in 4:2:0 both steps are 2, so column 41 of row 3 lands on 1 * 160 + 20
            // = 180. Four pixels share that sample and the last one painted sets it, so a
            // rectangle with odd edges also tints its neighbours.
            const size_t at = static_cast<size_t>(row) / sy * m_chromaWidth + static_cast<size_t>(col) / sx;
            m_cb[at] = Cb;
            m_cr[at] = Cr;
        }
}

// Gives empty output for a zero size, rate or frame count, or for a missing painter. The painter
// is called once per frame, in order, and must leave the sizes of the picture's planes alone,
// since the copy below relies on them.
std::vector<uint8_t> TheoraMovieWriter::Encode(const Movie& movie)
{
    std::vector<uint8_t> out;
    if (movie.m_width == 0 || movie.m_height == 0 || movie.m_fps == 0 || movie.m_frames == 0 || !movie.m_painter)
        return out;
    const bool half = movie.m_format == Format::Yuv420;
    th_info info;
    th_info_init(&info);
    // Theora codes whole 16 x 16 macroblocks, so the frame is rounded up while the picture keeps
    // its real size: 180 rows become 192. The picture sits at offset 0, 0, which puts the padding
    // on the right and at the bottom of the buffers.
    info.frame_width = (movie.m_width + 15) & ~15u;
    info.frame_height = (movie.m_height + 15) & ~15u;
    info.pic_width = movie.m_width;
    info.pic_height = movie.m_height;
    info.pic_x = 0;
    info.pic_y = 0;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = half ? TH_PF_420 : TH_PF_444;
    info.fps_numerator = movie.m_fps;
    info.fps_denominator = 1;
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    info.quality = TheoraMovieWriterQuality;
    info.target_bitrate = 0;
    th_enc_ctx* encoder = th_encode_alloc(&info);
    // The encoder keeps its own copy of the settings, so the info can go at once, on the failure
    // path too.
    th_info_clear(&info);
    if (encoder == nullptr)
        return out;

    ogg_stream_state stream;
    ogg_stream_init(&stream, Serial);
    th_comment comment;
    th_comment_init(&comment);
    ogg_packet packet;
    ogg_page page;
    SoundEncoder sound;
    // If the sound encoder doesn't start, the movie is written without a soundtrack.
    const bool withSound = !movie.m_soundtrack.empty() && sound.Start(movie.m_soundtrack);
    // The first header alone on the first page, then the other streams' first pages, then the
    // rest of the headers.
    bool first = true;
    while (th_encode_flushheader(encoder, &comment, &packet) > 0) {
        ogg_stream_packetin(&stream, &packet);
        if (first) {
            // Flushed at once so that no later header shares this page; Ogg wants the opening
            // pages of all streams before any other page.
            while (ogg_stream_flush(&stream, &page) != 0)
                TheoraMovieWriterAppend(out, page);
            if (withSound)
                sound.Headers(out, true);
            first = false;
        }
    }
    // Forces the remaining headers out so that the first frame's data begins on a fresh page.
    while (ogg_stream_flush(&stream, &page) != 0)
        TheoraMovieWriterAppend(out, page);
    if (withSound)
        sound.Headers(out, false);
    th_comment_clear(&comment);

    const uint32_t frameWidth = (movie.m_width + 15) & ~15u;
    const uint32_t frameHeight = (movie.m_height + 15) & ~15u;
    const uint32_t chromaFrameWidth = half ? frameWidth / 2 : frameWidth;
    const uint32_t chromaFrameHeight = half ? frameHeight / 2 : frameHeight;
    Picture picture;
    picture.m_width = movie.m_width;
    picture.m_height = movie.m_height;
    picture.m_chromaWidth = half ? (movie.m_width + 1) / 2 : movie.m_width;
    picture.m_chromaHeight = half ? (movie.m_height + 1) / 2 : movie.m_height;
    // Made once and reused for every frame. The copies touch only the picture's area, so the
    // padding keeps these starting values, which are black.
    std::vector<uint8_t> planes[3] = {
        std::vector<uint8_t>(static_cast<size_t>(frameWidth) * frameHeight, 16),
        std::vector<uint8_t>(static_cast<size_t>(chromaFrameWidth) * chromaFrameHeight, 128),
        std::vector<uint8_t>(static_cast<size_t>(chromaFrameWidth) * chromaFrameHeight, 128)};
    bool ok = true;
    for (uint32_t frame = 0; frame < movie.m_frames && ok; ++frame) {
        // Back to black before each call, so a painter that covers only part of the picture
        // doesn't show the previous frame in the rest.
        picture.m_y.assign(static_cast<size_t>(picture.m_width) * picture.m_height, 16);
        picture.m_cb.assign(static_cast<size_t>(picture.m_chromaWidth) * picture.m_chromaHeight, 128);
        picture.m_cr.assign(picture.m_cb.size(), 128);
        movie.m_painter(frame, picture);
        const std::vector<uint8_t>* from[3] = {&picture.m_y, &picture.m_cb, &picture.m_cr};
        th_ycbcr_buffer buffer;
        for (int p = 0; p < 3; ++p) {
            const uint32_t w = p == 0 ? picture.m_width : picture.m_chromaWidth;
            const uint32_t h = p == 0 ? picture.m_height : picture.m_chromaHeight;
            const uint32_t stride = p == 0 ? frameWidth : chromaFrameWidth;
            // Copied row by row because the strides differ: a picture 100 wide goes into rows of
            // 112 bytes.
            for (uint32_t row = 0; row < h; ++row)
                std::memcpy(planes[p].data() + static_cast<size_t>(row) * stride, from[p]->data() + row * w, w);
            buffer[p].width = static_cast<int>(stride);
            buffer[p].height = static_cast<int>(p == 0 ? frameHeight : chromaFrameHeight);
            buffer[p].stride = static_cast<int>(stride);
            buffer[p].data = planes[p].data();
        }
        ok = th_encode_ycbcr_in(encoder, buffer) == 0;
        // Set for the final frame only, so that the encoder marks its last packet as the end of
        // the stream.
        const int last = frame + 1 == movie.m_frames ? 1 : 0;
        while (ok && th_encode_packetout(encoder, last, &packet) > 0) {
            ogg_stream_packetin(&stream, &packet);
            while (ogg_stream_pageout(&stream, &page) != 0)
                TheoraMovieWriterAppend(out, page);
        }
    }
    while (ogg_stream_flush(&stream, &page) != 0)
        TheoraMovieWriterAppend(out, page);
    if (ok && withSound)
        sound.Data(out);
    ogg_stream_clear(&stream);
    th_encode_free(encoder);
    // A movie that fails partway gives no bytes at all, rather than a truncated file.
    if (!ok)
        out.clear();
    return out;
}

namespace {

struct Rgb
{
    uint8_t r, g, b;
};
constexpr Rgb Bars[8] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16},
                         {235, 16, 235},  {235, 16, 16},  {16, 16, 235},  {16, 16, 16}};
constexpr uint32_t BlockSize = 32;
constexpr uint32_t BlockTop = 74;
constexpr Rgb TheoraMovieWriterBlock = {128, 128, 128};

// Moves three pixels a frame and wraps before the block would leave the picture, at 320 - 32 =
// 288. Frame 89, the default movie's last, gives 267; the first wrap to 0 would come at frame 96.
uint32_t BlockLeft(uint32_t frame)
{
    return (frame * 3) % (TheoraMovieWriter::DefaultWidth - BlockSize);
}

} // namespace

// Has to follow the default painter's order: the bar first, then the block over it. Column 100 is
// in bar 2; the limit of 7 keeps columns past the right edge in the last bar.
void TheoraMovieWriter::DefaultColor(uint32_t frame, uint32_t x, uint32_t y, uint8_t& r, uint8_t& g, uint8_t& b)
{
    Rgb c = Bars[std::min<uint32_t>(x / (DefaultWidth / 8), 7)];
    const uint32_t left = BlockLeft(frame);
    if (x >= left && x < left + BlockSize && y >= BlockTop && y < BlockTop + BlockSize)
        c = TheoraMovieWriterBlock;
    r = c.r;
    g = c.g;
    b = c.b;
}

TheoraMovieWriter::Movie TheoraMovieWriter::DefaultMovie()
{
    Movie movie;
    movie.m_width = DefaultWidth;
    movie.m_height = DefaultHeight;
    movie.m_fps = 30;
    movie.m_frames = DefaultFrames;
    movie.m_painter = [](uint32_t frame, Picture& picture) {
        const int32_t bar = DefaultWidth / 8;
        for (int32_t i = 0; i < 8; ++i)
            picture.Fill(i * bar, 0, bar, DefaultHeight, Bars[i].r, Bars[i].g, Bars[i].b);
        picture.Fill(static_cast<int32_t>(BlockLeft(frame)), BlockTop, BlockSize, BlockSize, TheoraMovieWriterBlock.r,
                     TheoraMovieWriterBlock.g, TheoraMovieWriterBlock.b);
    };
    return movie;
}

TheoraMovieWriter::Movie TheoraMovieWriter::Small(uint32_t width, uint32_t height, uint32_t frames)
{
    Movie movie;
    movie.m_width = width;
    movie.m_height = height;
    movie.m_frames = frames;
    movie.m_painter = [](uint32_t frame, Picture& picture) {
        // Gives 40, 90, 140, 190 and then 40 again, so neighbouring frames always differ but the
        // colours repeat every four frames.
        const auto level = static_cast<uint8_t>(40 + (frame * 50) % 200);
        picture.Fill(0, 0, static_cast<int32_t>(picture.m_width), static_cast<int32_t>(picture.m_height), level, 64,
                     static_cast<uint8_t>(255 - level));
    };
    return movie;
}

TheoraMovieWriter::Movie TheoraMovieWriter::Busy(uint32_t width, uint32_t height, uint32_t frames)
{
    Movie movie = Small(width, height, frames);
    movie.m_painter = [](uint32_t frame, Picture& picture) {
        // Seeded from the frame number alone, so the noise is the same on every run and a frame
        // doesn't depend on those painted before it.
        uint32_t state = 0x9E3779B9u * (frame + 1);
        for (uint32_t y = 0; y < picture.m_height; y += 8)
            for (uint32_t x = 0; x < picture.m_width; x += 8) {
                // Unsigned arithmetic wraps at 32 bits. The colour comes from the upper three
                // bytes, as the low bits of such a generator repeat after short periods.
                state = state * 1664525u + 1013904223u;
                picture.Fill(static_cast<int32_t>(x), static_cast<int32_t>(y), 8, 8, static_cast<uint8_t>(state >> 24),
                             static_cast<uint8_t>(state >> 16), static_cast<uint8_t>(state >> 8));
            }
    };
    return movie;
}

// Walks the file by the lengths in each page header, without verifying checksums. A segment table
// of 255 and 10 makes a page of 27 + 2 + 265 = 294 bytes, and the next must start right there. The
// walk ends at the first place without the page mark or with an incomplete header or table.
std::vector<size_t> TheoraMovieWriter::PageOffsets(const std::vector<uint8_t>& file)
{
    std::vector<size_t> pages;
    size_t at = 0;
    // A page: "OggS", 22 more header bytes, then its segment table and its segments.
    while (at + 27 <= file.size() && std::memcmp(file.data() + at, "OggS", 4) == 0) {
        const size_t segments = file[at + 26];
        if (at + 27 + segments > file.size())
            break;
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i)
            body += file[at + 27 + i];
        // Recorded before the body is checked against the file's size, so a last page with a
        // cut-off body is still listed.
        pages.push_back(at);
        at += 27 + segments + body;
    }
    return pages;
}
