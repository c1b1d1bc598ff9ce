#pragma once

#include "engine/app/Application.h"
#include "engine/app/Engine.h"
#include "engine/app/EngineSettings.h"
#include "game/InputScriptRun.h"
#include "game/app/GameSetUp.h"
#include "platform/store/StorePlatform.h"
#include "platform/window/Window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// What the benchmarks of the game's own frame share: the game started as its entry starts
// it, in the folder the benchmark runs in (the default data), and its frames. The engine is
// never shut down: the process ends after the runs.

// The window's waiting messages, then one engine frame; false once the game ends.
inline bool GameFrame()
{
    platform::Window* window = GetApplicationPlatform().m_window;
    platform::WindowMessage message;
    while (window->PeekMessage(message)) {
        window->TranslateMessage(message);
        window->DispatchMessage(message);
    }
    return Engine::Instance().Frame();
}

// The input run VR_INPUT_SCRIPT names, loaded as the game's entry loads it (VR_REAL_TIME=1
// paces it); null when none is named or it does not load (said on stderr).
inline InputScriptRun* InputRunOfEnvironment()
{
    const char* script = std::getenv("VR_INPUT_SCRIPT");
    if (script == nullptr || script[0] == '\0')
        return nullptr;
    static InputScriptRun run;
    if (!run.Load(script))
        return nullptr;
    const char* realTime = std::getenv("VR_REAL_TIME");
    run.SetPaced(realTime != nullptr && std::strcmp(realTime, "1") == 0);
    return &run;
}

// Window, engine and the game's set-up (playing the input run when one is given, as the
// game's entry does), with the frame lock off so that a frame costs what its work costs;
// false (said on stderr under the benchmark's name) when the game did not start.
inline bool StartGame(const char* benchmark, InputScriptRun* run = nullptr)
{
    SetUpGame(run);
    GetApplicationPlatform().m_store->Init();
    if (!CreateMainWindow(nullptr) || !Engine::Instance().Initialize()) {
        std::fprintf(stderr, "%s: the game did not start\n", benchmark);
        return false;
    }
    GetApplicationPlatform().m_window->ShowWindow(GetMainWindow(), platform::SW_SHOWDEFAULT);
    EngineSettings::FPSLock().GetValue()->SetFloat(0.0f);
    return true;
}
