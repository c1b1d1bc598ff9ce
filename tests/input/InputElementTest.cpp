/*
 * Checks the input elements and the history ring they record into. Setters store the current value
 * and can also push a time-stamped entry; copy calls return entries newest first, chosen by count
 * or by age against the engine clock, and gesture matching reads a stick's direction history.
 * Tests that depend on age create an EngineClock first and advance it by hand, so the ages do not
 * depend on how fast the test runs.
 */
#include "input/InputButton.h"
#include "input/InputConstants.h"
#include "input/InputPointer.h"
#include "input/InputStick.h"
#include "input/VIMotionSensorState.h"
#include "tests/input/EngineClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The short ring holds 16 entries. Push answers true while there is room; after that it still
// stores the entry but overwrites the oldest and answers false. After 20 pushes, 0 to 3 are gone,
// so At(0), the oldest, is 4 and the newest is 19.
TEST(InputHistoryTest, FullRingKeepsNewestAndCopiesNewestFirst)
{
    InputHistory<InputValueEntry> ring;
    ring.Init(InputHistoryShort);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(ring.Push({static_cast<float>(i), 0.0f}));
    for (int i = 16; i < 20; ++i)
        EXPECT_FALSE(ring.Push({static_cast<float>(i), 0.0f}));
    ASSERT_EQ(ring.GetCount(), 16);
    EXPECT_EQ(ring.At(0).value, 4.0f);
    EXPECT_EQ(ring.Newest().value, 19.0f);

    InputValueEntry out[32] = {};
    ASSERT_TRUE(ring.CopyNewest(out, 32, 16));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i].value, static_cast<float>(19 - i));

    struct Case
    {
        int32_t max;
        int32_t n;
        bool result;
    };
    // A copy fails as a whole when n is negative, above the 16 stored entries or above max; asking
    // for 0 succeeds.
    for (const Case& c :
         {Case{32, 17, false}, Case{32, -1, false}, Case{4, 5, false}, Case{4, 4, true}, Case{32, 0, true}})
        EXPECT_EQ(ring.CopyNewest(out, c.max, c.n), c.result) << c.max << " " << c.n;
}

TEST(InputHistoryTest, ClearEmptiesAndUnallocatedRingRecordsNothing)
{
    InputHistory<InputEventEntry> ring;
    // Before Init the ring has no capacity, so here false means that nothing was stored.
    EXPECT_FALSE(ring.Push({2, 0.0f}));
    EXPECT_EQ(ring.GetCapacity(), 0);
    ring.Init(InputHistoryShort);
    ring.Push({2, 0.0f});
    ring.Clear(true);
    EXPECT_EQ(ring.GetCount(), 0);
    InputEventEntry out[1];
    EXPECT_FALSE(ring.CopyWindow(out, 1, 100.0f));
}

TEST(InputHistoryTest, WindowCopiesTheNewestEntriesInsideIt)
{
    EngineClock clock;
    clock.Advance(1.0);
    InputHistory<InputValueEntry> ring;
    ring.Init(InputHistoryLong);
    const float now = clock.Now();
    // Time stamps run from now - 0.4 for value 0 up to now for value 4.
    for (int i = 0; i < 5; ++i)
        ring.Push({static_cast<float>(i), now - static_cast<float>(4 - i) * 0.1f});

    InputValueEntry out[8] = {};
    ASSERT_TRUE(ring.CopyWindow(out, 8, 10.0f)); // covers every entry
    EXPECT_EQ(out[0].value, 4.0f);
    EXPECT_EQ(out[4].value, 0.0f);
    EXPECT_EQ(out[5].value, 0.0f);

    InputValueEntry few[3] = {};
    ASSERT_TRUE(ring.CopyWindow(few, 3, 10.0f)); // at most max
    EXPECT_EQ(few[2].value, 2.0f);

    clock.Advance(5.0);
    // A ring whose entries are all too old still answers true, unlike an empty one. The nines show
    // that the buffer was left alone.
    InputValueEntry none[2] = {{9.0f, 9.0f}, {9.0f, 9.0f}};
    EXPECT_TRUE(ring.CopyWindow(none, 2, 1.0f)); // covers none
    EXPECT_EQ(none[0].value, 9.0f);
}

