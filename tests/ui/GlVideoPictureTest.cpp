/*
 * Plays the default movie in a hidden OpenGL window, stepping a hand-driven clock by one movie
 * frame per draw, and compares the picture of one chosen frame with the colours the movie's
 * painter gives for it. The fixture sets up window, device, movie service and engine sector, and
 * the test reads the back buffer after the last replay. It checks selected points first, then the
 * mean error over the whole picture, and last the black rows around it. Because the clock moves
 * only between draws, the frame reached depends on the number of draws and not on the speed of the
 * machine.
 */
#include "audio/MoviePlayer.h"
#include "core/MemoryArena.h"
#include "engine/app/Engine.h"
#include "engine/app/EngineAssetTypes.h"
#include "engine/database/AssetDatabase.h"
#include "platform/gpu/gl/Gpu.h"
#include "platform/movie/TheoraPlayback.h"
#include "platform/os/Files.h"
#include "platform/os/VirtualMemory.h"
#include "render/GraphicsDevice.h"
#include "render/RenderAssetTypes.h"
#include "render/RenderCommands.h"
#include "render/Renderer.h"
#include "support/BuildPaths.h"
#include "support/GlTestSupport.h"
#include "support/ServiceSlots.h"
#include "support/TheoraMovieWriter.h"
#include "ui/UIVideo.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

// The video item plays the default data's movie on the OpenGL device: the picture of a frame
// must match what was encoded into it (within Theora's loss) and the bars lie where they were
// painted.
namespace {

constexpr uint32_t GlVideoPictureWidth = 640;
constexpr uint32_t GlVideoPictureHeight = 480;
constexpr int32_t GlVideoPictureArenaSize = 1 << 20;
// The painter's frame (from 0) the picture is compared with.
constexpr uint32_t ComparedFrame = 30;
// Per channel: a pixel, and the mean over the picture.
constexpr int PixelTolerance = 24;
// Much tighter than the limit for one pixel: a slight colour shift across the whole picture fails
// here even when each sampled point is within its 24.
constexpr double MeanTolerance = 6.0;

// Playback time in seconds. The test advances it, and the movie code reads it through TestClock.
double g_now = 0.0;
double TestClock()
{
    return g_now;
}

class GlVideoPictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VR_START_GL_DISPLAY();
        m_window = SDL_CreateWindow("GlVideoPictureTest", 0, 0, GlVideoPictureWidth, GlVideoPictureHeight,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(m_window, nullptr) << SDL_GetError();
        EngineAssetTypes::Register();
        RenderAssetTypes::Register();
        m_system = new WindowGlSystem(m_window, GlVideoPictureWidth, GlVideoPictureHeight);
        GraphicsDevice::ResetForTests(m_system);
        GraphicsDevice::Init();
        ASSERT_TRUE(
            GraphicsDevice::CreateOrReset(DisplayModeRequest{GlVideoPictureWidth, GlVideoPictureHeight, 60, 1}));
        Renderer::ResetForTests();
        Engine::ResetForTests();
        RenderCommands::ResetForTests();
        m_slots.Install(&ServiceTable::m_moviesService, &MoviePlayer::Instance());
        MoviePlayer::ResetForTests();
        platform::BinkSetClock(&TestClock);

        platform::Files::SetRoot(VR_DEFAULT_DATA);
        AssetDatabase::ResetForTests();
        m_arenaBuffer = platform::AllocateVirtualMemory(GlVideoPictureArenaSize);
        m_arenaOverflow = platform::ReserveVirtualMemory(GlVideoPictureArenaSize);
        m_arena.Init(m_arenaBuffer, GlVideoPictureArenaSize, m_arenaOverflow, GlVideoPictureArenaSize);
        ASSERT_TRUE(AssetDatabase::Instance().LoadSector("Engine", &m_arena, true))
            << "the engine database of " << VR_DEFAULT_DATA;
        m_loaded = true;
        ASSERT_TRUE(Engine::Instance().CreateOverlayVertexDeclaration(GraphicsDevice::GetDevice()));
    }

    // Movies are reset first, while the clock, device and sector still exist. The null checks and
    // m_loaded cover a SetUp that stopped early, since googletest calls this method even then.
    void TearDown() override
    {
        MoviePlayer::ResetForTests();
        platform::BinkSetClock(nullptr);
        RenderCommands::ResetForTests();
        if (m_loaded)
            AssetDatabase::Instance().UnloadSector("Engine");
        if (m_arenaBuffer != nullptr) {
            AssetDatabase::ResetForTests();
            platform::ReleaseVirtualMemory(m_arenaBuffer, GlVideoPictureArenaSize);
            platform::ReleaseVirtualMemory(m_arenaOverflow, GlVideoPictureArenaSize);
            platform::Files::SetRoot(nullptr);
        }
        m_slots.Restore();
        if (m_system) {
            Engine::ResetForTests();
            Renderer::ResetForTests();
            GraphicsDevice::ResetForTests();
            m_system->Release();
        }
        if (m_window)
            SDL_DestroyWindow(m_window);
    }

    SDL_Window* m_window = nullptr;
    platform::GpuSystem* m_system = nullptr;
    MemoryArena m_arena;
    void* m_arenaBuffer = nullptr;
    void* m_arenaOverflow = nullptr;
    bool m_loaded = false;
    ServiceSlots m_slots;
};

