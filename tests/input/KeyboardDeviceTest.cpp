/*
 * Checks how KeyboardDevice turns raw key states into presses, releases, times, a modifier word
 * and numpad aliases. Tests set keys on the scripted backend and call Frame, which passes the
 * elapsed time to Update. Key state carries over from one frame to the next, so the sequence of
 * frames in a test is part of its expected numbers. Key queries may take a modifier mask too, and
 * both the key and the mask must fit for a positive answer.
 */
#include "input/KeyboardDevice.h"
#include "platform/input/ScriptedInputBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

namespace K = platform::KeyCode;

// Device ids run from 30 to 130 and are separate from the platform codes given to SetKey.
constexpr int32_t KeyboardDeviceKeyA = 30;
constexpr int32_t Key8 = 64;
constexpr int32_t KeyInsert = 104;
constexpr int32_t KeyEscape = 98;

class KeyboardDeviceTest : public ::testing::Test {
protected:
    // No frame runs here, so the first Frame of a test is the one that attaches the keyboard.
    void SetUp() override { keyboard.Initialize(&backend); }

    void Frame(float dt = 0.1f) { keyboard.Update(dt); }

    platform::ScriptedInputBackend backend;
    KeyboardDevice keyboard;
};

TEST_F(KeyboardDeviceTest, HeldKeyPressesOnceGrowsHeldTimeAndReleasesOnce)
{
    Frame();
    EXPECT_TRUE(keyboard.IsAttached());
    EXPECT_TRUE(keyboard.WasJustConnected());
    backend.SetKey(K::A, true);
    Frame();
    EXPECT_FALSE(keyboard.WasJustConnected());
    EXPECT_TRUE(keyboard.WasPressed(KeyboardDeviceKeyA, 0));
    EXPECT_TRUE(keyboard.IsDown(KeyboardDeviceKeyA, 0));
    EXPECT_FALSE(keyboard.IsHeld(KeyboardDeviceKeyA, 0));
    // In the press frame the down time is still 0, and the up time is a constant instead of a
    // duration.
    EXPECT_EQ(keyboard.GetUpTime(KeyboardDeviceKeyA, 0), KeyUpTimeWhileDown);

    Frame(0.1f);
    EXPECT_FALSE(keyboard.WasPressed(KeyboardDeviceKeyA, 0));
    // Down time starts counting in the frame after the press: 0.1 here, which is not yet held, and
    // 0.2 after the next frame, which is.
    EXPECT_FLOAT_EQ(keyboard.GetDownTime(KeyboardDeviceKeyA, 0), 0.1f);
    EXPECT_FALSE(keyboard.IsHeld(KeyboardDeviceKeyA, 0));
    Frame(0.1f);
    EXPECT_TRUE(keyboard.IsHeld(KeyboardDeviceKeyA, 0));

    backend.SetKey(K::A, false);
    Frame(0.1f);
    EXPECT_TRUE(keyboard.WasReleased(KeyboardDeviceKeyA));
    EXPECT_TRUE(keyboard.IsUp(KeyboardDeviceKeyA));
    // Both times are 0 in the release frame. Up time grows from the next frame on, so a step of
    // 0.25 gives exactly 0.25.
    EXPECT_EQ(keyboard.GetDownTime(KeyboardDeviceKeyA, 0), 0.0f);
    EXPECT_EQ(keyboard.GetUpTime(KeyboardDeviceKeyA, 0), 0.0f);
    Frame(0.25f);
    EXPECT_FALSE(keyboard.WasReleased(KeyboardDeviceKeyA));
    EXPECT_FLOAT_EQ(keyboard.GetUpTime(KeyboardDeviceKeyA, 0), 0.25f);

    InputEventEntry events[4] = {};
    ASSERT_TRUE(keyboard.GetButton(KeyboardDeviceKeyA)->CopyEventHistory(events, 4, 2));
    // One press and one release make two events, so a request for three fails. The newest comes
    // first: 1 is the release and 2 the press before it.
    EXPECT_FALSE(keyboard.GetButton(KeyboardDeviceKeyA)->CopyEventHistory(events, 4, 3));
    EXPECT_EQ(events[0].event, 1);
    EXPECT_EQ(events[1].event, 2);
}

