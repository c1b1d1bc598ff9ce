/*
 * Plays movies through UIVideo on a headless graphics device. The fixture encodes two small Theora
 * files into a temporary folder and makes that folder the file root, so opening, fitting, decoding
 * and drawing run through MoviePlayer without a window. Playback time comes from a clock that the
 * tests move by hand. File root, clock and device are global state, which TearDown puts back for
 * the next test.
 */
#include "ui/UIVideo.h"
#include "platform/gpu/headless/Gpu.h"
#include "platform/movie/TheoraPlayback.h"
#include "platform/os/Files.h"
#include "render/GraphicsDevice.h"
#include "render/RenderCommands.h"
#include "support/ScopedEnv.h"
#include "support/TheoraMovieWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Seconds. Tests don't set it back to zero, so only differences between readings count.
double g_uiVideoNow = 0.0;
double UIVideoTestClock()
{
    return g_uiVideoNow;
}

class UIVideoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_folder.Path().empty());
        // Write opens its files with ofstream, which creates no folders, so Movies has to exist
        // first.
        std::filesystem::create_directories(m_folder.Path() + "/Movies");
        Write("Movies/wide.ogv", TheoraMovieWriter::Encode(TheoraMovieWriter::Small(1280, 720, 1)));
        Write("Movies/short.ogv", TheoraMovieWriter::Encode(TheoraMovieWriter::Small(32, 16, 3)));
        platform::Files::SetRoot(m_folder.Path().c_str());
        platform::BinkSetClock(&UIVideoTestClock);
        m_system = new platform::HeadlessGpuSystem();
        GraphicsDevice::ResetForTests(m_system);
        GraphicsDevice::Init();
        ASSERT_TRUE(GraphicsDevice::CreateOrReset(DisplayModeRequest{640, 480, 60, 1}));
        RenderCommands::ResetForTests();
        MoviePlayer::ResetForTests();
    }
    void TearDown() override
    {
        // Torn down from the top: player and commands first, then the device, and last the
        // reference to the system the device was given.
        MoviePlayer::ResetForTests();
        RenderCommands::ResetForTests();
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

    TempFolder m_folder;
    platform::HeadlessGpuSystem* m_system = nullptr;
};

TEST_F(UIVideoTest, AMovieFitsItsFrame)
{
    // The movie is 1280 x 720. In a 640 x 640 frame the smaller scale, 640 / 1280 = 0.5, gives 640
    // x 360, centred at y = (640 - 360) / 2 = 140. With the aspect kept, this offset replaces the
    // position 50, 60; a stretched movie, or one given no size, stays at 50, 60.
    const struct
    {
        const char* what;
        float width, height;
        bool keepAspect;
        float x, y, fitWidth, fitHeight;
    } cases[] = {
        {"keep aspect", 640, 640, true, 0, 140, 640, 360},
        {"keep aspect, tall movie frame", 1280, 360, true, 320, 0, 640, 360},
        {"stretched", 640, 640, false, 50, 60, 640, 640},
        {"the movie's size", 0, 0, true, 50, 60, 1280, 720},
    };
    for (const auto& c : cases) {
        UIVideo video;
        video.SetupUIVideo("wide.ogv", 50.0f, 60.0f, 3.0f, c.width, c.height, c.keepAspect);
        video.Play();
        ASSERT_NE(video.GetMovie(), nullptr) << c.what;
        const Vector at = video.GetPosition();
        EXPECT_FLOAT_EQ(at.x, c.x) << c.what;
        EXPECT_FLOAT_EQ(at.y, c.y) << c.what;
        EXPECT_FLOAT_EQ(at.z, 3.0f) << c.what;
        EXPECT_FLOAT_EQ(video.GetFrame()->GetWidth(), c.fitWidth) << c.what;
        EXPECT_FLOAT_EQ(video.GetFrame()->GetHeight(), c.fitHeight) << c.what;
        video.Stop();
        EXPECT_EQ(video.GetMovie(), nullptr);
    }
}

TEST_F(UIVideoTest, PlaysUntilTheLastFrameThenDrawsNothing)
{
    UIVideo video;
    video.SetupUIVideo("short.ogv", 10.0f, 20.0f, 0.0f, 64.0f, 32.0f);
    EXPECT_FALSE(video.IsPlaying());
    video.Play();
    ASSERT_TRUE(video.IsPlaying());
    MoviePlayer::Movie* movie = video.GetMovie();
    video.Play();
    EXPECT_EQ(video.GetMovie(), movie) << "one movie at a time";
    video.Draw();
    EXPECT_GT(RenderCommands::GetCursor(), 0u);
    uint32_t words[2];
    // The cursor counts bytes: the last command Draw wrote fills the 24 bytes before it and begins
    // with its opcode.
    std::memcpy(words, RenderCommands::GetWindow() + RenderCommands::GetCursor() - 24, sizeof(words));
    EXPECT_EQ(words[0], static_cast<uint32_t>(RenderCommandOpcode::MovieRect));
    // Two decodes after Play reach the end of this three-frame movie. Moving the clock by a
    // thirtieth of a second makes the next frame due.
    for (int frame = 0; frame < 2; ++frame) {
        platform::BinkDoFrameAsyncWait(movie->m_bink, -1);
        EXPECT_TRUE(MoviePlayer::Instance().DecodeFrame(movie));
        g_uiVideoNow += 1.0 / 30.0;
    }
    EXPECT_FALSE(video.IsPlaying()) << "the last frame is reached";
    RenderCommands::ResetForTests();
    video.Draw();
    EXPECT_EQ(RenderCommands::GetCursor(), 0u);
    video.Stop();
    video.Play();
    EXPECT_TRUE(video.IsPlaying()) << "played again from the start";
    video.Clear();
    EXPECT_EQ(video.GetMovie(), nullptr);
    EXPECT_TRUE(video.GetMovieName().empty());
    EXPECT_EQ(MoviePlayer::GetOpenCount(), 0);
}

TEST_F(UIVideoTest, NamesFromScriptsStayInTheMovieFolder)
{
    // The first name leads back to a movie that exists, so a null movie there means the name
    // itself was refused, not that the file was missing.
    for (const char* name : {"../Movies/short.ogv", "/etc/passwd", "C:short.ogv", "", "missing.ogv"}) {
        UIVideo video;
        video.SetupUIVideo(name, 0.0f, 0.0f, 0.0f);
        video.Play();
        EXPECT_EQ(video.GetMovie(), nullptr) << name;
        EXPECT_FALSE(video.IsPlaying());
    }
    EXPECT_EQ(MoviePlayer::GetOpenCount(), 0);
}

} // namespace
