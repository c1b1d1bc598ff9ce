/*
 * Checks how a process reacts to SIGTERM and SIGINT: the first signal is recorded, while a second
 * one, or a deadline that runs out, ends the process. Recording is tested in the test process
 * itself. The cases that may end in death run in a forked child, and the parent judges them by how
 * the child ended and how long it took.
 */
#include "platform/os/QuitSignal.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ctime>

using namespace platform;

namespace {

class QuitSignalTest : public ::testing::TestWithParam<int> {
protected:
    // Runs even when an ASSERT leaves a test early, so a recorded signal does not carry over into
    // the next test.
    void TearDown() override { ResetQuitSignalForTests(); }
};

TEST_P(QuitSignalTest, TheFirstSignalIsOnlyRecorded)
{
    ASSERT_TRUE(InstallQuitSignalHandlers());
    EXPECT_EQ(GetQuitSignal(), 0);
    // raise returns after the handler has run in this thread, so the next check needs no wait.
    ASSERT_EQ(raise(GetParam()), 0);
    EXPECT_EQ(GetQuitSignal(), GetParam());
    ResetQuitSignalForTests();
    EXPECT_EQ(GetQuitSignal(), 0);
}

// When a signal interrupts nanosleep, the time left is written back into rest and the loop sleeps
// on. 2300 ms becomes 2 s and 300000000 ns.
void SleepMs(long ms)
{
    timespec rest = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&rest, &rest) != 0) {
    }
}

// The defaults stand when fork or waitpid fails: code -1 matches no result that a test expects.
struct ChildEnd
{
    bool signalled = false;
    int code = -1; // the signal or the exit code
    long ms = 0;
};

// Runs the body in a child that has the handlers installed and has received one quit signal.
template <typename Body> ChildEnd RunSignalledChild(int signalNumber, Body body)
{
    // Taken before the fork, so the measured time includes the child's start-up and is never
    // shorter than its wait.
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // Exit code 90 marks a failed set-up and 91 a body that returned. No test expects either,
        // so both show up as failures. _exit keeps the child from running the exit handlers it
        // inherited from the test runner.
        if (!InstallQuitSignalHandlers() || raise(signalNumber) != 0 || GetQuitSignal() != signalNumber)
            _exit(90);
        body();
        _exit(91);
    }
    ChildEnd end;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return end;
    end.ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    end.signalled = WIFSIGNALED(status);
    // The two macros hold for different endings: WTERMSIG for a child killed by a signal,
    // WEXITSTATUS for one that exited.
    end.code = end.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
    return end;
}

TEST_P(QuitSignalTest, AProcessThatDoesNotEndIsEndedByTheSignalAfterTheDeadline)
{
    const ChildEnd end = RunSignalledChild(GetParam(), [] {
        // pause returns after any handled signal, hence the loop.
        for (;;)
            pause();
    });
    EXPECT_TRUE(end.signalled);
    EXPECT_EQ(end.code, GetParam());
    // Allows 50 ms of timer slack below the deadline and a second of scheduling delay above it.
    EXPECT_GE(end.ms, static_cast<long>(kQuitDeadlineMs) - 50);
    EXPECT_LT(end.ms, static_cast<long>(kQuitDeadlineMs) + 1000);
}

TEST_P(QuitSignalTest, ASecondSignalEndsTheProcessAtOnce)
{
    const int signalNumber = GetParam();
    const ChildEnd end = RunSignalledChild(signalNumber, [signalNumber] {
        raise(signalNumber);
        SleepMs(5000);
    });
    EXPECT_TRUE(end.signalled);
    EXPECT_EQ(end.code, signalNumber);
    // Staying under half the deadline tells this ending apart from the one the deadline would
    // bring.
    EXPECT_LT(end.ms, static_cast<long>(kQuitDeadlineMs) / 2);
}

TEST_P(QuitSignalTest, ACleanShutdownCancelsTheDeadline)
{
    const ChildEnd end = RunSignalledChild(GetParam(), [] {
        CancelQuitDeadline();
        // Sleeps 300 ms past the deadline, so one that was still armed would strike before the
        // exit with 7.
        SleepMs(kQuitDeadlineMs + 300);
        _exit(7);
    });
    EXPECT_FALSE(end.signalled);
    EXPECT_EQ(end.code, 7);
}

INSTANTIATE_TEST_SUITE_P(Platform, QuitSignalTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == SIGTERM ? "Terminate" : "Interrupt";
                         });

} // namespace
