/*
 * Plays small Theora movies through the Bink-style calls and compares what comes out with the
 * pictures and sound that went in. The movies are encoded on the spot into a temporary folder,
 * which serves as the file root while a test runs. A frame goes through BinkDoFrameAsync,
 * BinkDoFrameAsyncWait and BinkGetRects into planes the caller registered, and BinkNextFrame moves
 * on. Time comes from a clock the tests set by hand, so pacing and pausing are checked without
 * real waiting. Damaged, cut and oversized files have to be refused or end early, and overlong
 * sound is trimmed.
 */
#include "platform/movie/TheoraPlayback.h"
#include "platform/audio/NullAudioSystem.h"
#include "platform/movie/MovieFile.h"
#include "platform/os/Files.h"
#include "support/OggVorbisWriter.h"
#include "support/ScopedEnv.h"
#include "support/TheoraMovieWriter.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace platform;

// The playback time in seconds, moved only by the tests.
double g_now = 0.0;
double TestClock()
{
    return g_now;
}

// The planes one frame decodes into.
struct Planes
{
    std::vector<uint8_t> y, cr, cb;
    BinkFrameBuffers buffers;

    // Asks the movie for its plane sizes, allocates them and registers them as the target of the
    // decode. The vectors must keep their size afterwards, since the movie holds pointers into
    // them.
    explicit Planes(HBINK bink)
    {
        BinkGetFrameBuffersInfo(bink, &buffers);
        y.assign(static_cast<size_t>(buffers.YABufferWidth) * buffers.YABufferHeight, 0);
        cr.assign(static_cast<size_t>(buffers.cRcBBufferWidth) * buffers.cRcBBufferHeight, 0);
        cb.assign(cr.size(), 0);
        // A single set is filled, matching the one frame that the movie asks for.
        BinkFramePlaneSet& set = buffers.Frames[0];
        // The pitch equals the buffer width, so the pixel at row r and column c is y[r * width +
        // c].
        set.YPlane = {1, y.data(), buffers.YABufferWidth};
        set.cRPlane = {1, cr.data(), buffers.cRcBBufferWidth};
        set.cBPlane = {1, cb.data(), buffers.cRcBBufferWidth};
        BinkRegisterFrameBuffers(bink, &buffers);
    }
};

class TheoraPlaybackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_folder.Path().empty());
        // Names given to BinkOpen are looked up below this folder.
        Files::SetRoot(m_folder.Path().c_str());
        g_now = 0.0;
        BinkSetClock(&TestClock);
        BinkSetSoundSystem(nullptr, nullptr);
    }
    // The clock, the sound system and the file root are shared by the whole process, so they are
    // put back for the next test.
    void TearDown() override
    {
        BinkSetClock(nullptr);
        BinkSetSoundSystem(nullptr, nullptr);
        Files::SetRoot(nullptr);
    }
    void Write(const char* name, const std::vector<uint8_t>& bytes)
    {
        // Binary mode keeps the bytes as they are; the file is closed when the function returns,
        // before a test opens it.
        std::ofstream file(m_folder.Path() + "/" + name, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    TempFolder m_folder;
};

TEST_F(TheoraPlaybackTest, OpensTheMovieAndDecodesEachFramesPicture)
{
    // Neither 36 nor 20 is a multiple of 16, the block size in which Theora codes a frame, so the
    // movie must report the picture's size and not the larger coded one.
    TheoraMovieWriter::Movie movie = TheoraMovieWriter::Small(36, 20, 5);
    Write("small.ogv", TheoraMovieWriter::Encode(movie));
    HBINK bink = BinkOpen("small.ogv", BinkNoFrameBuffers);
    ASSERT_NE(bink, nullptr);
    EXPECT_EQ(bink->Width, 36u);
    EXPECT_EQ(bink->Height, 20u);
    EXPECT_EQ(bink->Frames, 5u);
    EXPECT_EQ(bink->FrameNum, 1u);
    // The rate is a fraction, and only the quotient is fixed here.
    EXPECT_EQ(bink->FrameRate / bink->FrameRateDiv, 30u);
    Planes planes(bink);
    EXPECT_EQ(planes.buffers.TotalFrames, 1);
    // Colour is stored at half size in both directions: 36 x 20 becomes 18 x 10.
    EXPECT_EQ(planes.buffers.cRcBBufferWidth, 18u);
    EXPECT_EQ(planes.buffers.cRcBBufferHeight, 10u);
    EXPECT_EQ(planes.buffers.Frames[0].APlane.Allocate, 0) << "frames are opaque";

    for (uint32_t frame = 0; frame < 5; ++frame) {
        // Thread 3 is not started in this test, so the frame has to be decoded without it.
        ASSERT_TRUE(BinkDoFrameAsync(bink, 3, 3));
        ASSERT_TRUE(BinkDoFrameAsyncWait(bink, -1));
        ASSERT_EQ(BinkGetRects(bink, 0), 1);
        EXPECT_EQ(bink->FrameRects[0].Width, 36);
        EXPECT_EQ(bink->FrameRects[0].Height, 20);
        EXPECT_EQ(BinkGetRects(bink, 0), 0) << "the rectangles of one frame are reported once";
        TheoraMovieWriter::Picture expected;
        expected.m_width = 36, expected.m_height = 20, expected.m_chromaWidth = 18, expected.m_chromaHeight = 10;
        expected.m_y.assign(36 * 20, 0);
        expected.m_cb.assign(18 * 10, 0);
        expected.m_cr.assign(18 * 10, 0);
        // Paints the source picture again for the comparison; the painter counts frames from 0,
        // while FrameNum counts from 1.
        movie.m_painter(frame, expected);
        // The first pixel, the one at row 1 and column 1 (36 + 1), and the last (36 * 20 - 1).
        // Theora is lossy, so the values only have to come close.
        for (size_t i : {size_t(0), size_t(37), size_t(719)})
            EXPECT_NEAR(planes.y[i], expected.m_y[i], 6) << "frame " << frame << " at " << i;
        EXPECT_NEAR(planes.cr[90], expected.m_cr[90], 6) << "frame " << frame;
        EXPECT_NEAR(planes.cb[90], expected.m_cb[90], 6) << "frame " << frame;
        BinkNextFrame(bink);
    }
    // The fifth BinkNextFrame was called on the last frame and must not have moved past it.
    EXPECT_EQ(bink->FrameNum, 5u) << "the frame number stops at the last";
    BinkClose(bink);
}

// The movie with the coded frame of its identification header (the first page's packet) set
// to the size in 16-pixel blocks, the picture kept, and the page's checksum made again.
std::vector<uint8_t> WithFrameBlocks(std::vector<uint8_t> file, uint16_t wide, uint16_t high)
{
    constexpr size_t PacketStart = 28; // a 27-byte page header and a one-entry segment table
    // A packet this short fits in one segment, so the byte at 27 is its whole length.
    const size_t pageSize = PacketStart + file[27]; // the segment table's one length
    // Both sizes are stored high byte first. For 1024 blocks the bytes are 4 and 0, which is 1024
    // * 16 = 16384 pixels.
    file[PacketStart + 10] = static_cast<uint8_t>(wide >> 8);
    file[PacketStart + 11] = static_cast<uint8_t>(wide);
    file[PacketStart + 12] = static_cast<uint8_t>(high >> 8);
    file[PacketStart + 13] = static_cast<uint8_t>(high);
    // The page only points into the vector, so the new checksum is written straight into the bytes
    // that are returned.
    ogg_page page{file.data(), static_cast<long>(PacketStart), file.data() + PacketStart,
                  static_cast<long>(pageSize - PacketStart)};
    // With the old checksum the page would count as damaged, and the file would be refused for
    // that instead of for its size.
    ogg_page_checksum_set(&page);
    return file;
}

TEST_F(TheoraPlaybackTest, RefusesFilesThatAreNoFourTwoZeroTheora)
{
    std::vector<uint8_t> good = TheoraMovieWriter::Encode(TheoraMovieWriter::Small(16, 16, 3));
    TheoraMovieWriter::Movie other = TheoraMovieWriter::Small(16, 16, 3);
    other.m_format = TheoraMovieWriter::Format::Yuv444;
    std::vector<uint8_t> damaged = good;
    // Starts behind the first page's 28 leading bytes, so the Ogg framing there stays readable
    // while the packet no longer matches its checksum.
    for (size_t i = 30; i < 120 && i < damaged.size(); ++i)
        damaged[i] ^= 0x5A;
    const struct
    {
        // Ogg with sound but no pictures, no Ogg at all, a bad checksum, a file that ends inside
        // its first header, colour at full size, and nothing.
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"sound.ogg", OggVorbisWriter::Encode(22050, 1, OggVorbisWriter::Tone(22050, 440.0f, 0.2f, 0.5f))},
        {"text.ogv", std::vector<uint8_t>(100, 'x')},
        {"damaged.ogv", damaged},
        {"cut.ogv", std::vector<uint8_t>(good.begin(), good.begin() + 60)},
        {"full.ogv", TheoraMovieWriter::Encode(other)},
        {"empty.ogv", {}},
        // A small picture in a coded frame of 16384 x 16384 (the decoder would hold gigabytes).
        {"vast.ogv", WithFrameBlocks(good, 1024, 1024)},
    };
    for (const auto& c : cases) {
        Write(c.name, c.bytes);
        EXPECT_EQ(BinkOpen(c.name, 0), nullptr) << c.name;
    }
    // The same frame size written back opens: only the size was changed.
    Write("same.ogv", WithFrameBlocks(good, 1, 1));
    HBINK same = BinkOpen("same.ogv", 0);
    EXPECT_NE(same, nullptr);
    if (same != nullptr)
        BinkClose(same);
    // A file that is not there, a path that climbs out of the root, and no name: each gives a null
    // handle.
    EXPECT_EQ(BinkOpen("missing.ogv", 0), nullptr);
    EXPECT_EQ(BinkOpen("../outside.ogv", 0), nullptr);
    EXPECT_EQ(BinkOpen(nullptr, 0), nullptr);
}

