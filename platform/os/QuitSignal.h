#pragma once

#include <cstdint>

namespace platform {

// How long the process may still run after the first quit signal before it is ended the way
// the signal's default action would end it.
constexpr uint32_t kQuitDeadlineMs = 900;

// Installs the handlers of SIGTERM and SIGINT. The first of them is only recorded: the main
// loop and the waits see it and end the game cleanly. A process still running
// kQuitDeadlineMs later (stuck in a wait it cannot leave), or a second quit signal, ends as
// the signal's default action would. False when the handlers could not be installed.
bool InstallQuitSignalHandlers();
// The quit signal received (SIGTERM or SIGINT), or 0.
int GetQuitSignal();
// The game has shut down cleanly: the deadline no longer ends the process.
void CancelQuitDeadline();
// Tests only: the default actions back, the deadline cancelled, no signal recorded.
void ResetQuitSignalForTests();

} // namespace platform
