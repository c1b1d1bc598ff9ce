#include "GameStart.h"

#include <benchmark/benchmark.h>

namespace {

// One frame of the default scene on the device the game picks: the OpenGL device on a
// display, the recording device with VR_HEADLESS=1 (bench/default-scene.sh runs both). Wall
// time is the frame's; CPU time is the main thread's.
void BM_DefaultSceneFrame(benchmark::State& state)
{
    // The game and the default scene, started once for every run.
    static const bool started = StartGame("DefaultSceneBench");
    if (!started) {
        state.SkipWithError("the game did not start");
        return;
    }
    // The first frames make the device's programs and buffers.
    for (int i = 0; i < 30; ++i)
        GameFrame();
    for (auto _ : state) {
        if (!GameFrame()) {
            state.SkipWithError("the game ended");
            return;
        }
    }
}
BENCHMARK(BM_DefaultSceneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
