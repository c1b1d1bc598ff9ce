/*
 * Checks how MouseDevice handles buttons, wheel, motion, the cursor and relative mode. Frame
 * updates the keyboard before the mouse, because mouse button queries test their mask against the
 * keyboard's modifiers. Motion is read as a stick with axes and directions, whereas the pointer
 * position is a fraction of the client area. Cursor calls show up in the backend's log, which
 * tests clear whenever only later calls should count.
 */
#include "input/MouseDevice.h"
#include "platform/input/ScriptedInputBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

namespace {

// A button's id is 20 plus its raw index. 19, used further down, is the id of the motion and not a
// button.
constexpr int32_t Button1 = 20;
constexpr int32_t Button2 = 21;

class MouseDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The client area is 640 by 480 with its corner at (100, 50), so a mix-up of screen and
        // client coordinates changes the results.
        backend.clientRect = {100, 50, 740, 530};
        keyboard.Initialize(&backend);
        mouse.SetKeyboard(&keyboard);
        mouse.Initialize(&backend);
        // Initialize logs its own cursor calls, which would otherwise spoil the comparisons of
        // whole logs.
        backend.log.clear();
    }

    void Frame(float dt = 0.1f)
    {
        keyboard.Update(dt);
        mouse.Update(dt);
    }

    // Finds the line anywhere in the log, so a check that something did not happen needs the log
    // cleared first.
    bool Logged(const std::string& line) const
    {
        return std::find(backend.log.begin(), backend.log.end(), line) != backend.log.end();
    }

    platform::ScriptedInputBackend backend;
    KeyboardDevice keyboard;
    MouseDevice mouse;
};

TEST(MouseDeviceInitTest, CentresThePointerInTheClientArea)
{
    platform::ScriptedInputBackend backend;
    backend.clientRect = {100, 50, 740, 530};
    MouseDevice mouse;
    mouse.Initialize(&backend);
    EXPECT_EQ(mouse.GetSpeed(), 1);
    EXPECT_TRUE(mouse.IsPointerShown());
    // The centre is ((100 + 740) / 2, (50 + 530) / 2) = (420, 290) in screen coordinates.
    const std::vector<std::string> expected = {"SetCursorPosition 420 290", "ClipCursor 100 50 740 530",
                                               "ShowCursor 1"};
    EXPECT_EQ(backend.log, expected);
    float x = 0.0f;
    float y = 0.0f;
    mouse.GetPointer().GetPosition(x, y);
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, 0.5f);
}

TEST_F(MouseDeviceTest, ButtonsPressReleaseAndTimes)
{
    Frame();
    EXPECT_TRUE(mouse.WasJustConnected());
    backend.mouse.buttons[0] = 0x80;
    Frame();
    EXPECT_TRUE(mouse.WasPressed(Button1, 0));
    EXPECT_EQ(mouse.GetButton(Button1)->GetEvent(), 2);
    EXPECT_TRUE(Logged("ClipCursor 100 50 740 530")); // button 1 clips the cursor
    EXPECT_EQ(mouse.GetUpTime(Button1, 0), 0.0f);
    // The press frame already counts towards the down time, so it is 0.1 here, where a key would
    // report 0. The up time in the release frame works the same way.
    EXPECT_FLOAT_EQ(mouse.GetDownTime(Button1, 0), 0.1f);
    Frame();
    EXPECT_FALSE(mouse.WasPressed(Button1, 0));
    EXPECT_TRUE(mouse.IsHeld(Button1, 0));
    backend.mouse.buttons[0] = 0;
    Frame();
    EXPECT_TRUE(mouse.WasReleased(Button1));
    EXPECT_EQ(mouse.GetButton(Button1)->GetEvent(), 1);
    EXPECT_FLOAT_EQ(mouse.GetUpTime(Button1, 0), 0.1f);

    // A press in the first frame after a reset sets the mask without an event.
    mouse.ResetAll();
    backend.log.clear();
    backend.mouse.buttons[1] = 0x80;
    Frame();
    EXPECT_TRUE(mouse.WasPressed(Button2, 0));
    EXPECT_EQ(mouse.GetButton(Button2)->GetEvent(), 0);
    EXPECT_FALSE(Logged("ClipCursor 100 50 740 530"));

    // 19 and 30 lie just outside the button ids, and such ids are neither down nor up.
    for (const int32_t id : {19, 30, 0})
        EXPECT_FALSE(mouse.IsDown(id, 0) || mouse.IsUp(id) || mouse.WasPressed(id, 0));
}

