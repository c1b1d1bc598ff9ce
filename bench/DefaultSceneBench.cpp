#include "engine/app/Application.h"
#include "engine/app/Engine.h"
#include "engine/app/EngineSettings.h"
#include "game/app/GameSetUp.h"
#include "platform/input/Window.h"
#include "platform/store/StorePlatform.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// The game started as its entry starts it, in the folder the benchmark runs in (the default
// data): window, engine, the default scene. The frame lock is taken off, so a frame costs
// what its work costs. The engine is not shut down: the process ends after the runs.
struct Game
{
    bool m_started = false;

    Game()
    {
        SetUpGame();
        GetApplicationPlatform().m_store->Init();
        if (!CreateMainWindow(nullptr) || !Engine::Instance().Initialize()) {
            std::fprintf(stderr, "DefaultSceneBench: the game did not start\n");
            return;
        }
        GetApplicationPlatform().m_window->ShowWindow(GetMainWindow(), platform::SW_SHOWDEFAULT);
        EngineSettings::FPSLock().GetValue()->SetFloat(0.0f);
        m_started = true;
    }

    static Game& Get()
    {
        static Game game;
        return game;
    }

    // The window's waiting messages, then one engine frame.
    static bool Frame()
    {
        platform::Window* window = GetApplicationPlatform().m_window;
        platform::WindowMessage message;
        while (window->PeekMessage(message)) {
            window->TranslateMessage(message);
            window->DispatchMessage(message);
        }
        return Engine::Instance().Frame();
    }
};

// One frame of the default scene on the device the game picks: the OpenGL device on a
// display, the recording device with VR_HEADLESS=1 (bench/default-scene.sh runs both). Wall
// time is the frame's; CPU time is the main thread's.
void BM_DefaultSceneFrame(benchmark::State& state)
{
    Game& game = Game::Get();
    if (!game.m_started) {
        state.SkipWithError("the game did not start");
        return;
    }
    // The first frames make the device's programs and buffers.
    for (int i = 0; i < 30; ++i)
        Game::Frame();
    for (auto _ : state) {
        if (!Game::Frame()) {
            state.SkipWithError("the game ended");
            return;
        }
    }
}
BENCHMARK(BM_DefaultSceneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
