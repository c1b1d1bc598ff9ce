/*
 * Exercises the thread, mutex and event wrappers with real threads. A created OsThread stays held
 * until Resume, so the tests can inspect, name or destroy it before its entry runs, and Join then
 * hands over the results. Entry functions report through a probe struct passed as their parameter,
 * which has to outlive the thread. Short sleeps give wrong behaviour time to appear, and waits
 * that could hang have a time limit.
 */
#include "platform/os/Thread.h"
#include "platform/os/Event.h"
#include "platform/os/Mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

// The atomics may be read while the thread exists. exitCode is plain because the test sets it
// before the thread is created.
struct Probe
{
    std::atomic<int> runs{0};
    std::atomic<uint32_t> id{0};
    uint32_t exitCode = 0;
};

uint32_t ProbeEntry(void* param)
{
    auto* probe = static_cast<Probe*>(param);
    probe->id = platform::OsThread::CurrentThreadId();
    ++probe->runs;
    return probe->exitCode;
}

TEST(OsThreadTest, CreatedThreadWaitsForResumeAndGivesItsExitCode)
{
    Probe probe;
    probe.exitCode = 0xC0FFEE;
    platform::OsThread thread;
    ASSERT_TRUE(thread.Create(&ProbeEntry, &probe, 0));
    EXPECT_TRUE(thread.IsCreated());
    EXPECT_NE(thread.GetId(), 0u);
    EXPECT_NE(thread.GetId(), platform::OsThread::CurrentThreadId());
    // Gives a thread that wrongly started time to be counted. A slow machine can hide such a
    // mistake but cannot fail a correct thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(probe.runs.load(), 0) << "held at its start gate";
    thread.Resume();
    uint32_t code = 0;
    ASSERT_TRUE(thread.Join(&code));
    EXPECT_EQ(code, 0xC0FFEEu);
    EXPECT_EQ(probe.runs.load(), 1);
    // A successful Join ends the created state, so joining a second time is refused.
    EXPECT_FALSE(thread.IsCreated());
    EXPECT_FALSE(thread.Join(&code));
}

TEST(OsThreadTest, GetIdIsTheIdTheThreadSees)
{
    Probe probe;
    platform::OsThread thread;
    ASSERT_TRUE(thread.Create(&ProbeEntry, &probe, 256 * 1024));
    // Read while the thread is still held: the id must be known before the entry runs and match
    // what the thread later sees.
    const uint32_t id = thread.GetId();
    thread.Resume();
    thread.Join(nullptr);
    EXPECT_EQ(probe.id.load(), id);
}