// Packs the channels in the order the pixels are read back, with full alpha: (128, 0, 0) becomes
// 0xFF800000.
uint32_t Argb(uint8_t r, uint8_t g, uint8_t b)
{
    return 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

TEST_F(GlVideoPictureTest, TheDefaultMovieShowsItsEncodedFrames)
{
    UIVideo video;
    video.SetupUIVideo(TheoraMovieWriter::DefaultMovieName, 0.0f, 0.0f, 0.0f, GlVideoPictureWidth, GlVideoPictureHeight,
                       true);
    video.Play();
    ASSERT_NE(video.GetMovie(), nullptr) << "the default movie of " << VR_DEFAULT_DATA;
    // 320 x 180 doubled into the frame, centred: rows 60 to 419.
    ASSERT_FLOAT_EQ(video.GetFrame()->GetWidth(), 640.0f);
    ASSERT_FLOAT_EQ(video.GetFrame()->GetHeight(), 360.0f);
    // The width allows a scale of 640 / 320 = 2 and the height 480 / 180 = 2.67; the smaller one
    // is used. That leaves 480 - 360 = 120 rows, half of them above the picture.
    const int32_t top = static_cast<int32_t>(video.GetPosition().y);
    ASSERT_EQ(top, 60);

    // Each replay decodes the next frame; the clock moves one frame per draw.
    auto* device = static_cast<platform::GlGpuDevice*>(GraphicsDevice::GetDevice());
    // The bound is inclusive: 31 draws show the painter's frames 0 to 30, and the last one stays
    // in the back buffer for the comparison.
    for (uint32_t frame = 0; frame <= ComparedFrame; ++frame) {
        // Waiting for the decoder before each draw keeps a slow decode from leaving an older
        // picture on the screen.
        platform::BinkDoFrameAsyncWait(video.GetMovie()->m_bink, -1);
        GraphicsDevice::SetRenderTarget(0, &GraphicsDevice::GetBackBufferTarget());
        GraphicsDevice::SetDepthStencil(nullptr);
        GraphicsDevice::Clear(0, nullptr, platform::GPU_CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        video.Draw();
        RenderCommands::Replay();
        // Moved after the draw, so the first draw happens at time 0 and the draw of frame 30 at
        // one second.
        g_now += 1.0 / 30.0;
    }
    // The player counts from 1 and the painter from 0: painter frame 30 is number 31, and 32 is
    // already being decoded.
    EXPECT_EQ(MoviePlayer::GetFrameNumber(video.GetMovie()), ComparedFrame + 2) << "the next one is on its way";
    const std::vector<uint32_t> pixels = device->ReadPixels(GraphicsDevice::GetBackBufferTarget().m_surface);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(GlVideoPictureWidth) * GlVideoPictureHeight);
    auto at = [&](uint32_t x, uint32_t y) { return pixels[static_cast<size_t>(y) * GlVideoPictureWidth + x]; };

    // The centre of every bar, above and below the block, and the block's centre.
    for (uint32_t bar = 0; bar < 8; ++bar)
        for (uint32_t my : {20u, 160u}) {
            // Bars are 40 movie pixels wide, so bar 7 has its centre at 300, which is column 600
            // on the screen. Movie rows 20 and 160 land on screen rows 100 and 380.
            const uint32_t mx = bar * 40 + 20;
            uint8_t r, g, b;
            TheoraMovieWriter::DefaultColor(ComparedFrame, mx, my, r, g, b);
            EXPECT_TRUE(NearArgb(at(mx * 2, top + my * 2), Argb(r, g, b), PixelTolerance, false))
                << "bar " << bar << " at movie row " << my;
        }
    uint8_t r, g, b;
    // Movie point (106, 90) doubles to (212, 180), and the 60 rows above the picture put it on
    // screen row 240.
    TheoraMovieWriter::DefaultColor(ComparedFrame, 106, 90, r, g, b);
    EXPECT_TRUE(NearArgb(at(212, top + 180), Argb(r, g, b), PixelTolerance, false)) << "the moving block";
    // A fixed number, because the check above takes its expected colour from the painter too and
    // would also pass if this point lay on a bar.
    EXPECT_EQ(r, 128) << "the block is where frame " << ComparedFrame << " has it";

    // The whole picture against the frame as painted, and black letterbox rows.
    double difference = 0.0;
    // Each movie pixel fills a 2 by 2 block, hence the halved coordinates. The sum runs over 360 *
    // 640 * 3 = 691200 channel values, which is the divisor below.
    for (uint32_t y = 0; y < 360; ++y)
        for (uint32_t x = 0; x < GlVideoPictureWidth; ++x) {
            TheoraMovieWriter::DefaultColor(ComparedFrame, x / 2, y / 2, r, g, b);
            const uint32_t p = at(x, top + y);
            difference += std::abs(static_cast<int>((p >> 16) & 0xFF) - r) +
                std::abs(static_cast<int>((p >> 8) & 0xFF) - g) + std::abs(static_cast<int>(p & 0xFF) - b);
        }
    EXPECT_LT(difference / (360.0 * GlVideoPictureWidth * 3.0), MeanTolerance);
    // Rows 30 and 450 lie in the bands 0 to 59 and 420 to 479, which hold nothing but the clear
    // colour, so no tolerance is allowed.
    EXPECT_TRUE(NearArgb(at(320, 30), 0xFF000000u, 0, false)) << "above the picture";
    EXPECT_TRUE(NearArgb(at(320, 450), 0xFF000000u, 0, false)) << "below it";
    video.Stop();
}

} // namespace