// Lines of stderr that name the file.
int LinesNaming(const std::string& text, const std::string& name)
{
    // Counts only lines closed by a line end, and a line that has the name twice counts once:
    // "a.ogv a.ogv\na.ogv" gives 1.
    int lines = 0;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines += text.substr(start, end - start).find(name) != std::string::npos ? 1 : 0;
    return lines;
}

TEST_F(TheoraPlaybackTest, AMovieDamagedOrCutAfterItsHeadersEndsAtItsLastWholeFrame)
{
    const TheoraMovieWriter::Movie movie = TheoraMovieWriter::Busy(128, 96, 60);
    const std::vector<uint8_t> good = TheoraMovieWriter::Encode(movie);
    const std::vector<size_t> pages = TheoraMovieWriter::PageOffsets(good);
    // Page 9 has to exist and have pages behind it, so that the damage falls in the middle of the
    // movie.
    ASSERT_GT(pages.size(), 12u);
    std::vector<uint8_t> flipped = good;
    // One changed bit is enough for the page's checksum to fail.
    flipped[pages[9] + 40] ^= 0x01;
    std::vector<uint8_t> torn = good;
    // Taking out page 9 as a whole leaves intact pages with a gap in their numbering.
    torn.erase(torn.begin() + static_cast<std::ptrdiff_t>(pages[9]),
               torn.begin() + static_cast<std::ptrdiff_t>(pages[10]));
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"flipped.ogv", flipped},
        {"torn.ogv", torn},
        {"cut.ogv", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(pages[9] + 50))},
    };
    ASSERT_TRUE(BinkStartAsyncThread(3, nullptr));
    for (const auto& c : cases) {
        Write(c.name, c.bytes);
        // Captured from before the open until after the close, so a message counts wherever in the
        // movie's life it is printed.
        testing::internal::CaptureStderr();
        HBINK bink = BinkOpen(c.name, 0);
        ASSERT_NE(bink, nullptr) << c.name;
        // Fewer frames than the 60 encoded, but more than one, so the good part ahead of the
        // damage is kept.
        EXPECT_GT(bink->Frames, 1u) << c.name;
        EXPECT_LT(bink->Frames, 60u) << c.name;
        Planes planes(bink);
        // Every frame the movie keeps decodes and shows its own picture; the last one ends it.
        for (uint32_t frame = 1; frame <= 60; ++frame) {
            ASSERT_EQ(bink->FrameNum, frame) << c.name;
            ASSERT_TRUE(BinkDoFrameAsync(bink, 3, 3));
            ASSERT_TRUE(BinkDoFrameAsyncWait(bink, -1));
            ASSERT_EQ(BinkGetRects(bink, 0), 1) << c.name << " frame " << frame;
            TheoraMovieWriter::Picture expected;
            expected.m_width = 128, expected.m_height = 96, expected.m_chromaWidth = 64, expected.m_chromaHeight = 48;
            expected.m_y.assign(128 * 96, 0);
            expected.m_cb.assign(64 * 48, 0);
            expected.m_cr.assign(64 * 48, 0);
            movie.m_painter(frame - 1, expected);
            // The pixel at row 20 and column 20. Comparing it with this frame's own picture
            // catches a frame that is skipped or shown twice. The tolerance is twice that of the
            // small movie.
            EXPECT_NEAR(planes.y[128 * 20 + 20], expected.m_y[128 * 20 + 20], 12) << c.name << " frame " << frame;
            // The loop leaves here, on the last frame the movie kept; 60 is only its upper bound.
            if (frame == bink->Frames)
                break;
            BinkNextFrame(bink);
        }
        EXPECT_LT(bink->FrameNum, 60u) << c.name;
        BinkClose(bink);
        const std::string said = testing::internal::GetCapturedStderr();
        // The damage is reported, and only once however many frames are played.
        EXPECT_EQ(LinesNaming(said, c.name), 1) << said;
    }
    // The request only asks the thread to end; the wait makes sure it has before the test returns.
    BinkRequestStopAsyncThread(3);
    BinkWaitStopAsyncThread(3);
}