TEST_F(KeyboardDeviceTest, OutOfRangeIdsHaveNoKey)
{
    Frame();
    // 29 and 131 lie just outside the valid ids. A missing key is neither down nor up, and its up
    // time is 0.
    for (const int32_t id : {0, 29, 131, -5}) {
        EXPECT_EQ(keyboard.GetButton(id), nullptr);
        EXPECT_FALSE(keyboard.IsDown(id, 0));
        EXPECT_FALSE(keyboard.IsUp(id));
        EXPECT_EQ(keyboard.GetUpTime(id, 0), 0.0f);
    }
    EXPECT_TRUE(keyboard.IsUp(130));
}

TEST_F(KeyboardDeviceTest, ModifierWordAndMatch)
{
    struct Case
    {
        uint8_t key; // 0: none
        uint32_t modifiers;
    };
    // Bit 0x1 is set in every case and 0x2 only when no modifier is held. Each modifier key then
    // has its own bit, from 0x4 for left shift to 0x80 for right alt: right shift gives 0x1 + 0x8
    // = 0x9.
    for (const Case& c : {Case{0, 0x3}, Case{K::LeftShift, 0x5}, Case{K::RightShift, 0x9}, Case{K::LeftControl, 0x11},
                          Case{K::RightControl, 0x21}, Case{K::LeftAlt, 0x41}, Case{K::RightAlt, 0x81}}) {
        // The backend keeps keys down until told otherwise, so each case starts by letting go of
        // all of them.
        std::fill(std::begin(backend.keys), std::end(backend.keys), uint8_t{0});
        if (c.key != 0)
            backend.SetKey(c.key, true);
        Frame();
        EXPECT_EQ(keyboard.GetModifiers(), c.modifiers) << int(c.key);
    }

    struct MatchCase
    {
        uint8_t held; // 0: none
        uint32_t mask;
        bool match;
    };
    // A mask is not compared bit by bit with the word. 0x4 is met by either shift, and 0x1 by
    // anything. 0x2 alone demands that no modifier is held, but together with other bits it
    // forbids only those: 0x6 fails with a shift and passes with control. 0x100 lies above the key
    // bits and does not stop a match.
    const MatchCase matches[] = {
        {0, 0x0, true},           {K::LeftShift, 0x1, true},     {0, 0x2, true},
        {K::LeftAlt, 0x2, false}, {K::RightShift, 0x6, false},   {K::LeftShift, 0x6, false},
        {0, 0x6, true},           {K::LeftControl, 0x6, true},   {K::RightShift, 0x4, true},
        {0, 0x4, false},          {K::RightControl, 0x10, true}, {K::LeftAlt, 0x34, false},
        {K::LeftAlt, 0x40, true}, {K::LeftAlt, 0x100, true},
    };
    for (const MatchCase& c : matches) {
        std::fill(std::begin(backend.keys), std::end(backend.keys), uint8_t{0});
        if (c.held != 0)
            backend.SetKey(c.held, true);
        Frame();
        EXPECT_EQ(keyboard.ModifiersMatch(c.mask), c.match) << int(c.held) << " mask " << c.mask;
    }

    // The mask of a key test is the modifier test.
    std::fill(std::begin(backend.keys), std::end(backend.keys), uint8_t{0});
    backend.SetKey(K::Escape, true);
    backend.SetKey(K::LeftShift, true);
    Frame();
    EXPECT_TRUE(keyboard.IsDown(KeyEscape, 0x4));
    // Escape is down, but 0x6 asks for no shift. A mask that does not fit makes the query fail,
    // and below it turns the down time into 0.
    EXPECT_FALSE(keyboard.IsDown(KeyEscape, 0x6));
    EXPECT_FALSE(keyboard.WasPressed(KeyEscape, 0x10));
    EXPECT_EQ(keyboard.GetDownTime(KeyEscape, 0x10), 0.0f);
}

