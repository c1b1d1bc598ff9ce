/*
 * Checks the thread wrapper's life cycle, from start through join to a second start, along with
 * its id, affinity, stack size and priority, and then the re-entrant lock. The thread tests share
 * a helper whose thread records its own settings, signals that it is running and sleeps until the
 * stop request that Join() makes. A test therefore starts it, waits for the signal if it needs the
 * thread to be live, joins it and then compares what was recorded. One test swaps in a fake clock
 * so that sleeping takes no real time.
 */
#include "core/Thread.h"
#include "core/CriticalSection.h"
#include "core/ScopedLock.h"
#include "platform/os/Event.h"
#include "platform/os/Thread.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

// Runs until asked to stop, then returns its exit code; records what it saw of itself.
class LoopThread : public Thread {
public:
    explicit LoopThread(uint32_t exitCode) : m_exitCode(exitCode) { }

    uint32_t Run() override
    {
        m_seenId = Thread::GetCurrentThreadId();
        // 0 means the calling thread, here and, on Linux, in getpriority() below, so both report
        // this thread's own settings.
        sched_getaffinity(0, sizeof(m_affinity), &m_affinity);
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstacksize(&attr, &m_stackSize);
            pthread_attr_destroy(&attr);
        }
        m_nice = getpriority(PRIO_PROCESS, 0);
        // Set only after the plain fields above are written, so a test that has seen the signal
        // may read them while the thread still runs.
        m_running.Set();
        // The flag decides, not the event: a wake without a stop request goes back to waiting.
        while (!m_stop.load())
            m_wake.Wait(platform::OsEvent::Infinite);
        return m_exitCode;
    }

    void RequestStop() override
    {
        ++m_stopRequests;
        // The flag must be set before the wake; the other way round the loop could wake, still see
        // false and sleep for good.
        m_stop = true;
        m_wake.Set();
    }

    bool WaitRunning() { return m_running.Wait(5000); }

    uint32_t m_exitCode;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_stopRequests{0};
    platform::OsEvent m_wake{false, false};
    platform::OsEvent m_running{true, false};
    uint32_t m_seenId = 0;
    cpu_set_t m_affinity{};
    size_t m_stackSize = 0;
    int m_nice = 0;
};

TEST(ThreadTest, JoinStopsTheThreadAndReturnsItsExitCodeOnce)
{
    LoopThread thread(42);
    EXPECT_FALSE(thread.IsRunning());
    ASSERT_TRUE(thread.Start(-1, Thread::PriorityNormal, 0, "Loop"));
    EXPECT_TRUE(thread.IsRunning());
    ASSERT_TRUE(thread.WaitRunning());
    // Join() itself calls RequestStop(), so the test need not do so; without that call the loop
    // would never end.
    EXPECT_EQ(thread.Join(), 42u);
    EXPECT_EQ(thread.m_stopRequests.load(), 1);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.Join(), 0u) << "a second join returns 0 without waiting";
    EXPECT_EQ(thread.m_stopRequests.load(), 1);
}

TEST(ThreadTest, NeverStartedThreadJoinsWithZero)
{
    LoopThread thread(7);
    EXPECT_EQ(thread.Join(), 0u);
    EXPECT_EQ(thread.m_stopRequests.load(), 0);
}

TEST(ThreadTest, StartWhileRunningIsRefusedAndAJoinedThreadCanStartAgain)
{
    LoopThread thread(3);
    ASSERT_TRUE(thread.Start(-1, Thread::PriorityNormal, 0, nullptr));
    EXPECT_FALSE(thread.Start(-1, Thread::PriorityNormal, 0, nullptr));
    // The stop request may arrive before Run() begins. Run() never clears the flag, so it then
    // leaves at once and still returns 3.
    EXPECT_EQ(thread.Join(), 3u);
    // Both are left over from the first run: the flag would end the second run at once, and the
    // old signal would let WaitRunning() return too early.
    thread.m_stop = false;
    thread.m_running.Reset();
    ASSERT_TRUE(thread.Start(-1, Thread::PriorityNormal, 0, nullptr));
    ASSERT_TRUE(thread.WaitRunning());
    EXPECT_EQ(thread.Join(), 3u);
}

