#include "platform/os/CrashHook.h"

#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

using namespace platform;

namespace {

int g_ReportFd = -1;

// Reports the signal and whether the context pointers arrived.
void ReportCrash(int signalNumber, siginfo_t* info, void* context)
{
    const char report[3] = {static_cast<char>(signalNumber),
                            info != nullptr && info->si_signo == signalNumber ? 'i' : '-',
                            context != nullptr ? 'c' : '-'};
    if (write(g_ReportFd, report, sizeof(report)) != sizeof(report))
        _exit(3);
}

void NoCoreFiles()
{
    const rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

volatile int g_DepthLimit = 1 << 30;

int Overflow(int depth)
{
    volatile char pad[4096];
    pad[0] = static_cast<char>(depth);
    if (depth >= g_DepthLimit)
        return pad[0];
    return Overflow(depth + 1) + pad[0];
}

struct CrashResult
{
    std::string report;
    int terminatingSignal = 0;
};

// Runs crash in a child with the hook installed; returns what the callback saw and
// the signal that ended the child.
// What the fatal signals do before the hook: their default actions (a sanitized build's
// handlers are taken out, so the process ends by the signal), unless a test sets them.
void DefaultActions()
{
    for (int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        signal(signalNumber, SIG_DFL);
}

// Keeps what the process has: a sanitized build's handlers.
void KeepActions()
{ }

template <typename Crash> CrashResult CrashInChild(Crash crash, void (*before)() = DefaultActions)
{
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        NoCoreFiles();
        g_ReportFd = channel[1];
        // The child's own reports go into the channel too, after the callback's.
        dup2(channel[1], STDERR_FILENO);
        before();
        if (!InstallCrashHook(ReportCrash))
            _exit(4);
        crash();
        _exit(5);
    }
    close(channel[1]);
    CrashResult result;
    char buffer[16];
    ssize_t got;
    while ((got = read(channel[0], buffer, sizeof(buffer))) > 0)
        result.report.append(buffer, static_cast<size_t>(got));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.terminatingSignal = WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
    return result;
}

std::string Report(int signalNumber)
{
    return std::string{static_cast<char>(signalNumber), 'i', 'c'};
}

// Whether the signal has a handler in this process (a sanitizer's, in a sanitized build).
bool Handled(int signalNumber)
{
    struct sigaction action;
    if (sigaction(signalNumber, nullptr, &action) != 0)
        return false;
    if ((action.sa_flags & SA_SIGINFO) != 0)
        return action.sa_sigaction != nullptr;
    return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

// Stands for a sanitizer's handler: says it ran, then ends the process.
constexpr int SanitizerExitCode = 7;

void SanitizerHandler(int, siginfo_t*, void*)
{
    if (write(g_ReportFd, "s", 1) != 1)
        _exit(3);
    _exit(SanitizerExitCode);
}

void InstallSanitizerHandler()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = SanitizerHandler;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGSEGV, SIGBUS, SIGFPE})
        sigaction(signalNumber, &action, nullptr);
}

TEST(CrashHookTest, EachFatalSignalReachesTheCallbackThenEndsTheProcess)
{
    for (int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        SCOPED_TRACE(signalNumber);
        const CrashResult result = CrashInChild([signalNumber] { raise(signalNumber); });
        EXPECT_EQ(result.report, Report(signalNumber));
        EXPECT_EQ(result.terminatingSignal, signalNumber);
    }
}

TEST(CrashHookTest, AHandlerThereBeforeTheHookReportsAfterTheCallback)
{
    for (int signalNumber : {SIGSEGV, SIGBUS, SIGFPE}) {
        SCOPED_TRACE(signalNumber);
        const CrashResult result = CrashInChild([signalNumber] { raise(signalNumber); }, InstallSanitizerHandler);
        EXPECT_EQ(result.report, Report(signalNumber) + "s") << "the crash report first, then the sanitizer's";
        EXPECT_EQ(result.terminatingSignal, -SanitizerExitCode);
    }
    const CrashResult overflow = CrashInChild([] { Overflow(0); }, InstallSanitizerHandler);
    EXPECT_EQ(overflow.report, Report(SIGSEGV) + "s");
    // Without the hook the handler is there again.
    const CrashResult removed = CrashInChild(
        [] {
            RemoveCrashHook();
            raise(SIGFPE);
        },
        InstallSanitizerHandler);
    EXPECT_EQ(removed.report, "s");
    EXPECT_EQ(removed.terminatingSignal, -SanitizerExitCode);
}

TEST(CrashHookTest, ASanitizedProcessWritesTheCrashReportAndKeepsTheSanitizers)
{
    if (!Handled(SIGSEGV))
        GTEST_SKIP() << "no sanitizer handles SIGSEGV in this build";
    const CrashResult result = CrashInChild([] { raise(SIGSEGV); }, KeepActions);
    ASSERT_GE(result.report.size(), 3u);
    EXPECT_EQ(result.report.substr(0, 3), Report(SIGSEGV)) << "the crash report first";
    EXPECT_NE(result.report.find("Sanitizer"), std::string::npos) << "then the sanitizer's: " << result.report;
    EXPECT_NE(result.terminatingSignal, 0);
}

TEST(CrashHookTest, AbortAndStackOverflowAreCaught)
{
    const CrashResult aborted = CrashInChild([] { std::abort(); });
    EXPECT_EQ(aborted.report, Report(SIGABRT));
    EXPECT_EQ(aborted.terminatingSignal, SIGABRT);

    // The overflow can only be reported from the alternate stack.
    const CrashResult overflow = CrashInChild([] { Overflow(0); });
    EXPECT_EQ(overflow.report, Report(SIGSEGV));
    EXPECT_EQ(overflow.terminatingSignal, SIGSEGV);
}

TEST(CrashHookTest, RemovedHookLeavesTheActionItFound)
{
    const CrashResult result = CrashInChild([] {
        RemoveCrashHook();
        raise(SIGFPE);
    });
    EXPECT_EQ(result.report, "");
    EXPECT_EQ(result.terminatingSignal, SIGFPE);
}

TEST(CrashHookTest, DebuggerIsSeenThroughTheTracer)
{
    if (IsDebuggerPresent())
        GTEST_SKIP() << "the tests themselves run under a debugger";
    const pid_t child = fork();
    if (child == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(2);
        _exit(IsDebuggerPresent() ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "tracing is not allowed here";
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

} // namespace
