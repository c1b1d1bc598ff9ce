#include "platform/os/CrashHook.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace platform {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kAltStackSize = 64 * 1024;

alignas(16) char g_AltStack[kAltStackSize];
std::atomic<CrashCallback> g_Callback{nullptr};
std::atomic<long> g_CrashingThread{0};
// What each fatal signal did before the hook (a sanitizer's handler, say), in the order of
// kFatalSignals.
struct sigaction g_Previous[sizeof(kFatalSignals) / sizeof(kFatalSignals[0])];
bool g_PreviousKept = false;

const struct sigaction* PreviousAction(int signalNumber)
{
    if (!g_PreviousKept)
        return nullptr;
    for (size_t i = 0; i < sizeof(kFatalSignals) / sizeof(kFatalSignals[0]); ++i)
        if (kFatalSignals[i] == signalNumber)
            return &g_Previous[i];
    return nullptr;
}

void RestoreDefault(int signalNumber)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

void HandleFatalSignal(int signalNumber, siginfo_t* info, void* context)
{
    // Only the first crash reaches the callback. A fault inside it ends the process;
    // another thread crashing meanwhile waits for the first to end it.
    const long thread = syscall(SYS_gettid);
    long expected = 0;
    if (g_CrashingThread.compare_exchange_strong(expected, thread)) {
        if (CrashCallback callback = g_Callback.load())
            callback(signalNumber, info, context);
    } else if (expected != thread) {
        for (;;)
            pause();
    }
    // A handler that was there before (a sanitizer's) reports the crash its own way too; it
    // usually ends the process itself.
    if (const struct sigaction* previous = PreviousAction(signalNumber)) {
        if ((previous->sa_flags & SA_SIGINFO) != 0 && previous->sa_sigaction != nullptr)
            previous->sa_sigaction(signalNumber, info, context);
        else if ((previous->sa_flags & SA_SIGINFO) == 0 && previous->sa_handler != SIG_DFL &&
                 previous->sa_handler != SIG_IGN)
            previous->sa_handler(signalNumber);
    }
    RestoreDefault(signalNumber);
    // Re-sent so that signals raised by a call (abort, kill) also end the process;
    // it is delivered on return, and a faulting instruction faults again anyway.
    raise(signalNumber);
}

} // namespace

bool InstallCrashHook(CrashCallback callback)
{
    stack_t stack;
    std::memset(&stack, 0, sizeof(stack));
    stack.ss_sp = g_AltStack;
    stack.ss_size = sizeof(g_AltStack);
    if (sigaltstack(&stack, nullptr) != 0)
        return false;
    g_Callback.store(callback);
    g_CrashingThread.store(0);
    if (!g_PreviousKept) {
        for (size_t i = 0; i < sizeof(kFatalSignals) / sizeof(kFatalSignals[0]); ++i)
            if (sigaction(kFatalSignals[i], nullptr, &g_Previous[i]) != 0)
                return false;
        g_PreviousKept = true;
    }
    for (int signalNumber : kFatalSignals) {
        struct sigaction action;
        std::memset(&action, 0, sizeof(action));
        action.sa_sigaction = HandleFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (int blocked : kFatalSignals)
            sigaddset(&action.sa_mask, blocked);
        if (sigaction(signalNumber, &action, nullptr) != 0) {
            RemoveCrashHook();
            return false;
        }
    }
    return true;
}

void RemoveCrashHook()
{
    for (size_t i = 0; i < sizeof(kFatalSignals) / sizeof(kFatalSignals[0]); ++i) {
        if (g_PreviousKept)
            sigaction(kFatalSignals[i], &g_Previous[i], nullptr);
        else
            RestoreDefault(kFatalSignals[i]);
    }
    g_PreviousKept = false;
    g_Callback.store(nullptr);
}

bool IsDebuggerPresent()
{
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[4096];
    size_t length = 0;
    ssize_t got;
    while (length < sizeof(text) - 1 && (got = read(fd, text + length, sizeof(text) - 1 - length)) > 0)
        length += static_cast<size_t>(got);
    close(fd);
    text[length] = '\0';
    const char* line = std::strstr(text, "\nTracerPid:");
    if (line == nullptr)
        return false;
    line += std::strlen("\nTracerPid:");
    while (*line == ' ' || *line == '\t')
        ++line;
    return *line >= '1' && *line <= '9';
}

} // namespace platform