// A soundtrack keeps the movie's length and a second more: a file whose sound runs on past
// its pictures (as one of many tiny sound packets could, by gigabytes) is cut there.
TEST_F(TheoraPlaybackTest, TheSoundtrackEndsASecondAfterThePictures)
{
    constexpr uint32_t rate = TheoraMovieWriter::SoundtrackRate;
    const struct
    {
        const char* name;
        // The limit is frames / fps + 1 second. "long" has 3 / 30 = 0.1 s of pictures, so its 3 s
        // of sound are cut to 1.1 s; "slow" has 1.5 s, so 4 s become 2.5 s. "fits" may have 1.5 s
        // and needs 1.2 s; "slow-fits" may have 3 s and needs 2.9 s.
        uint32_t fps, frames;
        float seconds;
        // Samples kept: 0 for the whole soundtrack.
        size_t kept;
    } cases[] = {
        {"long.ogv", 30, 3, 3.0f, rate / 10 + rate},
        {"slow.ogv", 2, 3, 4.0f, rate * 3 / 2 + rate},
        {"fits.ogv", 30, 15, 1.2f, 0},
        {"slow-fits.ogv", 1, 2, 2.9f, 0},
    };
    for (const auto& c : cases) {
        TheoraMovieWriter::Movie movie = TheoraMovieWriter::Small(16, 16, c.frames);
        movie.m_fps = c.fps;
        movie.m_soundtrack = OggVorbisWriter::Tone(rate, 440.0f, c.seconds, 0.5f);
        Write(c.name, TheoraMovieWriter::Encode(movie));
        testing::internal::CaptureStderr();
        // Opened without the Bink calls, as this gives direct access to the decoded samples.
        MovieFile file;
        ASSERT_TRUE(file.Open(c.name)) << c.name;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(file.Frames(), c.frames) << c.name;
        EXPECT_EQ(file.PcmRate(), rate) << c.name;
        EXPECT_EQ(file.PcmChannels(), 1) << c.name;
        if (c.kept != 0) {
            // The sound has one channel, so the number of samples is also the length in time.
            EXPECT_EQ(file.Pcm().size(), c.kept) << c.name;
            EXPECT_EQ(LinesNaming(said, c.name), 1) << said;
        } else {
            EXPECT_EQ(file.Pcm().size(), movie.m_soundtrack.size()) << c.name;
            // Sound within the limit must be kept without a message.
            EXPECT_EQ(LinesNaming(said, c.name), 0) << said;
        }
    }
}