TEST(StickDirectionBitsTest, Thresholds)
{
    struct Case
    {
        float x;
        float y;
        int32_t bits;
    };
    // Bits are left 1, right 2, up 4 and down 8, so (0.2, -0.2) gives 2 | 8 = 10. The limit itself
    // counts for right, up and down but not for left: -0.2 gives 0 and -0.21 gives 1.
    const Case cases[] = {
        {0.2f, -0.2f, 10}, {-0.2f, 0.19f, 0}, {-0.21f, 0.0f, 1}, {0.0f, 0.2f, 4},
        {0.0f, -0.19f, 0}, {-1.0f, 1.0f, 5},  {1.0f, -1.0f, 10}, {0.0f, 0.0f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StickDirectionBits(c.x, c.y), c.bits) << c.x << " " << c.y;
}

TEST(InputStickTest, DirectionHistoryRecordsChangesOnly)
{
    InputStick stick;
    stick.SetXY(-1.0f, 0.0f);
    // Still left, so no direction entry is added, while both axes record the sample: two
    // directions but three values per axis.
    stick.SetXY(-0.8f, 0.1f);
    stick.SetXY(0.0f, 0.0f);
    InputDirectionEntry out[4] = {};
    EXPECT_FALSE(stick.CopyDirectionHistory(out, 4, 3));
    ASSERT_TRUE(stick.CopyDirectionHistory(out, 4, 2));
    EXPECT_EQ(out[0].code, 0);
    EXPECT_EQ(out[1].code, InputDirection::Left);
    EXPECT_EQ(stick.GetAxis(0), 0.0f);

    InputValueEntry axis[4] = {};
    EXPECT_TRUE(stick.CopyAxisHistory(axis, 4, 3, 0));
    EXPECT_EQ(axis[2].value, -1.0f);
    EXPECT_TRUE(stick.CopyAxisHistory(axis, 4, 3, 1));
    EXPECT_EQ(axis[1].value, 0.1f);
    EXPECT_FALSE(stick.CopyAxisHistory(axis, 4, 1, 2));
    EXPECT_FALSE(stick.CopyAxisHistoryWindow(axis, 4, 1.0f, -1));
}

TEST(InputStickTest, DirectionTimesRestartOnChange)
{
    InputStick stick;
    // The old direction has to be read before SetXY, since AdvanceDirectionTimes compares it with
    // the new one. The frame of the change already counts: 0.1 + 0.1 = 0.2 for right, then 0.1 for
    // centred.
    int32_t previous = stick.GetDirection();
    stick.SetXY(1.0f, 0.0f);
    stick.AdvanceDirectionTimes(previous, 0.1f);
    previous = stick.GetDirection();
    stick.SetXY(1.0f, 0.0f);
    stick.AdvanceDirectionTimes(previous, 0.1f);
    EXPECT_FLOAT_EQ(stick.GetDirectionTime(), 0.2f);
    previous = stick.GetDirection();
    stick.SetXY(0.0f, 0.0f);
    stick.AdvanceDirectionTimes(previous, 0.1f);
    EXPECT_EQ(stick.GetDirectionTime(), 0.0f);
    EXPECT_FLOAT_EQ(stick.GetCentredTime(), 0.1f);
}

TEST(GestureTest, TokenCodes)
{
    struct Case
    {
        const char* token;
        int32_t code;
    };
    for (const Case& c : {Case{"C", 0}, Case{"l", 1}, Case{"Ur", 6}, Case{"IDR", 26}, Case{"odl", 41}, Case{"X", -1},
                          Case{"IUDR", -1}, Case{"", -1}, Case{"UU", -1}})
        EXPECT_EQ(GestureTokenCode(c.token, static_cast<int32_t>(std::char_traits<char>::length(c.token))), c.code)
            << c.token;
}

TEST(GestureTest, MatchOverDirectionHistory)
{
    EngineClock clock;
    clock.Advance(1.0);
    InputStick empty;
    EXPECT_FALSE(empty.MatchGesture("", 10.0f, false, 1));

    // Directions recorded: left, centre, right, centre (the newest is never examined).
    InputStick stick;
    stick.SetXY(-1.0f, 0.0f);
    stick.SetXY(0.0f, 0.0f);
    stick.SetXY(1.0f, 0.0f);
    stick.SetXY(0.0f, 0.0f);

    struct Case
    {
        const char* pattern;
        bool exact;
        int32_t minCount;
        bool result;
    };
    // Left, centre and right are examined. L,R matches across the centre, while L,C,R,C fails
    // because its last C would need the newest entry. A minimum count of 3 passes and 4 fails for
    // the same reason.
    const Case cases[] = {
        {"", true, 1, true},     {"L,R", true, 1, true},   {"R,L", true, 1, false},     {"l,,r", true, 1, true},
        {"Q", false, 1, false},  {"C", false, 3, true},    {"C", false, 4, false},      {"C", true, 1, true},
        {"UL", false, 1, false}, {"L,C,R", true, 1, true}, {"L,C,R,C", true, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stick.MatchGesture(c.pattern, 10.0f, c.exact, c.minCount), c.result) << c.pattern;

    clock.Advance(20.0);
    EXPECT_FALSE(stick.MatchGesture("C", 1.0f, false, 1)); // every entry is older than the window
    // The empty pattern ignores the window and needs only some history, which is why it failed on
    // the stick without entries.
    EXPECT_TRUE(stick.MatchGesture("", 1.0f, false, 1));
}

TEST(InputButtonTest, SettersRecordAndResetsClear)
{
    InputButton button;
    EXPECT_EQ(button.GetKind(), InputElementKind_Button);
    button.SetEvent(2);
    button.SetValue(1.0f);
    button.SetEvent(0);
    button.SetEvent(2);
    button.SetHeldTime(0.5f);
    button.SetReleasedTime(0.25f);
    InputEventEntry events[4] = {};
    EXPECT_TRUE(button.CopyEventHistory(events, 4, 2)); // the 0 event is not recorded
    EXPECT_FALSE(button.CopyEventHistory(events, 4, 3));

    // Reset(true) clears the held time but keeps event, value and released time; Reset(false)
    // clears those and the histories too.
    button.Reset(true);
    EXPECT_EQ(button.GetEvent(), 2);
    EXPECT_EQ(button.GetValue(), 1.0f);
    EXPECT_EQ(button.GetHeldTime(), 0.0f);
    EXPECT_EQ(button.GetReleasedTime(), 0.25f);

    button.Reset(false);
    EXPECT_EQ(button.GetEvent(), 0);
    EXPECT_EQ(button.GetValue(), 0.0f);
    EXPECT_EQ(button.GetReleasedTime(), 0.0f);
    EXPECT_FALSE(button.CopyEventHistory(events, 4, 1));
    InputValueEntry values[1];
    EXPECT_FALSE(button.CopyValueHistoryWindow(values, 1, 100.0f));

    button.SetValue(1.0f);
    button.SetEvent(2);
    button.BeginFrame();
    EXPECT_EQ(button.GetEvent(), 0);
    EXPECT_EQ(button.GetValue(), 0.0f);
}

TEST(InputPointerTest, ResetKeepsPositionWhenAskedAndTheSensorStaysEmpty)
{
    InputPointer pointer;
    EXPECT_EQ(pointer.GetKind(), InputElementKind_Pointer);
    pointer.SetPosition(0.25f, 0.75f);
    pointer.SetSecondPair(1.0f, 2.0f);
    pointer.SetScalar(3.0f);
    // Neither BeginFrame nor Reset(true) touches the position or its recorded entry.
    pointer.BeginFrame();
    pointer.Reset(true);
    float x = 0.0f;
    float y = 0.0f;
    pointer.GetPosition(x, y);
    EXPECT_EQ(x, 0.25f);
    EXPECT_EQ(y, 0.75f);
    InputPositionEntry positions[2] = {};
    EXPECT_TRUE(pointer.CopyPositionHistory(positions, 2, 1));
    pointer.Reset(false);
    pointer.GetSecondPair(x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(pointer.GetScalar(), 0.0f);
    EXPECT_FALSE(pointer.CopyPositionHistory(positions, 2, 1));

    VIMotionSensorState sensor;
    EXPECT_EQ(sensor.GetKind(), InputElementKind_MotionSensor);
    // Filled with ones, so a 0 shows that GetState wrote the element.
    int32_t state[5] = {1, 1, 1, 1, 1};
    sensor.GetState(state);
    EXPECT_EQ(state[4], 0);
    EXPECT_FALSE(sensor.MatchGesture("", 1.0f, false, 0));
    InputButton button;
    EXPECT_FALSE(button.MatchGesture("", 1.0f, false, 0));
}

} // namespace
