#pragma once

#include "platform/input/ScriptedInputBackend.h"

#include <cstdint>

// A run of the game that repeats exactly, for tests: an input script played through the
// scripted input backend, every frame one fixed step of StepSeconds with no wait for the wall
// clock, the shared Random and the C library's generator (the scripts' math.random) seeded with
// 1, and every database load and save operation started in a frame finished by that frame's end,
// unless it waits for the game's answer (Engine::SetFixedStep).
class InputScriptRun {
public:
    static constexpr float StepSeconds = 1.0f / 30.0f;

    // Reads the script; false after one line on standard error naming the file and the line.
    bool Load(const char* path);
    // Paced, each frame also lasts at least its step on the wall clock, so what is heard keeps
    // time with the frames (call it before Attach).
    void SetPaced(bool paced) { m_paced = paced; }
    // Before the engine starts: the backend becomes the input manager's and the engine's frames
    // fixed steps.
    void Attach();
    // At the start of the game's PostInitialize (the engine's start-up seeded the generators
    // from the clock): seeds them and readies frame 1's input.
    void Start();
    // At the end of the game's EndFrame: readies the next frame's input.
    void EndFrame();

    platform::ScriptedInputBackend& GetBackend() { return m_backend; }
    // The frame whose input the backend holds, from 1.
    int64_t GetFrame() const { return m_frame; }

private:
    platform::ScriptedInputBackend m_backend;
    platform::InputScript m_script;
    int64_t m_frame = 0;
    bool m_paced = false;
};
