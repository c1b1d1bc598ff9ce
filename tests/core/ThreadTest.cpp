#include "core/CriticalSection.h"
#include "core/ScopedLock.h"
#include "core/Thread.h"
#include "platform/OsEvent.h"
#include "platform/OsThread.h"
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
    explicit LoopThread(uint32_t exitCode) : m_ExitCode(exitCode) {}

    uint32_t Run() override
    {
        m_SeenId = Thread::GetCurrentThreadId();
        sched_getaffinity(0, sizeof(m_Affinity), &m_Affinity);
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstacksize(&attr, &m_StackSize);
            pthread_attr_destroy(&attr);
        }
        m_Nice = getpriority(PRIO_PROCESS, 0);
        m_Running.Set();
        while (!m_Stop.load())
            m_Wake.Wait(platform::OsEvent::Infinite);
        return m_ExitCode;
    }

    void RequestStop() override
    {
        ++m_StopRequests;
        m_Stop = true;
        m_Wake.Set();
    }

    bool WaitRunning() { return m_Running.Wait(5000); }

    uint32_t m_ExitCode;
    std::atomic<bool> m_Stop{false};
    std::atomic<int> m_StopRequests{0};
    platform::OsEvent m_Wake{false, false};
    platform::OsEvent m_Running{true, false};
    uint32_t m_SeenId = 0;
    cpu_set_t m_Affinity{};
    size_t m_StackSize = 0;
    int m_Nice = 0;
};

TEST(ThreadTest, JoinStopsTheThreadAndReturnsItsExitCodeOnce)
{
    LoopThread thread(42);
    EXPECT_FALSE(thread.IsRunning());
    ASSERT_TRUE(thread.Start(-1, Thread::PriorityNormal, 0, "Loop"));
    EXPECT_TRUE(thread.IsRunning());
    ASSERT_TRUE(thread.WaitRunning());
    EXPECT_EQ(thread.Join(), 42u);
    EXPECT_EQ(thread.m_StopRequests.load(), 1);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.Join(), 0u) << "a second join returns 0 without waiting";
    EXPECT_EQ(thread.m_StopRequests.load(), 1);
}

TEST(ThreadTest, NeverStartedThreadJoinsWithZero)
{
    LoopThread thread(7);
    EXPECT_EQ(thread.Join(), 0u);
    EXPECT_EQ(thread.m_StopRequests.load(), 0);
}

TEST(ThreadTest, StartWhileRunningIsRefusedAndAJoinedThreadCanStartAgain)
{
    LoopThread thread(3);
    ASSERT_TRUE(thread.Start(-1, Thread::PriorityNormal, 0, nullptr));
    EXPECT_FALSE(thread.Start(-1, Thread::PriorityNormal, 0, nullptr));
    EXPECT_EQ(thread.Join(), 3u);
    thread.m_Stop = false;
    thread.m_Running.Reset();
    ASSERT_TRUE(thread.Start(-1, Thread::PriorityNormal, 0, nullptr));
    ASSERT_TRUE(thread.WaitRunning());
    EXPECT_EQ(thread.Join(), 3u);
}

TEST(ThreadTest, RunsOnItsOwnThreadWithTheRecordedId)
{
    LoopThread thread(0);
    ASSERT_TRUE(thread.Start(-1, Thread::PriorityNormal, 0, nullptr));
    ASSERT_TRUE(thread.WaitRunning());
    EXPECT_EQ(thread.m_SeenId, thread.GetThreadId());
    EXPECT_NE(thread.m_SeenId, Thread::GetCurrentThreadId());
    thread.Join();
    EXPECT_EQ(thread.GetThreadId(), 0u);
}

TEST(ThreadTest, IdealProcessorPinsOnlyWhenItExists)
{
    cpu_set_t inherited;
    ASSERT_EQ(sched_getaffinity(0, sizeof(inherited), &inherited), 0);
    const int absent = platform::OsThread::ProcessorCount() + 3;
    struct Case {
        int processor;
        bool pinned;
    };
    const Case cases[] = {{-1, false}, {-5, false}, {absent, false}, {0, true}};
    for (const Case& c : cases) {
        if (c.pinned && !CPU_ISSET(0, &inherited))
            continue;
        LoopThread thread(0);
        ASSERT_TRUE(thread.Start(c.processor, Thread::PriorityNormal, 0, nullptr));
        ASSERT_TRUE(thread.WaitRunning());
        thread.Join();
        if (c.pinned) {
            EXPECT_EQ(CPU_COUNT(&thread.m_Affinity), 1);
            EXPECT_TRUE(CPU_ISSET(0, &thread.m_Affinity));
        } else {
            EXPECT_TRUE(CPU_EQUAL(&thread.m_Affinity, &inherited)) << c.processor;
        }
    }
}

TEST(ThreadTest, StackSizeAndLowPriorityAreApplied)
{
    const int nice = getpriority(PRIO_PROCESS, 0);
    LoopThread thread(0);
    ASSERT_TRUE(thread.Start(-1, Thread::PriorityLowest, 4u << 20, nullptr));
    ASSERT_TRUE(thread.WaitRunning());
    thread.Join();
    EXPECT_GE(thread.m_StackSize, size_t{4} << 20);
    EXPECT_GT(thread.m_Nice, nice);
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), nice) << "the caller keeps its own priority";
}

TEST(ThreadTest, SleepAndYieldGoThroughTheClock)
{
    FakeClock clock;
    ScopedClock use(clock);
    Thread::Sleep(250);
    Thread::Yield();
    EXPECT_EQ(clock.GetSleptMs(), 250);
    EXPECT_EQ(clock.GetSleepCalls(), 2);
    EXPECT_EQ(clock.ReadCounter(), 250000000);
}

TEST(CriticalSectionTest, OwnerMayReenterAndOthersWaitForTheLastLeave)
{
    CriticalSection section;
    platform::OsEvent acquired(true, false);
    std::atomic<bool> started{false};
    std::thread other;
    {
        ScopedLock outer(section);
        {
            ScopedLock inner(&section);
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
