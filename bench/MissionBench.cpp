#include "GameStart.h"
#include "game/KTGame.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr double FrameSeconds = 1.0 / 30.0;
// Frames the level runs before the first is timed: the device makes its programs and buffers.
constexpr int WarmUpFrames = 10;
// Frames a round times: five seconds of play.
constexpr int FramesPerRound = 150;
// How long the game may take to load its database and level.
constexpr std::chrono::seconds LoadingTime{60};

// The game started (bench/GameStart.h) and running "Sector_1", its first frames made: false
// (said on stderr) when it did not get there. An input script named by VR_INPUT_SCRIPT is the
// game's own to play; without one the level runs by itself (its script fires a shot on its
// second frame and the raider engages).
bool StartLevel()
{
    if (!StartGame("MissionBench"))
        return false;
    KTGame* game = KTGame::Instance();
    const auto until = std::chrono::steady_clock::now() + LoadingTime;
    while (game && game->GetState() != KTGame::StateRunning && std::chrono::steady_clock::now() < until)
        if (!GameFrame())
            break;
    if (!game || game->GetState() != KTGame::StateRunning) {
        std::fprintf(stderr, "MissionBench: the level did not start\n");
        return false;
    }
    for (int i = 0; i < WarmUpFrames; ++i)
        GameFrame();
    return true;
}

// Frames of the running level on the device the game picks: the OpenGL device on a display,
// the recording device with VR_HEADLESS=1 (bench/mission.sh runs both). One iteration is a
// round of FramesPerRound frames, each timed in wall time; the counters give the round's
// median and worst frame as a share of the game's 33.3 ms frame.
void BM_MissionFrames(benchmark::State& state)
{
    static const bool running = StartLevel();
    if (!running) {
        state.SkipWithError("the level did not start");
        return;
    }
    std::vector<double> frames;
    frames.reserve(FramesPerRound);
    double median = 0.0;
    double worst = 0.0;
    for (auto _ : state) {
        frames.clear();
        for (int i = 0; i < FramesPerRound; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const bool going = GameFrame();
            frames.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            if (!going) {
                state.SkipWithError("the game ended");
                return;
            }
        }
        std::sort(frames.begin(), frames.end());
        median = frames[frames.size() / 2];
        worst = frames.back();
    }
    state.counters["median_ms"] = median * 1e3;
    state.counters["worst_ms"] = worst * 1e3;
    state.counters["median_share"] = median / FrameSeconds;
    state.counters["worst_share"] = worst / FrameSeconds;
}
BENCHMARK(BM_MissionFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
