#pragma once

#include <csignal>

namespace platform {

// Called once on a fatal signal with the signal number, its siginfo_t and the
// ucontext_t of the faulting thread. It runs inside the signal handler: only
// async-signal-safe work belongs in it.
using CrashCallback = void (*)(int signalNumber, siginfo_t* info, void* context);

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, running on an
// alternate stack of the calling thread (so a stack overflow there still reaches it).
// After the callback, a handler the signal had before (a sanitizer's, which reports the
// crash with its stack) runs, then the signal's default action ends the process. False
// when the handlers could not be installed.
bool InstallCrashHook(CrashCallback callback);
// Puts back what the signals did before the hook.
void RemoveCrashHook();

// Whether a debugger (any tracer) is attached to the process.
bool IsDebuggerPresent();

} // namespace platform