TEST(OsThreadTest, DestroyingAHeldThreadNeverRunsIt)
{
    // Declared outside the inner scope so that a thread that ran after all would still find a live
    // probe to count in.
    Probe probe;
    {
        platform::OsThread thread;
        ASSERT_TRUE(thread.Create(&ProbeEntry, &probe, 0));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(probe.runs.load(), 0);
}

TEST(OsThreadTest, CreateRefusesANullEntryOrASecondCreate)
{
    Probe probe;
    platform::OsThread thread;
    // A refused Create must leave the object usable, as the next call succeeds on it.
    EXPECT_FALSE(thread.Create(nullptr, &probe, 0));
    ASSERT_TRUE(thread.Create(&ProbeEntry, &probe, 0));
    EXPECT_FALSE(thread.Create(&ProbeEntry, &probe, 0));
    thread.Resume();
    thread.Join(nullptr);
    // One run shows that the refused second Create neither replaced the first thread nor started
    // another.
    EXPECT_EQ(probe.runs.load(), 1);
}

// Both events are manual-reset and start unsignalled, so a Set that comes before the matching Wait
// is not lost. seen needs no lock because it is read after Join.
struct NameProbe
{
    platform::OsEvent started{true, false};
    platform::OsEvent renamed{true, false};
    bool waitForRename = false;
    std::string seen;
};

uint32_t NameEntry(void* param)
{
    auto* probe = static_cast<NameProbe*>(param);
    // A running thread announces itself and then waits, so that it reads its name after the rename
    // and not before.
    if (probe->waitForRename) {
        probe->started.Set();
        probe->renamed.Wait(5000);
    }
    // Room for 15 characters and the terminating zero, the longest thread name Linux keeps.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    probe->seen = name;
    return 0;
}

// A thread named while held has the name when its entry runs; a running one is renamed in
// place. Either way the name is cut to the 15 bytes tools show.
TEST(OsThreadTest, TheNameIsTheThreadsOwnWhetherGivenHeldOrRunning)
{
    for (const bool running : {false, true}) {
        NameProbe probe;
        probe.waitForRename = running;
        platform::OsThread thread;
        ASSERT_TRUE(thread.Create(&NameEntry, &probe, 0));
        if (running) {
            thread.Resume();
            ASSERT_TRUE(probe.started.Wait(5000));
        }
        // The name has 19 characters; SetName still reports success, and the first 15 are what the
        // thread sees.
        EXPECT_TRUE(thread.SetName("LoadSavefileHeaders"));
        probe.renamed.Set();
        // In the running case this is a second Resume, which must change nothing. In the held case
        // it is the one that opens the gate.
        thread.Resume();
        ASSERT_TRUE(thread.Join(nullptr));
        EXPECT_EQ(probe.seen, "LoadSavefileHea") << (running ? "running" : "held");
    }
}

TEST(OsThreadTest, HintsAreCheckedAgainstTheMachine)
{
    Probe probe;
    platform::OsThread thread;
    EXPECT_FALSE(thread.SetIdealProcessor(0)) << "not created";
    ASSERT_TRUE(thread.Create(&ProbeEntry, &probe, 0));
    EXPECT_FALSE(thread.SetIdealProcessor(-1));
    // Processors are numbered from 0, so the count itself is the first number past the end.
    EXPECT_FALSE(thread.SetIdealProcessor(platform::OsThread::ProcessorCount()));
    EXPECT_FALSE(thread.SetPriority(3));
    EXPECT_FALSE(thread.SetPriority(-3));
    EXPECT_TRUE(thread.SetPriority(-1));
    thread.Resume();
    thread.Join(nullptr);
    EXPECT_GE(platform::OsThread::ProcessorCount(), 1);
}

TEST(OsMutexTest, OwnerRelocksAndOthersWaitForTheLastUnlock)
{
    platform::OsMutex mutex;
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock());
    // The attempt has to come from another thread, because the owner's own TryLock would succeed
    // as a relock. join makes the plain bool readable here.
    auto tryFromOther = [&mutex] {
        bool taken = false;
        std::thread other([&] {
            taken = mutex.TryLock();
            // The thread that took the mutex must also give it back before it ends.
            if (taken)
                mutex.Unlock();
        });
        other.join();
        return taken;
    };
    EXPECT_FALSE(tryFromOther());
    mutex.Unlock();
    // Two locks were taken, so one unlock still leaves the mutex owned.
    EXPECT_FALSE(tryFromOther());
    mutex.Unlock();
    EXPECT_TRUE(tryFromOther());
}

TEST(OsEventTest, AutoResetReleasesOneWaitAndManualResetStaysSignalled)
{
    // first and second are the results of two zero-length waits straight after construction. An
    // auto-reset event that starts signalled gives true and then false, because the first wait
    // uses the signal up.
    struct Case
    {
        bool manual;
        bool initial;
        bool first;
        bool second;
    };
    const Case cases[] = {
        {false, false, false, false},
        {false, true, true, false},
        {true, false, false, false},
        {true, true, true, true},
    };
    for (const Case& c : cases) {
        platform::OsEvent event(c.manual, c.initial);
        EXPECT_EQ(event.Wait(0), c.first) << c.manual << c.initial;
        EXPECT_EQ(event.Wait(0), c.second) << c.manual << c.initial;
        event.Set();
        EXPECT_TRUE(event.Wait(0));
        // After one Set, the second wait succeeds just for a manual-reset event.
        EXPECT_EQ(event.Wait(0), c.manual);
        event.Reset();
        EXPECT_FALSE(event.Wait(0));
    }
}

TEST(OsEventTest, WaitTimesOutWhenNothingSignals)
{
    platform::OsEvent event(false, false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.Wait(40));
    // Checks a lower bound alone, so a slow machine cannot fail it.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
}

TEST(OsEventTest, SetWakesWaitersOnOtherThreads)
{
    for (bool manual : {false, true}) {
        platform::OsEvent event(manual, false);
        std::atomic<int> woken{0};
        std::thread a([&] { woken += event.Wait(5000) ? 1 : 0; });
        std::thread b([&] { woken += event.Wait(5000) ? 1 : 0; });
        // Lets both threads reach their wait. One that comes late is still served, since the
        // signal stays until a wait consumes it or, for manual reset, until Reset.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        event.Set();
        if (!manual) {
            // However slowly the first waiter is scheduled, the second must stay asleep.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            // The second Set must not come before the first has been consumed, or the two would
            // merge into one signal and leave a waiter to time out.
            while (woken.load() == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Time for a second waiter that was wrongly released to be counted.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(woken.load(), 1) << "an auto-reset event releases one waiter";
            event.Set();
        }
        a.join();
        b.join();
        EXPECT_EQ(woken.load(), 2) << manual;
    }
}

} // namespace