// The wheel has no lasting state: a frame with movement reads as a press, and the next one without
// it as the release. Only the sign counts, so -1 is as good a press as 120.
TEST_F(MouseDeviceTest, WheelCountsAsAButtonForOneFrame)
{
    Frame();
    backend.mouse.wheel = 120;
    Frame();
    EXPECT_TRUE(mouse.WasPressed(VIInput::WheelUp, 0));
    EXPECT_TRUE(mouse.IsDown(VIInput::WheelUp, 0));
    EXPECT_FALSE(mouse.IsDown(VIInput::WheelDown, 0));
    Frame();
    EXPECT_TRUE(mouse.WasReleased(VIInput::WheelUp));
    backend.mouse.wheel = -1;
    Frame();
    EXPECT_TRUE(mouse.WasPressed(VIInput::WheelDown, 0));
}

TEST_F(MouseDeviceTest, ButtonTestsUseTheKeyboardModifiers)
{
    backend.mouse.buttons[0] = 0x80;
    backend.SetKey(platform::KeyCode::RightShift, true);
    Frame();
    // Right shift meets 0x4, which stands for either shift. 0x6 demands that no shift is held, so
    // the button seems not down and its time is 0.
    EXPECT_TRUE(mouse.IsDown(Button1, 0x4));
    EXPECT_FALSE(mouse.IsDown(Button1, 0x6));
    EXPECT_FALSE(mouse.WasPressed(Button1, 0x6));
    EXPECT_EQ(mouse.GetDownTime(Button1, 0x6), 0.0f);
}

TEST_F(MouseDeviceTest, MotionIsScaledClampedAndGivesDirections)
{
    Frame();
    mouse.SetSpeed(2.5f / 19.0f); // lerp(1, 20, 2.5/19) = 3.5
    // The 3.5 is cut to 3, not rounded to 4.
    ASSERT_EQ(mouse.GetSpeed(), 3);
    backend.mouse.y = -40;
    Frame(0.1f);
    EXPECT_FLOAT_EQ(mouse.GetMotion().GetAxis(0), 0.0f);
    // -40 times speed 3 is -120, which over 100 gives 1.2 and is clamped to 1. The sign flips
    // because negative raw y means up.
    EXPECT_FLOAT_EQ(mouse.GetMotion().GetAxis(1), 1.0f);
    EXPECT_EQ(mouse.GetMotion().GetDirection(), InputDirection::Up);
    EXPECT_EQ(mouse.GetMotionEnteredMask(), 1);
    EXPECT_TRUE(mouse.MotionDirectionIs(19, InputModifier::PointerUp));
    EXPECT_FALSE(mouse.MotionDirectionIs(19, InputModifier::PointerDown));
    EXPECT_FALSE(mouse.MotionDirectionIs(20, InputModifier::PointerUp));
    EXPECT_TRUE(mouse.WasMotionDirectionEntered(19, InputModifier::PointerUp));
    // A direction of 0 accepts any direction entered in this frame.
    EXPECT_TRUE(mouse.WasMotionDirectionEntered(19, 0));
    EXPECT_FALSE(mouse.WasMotionDirectionEntered(19, InputModifier::PointerLeft));
    EXPECT_FLOAT_EQ(mouse.GetMotionDirectionTime(19, InputModifier::PointerUp), 0.1f);

    backend.mouse.y = -10;
    Frame(0.1f);
    // 10 * 3 / 100 = 0.3.
    EXPECT_FLOAT_EQ(mouse.GetMotion().GetAxis(1), 0.3f);
    EXPECT_EQ(mouse.GetMotionEnteredMask(), 0); // up again: nothing entered
    EXPECT_FLOAT_EQ(mouse.GetMotionDirectionTime(19, InputModifier::PointerUp), 0.2f);

    backend.mouse.x = 50;
    backend.mouse.y = 50;
    Frame(0.1f);
    EXPECT_EQ(mouse.GetMotion().GetDirection(), InputDirection::Right | InputDirection::Down);
    EXPECT_EQ(mouse.GetMotionEnteredMask(), 0); // a diagonal has no mask bit
    EXPECT_TRUE(mouse.MotionDirectionIs(19, InputModifier::PointerRight | InputModifier::PointerDown));
    // The diagonal is a new direction, so its time restarts and counts this frame as 0.1.
    EXPECT_FLOAT_EQ(mouse.GetMotionDirectionTime(19, InputModifier::PointerRight | InputModifier::PointerDown), 0.1f);

    // Motion is per frame, so a frame without new movement reads as centred.
    Frame(0.1f);
    EXPECT_EQ(mouse.GetMotion().GetDirection(), 0);
    EXPECT_FLOAT_EQ(mouse.GetMotion().GetCentredTime(), 0.1f);
}

