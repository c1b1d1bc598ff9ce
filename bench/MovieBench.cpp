// The default movie through the movie player on the recording device (the decode thread's
// frame, its copy into the drawing textures, the samplers bound) against libtheora decoding
// the same frames into plain buffers; neither side's set-up is timed. Each frame is waited for
// as soon as it is asked for, so the hand-off to the decode thread is paid in full; the second
// benchmark stops the thread, so the player decodes in the caller, to show what the player's
// own work costs. The ratio is of the process's processor time (the decode thread's and the
// caller's together; a wait for a frame blocks), so a processor that other programs hold
// weighs on neither side; "wall_ratio" is the same in wall time.
#include "audio/MoviePlayer.h"
#include "movies/BareTheora.h"
#include "platform/gpu/headless/Gpu.h"
#include "platform/movie/TheoraPlayback.h"
#include "platform/os/Files.h"
#include "render/GraphicsDevice.h"
#include "support/ScopedEnv.h"
#include "support/TheoraMovieWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <vector>

namespace {

double g_now = 0.0;
double MovieClock()
{
    return g_now;
}

// A side's time: wall seconds and the process's processor seconds.
struct Times
{
    double wall = 0.0;
    double processor = 0.0;
};

Times Now()
{
    timespec processor{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &processor);
    return {std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(),
            static_cast<double>(processor.tv_sec) + static_cast<double>(processor.tv_nsec) * 1e-9};
}

Times Since(const Times& start)
{
    const Times now = Now();
    return {now.wall - start.wall, now.processor - start.processor};
}

struct Setting
{
    TempFolder m_folder;
    std::vector<uint8_t> m_file = TheoraMovieWriter::Encode(TheoraMovieWriter::DefaultMovie());
    platform::HeadlessGpuSystem* m_system = new platform::HeadlessGpuSystem();

    Setting()
    {
        std::filesystem::create_directories(m_folder.Path() + "/Movies");
        std::ofstream(m_folder.Path() + "/" + TheoraMovieWriter::DefaultMovieFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(m_file.data()), static_cast<std::streamsize>(m_file.size()));
        platform::Files::SetRoot(m_folder.Path().c_str());
        platform::BinkSetClock(&MovieClock);
        m_system->SetRecording(false);
        GraphicsDevice::ResetForTests(m_system);
        GraphicsDevice::Init();
        GraphicsDevice::CreateOrReset(DisplayModeRequest{640, 480, 60, 1});
    }
    ~Setting()
    {
        MoviePlayer::ResetForTests();
        GraphicsDevice::ResetForTests();
        m_system->Release();
        platform::BinkSetClock(nullptr);
        platform::Files::SetRoot(nullptr);
    }
};

// Every frame of the movie as the overlay's draws would ask for them, one frame of the clock
// apart (the decode runs on the player's thread). The open and the close are outside the
// time, as the bare decoder's set-up and release are.
Times PlayerRun(MoviePlayer& player)
{
    g_now = 0.0;
    MoviePlayer::Movie* movie = player.Open(TheoraMovieWriter::DefaultMovieName);
    const Times start = Now();
    uint32_t drawn = 0;
    for (uint32_t frame = 0; frame < TheoraMovieWriter::DefaultFrames; ++frame) {
        platform::BinkDoFrameAsyncWait(movie->m_bink, -1);
        drawn += player.DecodeFrame(movie) ? 1 : 0;
        g_now += 1.0 / 30.0;
    }
    const Times times = Since(start);
    benchmark::DoNotOptimize(drawn);
    player.Close(movie);
    return times;
}

// The same frames decoded by libtheora alone; its decoder is made before the clock starts, as
// the player's open is.
Times BareRun(BareTheora* bare, std::vector<uint8_t>& y, std::vector<uint8_t>& cr, std::vector<uint8_t>& cb)
{
    BareStart(bare);
    const Times start = Now();
    uint32_t frames = BareDecodeAll(bare, y.data(), cr.data(), cb.data());
    benchmark::DoNotOptimize(frames);
    benchmark::DoNotOptimize(y.data());
    return Since(start);
}

void Compare(benchmark::State& state, bool decodeThread)
{
    // The player's close frees its decoder, file and textures; where they lay at the top of
    // malloc's heap, malloc gave their pages back and the next open's first frames faulted them
    // in again, in some rounds and not others, on the player's side only (the bare decoder is
    // freed and made again at once). Both sides keep their pages instead.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    Setting setting;
    MoviePlayer player;
    if (!decodeThread) {
        // The player's first open starts the thread; once stopped, decodes run in the caller.
        player.Close(player.Open(TheoraMovieWriter::DefaultMovieName));
        platform::BinkRequestStopAsyncThread(MoviePlayer::DecodeThread);
        platform::BinkWaitStopAsyncThread(MoviePlayer::DecodeThread);
    }
    BareTheora* bare = BareOpen(setting.m_file);
    if (bare == nullptr) {
        state.SkipWithError("the default movie does not open");
        return;
    }
    std::vector<uint8_t> y(TheoraMovieWriter::DefaultWidth * TheoraMovieWriter::DefaultHeight);
    std::vector<uint8_t> cr(y.size() / 4);
    std::vector<uint8_t> cb(y.size() / 4);
    std::vector<double> ours, theirs, ratios, wallRatios;
    bool oursFirst = true;
    for (auto _ : state) {
        Times a, b;
        if (oursFirst) {
            a = PlayerRun(player);
            b = BareRun(bare, y, cr, cb);
        } else {
            b = BareRun(bare, y, cr, cb);
            a = PlayerRun(player);
        }
        oursFirst = !oursFirst;
        state.SetIterationTime(a.wall + b.wall);
        ours.push_back(a.processor);
        theirs.push_back(b.processor);
        ratios.push_back(b.processor > 0.0 ? a.processor / b.processor : 0.0);
        wallRatios.push_back(b.wall > 0.0 ? a.wall / b.wall : 0.0);
    }
    BareClose(bare);
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const double frames = TheoraMovieWriter::DefaultFrames;
    state.counters["ours_us_per_frame"] = median(ours) / frames * 1e6;
    state.counters["bare_us_per_frame"] = median(theirs) / frames * 1e6;
    state.counters["ratio"] = median(ratios);
    state.counters["wall_ratio"] = median(wallRatios);
}

void BM_DecodeFrameAgainstBareTheora(benchmark::State& state)
{
    Compare(state, true);
}
BENCHMARK(BM_DecodeFrameAgainstBareTheora)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DecodeFrameInCallerAgainstBareTheora(benchmark::State& state)
{
    Compare(state, false);
}
BENCHMARK(BM_DecodeFrameInCallerAgainstBareTheora)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
