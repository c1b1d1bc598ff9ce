/*
 * Checks how an action merges the state of its bound devices into one answer, and how the registry
 * finds, binds and drops actions. A typical test binds an input id for a user, sets the fake
 * device under the matching kind bit, then queries with a device mask and a user. SetBinding takes
 * a device index such as PadIndex, while the fakes and the masks use the bits Pad, Keyboard and
 * Mouse.
 */
#include "InputActionFixture.h"

#include "input/InputCommandAction.h"
#include "input/StaticInputAction.h"

#include <cfloat>

namespace {

using InputActionTest = ActionRegistryTest;

constexpr int32_t KeyW = 52;
constexpr int32_t LeftStick = 1;
constexpr int32_t Pointer = 19;

// The second action has the same name but for case, so it is not listed: the count stays 1 and
// lookups return fire. A prefix of the name is no match, and a null name gives null.
TEST_F(InputActionTest, LookupIgnoresCaseAndTheFirstNameWins)
{
    StaticInputAction fire("Attack_FireWeapon1");
    InputAction shadow("ATTACK_fireweapon1");
    EXPECT_EQ(Registry().GetActionCount(), 1);
    EXPECT_EQ(Registry().FindAction("attack_fireweapon1"), &fire);
    EXPECT_EQ(Registry().FindAction("ATTACK_FIREWEAPON1"), &fire);
    EXPECT_EQ(Registry().FindAction("Attack_FireWeapon"), nullptr);
    EXPECT_EQ(Registry().FindAction(nullptr), nullptr);
}

TEST_F(InputActionTest, ShutdownEmptiesTheListAndDeletesCommandActions)
{
    InputAction plain("Plain");
    // Mode 0 turns this text into a command action to which the test holds no pointer. The action
    // plain is a local, so Shutdown must unlist it without deleting it.
    Registry().ApplyBindingText("w say hello", 0);
    ASSERT_EQ(Registry().GetCommandActionCount(), 1);
    Registry().Shutdown();
    EXPECT_EQ(Registry().GetActionCount(), 0);
    EXPECT_EQ(Registry().GetCommandActionCount(), 0);
    EXPECT_EQ(Registry().FindAction("Plain"), nullptr);
}

// The key is down for all four users but only user 0 has a binding, so a false answer comes from
// the missing binding and not from the device. Pad | Mouse leaves out the keyboard, and user 7
// lies beyond the four users.
TEST_F(InputActionTest, UnboundUsersAndUnselectedDevicesAnswerNothing)
{
    InputAction action("A");
    action.SetBinding(0, InputAction::KeyboardIndex, KeyW, 1);
    for (int32_t user = 0; user < 4; ++user)
        m_devices.At(Keyboard, user, KeyW).m_down = true;

    EXPECT_TRUE(action.IsDown(InputAction::AllDevices, 0));
    for (int32_t user = 1; user < 4; ++user)
        EXPECT_FALSE(action.IsDown(InputAction::AllDevices, user)) << user;
    EXPECT_FALSE(action.IsDown(Pad | Mouse, 0));
    EXPECT_FALSE(action.IsDown(InputAction::AllDevices, 7));
    EXPECT_EQ(action.GetDirection(InputAction::AllDevices, 1), -1);
}

TEST_F(InputActionTest, PressedWithRepeatPulsesWhileHeld)
{
    InputAction action("A");
    action.SetBinding(0, InputAction::KeyboardIndex, KeyW, 1);
    FakeActionDevices::Input& key = m_devices.At(Keyboard, 0, KeyW);

    key.m_pressed = true;
    EXPECT_TRUE(action.IsPressed(false, InputAction::AllDevices, 0));
    key.m_pressed = false;

    // With m_pressed cleared, the repeat answer rests on the held time alone. The samples pin
    // where it changes: silent through 0.350, on at 0.400 and 0.432, off again at 0.450 and on at
    // 0.500.
    const struct
    {
        float m_held;
        bool m_repeats;
    } cases[] = {{0.1f, false},  {0.333f, false}, {0.350f, false}, {0.400f, true},
                 {0.432f, true}, {0.450f, false}, {0.500f, true}};
    for (const auto& c : cases) {
        key.m_downTime = c.m_held;
        EXPECT_EQ(action.IsPressed(true, InputAction::AllDevices, 0), c.m_repeats) << c.m_held;
        EXPECT_FALSE(action.IsPressed(false, InputAction::AllDevices, 0)) << c.m_held;
    }
}

// Only direction state is set here, not m_pressed, so the plain query stays false while the
// repeating one counts the direction just entered. The direction time pulses like a key's held
// time: 0.5 gives a repeat, 0.45 does not.
TEST_F(InputActionTest, PressedWithRepeatCountsTheMirroredStick)
{
    InputAction action("A");
    action.SetBinding(0, InputAction::PadIndex, 15, 1); // "pad13", d-pad up
    FakeActionDevices::Input& input = m_devices.At(Pad, 0, 15);

    input.m_directionEntered = true;
    EXPECT_TRUE(action.IsPressed(true, InputAction::AllDevices, 0));
    EXPECT_FALSE(action.IsPressed(false, InputAction::AllDevices, 0));
    input.m_directionEntered = false;
    input.m_directionTime = 0.5f;
    EXPECT_TRUE(action.IsPressed(true, InputAction::AllDevices, 0));
    input.m_directionTime = 0.45f;
    EXPECT_FALSE(action.IsPressed(true, InputAction::AllDevices, 0));
}

TEST_F(InputActionTest, AxisValueTakesTheStrongerHalfAxis)
{
    InputAction action("A");
    // Bound to the upper half only, so a Y of -0.9 lies outside it and reads 0.
    action.SetBinding(0, InputAction::PadIndex, LeftStick, InputAction::PadUp);
    m_devices.Stick(Pad, 0, LeftStick).SetXY(0.0f, -0.9f);
    EXPECT_FLOAT_EQ(action.GetAxisValue(1, InputAction::AllDevices, 0), 0.0f);

    action.SetBinding(0, InputAction::PadIndex, LeftStick, 1);
    action.SetBinding(0, InputAction::MouseIndex, Pointer, 1);
    // The value with the larger magnitude wins and keeps its sign: 0.5 against -0.8 gives -0.8. On
    // a tie such as 0.5 against -0.5 the pad's value stands.
    const struct
    {
        float m_pad;
        float m_mouse;
        float m_expected;
    } cases[] = {{0.5f, -0.8f, -0.8f}, {0.5f, -0.5f, 0.5f}, {-0.3f, 0.0f, -0.3f}, {0.2f, 0.7f, 0.7f}};
    for (const auto& c : cases) {
        m_devices.Stick(Pad, 0, LeftStick).SetXY(c.m_pad, 0.0f);
        m_devices.Stick(Mouse, 0, Pointer).SetXY(c.m_mouse, 0.0f);
        EXPECT_FLOAT_EQ(action.GetAxisValue(0, InputAction::AllDevices, 0), c.m_expected)
            << c.m_pad << " " << c.m_mouse;
    }

    // A device whose modifiers are not held drops out, so the stronger -0.9 loses to the pad's
    // 0.4.
    m_devices.SetModifiersHeld(Mouse, 0, false);
    m_devices.Stick(Mouse, 0, Pointer).SetXY(-0.9f, 0.0f);
    m_devices.Stick(Pad, 0, LeftStick).SetXY(0.4f, 0.0f);
    EXPECT_FLOAT_EQ(action.GetAxisValue(0, InputAction::AllDevices, 0), 0.4f);
}

TEST_F(InputActionTest, AnalogValueReadsTheDirectionsAxisOrTheButton)
{
    InputAction stick("Stick");
    stick.SetBinding(0, InputAction::PadIndex, LeftStick, InputAction::PadLeft);
    // PadLeft selects the X axis and flips its sign: -0.6 becomes 0.6, and the larger Y value is
    // ignored.
    m_devices.Stick(Pad, 0, LeftStick).SetXY(-0.6f, 0.9f);
    EXPECT_FLOAT_EQ(stick.GetAnalogValue(InputAction::AllDevices, 0), 0.6f);

    InputAction trigger("Trigger");
    trigger.SetBinding(0, InputAction::PadIndex, 13, 1); // "pad11", left trigger
    m_devices.Button(Pad, 0, 13).SetValue(0.7f);
    EXPECT_FLOAT_EQ(trigger.GetAnalogValue(InputAction::AllDevices, 0), 0.7f);
    m_devices.SetModifiersHeld(Pad, 0, false);
    EXPECT_FLOAT_EQ(trigger.GetAnalogValue(InputAction::AllDevices, 0), 0.0f);
}

TEST_F(InputActionTest, DirectionIsFilteredByTheBindingsFlags)
{
    InputAction action("A");
    action.SetBinding(0, InputAction::PadIndex, LeftStick, 1);
    EXPECT_EQ(action.GetDirection(InputAction::AllDevices, 0), -1);

    // Left is 1 and up is 4, so both is 5. Flag 1 lets the whole value through, PadLeft keeps the
    // 1, and PadDown shares no bit with 5, which gives -1 and not 0.
    m_devices.Stick(Pad, 0, LeftStick).SetXY(-0.9f, 0.9f);
    const int32_t both = m_devices.Stick(Pad, 0, LeftStick).GetDirection();
    ASSERT_EQ(both, 1 | 4);
    EXPECT_EQ(action.GetDirection(InputAction::AllDevices, 0), both);
    action.SetBinding(0, InputAction::PadIndex, LeftStick, InputAction::PadLeft);
    EXPECT_EQ(action.GetDirection(InputAction::AllDevices, 0), 1);
    action.SetBinding(0, InputAction::PadIndex, LeftStick, InputAction::PadDown);
    EXPECT_EQ(action.GetDirection(InputAction::AllDevices, 0), -1);
}

// Up time is the smallest and down time the largest over the bound devices. With nothing bound,
// FLT_MAX and 0 come back, the values that any real time would replace.
TEST_F(InputActionTest, DownAndUpTimesCombineOverDevices)
{
    InputAction action("A");
    EXPECT_EQ(action.GetUpTime(InputAction::AllDevices, 0), FLT_MAX);
    EXPECT_EQ(action.GetDownTime(InputAction::AllDevices, 0), 0.0f);

    action.SetBinding(0, InputAction::KeyboardIndex, KeyW, 1);
    m_devices.At(Keyboard, 0, KeyW).m_upTime = 1.0f;
    EXPECT_FLOAT_EQ(action.GetUpTime(InputAction::AllDevices, 0), 1.0f);

    action.SetBinding(0, InputAction::MouseIndex, 20, 1);
    m_devices.At(Mouse, 0, 20).m_upTime = 0.25f;
    m_devices.At(Mouse, 0, 20).m_downTime = 2.0f;
    m_devices.At(Keyboard, 0, KeyW).m_downTime = 0.5f;
    EXPECT_FLOAT_EQ(action.GetUpTime(InputAction::AllDevices, 0), 0.25f);
    EXPECT_FLOAT_EQ(action.GetDownTime(InputAction::AllDevices, 0), 2.0f);
}

TEST_F(InputActionTest, ClearBindingsKeepsTheGraveAccentKey)
{
    InputAction grave("Grave");
    InputAction other("Other");
    for (int32_t user = 0; user < 4; ++user) {
        grave.SetBinding(user, InputAction::KeyboardIndex, InputAction::GraveAccentId, 1);
        other.SetBinding(user, InputAction::KeyboardIndex, KeyW, 1);
        other.SetBinding(user, InputAction::PadIndex, 3, 1);
    }
    // The first argument is a mask of kind bits, 2 for the keyboard, so the pad bindings stay.
    grave.ClearBindings(2, InputAction::AllUsers);
    other.ClearBindings(2, InputAction::AllUsers);
    for (int32_t user = 0; user < 4; ++user) {
        EXPECT_NE(grave.GetBoundBinding(user, InputAction::KeyboardIndex), nullptr);
        EXPECT_EQ(other.GetBoundBinding(user, InputAction::KeyboardIndex), nullptr);
        EXPECT_NE(other.GetBoundBinding(user, InputAction::PadIndex), nullptr);
    }
    // Here 1 is the pad bit, but the second argument is a user index and not a mask: user 2 loses
    // its binding while user 1 keeps it.
    other.ClearBindings(1, 2);
    EXPECT_EQ(other.GetBoundBinding(2, InputAction::PadIndex), nullptr);
    EXPECT_NE(other.GetBoundBinding(1, InputAction::PadIndex), nullptr);
}

TEST_F(InputActionTest, PointerQueriesVisitTheMouseFirst)
{
    InputAction action("A");
    action.SetBinding(0, InputAction::MouseIndex, Pointer, 1);
    action.SetBinding(0, InputAction::PadIndex, LeftStick, 1);
    m_devices.Pointer(Mouse, 0).SetScalar(0.8f);
    m_devices.Pointer(Pad, 0).SetScalar(0.4f);
    m_devices.Pointer(Mouse, 0).SetPosition(0.25f, 0.75f);
    m_devices.Pointer(Pad, 0).SetPosition(0.5f, 0.5f);

    // The scalar is the mean over the bound devices: (0.8 + 0.4) / 2 = 0.6. A pad whose modifiers
    // are not held still takes part with 0, so the next value is (0.8 + 0) / 2 = 0.4.
    EXPECT_FLOAT_EQ(action.GetPointerScalar(InputAction::AllDevices, 0), 0.6f);
    m_devices.SetModifiersHeld(Pad, 0, false);
    EXPECT_FLOAT_EQ(action.GetPointerScalar(InputAction::AllDevices, 0), 0.4f);

    float x = 0.0f;
    float y = 0.0f;
    EXPECT_TRUE(action.GetPointerPosition(x, y, InputAction::AllDevices, 0));
    EXPECT_FLOAT_EQ(x, 0.25f);
    EXPECT_FLOAT_EQ(y, 0.75f);
    EXPECT_FALSE(action.GetPointerPosition(x, y, Pad, 0));

    InputPositionEntry entry{};
    EXPECT_TRUE(action.CopyPositionHistory(&entry, 1, 1, InputAction::AllDevices, 0));
    EXPECT_FLOAT_EQ(entry.x, 0.25f);
    EXPECT_FALSE(action.CopyPositionHistory(&entry, 1, 1, InputAction::AllDevices, 1));
}

TEST_F(InputActionTest, ValueHistoryOfADirectionBindingIsTheAxisHistory)
{
    InputAction action("A");
    action.SetBinding(0, InputAction::PadIndex, LeftStick, InputAction::PadUp);
    // The two axes differ so that 0.6 can only have come from Y, the axis PadUp belongs to.
    m_devices.Stick(Pad, 0, LeftStick).SetXY(0.1f, 0.6f);
    InputValueEntry entry{};
    ASSERT_TRUE(action.CopyValueHistory(&entry, 1, 1, InputAction::AllDevices, 0));
    EXPECT_FLOAT_EQ(entry.value, 0.6f);
}

TEST_F(InputActionTest, CommandActionsAnswerOnlyPressesAndReleases)
{
    InputCommandAction command(":w:", "say");
    command.SetBinding(0, InputAction::KeyboardIndex, KeyW, 1);
    FakeActionDevices::Input& key = m_devices.At(Keyboard, 0, KeyW);
    // Everything is set at once, so a false or 0 below is the command action's own answer and not
    // that of an idle device.
    key.m_pressed = key.m_released = key.m_down = key.m_held = true;
    key.m_downTime = 2.0f;

    EXPECT_TRUE(command.IsPressed(false, InputAction::AllDevices, 0));
    EXPECT_TRUE(command.IsReleased(InputAction::AllDevices, 0));
    EXPECT_FALSE(command.IsDown(InputAction::AllDevices, 0));
    EXPECT_FALSE(command.IsHeld(InputAction::AllDevices, 0));
    EXPECT_EQ(command.GetDownTime(InputAction::AllDevices, 0), 0.0f);
    EXPECT_EQ(command.GetDirection(InputAction::AllDevices, 0), -1);
    EXPECT_STREQ(command.GetCommand(), "say");
}

TEST_F(InputActionTest, PlayerFormsFindTheActionByName)
{
    InputAction action("Fire");
    action.SetBinding(2, InputAction::PadIndex, 3, 1);
    m_devices.At(Pad, 2, 3).m_pressed = true;
    m_devices.At(Pad, 2, 3).m_released = true;
    EXPECT_TRUE(InputAction::IsPressedByPlayer(2, "fire", false));
    EXPECT_TRUE(InputAction::IsReleasedByPlayer(2, "FIRE"));
    EXPECT_FALSE(InputAction::IsPressedByPlayer(1, "Fire", false));
    EXPECT_FALSE(InputAction::IsPressedByPlayer(2, "Missing", false));
    EXPECT_TRUE(Registry().IsActionPressed("Fire", 7, 2, false));
}

} // namespace
