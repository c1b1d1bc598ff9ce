/*
 * Drives one pad device against a scripted input backend. A test sets the raw state of a
 * controller or plain joystick, calls Update with a time step, and then checks buttons, sticks,
 * timers, modifier masks and rumble. Presses, releases and connection changes come from comparing
 * one update with the one before, so many tests run an idle frame first and the order of frames
 * matters. Rumble is checked through the commands the backend logs.
 */
#include "input/PadDevice.h"
#include "platform/input/ScriptedInputBackend.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace GB = platform::GamepadButton;

// Input ids as the device numbers them, two above the number in a binding name: "pad1" is the A
// button with id 3, and "pad16" is d-pad left with id 18.
constexpr int32_t PadA = 3;
constexpr int32_t PadX = 5;
constexpr int32_t LeftTrigger = 13;
constexpr int32_t RightTrigger = 14;
constexpr int32_t DPadUp = 15;
constexpr int32_t DPadLeft = 18;

// A game controller in slot 0, read as user 2.
class GamepadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Creates the entry for user 2 in its default state, which the device sees as a connected
        // controller. Passing kNoJoystick leaves the gamepad as its only source.
        backend.gamepads[2] = {};
        pad.Initialize(&backend, 2, platform::kNoJoystick);
    }

    // Refers to the backend's own state, so a change made here is what the next Frame reads.
    platform::GamepadState& State() { return backend.gamepads[2].state; }
    void Frame(float dt = 0.1f) { pad.Update(dt); }

    // Declared before the pad, so it is destroyed after it; the pad works through a pointer to
    // this object.
    platform::ScriptedInputBackend backend;
    PadDevice pad;
};

