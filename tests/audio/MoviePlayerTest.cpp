/*
 * Plays small generated Theora movies through the movie player on a headless GPU system that
 * records its calls, and checks the record pool, name handling, end of playback, damaged data and
 * recovery after the device's resources are released. The fixture writes the movies into a
 * temporary folder, makes that folder the file layer's root and puts a hand-driven clock under
 * playback. Tests open a movie and step it with a helper that waits for the decode, draws, then
 * advances the clock, so results follow from frame counts and not from real time. Expectations are
 * read from player state, texture bytes and the recorded call list.
 */
#include "audio/MoviePlayer.h"
#include "platform/gpu/headless/Gpu.h"
#include "platform/movie/TheoraPlayback.h"
#include "platform/os/Files.h"
#include "render/GraphicsDevice.h"
#include "support/ScopedEnv.h"
#include "support/TheoraMovieWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// Seconds, shared by the tests in this process; SetUp puts it back to zero so that no test
// inherits another's time.
double g_now = 0.0;
double TestClock()
{
    return g_now;
}

// Owns the folder, the GPU system and the player for one test. SetUp clears the recorded calls
// last, so a test's call list starts with its own first action and not with device creation.
class MoviePlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_folder.Path().empty());
        std::filesystem::create_directories(m_folder.Path() + "/Movies/Sub");
        Write("Movies/small.ogv", TheoraMovieWriter::Encode(TheoraMovieWriter::Small(32, 16, 3)));
        Write("Movies/Sub/small.ogv", TheoraMovieWriter::Encode(TheoraMovieWriter::Small(32, 16, 3)));
        Write("outside.ogv", TheoraMovieWriter::Encode(TheoraMovieWriter::Small(32, 16, 3)));
        platform::Files::SetRoot(m_folder.Path().c_str());
        g_now = 0.0;
        platform::BinkSetClock(&TestClock);
        m_system = new platform::HeadlessGpuSystem();
        GraphicsDevice::ResetForTests(m_system);
        GraphicsDevice::Init();
        ASSERT_TRUE(GraphicsDevice::CreateOrReset(DisplayModeRequest{640, 480, 60, 1}));
        MoviePlayer::ResetForTests();
        m_system->ClearCalls();
    }
    void TearDown() override
    {
        // Movie records hold textures made on the device, so they are dropped before the device,
        // and the device before the system beneath it.
        MoviePlayer::ResetForTests();
        GraphicsDevice::ResetForTests();
        m_system->Release();
        platform::BinkSetClock(nullptr);
        platform::Files::SetRoot(nullptr);
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream file(m_folder.Path() + "/" + name, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A frame's draw once the decode thread has finished it, then the clock moves on by one
    // frame.
    bool Frame(MoviePlayer::Movie* movie)
    {
        // Waiting for the decode first keeps the result independent of how the threads are
        // scheduled.
        platform::BinkDoFrameAsyncWait(movie->m_bink, -1);
        const bool drawn = m_player.DecodeFrame(movie);
        g_now += 1.0 / 30.0;
        return drawn;
    }
    // Matches keep the order in which the calls were made, which the tests that index into the
    // result rely on.
    Calls CallsStartingWith(const std::string& prefix) const
    {
        Calls out;
        // With a start position of 0, rfind can match only at the beginning of the call.
        for (const std::string& call : m_system->GetCalls())
            if (call.rfind(prefix, 0) == 0)
                out.push_back(call);
        return out;
    }

    TempFolder m_folder;
    platform::HeadlessGpuSystem* m_system = nullptr;
    MoviePlayer m_player;
};

TEST_F(MoviePlayerTest, TheNinthOpenIsRefusedAndAClosedRecordIsReused)
{
    EXPECT_EQ(m_player.Open("missing.ogv"), nullptr);
    std::vector<MoviePlayer::Movie*> movies;
    for (int i = 0; i < MoviePlayer::PoolSize; ++i) {
        movies.push_back(m_player.Open("small.ogv"));
        ASSERT_NE(movies.back(), nullptr) << "open " << i << ": the missing file took no record";
    }
    EXPECT_EQ(m_player.Open("small.ogv"), nullptr);
    EXPECT_EQ(MoviePlayer::GetOpenCount(), 8);
    // One record is freed from the middle of a full pool. Closing null must free nothing more: the
    // next open gets exactly this record back, and the one after it is refused again.
    m_player.Close(movies[3]);
    m_player.Close(nullptr);
    EXPECT_EQ(m_player.Open("small.ogv"), movies[3]);
    EXPECT_EQ(m_player.Open("small.ogv"), nullptr);
    m_player.ShutdownAll();
    EXPECT_EQ(MoviePlayer::GetOpenCount(), 0);
    EXPECT_EQ(m_system->GetLiveTextureCount(), 0) << "every plane and drawing texture released";
}

TEST_F(MoviePlayerTest, NamesResolveOnlyUnderTheMovieFolder)
{
    const std::string tooLong(MoviePlayer::MaxNameLength + 1, 'a');
    // The file outside.ogv does exist above the movie folder, so its two refusals come from the
    // path and not from a missing file. "Sub\..\small.ogv" would end up inside the folder and is
    // still refused.
    const char* refused[] = {"",
                             "/tmp/small.ogv",
                             "\\small.ogv",
                             "C:small.ogv",
                             "Sub:small.ogv",
                             "../outside.ogv",
                             "Sub/../../outside.ogv",
                             "Sub\\..\\small.ogv",
                             "sm*all.ogv",
                             tooLong.c_str()};
    for (const char* name : refused)
        EXPECT_EQ(m_player.Open(name), nullptr) << name;
    EXPECT_EQ(m_player.Open(nullptr), nullptr);
    EXPECT_EQ(MoviePlayer::GetOpenCount(), 0);
    // A backslash works as a folder separator here, although a leading one is refused above.
    MoviePlayer::Movie* nested = m_player.Open("Sub\\small.ogv");
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(MoviePlayer::GetWidth(nested), 32u);
    EXPECT_EQ(MoviePlayer::GetHeight(nested), 16u);
    EXPECT_EQ(MoviePlayer::GetFrameCount(nested), 3u);
    EXPECT_NE(m_player.Open("SMALL.OGV"), nullptr) << "names match case-insensitively";
}

TEST_F(MoviePlayerTest, TheLastFrameReturnsFalseAndKeepsItsPicture)
{
    MoviePlayer::Movie* movie = m_player.Open("small.ogv");
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(Frame(movie));
    auto& gpu = *m_system->GetDevice();
    // Samplers 9 to 11 take the drawing textures in plane order, so sampler 10 holds m_drawing[1].
    for (uint32_t sampler = 9; sampler <= 11; ++sampler) {
        EXPECT_EQ(gpu.GetTexture(sampler), movie->m_drawing[sampler - 9]) << sampler;
        EXPECT_EQ(gpu.GetSamplerState(sampler, 5), 2u);
        EXPECT_EQ(gpu.GetSamplerState(sampler, 6), 2u);
    }
    EXPECT_EQ(movie->m_drawing[MoviePlayer::PlaneA], nullptr) << "no alpha plane";
    EXPECT_TRUE(Frame(movie));
    EXPECT_EQ(MoviePlayer::GetFrameNumber(movie), 3u);
    // The draw that shows the last frame already returns false, so a movie of 3 frames gives true,
    // true, false.
    EXPECT_FALSE(Frame(movie));
    const auto* y = static_cast<platform::HeadlessTexture*>(movie->m_drawing[MoviePlayer::PlaneY]);
    // A copy of the bytes, so the comparison after two more calls past the end would show any
    // change to the texture.
    const std::vector<uint8_t> last = y->GetBytes();
    ASSERT_FALSE(last.empty());
    EXPECT_NE(last[0], 0);
    EXPECT_FALSE(Frame(movie));
    EXPECT_FALSE(Frame(movie));
    EXPECT_EQ(y->GetBytes(), last);
    EXPECT_FALSE(m_player.DecodeFrame(static_cast<MoviePlayer::Movie*>(nullptr)));
}

TEST_F(MoviePlayerTest, AMovieDamagedInItsNinthPageEndsAtTheDamageAndTheNextOnePlays)
{
    std::vector<uint8_t> bytes = TheoraMovieWriter::Encode(TheoraMovieWriter::Busy(128, 96, 60));
    const std::vector<size_t> pages = TheoraMovieWriter::PageOffsets(bytes);
    ASSERT_GT(pages.size(), 12u);
    // One flipped bit is enough, since an Ogg page's checksum covers the whole page. The size
    // check above makes index 9 valid.
    bytes[pages[9] + 40] ^= 0x01;
    Write("Movies/damaged.ogv", bytes);
    // Played in time, and with the clock jumping past the end (frames skipped to catch up).
    for (const double step : {0.0, 10.0}) {
        testing::internal::CaptureStderr();
        MoviePlayer::Movie* movie = m_player.Open("damaged.ogv");
        ASSERT_NE(movie, nullptr);
        int drawn = 0;
        // The bound of 60 ends the loop even if the player never reports an end.
        while (drawn < 60 && Frame(movie)) {
            ++drawn;
            g_now += step;
        }
        EXPECT_GT(drawn, 0) << step;
        // An intact movie of 60 frames would give 59 true results, as one of 3 gives 2, so fewer
        // means that playback stopped early.
        EXPECT_LT(drawn, 59) << step;
        EXPECT_EQ(MoviePlayer::GetFrameNumber(movie), MoviePlayer::GetFrameCount(movie));
        EXPECT_FALSE(Frame(movie)) << "the end holds";
        m_player.Close(movie);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("damaged.ogv"), std::string::npos) << said;
        // The capture runs from open to close and includes the extra call past the end, so the
        // damage is reported once and not again for each frame.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
    MoviePlayer::Movie* next = m_player.Open("small.ogv");
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(Frame(next));
    EXPECT_TRUE(Frame(next));
    EXPECT_FALSE(Frame(next));
}

TEST_F(MoviePlayerTest, AfterARestoreTheFirstTwoFramesUpdateTheWholeTextures)
{
    Write("Movies/long.ogv", TheoraMovieWriter::Encode(TheoraMovieWriter::Small(32, 16, 8)));
    MoviePlayer::Movie* movie = m_player.Open("long.ogv");
    ASSERT_NE(movie, nullptr);
    // The planes, locked without dirtying; the drawing textures made.
    const Calls opened = CallsStartingWith("CreateTexture");
    // Three plane textures come first, then the three drawing textures, so index 3 is the first
    // drawing texture.
    ASSERT_EQ(opened.size(), 6u);
    EXPECT_EQ(opened[0], "CreateTexture 32x16 levels 1 usage 0 format 50 pool 2");
    EXPECT_EQ(opened[1], "CreateTexture 16x8 levels 1 usage 0 format 50 pool 2");
    EXPECT_EQ(opened[3], "CreateTexture 32x16 levels 1 usage 512 format 50 pool 0");
    EXPECT_EQ(CallsStartingWith("LockRect").size(), 3u);
    for (const std::string& lock : CallsStartingWith("LockRect"))
        EXPECT_EQ(lock.substr(lock.size() - 6), " 32768") << lock;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Frame(movie));

    m_player.ReleaseAll();
    EXPECT_EQ(movie->m_drawing[MoviePlayer::PlaneY], nullptr);
    EXPECT_EQ(m_system->GetLiveDefaultResourceCount(), 0) << "nothing holds the device's reset back";
    // Ten seconds is far longer than the whole movie, so counting the time between release and
    // restore would run it to its end.
    g_now += 10.0;
    m_player.RestoreAll();
    m_system->ClearCalls();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Frame(movie));
    const Calls dirty = CallsStartingWith("AddDirtyRect");
    // Three frames of three planes each: entries 0 to 5 belong to the first two frames, 6 to 8 to
    // the third.
    ASSERT_EQ(dirty.size(), 9u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(dirty[i].substr(dirty[i].size() - 4), " all") << dirty[i];
    EXPECT_EQ(dirty[6].substr(dirty[6].size() - 10), " 0,0,32,16") << "the changed rectangle";
    EXPECT_EQ(dirty[7].substr(dirty[7].size() - 9), " 0,0,16,8") << "halved for Cr";
    const Calls updates = CallsStartingWith("UpdateTexture");
    ASSERT_EQ(updates.size(), 9u);
    EXPECT_EQ(updates[0].substr(updates[0].size() - 10), " 0,0,32,16");
    EXPECT_EQ(updates[7].substr(updates[7].size() - 9), " 0,0,16,8");
    // Playback begins at frame 1, and three draws before the release plus three after the restore
    // make 7.
    EXPECT_EQ(MoviePlayer::GetFrameNumber(movie), 7u) << "the paused seconds were not skipped";
}

} // namespace
