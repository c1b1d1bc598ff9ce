/*
 * Checks a fixed-capacity array at its limits, where appending to a full list, indexing outside
 * the filled part and removing at a bad index must leave the contents alone and report it through
 * the return value.
 */
#include "game/FixedArray.h"

#include <gtest/gtest.h>

namespace {

TEST(FixedArrayTest, AppendStopsAtTheCapacityAndElementsStayInRange)
{
    FixedArray<uint32_t, 3> list;
    struct Step
    {
        uint32_t item;
        int32_t count;
    };
    // The fourth and fifth appends find the list full, so the count stays 3.
    const Step steps[] = {{10, 1}, {20, 2}, {30, 3}, {40, 3}, {50, 3}};
    for (const Step& s : steps)
        EXPECT_EQ(list.Append(s.item), s.count) << s.item;

    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_NE(list.ElementAt(i), nullptr);
        EXPECT_EQ(*list.ElementAt(i), 10u * static_cast<uint32_t>(i + 1));
    }
    EXPECT_EQ(list.ElementAt(3), nullptr);
    EXPECT_EQ(list.ElementAt(-1), nullptr);

    list.Clear();
    EXPECT_EQ(list.ElementAt(0), nullptr);
    EXPECT_EQ(list.Append(7), 1);
}

TEST(FixedArrayTest, RemoveSwapMovesTheLastItemIntoTheGap)
{
    FixedArray<uint32_t, 4> list;
    for (uint32_t item : {1u, 2u, 3u, 4u})
        list.Append(item);
    EXPECT_FALSE(list.RemoveSwap(4));
    EXPECT_FALSE(list.RemoveSwap(-1));
    // {1, 2, 3, 4} becomes {1, 4, 3}: order is not kept.
    EXPECT_TRUE(list.RemoveSwap(1));
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(*list.ElementAt(0), 1u);
    EXPECT_EQ(*list.ElementAt(1), 4u);
    EXPECT_EQ(*list.ElementAt(2), 3u);
    EXPECT_TRUE(list.RemoveSwap(2));
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.Append(9), 3);
}

} // namespace