// The dead zone applies to the length of the stick vector and not to each axis, and the rest is
// stretched back to the full range. For 0.65 this gives (0.65 - 0.3) / 0.7 = 0.5. A corner of (1,
// 1) is cut to length 1, and (0.2, 0.2) has length 0.28 and becomes zero. The centre checks that a
// length of zero causes no division trouble.
TEST(PadDeadZoneTest, RadialScaledDeadZone)
{
    struct Case
    {
        float x;
        float y;
        float outX;
        float outY;
    };
    const Case cases[] = {
        {0.3f, 0.0f, 0.0f, 0.0f}, {0.65f, 0.0f, 0.5f, 0.0f},  {1.0f, 1.0f, 0.70710677f, 0.70710677f},
        {0.2f, 0.2f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f, -1.0f}, {-0.65f, 0.0f, -0.5f, 0.0f},
        {0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        float x = c.x;
        float y = c.y;
        PadDevice::ApplyDeadZone(x, y);
        EXPECT_NEAR(x, c.outX, 1e-5f) << c.x << " " << c.y;
        EXPECT_NEAR(y, c.outY, 1e-5f) << c.x << " " << c.y;
    }
}

TEST_F(GamepadTest, ButtonsPressAndReleaseWithEventsAfterAnIdleFrame)
{
    // Records the button as up. Without this frame the press below would still count but would
    // carry no event.
    Frame();
    EXPECT_TRUE(pad.IsAttached());
    EXPECT_TRUE(pad.WasJustConnected());
    EXPECT_TRUE(pad.IsXInput());
    State().buttons = GB::A | GB::DPadLeft;
    Frame();
    EXPECT_TRUE(pad.WasPressed(PadA, 0));
    EXPECT_TRUE(pad.WasPressed(DPadLeft, 0));
    // Event 2 marks a press and event 1 a release, each for the frame in which the change is seen.
    EXPECT_EQ(pad.GetButton(PadA)->GetEvent(), 2);
    EXPECT_EQ(pad.GetUpTime(PadA, 0), 0.0f);
    Frame();
    EXPECT_FALSE(pad.WasPressed(PadA, 0));
    EXPECT_TRUE(pad.IsHeld(PadA, 0));
    // The frame of the press already counts: two frames of 0.1 make 0.2.
    EXPECT_FLOAT_EQ(pad.GetDownTime(PadA, 0), 0.2f);
    State().buttons = GB::DPadLeft;
    Frame();
    EXPECT_TRUE(pad.WasReleased(PadA));
    EXPECT_EQ(pad.GetButton(PadA)->GetEvent(), 1);
    EXPECT_TRUE(pad.IsUp(PadA));
    EXPECT_FLOAT_EQ(pad.GetUpTime(PadA, 0), 0.1f);

    // Ids 1 and 2 are not buttons, and 0 and 19 lie outside the button range. The answer is false
    // for both down and up, so "not down" must not be read as "up" for such an id.
    for (const int32_t id : {1, 2, 19, 0})
        EXPECT_FALSE(pad.IsDown(id, 0) || pad.IsUp(id) || pad.WasPressed(id, 0) || pad.WasReleased(id));
}

TEST_F(GamepadTest, TriggerThresholds)
{
    struct Case
    {
        uint8_t left;
        uint8_t right;
        bool leftDown;
        bool rightDown;
    };
    // The two triggers differ at the edge: the left one is down from 30, the right one only above
    // 30. The analog value is still the raw reading divided by 255, even below the threshold.
    for (const Case& c : {Case{30, 30, true, false}, Case{29, 31, false, true}, Case{255, 255, true, true}}) {
        // The reset and a frame at zero make each case start released; otherwise a trigger still
        // held from the case before would not count as pressed.
        pad.ResetAll();
        State().leftTrigger = 0;
        State().rightTrigger = 0;
        Frame();
        State().leftTrigger = c.left;
        State().rightTrigger = c.right;
        Frame();
        EXPECT_EQ(pad.WasPressed(LeftTrigger, 0), c.leftDown) << int(c.left);
        EXPECT_EQ(pad.WasPressed(RightTrigger, 0), c.rightDown) << int(c.right);
        EXPECT_FLOAT_EQ(pad.GetButton(LeftTrigger)->GetValue(), c.left / 255.0f);
        EXPECT_FLOAT_EQ(pad.GetButton(RightTrigger)->GetValue(), c.right / 255.0f);
    }
    // The last case left both triggers down, so this frame sees two releases.
    State().leftTrigger = 0;
    State().rightTrigger = 0;
    Frame();
    EXPECT_TRUE(pad.WasReleased(LeftTrigger));
    EXPECT_TRUE(pad.WasReleased(RightTrigger));
    EXPECT_EQ(pad.GetButton(RightTrigger)->GetEvent(), 1);
}

TEST_F(GamepadTest, SticksEmulateTheDPadAndFaceButtons)
{
    Frame();
    // Full left on the right stick stands for X, the left one of the face buttons. The left stick
    // stands for the d-pad in the same way.
    State().thumbRX = -32767;
    Frame();
    EXPECT_EQ(pad.GetStickPressedMask(), GB::X);
    EXPECT_TRUE(pad.WasStickDirectionEntered(PadX, 0));
    EXPECT_TRUE(pad.StickDirectionIs(PadX, 0));
    EXPECT_FALSE(pad.StickDirectionIs(PadA, 0));
    EXPECT_FLOAT_EQ(pad.GetStickDirectionTime(PadX, 0), 0.1f);
    Frame();
    EXPECT_EQ(pad.GetStickPressedMask(), 0); // held there: not again
    EXPECT_FALSE(pad.WasStickDirectionEntered(PadX, 0));
    EXPECT_FLOAT_EQ(pad.GetStickDirectionTime(PadX, 0), 0.2f);

    State().thumbRX = 0;
    State().thumbLX = 30000;
    State().thumbLY = 30000;
    Frame();
    EXPECT_EQ(pad.GetStickPressedMask(), 0); // a diagonal emulates nothing

    // Going from the diagonal to straight up counts as entering a direction. The raw 30000 is
    // about 0.916, and the dead zone turns it into about 0.88.
    State().thumbLX = 0;
    Frame();
    EXPECT_EQ(pad.GetStickPressedMask(), GB::DPadUp);
    EXPECT_TRUE(pad.WasStickDirectionEntered(DPadUp, 0));
    EXPECT_GT(pad.GetStick(VIInput::LeftStick)->GetAxis(1), 0.8f);
    EXPECT_FALSE(pad.WasStickDirectionEntered(7, 0)); // no counterpart
    EXPECT_EQ(pad.GetStickDirectionTime(7, 0), 0.0f);
}

// Effect 0 drives the second motor value in the log and effect 1 the first; index 2 is ignored.
// Each effect runs for its own number of seconds.
TEST_F(GamepadTest, RumbleEffectsCountDown)
{
    Frame();
    backend.log.clear();
    pad.StartForceEffect(0, 0.5f, 1.0f);
    pad.StartForceEffect(1, 1.0f, 2.0f);
    pad.StartForceEffect(2, 1.0f, 2.0f);
    EXPECT_TRUE(pad.IsForceEffectRunning(0));
    EXPECT_TRUE(pad.IsForceEffectRunning(1));
    EXPECT_FALSE(pad.IsForceEffectRunning(2));
    for (int i = 0; i < 2; ++i)
        Frame(0.5f);
    EXPECT_FALSE(pad.IsForceEffectRunning(0));
    EXPECT_TRUE(pad.IsForceEffectRunning(1));
    for (int i = 0; i < 2; ++i)
        Frame(0.5f);
    EXPECT_FALSE(pad.IsForceEffectRunning(1));
    // One line for each change of the motors, none for frames in which nothing changes. A strength
    // of 0.5 gives 32767 because the product with 65535 is cut down, not rounded.
    const std::vector<std::string> expected = {"Rumble 2 0 32767", "Rumble 2 65535 32767", "Rumble 2 65535 0",
                                               "Rumble 2 0 0"};
    EXPECT_EQ(backend.log, expected);

    backend.log.clear();
    pad.StartForceEffect(0, 2.0f, 1.0f); // speeds never pass the motor's range
    pad.StopAllRumble();
    // Stopping the rumble silences the motors but does not end the effect, whose countdown is
    // still running.
    EXPECT_TRUE(pad.IsForceEffectRunning(0));
    EXPECT_EQ(backend.log, (std::vector<std::string>{"Rumble 2 0 65535", "Rumble 2 0 0"}));
    // A strength from a script: NaN is no rumble.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float strength;
        const char* rumble;
    } strengths[] = {
        {nan, "Rumble 2 0 0"}, {-nan, "Rumble 2 0 0"}, {-5.0f, "Rumble 2 0 0"}, {0.25f, "Rumble 2 0 16383"}};
    for (const auto& s : strengths) {
        backend.log.clear();
        pad.StartForceEffect(0, s.strength, 1.0f);
        // Starting an effect sends a command even when the speeds come out as zero, so front() has
        // a line to read.
        ASSERT_FALSE(backend.log.empty());
        EXPECT_EQ(backend.log.front(), s.rumble) << s.strength;
    }
    pad.StopAllRumble();

    EXPECT_TRUE(pad.HasForceFeedback());
    // The answer follows the backend's capabilities at the time of the call; no Update is needed
    // in between.
    backend.gamepads[2].capsLeft = 0;
    backend.gamepads[2].capsRight = 0;
    EXPECT_FALSE(pad.HasForceFeedback());
}

