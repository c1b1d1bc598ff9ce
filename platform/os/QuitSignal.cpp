/*
 * Records the first SIGTERM or SIGINT and arms a one-shot timer, so that a process which does not
 * finish in time is still ended by that signal. OnQuitSignal stores the number for GetQuitSignal
 * to report; OnDeadline runs on SIGALRM when the timer expires. The state is shared with signal
 * handlers, so the recorded number and the cancel flag are atomics, and the timer must exist
 * before the handlers are installed.
 */
#include "platform/os/QuitSignal.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

namespace platform {

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT};
constexpr int kDeadlineSignal = SIGALRM;

std::atomic<int> g_quitSignal{0};
std::atomic<bool> g_deadlineCancelled{false};
timer_t g_deadlineTimer = {};
bool g_timerCreated = false;
// Timers are not inherited across fork: a child makes its own.
pid_t g_timerOwner = 0;

static_assert(std::atomic<int>::is_always_lock_free, "the flag is written inside a signal handler");

void SetAction(int signalNumber, void (*handler)(int))
{
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = handler;
    // SA_RESTART lets restartable system calls resume after the handler instead of failing with
    // EINTR. The mask below holds all three signals, so these handlers do not interrupt each other
    // on one thread.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int blocked : kQuitSignals)
        sigaddset(&action.sa_mask, blocked);
    sigaddset(&action.sa_mask, kDeadlineSignal);
    sigaction(signalNumber, &action, nullptr);
}

// Signal-safe: the default action back, the signal unblocked on this thread, sent again.
[[noreturn]] void EndAsSignal(int signalNumber)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signalNumber);
    // The handlers run with this signal blocked, so without unblocking it the raise would only
    // leave it pending.
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signalNumber);
    // Reached only if raise returns; the status follows the shell convention, 143 for SIGTERM
    // (15).
    _exit(128 + signalNumber);
}

void OnQuitSignal(int signalNumber)
{
    int expected = 0;
    // Only the first signal finds 0 here. After SIGTERM, a SIGINT fails the exchange and ends the
    // process as SIGINT.
    if (!g_quitSignal.compare_exchange_strong(expected, signalNumber))
        EndAsSignal(signalNumber);
    if (g_timerCreated) {
        itimerspec deadline;
        std::memset(&deadline, 0, sizeof(deadline));
        deadline.it_value.tv_sec = kQuitDeadlineMs / 1000;
        // tv_nsec must stay below one second, hence the split: 900 ms gives 0 s and 900000000 ns.
        // The zeroed interval makes the timer fire once.
        deadline.it_value.tv_nsec = static_cast<long>(kQuitDeadlineMs % 1000) * 1000000L;
        timer_settime(g_deadlineTimer, 0, &deadline, nullptr);
    }
}

void OnDeadline(int)
{
    const int signalNumber = g_quitSignal.load();
    // An expiry already on its way when the deadline is cancelled ends here.
    if (signalNumber == 0 || g_deadlineCancelled.load())
        return;
    static const char line[] = ": still busy after a quit signal; ended at once\n";
    const char* name = program_invocation_short_name;
    // Plain writes only: this runs inside a signal handler.
    if (write(STDERR_FILENO, name, std::strlen(name)) >= 0)
        (void)!write(STDERR_FILENO, line, sizeof(line) - 1);
    EndAsSignal(signalNumber);
}

void DisarmTimer()
{
    if (!g_timerCreated)
        return;
    itimerspec off;
    std::memset(&off, 0, sizeof(off));
    timer_settime(g_deadlineTimer, 0, &off, nullptr);
}

} // namespace

bool InstallQuitSignalHandlers()
{
    // After a fork the child has a copy of the flag but not the timer, so it must create one.
    if (g_timerCreated && g_timerOwner != getpid())
        g_timerCreated = false;
    if (!g_timerCreated) {
        sigevent event;
        std::memset(&event, 0, sizeof(event));
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = kDeadlineSignal;
        g_timerCreated = timer_create(CLOCK_MONOTONIC, &event, &g_deadlineTimer) == 0;
        g_timerOwner = getpid();
    }
    if (!g_timerCreated)
        return false;
    g_deadlineCancelled.store(false);
    // Goes in before the quit handlers: once they can arm the timer, an unhandled SIGALRM would
    // end the process by its default action.
    SetAction(kDeadlineSignal, OnDeadline);
    for (int signalNumber : kQuitSignals)
        SetAction(signalNumber, OnQuitSignal);
    return true;
}

int GetQuitSignal()
{
    return g_quitSignal.load(std::memory_order_relaxed);
}

void CancelQuitDeadline()
{
    g_deadlineCancelled.store(true);
    DisarmTimer();
}

void ResetQuitSignalForTests()
{
    // The quit handlers go first, so that no new signal arms the timer after it is disarmed.
    for (int signalNumber : kQuitSignals)
        SetAction(signalNumber, SIG_DFL);
    DisarmTimer();
    SetAction(kDeadlineSignal, SIG_DFL);
    g_deadlineCancelled.store(false);
    g_quitSignal.store(0);
}

} // namespace platform