TEST_F(MouseDeviceTest, PointerIsAFractionOfTheClientArea)
{
    backend.cursorX = 260;
    backend.cursorY = 170;
    Frame();
    float x = 0.0f;
    float y = 0.0f;
    mouse.GetPointer().GetPosition(x, y);
    // (260 - 100) / 640 = 0.25 and (170 - 50) / 480 = 0.25.
    EXPECT_FLOAT_EQ(x, 0.25f);
    EXPECT_FLOAT_EQ(y, 0.25f);

    // A rectangle without area leaves the position alone.
    backend.clientRect = {10, 10, 10, 10};
    // The cursor moves too, so an unchanged 0.25 shows that the empty rectangle stopped the
    // calculation, which would divide by a width of 0.
    backend.cursorX = 0;
    Frame();
    mouse.GetPointer().GetPosition(x, y);
    EXPECT_FLOAT_EQ(x, 0.25f);
    mouse.SetPointerPosition(5, 5);
    mouse.GetPointer().GetPosition(x, y);
    EXPECT_FLOAT_EQ(x, 0.25f);
}

TEST_F(MouseDeviceTest, SetPointerPositionMovesClipsAndShowsOnce)
{
    // Takes client coordinates and gives the backend screen ones: 100 + 160 = 260 and 50 + 240 =
    // 290. The fraction is updated at once, without a Frame: 160 / 640 = 0.25 and 240 / 480 = 0.5.
    mouse.SetPointerPosition(160, 240);
    const std::vector<std::string> expected = {"SetCursorPosition 260 290", "ClipCursor 100 50 740 530",
                                               "ShowCursor 1"};
    EXPECT_EQ(backend.log, expected);
    float x = 0.0f;
    float y = 0.0f;
    mouse.GetPointer().GetPosition(x, y);
    EXPECT_FLOAT_EQ(x, 0.25f);
    EXPECT_FLOAT_EQ(y, 0.5f);
}

TEST_F(MouseDeviceTest, ShowPointerStepsTheCounterUntilItHolds)
{
    // The cursor is visible while its counter is 0 or more, so a single call may not be enough.
    // Hiding steps from 2 down to -1, and showing steps from -3 up to 0. The mouse is captured for
    // the duration of the steps.
    backend.cursorCounter = 2;
    mouse.ShowPointer(false);
    EXPECT_EQ(backend.cursorCounter, -1);
    EXPECT_FALSE(mouse.IsPointerShown());
    EXPECT_EQ(backend.log.front(), "SetMouseCapture 1");
    EXPECT_EQ(backend.log.back(), "SetMouseCapture 0");
    backend.cursorCounter = -3;
    mouse.ShowPointer(true);
    EXPECT_EQ(backend.cursorCounter, 0);
    mouse.ShowPointer(false);
    // A reset also brings a hidden pointer back.
    mouse.Reset(false);
    EXPECT_TRUE(mouse.IsPointerShown());
}