TEST_F(GamepadTest, HeldThroughAFullResetPressesWithoutAnEvent)
{
    State().buttons = GB::A;
    Frame();
    Frame();
    // After the reset the device no longer knows the button as up. The next frame finds it down
    // and reports a press, but with event 0, so a button held across a reset does not look like a
    // new push.
    pad.Reset(false);
    Frame();
    EXPECT_TRUE(pad.WasPressed(PadA, 0));
    EXPECT_EQ(pad.GetButton(PadA)->GetEvent(), 0);
}

TEST_F(GamepadTest, LostPadIsNotUpdatedAndReportsOnce)
{
    State().buttons = GB::A;
    Frame();
    pad.StartForceEffect(0, 1.0f, 0.5f);
    backend.gamepads[2].connected = false;
    // The step of a whole second is longer than the effect and the button's held time, so anything
    // still counting on a lost pad would be noticed.
    Frame(1.0f);
    EXPECT_FALSE(pad.IsAttached());
    EXPECT_TRUE(pad.WasJustDisconnected());
    EXPECT_FLOAT_EQ(pad.GetButton(PadA)->GetHeldTime(), 0.1f); // no timers while lost
    EXPECT_TRUE(pad.IsForceEffectRunning(0));
    Frame();
    // The disconnect is reported in one frame only, and the same holds for the reconnect further
    // down.
    EXPECT_FALSE(pad.WasJustDisconnected());
    backend.gamepads[2].connected = true;
    Frame();
    EXPECT_TRUE(pad.WasJustConnected());
    Frame();
    EXPECT_FALSE(pad.WasJustConnected());
}

