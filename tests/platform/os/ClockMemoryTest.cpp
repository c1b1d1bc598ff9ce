/*
 * Checks the replaceable process clock and the page-wise memory calls. The clock tests time a real
 * sleep, swap in a fake with predictable ticks, and read the clock from a destructor during exit.
 * The memory tests take a range through reserve, commit, use and release; the release needs the
 * base address and the full size, so both are kept.
 */
#include "platform/os/Clock.h"
#include "platform/os/VirtualMemory.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <vector>

namespace {

TEST(ClockTest, SystemClockIsMonotonicInNanoseconds)
{
    platform::SystemClock clock;
    EXPECT_EQ(clock.GetFrequency(), 1000000000LL);
    const int64_t start = clock.ReadCounter();
    // Sleep takes milliseconds and the counter ticks in nanoseconds, so 20 must show as at least
    // 20,000,000 ticks. The five-second upper bound is loose so that a busy machine still passes.
    clock.Sleep(20);
    const int64_t elapsed = clock.ReadCounter() - start;
    EXPECT_GE(elapsed, 20000000LL);
    EXPECT_LT(elapsed, 5000000000LL);
}

TEST(ClockTest, InstalledClockServesTheShorthandsUntilRestored)
{
    platform::Clock* system = &platform::GetClock();
    // At 1000 ticks a second one tick is a millisecond: from 77, sleeping 5000 gives 5077, and
    // half a second adds 500 for 5577.
    FakeClock fake(1000, 77);
    {
        ScopedClock use(fake);
        EXPECT_EQ(&platform::GetClock(), &fake);
        EXPECT_EQ(platform::ReadPerformanceCounter(), 77);
        EXPECT_EQ(platform::GetPerformanceFrequency(), 1000);
        platform::Sleep(5000);
        EXPECT_EQ(platform::ReadPerformanceCounter(), 5077);
        fake.AdvanceSeconds(0.5);
        EXPECT_EQ(platform::ReadPerformanceCounter(), 5577);
    }
    EXPECT_EQ(&platform::GetClock(), system);
    // SetClock returns the clock it replaces, here the system clock again.
    EXPECT_EQ(platform::SetClock(nullptr), system);
    EXPECT_EQ(&platform::GetClock(), system) << "null restores the system clock";
}

// Reads the clock in its destructor once armed. Made at start-up before the platform's own
// objects (the test's objects link first), it is destroyed after them at exit, as objects of
// the engine and the game are.
struct ReadsTheClockAtExit
{
    bool m_armed = false;
    ~ReadsTheClockAtExit()
    {
        if (m_armed) {
            platform::ReadPerformanceCounter();
            platform::Sleep(0);
        }
    }
};
ReadsTheClockAtExit g_readsTheClockAtExit;

TEST(ClockDeathTest, TheSystemClockServesDestructorsThatRunLateInTheExit)
{
    // The threadsafe style runs the test binary anew for the child, so start-up and exit follow
    // the order of a whole process. Only the child arms the object.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            g_readsTheClockAtExit.m_armed = true;
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(VirtualMemoryTest, ReservedPagesBecomeUsableOnceCommitted)
{
    const size_t page = platform::GetPageSize();
    ASSERT_GT(page, 0u);
    EXPECT_EQ(page & (page - 1), 0u);
    const size_t size = 64 * page;
    auto* base = static_cast<char*>(platform::ReserveVirtualMemory(size));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % page, 0u);
    // An unaligned range commits every page it touches.
    ASSERT_TRUE(platform::CommitVirtualMemory(base + 3 * page + 100, page));
    // The commit ran from 3 * page + 100 to 4 * page + 100, touching pages 3 and 4, so both must
    // be writable to their last byte.
    std::memset(base + 3 * page, 0x11, 2 * page);
    EXPECT_EQ(base[5 * page - 1], 0x11);
    EXPECT_FALSE(platform::CommitVirtualMemory(nullptr, page));
    EXPECT_FALSE(platform::CommitVirtualMemory(base, 0));
    platform::ReleaseVirtualMemory(base, size);

    EXPECT_EQ(platform::ReserveVirtualMemory(0), nullptr);
    auto* block = static_cast<unsigned char*>(platform::AllocateVirtualMemory(3 * page));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[3 * page - 1], 0);
    block[page] = 9;
    platform::ReleaseVirtualMemory(block, 3 * page);
}

TEST(VirtualMemoryTest, PrefaultKeepsWhatPagesHoldAndMakesThemResident)
{
    const size_t page = platform::GetPageSize();
    const size_t size = 16 * page;
    auto* base = static_cast<unsigned char*>(platform::ReserveVirtualMemory(size));
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(platform::CommitVirtualMemory(base, size));
    // Written pages, a page only read so far, and pages never touched.
    std::memset(base, 0x5A, 4 * page);
    EXPECT_EQ(base[6 * page], 0);
    // The range starts inside page 0 and ends inside page 15, so all 16 pages must be faulted in.
    // The skip returns at once, hence the release before it.
    if (!platform::PrefaultVirtualMemory(base + 100, size - 200)) {
        platform::ReleaseVirtualMemory(base, size);
        GTEST_SKIP() << "the system cannot fault pages in ahead";
    }
    std::vector<unsigned char> resident(16);
    ASSERT_EQ(mincore(base, size, resident.data()), 0);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(resident[i] & 1, 1) << "page " << i;
    for (size_t i = 0; i < size; ++i)
        ASSERT_EQ(base[i], i < 4 * page ? 0x5A : 0) << i;
    EXPECT_FALSE(platform::PrefaultVirtualMemory(nullptr, page));
    platform::ReleaseVirtualMemory(base, size);
}

} // namespace