// Relative mode follows "wanted and focused", told to the backend once per change.
TEST_F(MouseDeviceTest, CaptureHoldsWhileWantedAndFocused)
{
    struct Step
    {
        bool captured;
        bool focused;
        bool relative;
        const char* logged; // null: nothing
    };
    // The fourth row gives up the capture while unfocused, when relative mode is already off, so
    // nothing is logged. The fifth shows that regained focus alone does not switch it on.
    const Step steps[] = {
        {true, true, true, "SetRelativeMouseMode 1"},
        {true, true, true, nullptr},
        {true, false, false, "SetRelativeMouseMode 0"},
        {false, false, false, nullptr},
        {false, true, false, nullptr},
        {true, true, true, "SetRelativeMouseMode 1"},
        {false, true, false, "SetRelativeMouseMode 0"},
    };
    for (const Step& step : steps) {
        backend.log.clear();
        mouse.SetCaptured(step.captured);
        mouse.SetFocused(step.focused);
        EXPECT_EQ(mouse.IsCaptured(), step.relative);
        const std::vector<std::string> expected =
            step.logged != nullptr ? std::vector<std::string>{step.logged} : std::vector<std::string>{};
        EXPECT_EQ(backend.log, expected) << "captured " << step.captured << ", focused " << step.focused;
    }
    // The last step left the mouse focused, so this call alone switches relative mode on and gives
    // Shutdown something to undo.
    mouse.SetCaptured(true);
    backend.log.clear();
    mouse.Shutdown();
    EXPECT_EQ(backend.log, std::vector<std::string>{"SetRelativeMouseMode 0"}) << "a shut-down mouse lets go";
}

TEST(MouseSpeedTest, SensitivityMapsToAnIntegerMultiplier)
{
    struct Case
    {
        float sensitivity;
        int32_t speed;
    };
    MouseDevice mouse;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The speed is 1 + 19 * sensitivity, cut to an integer: 0.5 gives 10.5 and so 10. Input is
    // limited to 0 to 1 first, and NaN ends up as 1. Without that limit, 1e30 would not fit an
    // int32_t, and such a conversion is undefined.
    for (const Case& c : {Case{0.0f, 1}, Case{0.5f, 10}, Case{1.0f, 20}, Case{-1.0f, 1}, Case{3.0f, 20}, Case{nan, 1},
                          Case{-nan, 1}, Case{1e30f, 20}}) {
        mouse.SetSpeed(c.sensitivity);
        EXPECT_EQ(mouse.GetSpeed(), c.speed) << c.sensitivity;
    }
}

// Unlike the keyboard, a lost mouse does not keep its last values: the button reads as up although
// the backend still has it down, and the pending x of 100 does not appear as motion.
TEST_F(MouseDeviceTest, LostMouseReadsZeroAndIsAcquiredAgain)
{
    backend.mouse.buttons[0] = 0x80;
    Frame();
    backend.mouseReads = false;
    backend.mouse.x = 100;
    const int32_t acquires = backend.mouseAcquires;
    Frame();
    EXPECT_TRUE(mouse.WasJustDisconnected());
    EXPECT_EQ(mouse.GetMotion().GetAxis(0), 0.0f);
    EXPECT_TRUE(mouse.IsUp(Button1)); // values start each frame at 0
    EXPECT_EQ(backend.mouseAcquires, acquires + 1);
    backend.mouseReads = true;
    Frame();
    EXPECT_TRUE(mouse.WasJustConnected());
}

} // namespace