TEST_F(TheoraPlaybackTest, TheThreadDecodesWhatTheCallerWouldAndStops)
{
    Write("small.ogv", TheoraMovieWriter::Encode(TheoraMovieWriter::Small(32, 16, 4)));
    // Two handles on one file, each with its own position and planes, so the two ways of decoding
    // can be compared frame by frame.
    HBINK direct = BinkOpen("small.ogv", 0);
    HBINK threaded = BinkOpen("small.ogv", 0);
    ASSERT_NE(direct, nullptr);
    ASSERT_NE(threaded, nullptr);
    Planes a(direct);
    Planes b(threaded);
    ASSERT_TRUE(BinkStartAsyncThread(3, nullptr));
    for (int frame = 0; frame < 4; ++frame) {
        BinkDoFrameAsync(threaded, 3, 3);
        // The direct movie has no thread of its own when the asked thread is not started.
        BinkDoFrameAsync(direct, 5, 5);
        // Only the threaded movie is waited for. The direct one must already be complete when
        // BinkDoFrameAsync returns, or the planes would differ.
        ASSERT_TRUE(BinkDoFrameAsyncWait(threaded, -1));
        EXPECT_EQ(a.y, b.y) << "frame " << frame;
        EXPECT_EQ(a.cr, b.cr) << "frame " << frame;
        BinkNextFrame(threaded);
        BinkNextFrame(direct);
    }
    // Both movies are closed before the thread they could use is stopped.
    BinkClose(threaded);
    BinkClose(direct);
    EXPECT_TRUE(BinkRequestStopAsyncThread(3));
    EXPECT_TRUE(BinkWaitStopAsyncThread(3));
    EXPECT_FALSE(BinkWaitStopAsyncThread(3)) << "no thread runs any more";
}