TEST_F(GamepadTest, PadModifierMasks)
{
    struct Case
    {
        uint16_t buttons;
        int16_t leftX;
        uint32_t mask;
        bool match;
    };
    // A mask lists inputs that must all be active, and the bit 0x2 turns the demand round:
    // 0x100002 matches only while d-pad left is up. A mask that names no input matches whatever is
    // pressed. A stick needs its own input bit together with a direction, and the direction has to
    // be the one it is held in.
    const Case cases[] = {
        {GB::DPadLeft, 0, 0x100002, false}, // "!pad16" while d-pad left is down
        {0, 0, 0x100002, true},
        {0, 0, 0x100000, false}, // "pad16" while it is up
        {GB::DPadLeft, 0, 0x100000, true},
        {GB::A | GB::B, 0, InputModifier::PadInputBit(3) | InputModifier::PadInputBit(4), true},
        {GB::A, 0, InputModifier::PadInputBit(3) | InputModifier::PadInputBit(4), false},
        {0, 0, 0x1, true},
        {0, 0, 0x0, true},
        {0, 0, InputModifier::StickUp, true}, // direction bits alone name no input
        {0, -32767, InputModifier::PadInputBit(1) | InputModifier::StickLeft, true},
        {0, -32767, InputModifier::PadInputBit(1) | InputModifier::StickRight, false},
        {0, 0, InputModifier::PadInputBit(1), false},
    };
    for (const Case& c : cases) {
        State().buttons = c.buttons;
        State().thumbLX = c.leftX;
        Frame();
        EXPECT_EQ(pad.ModifiersMatch(c.mask), c.match) << std::hex << c.mask << " " << c.buttons;
    }

    State().buttons = GB::A | GB::DPadLeft;
    State().thumbLX = 0;
    Frame();
    // IsDown combines the button with its modifiers: A is held in both checks, and only the state
    // asked of d-pad left decides.
    EXPECT_FALSE(pad.IsDown(PadA, 0x100002));
    EXPECT_TRUE(pad.IsDown(PadA, 0x100000));
}

// Disabling makes buttons and sticks read as at rest while the connection is still tracked.
// ResetAll also switches the pad on again.
TEST_F(GamepadTest, DisabledPadReadsNoInputButStaysAttached)
{
    pad.SetEnabled(false);
    State().buttons = GB::A;
    State().thumbLX = 32767;
    Frame();
    EXPECT_TRUE(pad.IsAttached());
    EXPECT_TRUE(pad.IsUp(PadA));
    EXPECT_EQ(pad.GetStick(VIInput::LeftStick)->GetAxis(0), 0.0f);
    pad.ResetAll();
    EXPECT_TRUE(pad.IsEnabled());
}