TEST(ThreadTest, RunsOnItsOwnThreadWithTheRecordedId)
{
    LoopThread thread(0);
    ASSERT_TRUE(thread.Start(-1, Thread::PriorityNormal, 0, nullptr));
    ASSERT_TRUE(thread.WaitRunning());
    // Compared before the join, which resets the recorded id to 0.
    EXPECT_EQ(thread.m_seenId, thread.GetThreadId());
    EXPECT_NE(thread.m_seenId, Thread::GetCurrentThreadId());
    thread.Join();
    EXPECT_EQ(thread.GetThreadId(), 0u);
}

TEST(ThreadTest, IdealProcessorIsAHintThatNeverPins)
{
    cpu_set_t inherited;
    ASSERT_EQ(sched_getaffinity(0, sizeof(inherited), &inherited), 0);
    // Past the last processor index: with 8 processors, 0 to 7, this is 11.
    const int absent = platform::OsThread::ProcessorCount() + 3;
    // Two threads asking for the same processor must not be made to share it.
    for (int processor : {-1, -5, absent, 0, 2}) {
        LoopThread thread(0);
        ASSERT_TRUE(thread.Start(processor, Thread::PriorityNormal, 0, nullptr));
        ASSERT_TRUE(thread.WaitRunning());
        thread.Join();
        EXPECT_TRUE(CPU_EQUAL(&thread.m_affinity, &inherited)) << processor;
    }
}

TEST(ThreadTest, StackSizeAndLowPriorityAreApplied)
{
    const int nice = getpriority(PRIO_PROCESS, 0);
    // 19 is the highest nice value, so the thread could not be seen to go any lower.
    if (nice >= 19)
        GTEST_SKIP() << "the process already runs at the lowest priority";
    LoopThread thread(0);
    ASSERT_TRUE(thread.Start(-1, Thread::PriorityLowest, 4u << 20, nullptr));
    ASSERT_TRUE(thread.WaitRunning());
    thread.Join();
    // At least 4 MiB and not exactly that, as the system may round a stack size up.
    EXPECT_GE(thread.m_stackSize, size_t{4} << 20);
    EXPECT_GT(thread.m_nice, nice);
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), nice) << "the caller keeps its own priority";
}

TEST(ThreadTest, SleepAndYieldGoThroughTheClock)
{
    FakeClock clock;
    ScopedClock use(clock);
    Thread::Sleep(250);
    Thread::Yield();
    EXPECT_EQ(clock.GetSleptMs(), 250);
    // Yield() counts as a sleep of 0 ms: two calls, 250 ms in all. The counter runs at 1,000,000
    // ticks per ms, hence 250000000.
    EXPECT_EQ(clock.GetSleepCalls(), 2);
    EXPECT_EQ(clock.ReadCounter(), 250000000);
}

TEST(CriticalSectionTest, OwnerMayReenterAndOthersWaitForTheLastLeave)
{
    CriticalSection section;
    platform::OsEvent acquired(true, false);
    std::atomic<bool> started{false};
    // Lives outside the locked scopes because it can only be joined once they end; a join inside
    // them would wait forever.
    std::thread other;
    {
        ScopedLock outer(section);
        {
            ScopedLock inner(&section);
            // The third level, after the two scoped locks. The Leave() below brings it to two and
            // the end of the inner scope to one, and the other thread gets in only at zero.
            section.Enter();
            other = std::thread([&] {
                started = true;
                ScopedLock lock(section);
                acquired.Set();
            });
            while (!started)
                Thread::Yield();
            EXPECT_FALSE(acquired.Wait(30));
            section.Leave();
        }
        EXPECT_FALSE(acquired.Wait(30)) << "one level is still held";
    }
    EXPECT_TRUE(acquired.Wait(5000));
    other.join();
}

TEST(CriticalSectionTest, KeepsACounterExactUnderContention)
{
    CriticalSection section;
    // A plain integer, so the section alone protects it; an update lost between threads would
    // leave less than 4 * 20000 = 80000.
    int64_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                ScopedLock lock(section);
                ScopedLock again(section);
                ++counter;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 80000);
}

} // namespace