TEST_F(TheoraPlaybackTest, FramesFollowTheClockAndPauseHoldsIt)
{
    Write("small.ogv", TheoraMovieWriter::Encode(TheoraMovieWriter::Small(16, 16, 6)));
    // Set before the open, because the movie's time starts there. Frame n is due at 10 + (n - 1) /
    // 30 seconds.
    g_now = 10.0;
    HBINK bink = BinkOpen("small.ogv", 0);
    ASSERT_NE(bink, nullptr);
    Planes planes(bink);
    BinkDoFrameAsync(bink, 3, 3);
    EXPECT_TRUE(BinkDoFrameAsyncWait(bink, 1000)) << "frame 1 is due at the open";
    EXPECT_FALSE(BinkShouldSkip(bink));
    BinkNextFrame(bink);
    BinkDoFrameAsync(bink, 3, 3);
    EXPECT_FALSE(BinkDoFrameAsyncWait(bink, 1000)) << "frame 2 is not due yet";
    EXPECT_TRUE(BinkDoFrameAsyncWait(bink, -1)) << "an endless wait only waits for the decode";
    // The clock now stands at frame 2's time, so the same timed wait succeeds.
    g_now += 1.0 / 30.0;
    EXPECT_TRUE(BinkDoFrameAsyncWait(bink, 1000));
    EXPECT_FALSE(BinkShouldSkip(bink));
    // Now 3 / 30 s after the open, while frame 3 was due at 2 / 30 s, so frame 2 is late enough to
    // drop.
    g_now += 2.0 / 30.0;
    EXPECT_TRUE(BinkShouldSkip(bink)) << "frame 3's time has passed too";

    // BinkPause returns the new state: 1 for paused, 0 for running.
    EXPECT_EQ(BinkPause(bink, 1), 1);
    g_now += 5.0;
    EXPECT_EQ(BinkPause(bink, 0), 0);
    // Two steps lead from frame 2 to frame 4, which is due at 3 / 30 s, just where the clock
    // stands without the pause. If the 5 seconds counted, the movie would be 150 frames behind.
    BinkNextFrame(bink);
    BinkNextFrame(bink);
    EXPECT_EQ(bink->FrameNum, 4u);
    EXPECT_FALSE(BinkShouldSkip(bink)) << "the paused seconds do not count";
    BinkClose(bink);
}

TEST_F(TheoraPlaybackTest, TheSoundtrackPlaysThroughTheSoundSystemAtTheSetVolume)
{
    TheoraMovieWriter::Movie movie = TheoraMovieWriter::Small(16, 16, 3);
    movie.m_soundtrack = OggVorbisWriter::Tone(TheoraMovieWriter::SoundtrackRate, 440.0f, 0.3f, 0.5f);
    Write("sound.ogv", TheoraMovieWriter::Encode(movie));
    Write("silent.ogv", TheoraMovieWriter::Encode(TheoraMovieWriter::Small(16, 16, 3)));
    audio::NullAudioControl control;
    audio::EventSystem* events = audio::CreateNullEventSystem(&control);
    ASSERT_EQ(events->init(32, 0, nullptr, 0), audio::Ok);
    audio::System* system = nullptr;
    events->getSystemObject(&system);
    // The sound system is set before the movie is opened, so that the open can give the soundtrack
    // a channel.
    ASSERT_TRUE(BinkSetSoundSystem(&BinkOpenWaveOut, system));

    HBINK bink = BinkOpen("sound.ogv", 0);
    ASSERT_NE(bink, nullptr);
    EXPECT_EQ(bink->Frames, 3u);
    // The call returns an untyped pointer; it is a Channel here because BinkOpenWaveOut was given
    // the audio system.
    auto* channel = static_cast<audio::Channel*>(BinkGetSoundChannel(bink));
    ASSERT_NE(channel, nullptr);
    // 32768 is full volume, so 16384 must reach the channel as 0.5.
    BinkSetVolume(bink, 0, 16384);
    float volume = 0.0f;
    channel->getVolume(&volume);
    EXPECT_FLOAT_EQ(volume, 0.5f);
    bool playing = false;
    channel->isPlaying(&playing);
    EXPECT_TRUE(playing);
    bool paused = false;
    // Pausing the movie has to hold its sound as well, or the two would drift apart.
    BinkPause(bink, 1);
    channel->getPaused(&paused);
    EXPECT_TRUE(paused);
    BinkClose(bink);

    HBINK silent = BinkOpen("silent.ogv", 0);
    ASSERT_NE(silent, nullptr);
    // A movie without a soundtrack has no channel, even with a sound system set.
    EXPECT_EQ(BinkGetSoundChannel(silent), nullptr);
    BinkClose(silent);
    // The playback lets go of the sound system before the event system that supplied it is
    // released.
    BinkSetSoundSystem(nullptr, nullptr);
    events->release();
}

} // namespace
