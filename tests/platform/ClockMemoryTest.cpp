/*
 * Checks the platform's clock and its page-level memory calls on the running system. The first
 * clock test waits in real time, while the second installs a fake clock behind the global
 * shorthands and so needs no waiting.
 */
#include "platform/Clock.h"
#include "platform/VirtualMemory.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ClockTest, SystemClockIsMonotonicInNanoseconds)
{
    platform::SystemClock clock;
    EXPECT_EQ(clock.GetFrequency(), 1000000000LL);
    const int64_t start = clock.ReadCounter();
    clock.Sleep(20);
    const int64_t elapsed = clock.ReadCounter() - start;
    // Sleep takes milliseconds, so 20 must last at least 20,000,000 ns. The wide upper limit
    // allows for a busy machine.
    EXPECT_GE(elapsed, 20000000LL);
    EXPECT_LT(elapsed, 5000000000LL);
}

TEST(ClockTest, InstalledClockServesTheShorthandsUntilRestored)
{
    platform::Clock* system = &platform::GetClock();
    // The fake runs at 1000 ticks a second from 77: sleeping 5000 ms gives 5077, and half a second
    // more gives 5577.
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
    EXPECT_EQ(platform::SetClock(nullptr), system);
    EXPECT_EQ(&platform::GetClock(), system) << "null restores the system clock";
}

TEST(VirtualMemoryTest, ReservedPagesBecomeUsableOnceCommitted)
{
    const size_t page = platform::GetPageSize();
    ASSERT_GT(page, 0u);
    // A power of two has a single bit set, so clearing its lowest bit leaves zero.
    EXPECT_EQ(page & (page - 1), 0u);
    const size_t size = 64 * page;
    auto* base = static_cast<char*>(platform::ReserveVirtualMemory(size));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % page, 0u);
    // An unaligned range commits every page it touches.
    ASSERT_TRUE(platform::CommitVirtualMemory(base + 3 * page + 100, page));
    // The range began 100 bytes into page 3 and ended in page 4, so both pages must be writable to
    // their last byte.
    std::memset(base + 3 * page, 0x11, 2 * page);
    EXPECT_EQ(base[5 * page - 1], 0x11);
    EXPECT_FALSE(platform::CommitVirtualMemory(nullptr, page));
    EXPECT_FALSE(platform::CommitVirtualMemory(base, 0));
    platform::ReleaseVirtualMemory(base, size);

    EXPECT_EQ(platform::ReserveVirtualMemory(0), nullptr);
    auto* block = static_cast<unsigned char*>(platform::AllocateVirtualMemory(3 * page));
    ASSERT_NE(block, nullptr);
    // Allocated pages are usable without a separate commit and start out as zeros.
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[3 * page - 1], 0);
    block[page] = 9;
    platform::ReleaseVirtualMemory(block, 3 * page);
}

} // namespace
