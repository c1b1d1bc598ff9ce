/*
 * Checks the table of service pointers: a slot that is empty is filled from its default on first
 * use, and Install, Drop and the reset change what it answers afterwards. The tests work on a
 * table type of their own and reach its first slot through First, which supplies DefaultCounter as
 * the fallback.
 */
#include "engine/services/ServiceTable.h"

#include <gtest/gtest.h>

namespace {

struct Counter
{
    int m_value = 0;
};

int g_defaultsMade = 0;

// The count goes up on each call, while the static object is built only once. A count of 1 after
// two lookups therefore shows that the second was answered from the slot.
Counter& DefaultCounter()
{
    static Counter counter;
    ++g_defaultsMade;
    return counter;
}

// A table of its own, so that the process's services stay as they are.
struct TwoSlotTable
{
    Counter* m_first = nullptr;
    Counter* m_second = nullptr;
};

class ServiceTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetServiceTableForTests<TwoSlotTable>();
        g_defaultsMade = 0;
    }
    // The slots are plain pointers, so emptying them here keeps a pointer to a test's local
    // Counter from outliving that test.
    void TearDown() override { ResetServiceTableForTests<TwoSlotTable>(); }

    static Counter& First() { return ServiceOf(&TwoSlotTable::m_first, DefaultCounter); }
};

TEST_F(ServiceTableTest, AnEmptySlotTakesTheDefaultOnceAndKeepsIt)
{
    Counter& first = First();
    EXPECT_EQ(&First(), &first);
    EXPECT_EQ(g_defaultsMade, 1);
    EXPECT_EQ(ServicesOf<TwoSlotTable>().m_first, &first);
    EXPECT_EQ(ServicesOf<TwoSlotTable>().m_second, nullptr);
}

TEST_F(ServiceTableTest, AnInstalledServiceIsAnsweredUntilNullPutsTheDefaultBack)
{
    Counter& original = First();
    Counter replacement;
    EXPECT_EQ(InstallService(&TwoSlotTable::m_first, &replacement), &original);
    EXPECT_EQ(&First(), &replacement);
    // Installing null returns the service that was there and leaves the slot to its default, which
    // is the same static object as before.
    EXPECT_EQ(InstallService(&TwoSlotTable::m_first, nullptr), &replacement);
    EXPECT_EQ(&First(), &original);
}

TEST_F(ServiceTableTest, TheResetEmptiesEverySlotAndTheDefaultsAnswerAgain)
{
    Counter& original = First();
    Counter a;
    Counter b;
    InstallService(&TwoSlotTable::m_first, &a);
    InstallService(&TwoSlotTable::m_second, &b);
    ResetServiceTableForTests<TwoSlotTable>();
    EXPECT_EQ(ServicesOf<TwoSlotTable>().m_first, nullptr);
    EXPECT_EQ(ServicesOf<TwoSlotTable>().m_second, nullptr);
    EXPECT_EQ(&First(), &original);
}

TEST_F(ServiceTableTest, DropTakesOutOnlyTheServiceItNames)
{
    Counter& original = First();
    Counter replacement;
    InstallService(&TwoSlotTable::m_first, &replacement);
    // Dropping a service that is not the one in the slot changes nothing, so a late drop by an old
    // owner cannot remove its successor.
    DropService(&TwoSlotTable::m_first, &original);
    EXPECT_EQ(&First(), &replacement);
    DropService(&TwoSlotTable::m_first, &replacement);
    EXPECT_EQ(ServicesOf<TwoSlotTable>().m_first, nullptr);
    EXPECT_EQ(&First(), &original);
}

} // namespace