TEST(PlainJoystickTest, AxesButtonsAndNoRumble)
{
    platform::ScriptedInputBackend backend;
    backend.controllers.push_back({false, -1, false});
    const platform::JoystickHandle handle = backend.OpenJoystick(0);
    PadDevice pad;
    pad.Initialize(&backend, 0, handle);
    EXPECT_FALSE(pad.IsXInput());
    EXPECT_EQ(backend.joystickAcquires, 1);

    platform::JoystickState& state = backend.joysticks[handle].state;
    // An idle update first, so that the button below changes from a known up state and gives event
    // 2.
    pad.Update(0.1f);
    // Plain joystick axes run from 0 with the centre near 32767, so 0 is full left and 32767 is no
    // deflection.
    state.x = 0;
    state.y = 32767;
    state.buttons[10] = 0x80; // button 11: the left trigger's place, a plain button
    pad.Update(0.1f);
    EXPECT_TRUE(pad.WasPressed(LeftTrigger, 0));
    EXPECT_EQ(pad.GetButton(LeftTrigger)->GetEvent(), 2);
    EXPECT_EQ(pad.GetButton(LeftTrigger)->GetValue(), 1.0f);
    EXPECT_NEAR(pad.GetStick(VIInput::LeftStick)->GetAxis(0), -1.0f, 1e-5f);
    EXPECT_EQ(pad.GetStick(VIInput::LeftStick)->GetAxis(1), 0.0f);
    EXPECT_EQ(pad.GetStick(VIInput::RightStick)->GetDirection(), 0);
    state.buttons[10] = 0;
    pad.Update(0.1f);
    EXPECT_TRUE(pad.WasReleased(LeftTrigger));

    backend.log.clear();
    // A plain joystick has no rumble: the effect is not started and nothing reaches the backend.
    pad.StartForceEffect(0, 1.0f, 1.0f);
    EXPECT_FALSE(pad.IsForceEffectRunning(0));
    EXPECT_FALSE(pad.HasForceFeedback());
    EXPECT_TRUE(backend.log.empty());

    backend.joysticks[handle].connected = false;
    const int32_t acquires = backend.joystickAcquires;
    // While the joystick is lost, an update tries once to acquire it again.
    pad.Update(0.1f);
    EXPECT_TRUE(pad.WasJustDisconnected());
    EXPECT_EQ(backend.joystickAcquires, acquires + 1);

    pad.Shutdown();
    // The device closes the handle it was given in Initialize, so the caller must not close it a
    // second time.
    EXPECT_EQ(backend.closedJoysticks, std::vector<platform::JoystickHandle>{handle});
}

TEST(UnfilledPadSlotTest, AShutDownSlotReadsItsBackendNoMore)
{
    auto backend = std::make_unique<platform::ScriptedInputBackend>();
    backend->gamepads[0] = {};
    PadDevice pad;
    pad.Initialize(backend.get(), 0, platform::kNoJoystick);
    pad.Update(0.1f);
    ASSERT_TRUE(pad.IsAttached());
    pad.Shutdown();
    // Destroys the backend while the slot is still in use. The update that follows may not touch
    // the old pointer, so Shutdown has to make the slot forget it.
    backend.reset();
    pad.Update(0.1f);
    EXPECT_FALSE(pad.IsAttached());
    EXPECT_FALSE(pad.WasJustConnected());
}

TEST(UnfilledPadSlotTest, NeverAttaches)
{
    platform::ScriptedInputBackend backend;
    backend.gamepads[0] = {}; // a controller answers as user 0
    PadDevice pad;
    // The slot was never initialized and has no backend. Update and the queries must still work
    // and report a pad that is not there.
    pad.Update(0.1f);
    EXPECT_FALSE(pad.IsAttached());
    EXPECT_FALSE(pad.WasJustConnected());
    EXPECT_FALSE(pad.HasForceFeedback());
    EXPECT_FALSE(IsXInputDevice(nullptr, 0));
}

} // namespace