TEST_F(KeyboardDeviceTest, NumpadTwins)
{
    // Only the numpad key in held is pressed; down is what the main key's id must then answer.
    struct Case
    {
        bool alias;
        bool numLock;
        int32_t id;
        uint32_t mask;
        uint8_t held;
        bool down;
    };
    // Num lock chooses the twin: Keypad0 acts as Insert when it is off and not when it is on,
    // while Keypad8 acts as the digit 8 only when it is on. Multiply and plus stand for shifted
    // characters of the main keys, so they match only when the mask asks for shift, although no
    // shift is held.
    const Case cases[] = {
        {true, false, KeyInsert, 0, K::Keypad0, true},
        {false, false, KeyInsert, 0, K::Keypad0, false},
        {true, true, KeyInsert, 0, K::Keypad0, false},
        {true, false, Key8, 0xC, K::KeypadMultiply, true},
        {true, false, Key8, 0x0, K::KeypadMultiply, false},
        {true, true, Key8, 0, K::Keypad8, true},
        {true, false, Key8, 0, K::Keypad8, false},
        {true, true, 76, 0, K::KeypadPeriod, true},
        {true, false, 105, 0, K::KeypadPeriod, true},
        {true, false, 106, 0, K::Keypad7, true},
        {true, false, 107, 0, K::Keypad1, true},
        {true, false, 108, 0, K::Keypad9, true},
        {true, false, 109, 0, K::Keypad3, true},
        {true, false, 127, 0, K::Keypad8, true},
        {true, false, 128, 0, K::Keypad2, true},
        {true, false, 129, 0, K::Keypad4, true},
        {true, false, 130, 0, K::Keypad6, true},
        {true, true, 67, 0, K::KeypadMinus, true},
        {true, false, 72, 0, K::KeypadDivide, true},
        {true, true, 97, 0, K::KeypadEnter, true},
        {true, false, 68, 0x4, K::KeypadPlus, true},
        {true, false, 68, 0, K::KeypadPlus, false},
        {true, false, KeyboardDeviceKeyA, 0, K::Keypad0, false},
    };
    for (const Case& c : cases) {
        keyboard.ResetAll();
        std::fill(std::begin(backend.keys), std::end(backend.keys), uint8_t{0});
        // Set after ResetAll, because ResetAll switches aliasing off.
        keyboard.SetNumpadAlias(c.alias);
        backend.numLock = c.numLock;
        backend.SetKey(c.held, true);
        Frame();
        EXPECT_EQ(keyboard.IsDown(c.id, c.mask), c.down) << c.id << " lock " << c.numLock;
        EXPECT_EQ(keyboard.WasPressed(c.id, c.mask), c.down) << c.id;
        // IsUp looks at the key alone and ignores the twin, so IsDown and IsUp can both be true
        // for one id.
        EXPECT_EQ(keyboard.IsUp(c.id), true) << c.id; // the key itself is up
    }
}

TEST_F(KeyboardDeviceTest, NumpadTwinTimesTakeTheLargerDownAndSmallerUpTime)
{
    keyboard.SetNumpadAlias(true);
    backend.SetKey(K::Insert, true);
    Frame(0.1f);
    backend.SetKey(K::Keypad0, true);
    Frame(0.1f);
    Frame(0.1f);
    // Insert went down one frame before Keypad0, so their times are 0.2 and 0.1, and the larger is
    // reported.
    EXPECT_FLOAT_EQ(keyboard.GetDownTime(KeyInsert, 0), 0.2f);
    EXPECT_EQ(keyboard.GetUpTime(KeyInsert, 0), KeyUpTimeWhileDown);

    backend.SetKey(K::Insert, false);
    Frame(0.1f);
    // Insert is up with a down time of 0, but Keypad0 has now reached 0.2. The down queries follow
    // the twin, while WasReleased and IsUp follow Insert itself.
    EXPECT_FLOAT_EQ(keyboard.GetDownTime(KeyInsert, 0), 0.2f);
    EXPECT_TRUE(keyboard.IsDown(KeyInsert, 0));
    EXPECT_TRUE(keyboard.WasReleased(KeyInsert));
    EXPECT_TRUE(keyboard.IsUp(KeyInsert));
    backend.SetKey(K::Keypad0, false);
    Frame(0.1f);
    Frame(0.1f);
    // Insert has been up for 0.2 and Keypad0 for 0.1, and the smaller is reported.
    EXPECT_FLOAT_EQ(keyboard.GetUpTime(KeyInsert, 0), 0.1f);
    keyboard.ResetAll();
    EXPECT_FALSE(keyboard.GetNumpadAlias());
}

