#include "GameStart.h"
#include "game/KTGame.h"
#include "render/GraphicsDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr double FrameSeconds = 1.0 / 30.0;
// The level the mission plays.
constexpr const char* LevelName = "Sector_1";
// Frames a round of the level playing by itself times: five seconds of play.
constexpr int FramesPerRound = 150;
// At most this many frames of a scripted level are timed (a minute of play).
constexpr int MaxScriptedFrames = 1800;
// How long the game may take to reach and load the level.
constexpr std::chrono::seconds LoadingTime{60};

bool InLevel()
{
    const KTGame* game = KTGame::Instance();
    return game != nullptr && game->GetState() == KTGame::StateRunning && game->GetCurrentLevel() != nullptr &&
        std::strcmp(game->GetCurrentLevel(), LevelName) == 0;
}

// One frame timed in wall time; false once the game ends.
bool TimedFrame(double& seconds)
{
    const auto start = std::chrono::steady_clock::now();
    const bool going = GameFrame();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return going;
}

struct LevelStart
{
    bool running = false;
    // The frame at whose end the level first ran (the level's load) and the frames before it.
    double loadSeconds = 0.0;
    int framesBefore = 0;
};

// The game started with the input run VR_INPUT_SCRIPT names, if any, played through the front
// end until the level runs (without a run, VR_MENU_START chooses Start): false (said on
// stderr) when it did not get there.
LevelStart StartLevel(InputScriptRun* run)
{
    LevelStart start;
    if (!StartGame("MissionBench", run))
        return start;
    const auto until = std::chrono::steady_clock::now() + LoadingTime;
    double seconds = 0.0;
    while (!InLevel() && std::chrono::steady_clock::now() < until) {
        if (!TimedFrame(seconds))
            break;
        ++start.framesBefore;
        start.loadSeconds = seconds;
    }
    start.running = InLevel();
    if (!start.running)
        std::fprintf(stderr, "MissionBench: the level did not start\n");
    return start;
}

// The level's frames, each timed, until there are limit of them, the level ends or the game
// does, and the device's count of draw states after the first of them; kept out of line, so
// a profiler can take this function alone.
[[gnu::noinline]] void LevelFrames(std::vector<double>& frames, int limit, uint32_t& statesAfterFirst)
{
    frames.clear();
    double seconds = 0.0;
    while (static_cast<int>(frames.size()) < limit) {
        const bool going = TimedFrame(seconds);
        if (!InLevel())
            return;
        frames.push_back(seconds);
        if (frames.size() == 1)
            statesAfterFirst = GraphicsDevice::GetDrawStateCount();
        if (!going)
            return;
    }
}

// The frames' median, 99th percentile and worst, in milliseconds.
void Report(benchmark::State& state, std::vector<double>& frames, double loadSeconds)
{
    if (frames.empty())
        return;
    std::sort(frames.begin(), frames.end());
    const auto at = [&](double share) {
        const size_t rank = static_cast<size_t>(share * static_cast<double>(frames.size()) + 0.999999);
        return frames[std::clamp<size_t>(rank, 1, frames.size()) - 1];
    };
    const double median = frames[frames.size() / 2];
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["median_ms"] = median * 1e3;
    state.counters["p99_ms"] = at(0.99) * 1e3;
    state.counters["worst_ms"] = frames.back() * 1e3;
    state.counters["median_share"] = median / FrameSeconds;
    state.counters["load_ms"] = loadSeconds * 1e3;
}

// The level's frames on the device the game picks: the OpenGL device on a display, the
// recording device with VR_HEADLESS=1 (bench/mission.sh runs both). With an input run the one
// iteration is the level as the run plays it, from the frame after its load until it ends (the
// won mission goes back to the front end) or the game does; without one the level plays by
// itself and each iteration is a round of FramesPerRound frames. Every frame is timed in wall
// time; the level-load frame is reported apart, once.
void BM_MissionFrames(benchmark::State& state)
{
    static InputScriptRun* const run = InputRunOfEnvironment();
    static const LevelStart start = StartLevel(run);
    if (!start.running) {
        state.SkipWithError("the level did not start");
        return;
    }
    static bool loadReported = false;
    std::vector<double> frames;
    frames.reserve(run != nullptr ? MaxScriptedFrames : FramesPerRound);
    // The level's load readies every shader pair, so its frames link no program; with the
    // level's first frame it has drawn every draw state, so the later frames draw no new one
    // (for which a software rasteriser would compile code).
    const uint32_t linkedBefore = GraphicsDevice::GetLinkedProgramCount();
    uint32_t statesAfterFirst = 0;
    for (auto _ : state) {
        LevelFrames(frames, run != nullptr ? MaxScriptedFrames : FramesPerRound, statesAfterFirst);
        if (frames.empty()) {
            state.SkipWithError("the level has ended");
            return;
        }
    }
    Report(state, frames, loadReported ? 0.0 : start.loadSeconds);
    loadReported = true;
    const uint32_t linkedLate = GraphicsDevice::GetLinkedProgramCount() - linkedBefore;
    state.counters["late_links"] = static_cast<double>(linkedLate);
    const uint32_t statesLate = GraphicsDevice::GetDrawStateCount() - statesAfterFirst;
    state.counters["late_states"] = static_cast<double>(statesLate);
    if (linkedLate != 0) {
        std::fprintf(stderr, "MissionBench: %u programs linked after the level's first frame\n", linkedLate);
        state.SkipWithError("programs linked after the level's first frame");
    } else if (statesLate != 0) {
        std::fprintf(stderr, "MissionBench: %u draw states first drawn after the level's first frame\n", statesLate);
        state.SkipWithError("draw states first drawn after the level's first frame");
    }
}
BENCHMARK(BM_MissionFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
