#pragma once

#include <cstdint>

class InputScriptRun;

// Makes the game's services and platform layers (alive for the whole run, gone after the
// engine that calls them), hands them to the engine and the application and registers the
// subsystems' asset types. The entry point calls it once before the engine starts. With a run
// (loaded, and alive for the whole run) its scripted input replaces the devices, and
// frameLimit > 0 ends the game with exit code 0 after that many frames.
void SetUpGame(InputScriptRun* run = nullptr, int64_t frameLimit = 0);