// A failed read freezes the last key values. The release of A happens while the keyboard is lost,
// so it stays unseen until reads work again and is reported then. Each failed frame makes one
// attempt to acquire the device.
TEST_F(KeyboardDeviceTest, LostKeyboardKeepsValuesAndIsAcquiredAgain)
{
    backend.SetKey(K::A, true);
    Frame();
    backend.keyboardReads = false;
    backend.SetKey(K::A, false);
    const int32_t acquires = backend.keyboardAcquires;
    Frame();
    EXPECT_FALSE(keyboard.IsAttached());
    EXPECT_TRUE(keyboard.WasJustDisconnected());
    EXPECT_TRUE(keyboard.IsDown(KeyboardDeviceKeyA, 0));
    EXPECT_FALSE(keyboard.WasReleased(KeyboardDeviceKeyA));
    EXPECT_EQ(backend.keyboardAcquires, acquires + 1);
    Frame();
    EXPECT_FALSE(keyboard.WasJustDisconnected());

    backend.keyboardReads = true;
    Frame();
    EXPECT_TRUE(keyboard.WasJustConnected());
    EXPECT_TRUE(keyboard.WasReleased(KeyboardDeviceKeyA));
}

TEST_F(KeyboardDeviceTest, ResetsAndShutdown)
{
    backend.SetKey(K::A, true);
    backend.SetKey(K::LeftShift, true);
    Frame();
    Frame();
    // With true, keys and modifiers stay as they are and only the times restart.
    keyboard.Reset(true);
    EXPECT_TRUE(keyboard.IsDown(KeyboardDeviceKeyA, 0));
    EXPECT_EQ(keyboard.GetDownTime(KeyboardDeviceKeyA, 0), 0.0f);
    EXPECT_EQ(keyboard.GetModifiers(), 0x5u);

    keyboard.Reset(false);
    // The word is 0 here, not the idle 0x3, which only the next Update computes.
    EXPECT_EQ(keyboard.GetModifiers(), 0u);
    EXPECT_TRUE(keyboard.IsUp(KeyboardDeviceKeyA));
    Frame();
    EXPECT_TRUE(keyboard.WasPressed(KeyboardDeviceKeyA, 0)); // still held: pressed again

    keyboard.Shutdown();
    EXPECT_EQ(backend.keyboardCloses, 1);
    // Updating after Shutdown is allowed and must not attach the keyboard again.
    Frame();
    EXPECT_FALSE(keyboard.IsAttached());
}

// A keyboard that does not open is never acquired, and its keys stay unread. Update still computes
// the modifier word, giving the idle value 0x1 + 0x2 = 0x3.
TEST(KeyboardDeviceNoDeviceTest, NeverAttachesButComputesModifiers)
{
    platform::ScriptedInputBackend backend;
    backend.keyboardOpens = false;
    KeyboardDevice keyboard;
    keyboard.Initialize(&backend);
    backend.SetKey(K::A, true);
    keyboard.Update(0.1f);
    EXPECT_FALSE(keyboard.IsAttached());
    EXPECT_FALSE(keyboard.IsDown(KeyboardDeviceKeyA, 0));
    EXPECT_EQ(keyboard.GetModifiers(), 0x3u);
    EXPECT_EQ(backend.keyboardAcquires, 0);

    KeyboardDevice withoutBackend;
    withoutBackend.Initialize(nullptr);
    withoutBackend.Update(0.1f);
    EXPECT_FALSE(withoutBackend.IsAttached());
}

} // namespace
