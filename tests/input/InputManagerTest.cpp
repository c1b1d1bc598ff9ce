/*
 * Drives an InputManager over a scripted backend and checks what it reports about pads, keyboard
 * and mouse. A test edits fields of the backend, calls Update so that the manager reads them, and
 * then queries the manager, so a changed field shows only after the next Update. Time moves only
 * by the 0.1f passed in, which makes expected durations countable in frames. Device callbacks and
 * backend calls end up as text lines, so whole sequences can be compared. Tests outside the
 * fixture build their own manager, because they look at start-up, missing backends or one backend
 * replacing another.
 */
#include "input/InputManager.h"
#include "engine/services/InputServices.h"
#include "platform/input/ScriptedInputBackend.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace GB = platform::GamepadButton;
namespace K = platform::KeyCode;

// Ids in the manager's numbering, which differs from the platform key codes: tests press K::A on
// the backend and query KeyA on the manager.
constexpr int32_t KeyA = 30;
constexpr int32_t Key0 = 56;

// Reached through the userData pointer of a registration, which lets two logs share the same
// callback function and still be told apart.
struct CallbackLog
{
    std::vector<std::string> lines;
};

// Casts userData back without a check, so it may only be registered with the address of a
// CallbackLog. The line holds the kind, then the slot: the pad in slot 2 gives "connected 1 2".
void RecordConnected(void* userData, int32_t kind, int32_t index)
{
    static_cast<CallbackLog*>(userData)->lines.push_back("connected " + std::to_string(kind) + " " +
                                                         std::to_string(index));
}

void RecordDisconnected(void* userData, int32_t kind, int32_t index)
{
    static_cast<CallbackLog*>(userData)->lines.push_back("disconnected " + std::to_string(kind) + " " +
                                                         std::to_string(index));
}

// Slot 0: a game controller (user 0); slot 1: a plain joystick; a joystick that fails
// to open and a game controller without a user index get no slot; slot 2: a game
// controller of user 2.
class InputManagerTest : public ::testing::Test {
protected:
    // The order matters: backend and callbacks are in place before Initialize, and one Update
    // follows so that the devices count as attached. Clearing the log last leaves a test with only
    // the reports of its own frames.
    void SetUp() override
    {
        // Each entry gives the game controller flag, the user index and whether opening fails.
        backend.controllers = {
            {true, 0, false}, {false, -1, false}, {false, -1, true}, {true, -1, false}, {true, 2, false}};
        // Pad state is keyed by user index, not by slot. A default entry counts as connected, as
        // both pads attach with nothing else set.
        backend.gamepads[0] = {};
        backend.gamepads[2] = {};
        manager.SetBackend(&backend);
        manager.AddDeviceConnectedCallback(RecordConnected, &log);
        manager.AddDeviceDisconnectedCallback(RecordDisconnected, &log);
        manager.Initialize();
        manager.Update(0.1f);
        log.lines.clear();
    }

    platform::ScriptedInputBackend backend;
    InputManager manager;
    CallbackLog log;
};

// Rejected controllers leave no gap, so the fifth list entry lands in slot 2. Unused slots still
// exist: GetPad(3) gives an unattached pad, while GetPad(4) is past the end and gives null, so a
// non-null pad does not mean an attached one.
TEST_F(InputManagerTest, EnumerationFillsSlotsInOrder)
{
    EXPECT_EQ(manager.GetNumAttachedDevices(VIDevice::Pad), 3);
    EXPECT_EQ(manager.GetNumAttachedDevices(VIDevice::Keyboard), 1);
    EXPECT_EQ(manager.GetNumAttachedDevices(VIDevice::Mouse), 1);
    // 3 names no single device kind and counts zero devices.
    EXPECT_EQ(manager.GetNumAttachedDevices(3), 0);
    EXPECT_TRUE(manager.GetPad(0)->IsXInput());
    EXPECT_FALSE(manager.GetPad(1)->IsXInput());
    EXPECT_TRUE(manager.GetPad(2)->IsXInput());
    EXPECT_EQ(manager.GetPad(2)->GetUserIndex(), 2);
    EXPECT_TRUE(manager.GetPad(2)->IsAttached());
    EXPECT_FALSE(manager.GetPad(3)->IsAttached()); // never filled
    EXPECT_EQ(manager.GetPad(4), nullptr);
}

TEST_F(InputManagerTest, QueriesDispatchByKindAndNeedAnAttachedPad)
{
    backend.gamepads[0].state.buttons = GB::A;
    backend.SetKey(K::A, true);
    backend.mouse.buttons[0] = 0x80;
    manager.Update(0.1f);

    struct Case
    {
        int32_t kind;
        int32_t index;
        int32_t id;
        bool down;
    };
    // The index picks a slot for pads only: keyboard index 3 and mouse index 9 still reach the one
    // device, while pad slots 3, 7 and -1 answer false. Ids depend on the kind as well, since 3 is
    // a button on a pad but no key on the keyboard.
    const Case cases[] = {
        {VIDevice::Pad, 0, 3, true},
        {VIDevice::Pad, 3, 3, false},
        {VIDevice::Pad, 7, 3, false},
        {VIDevice::Pad, -1, 3, false},
        {VIDevice::Keyboard, 3, KeyA, true},
        {VIDevice::Mouse, 9, 20, true},
        {3, 0, 3, false},
        {VIDevice::All, 0, KeyA, false},
        {VIDevice::Keyboard, 0, 3, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(manager.IsInputDown(c.kind, c.index, c.id, 0), c.down) << c.kind << " " << c.index << " " << c.id;
        // One expected value serves both queries because this is the first frame with the buttons
        // down; a frame later the press would be over.
        EXPECT_EQ(manager.WasInputPressed(c.kind, c.index, c.id, 0), c.down) << c.kind << " " << c.id;
    }
    EXPECT_TRUE(manager.IsInputUp(VIDevice::Pad, 0, 4, 0));
    // Up is not the opposite of down: an unattached pad answers false to both.
    EXPECT_FALSE(manager.IsInputUp(VIDevice::Pad, 3, 4, 0));
    EXPECT_EQ(manager.GetInputDownTime(VIDevice::Keyboard, 0, KeyA, 0), 0.0f); // pressed this frame
    // A key that is down reports the constant KeyUpTimeWhileDown as its up time, whereas a mouse
    // button reports 0. Code that compares up times across kinds has to allow for this.
    EXPECT_EQ(manager.GetInputUpTime(VIDevice::Keyboard, 0, KeyA, 0), KeyUpTimeWhileDown);
    EXPECT_EQ(manager.GetInputUpTime(VIDevice::Mouse, 0, 20, 0), 0.0f);
    // Mask 0x2 asks that no modifier key is held, which is true with only key A down. The mouse
    // answers from the keyboard's modifiers.
    EXPECT_TRUE(manager.AreModifiersHeld(VIDevice::Mouse, 0, 0x2));
    EXPECT_FALSE(manager.AreModifiersHeld(VIDevice::Pad, 3, 0x1));
    EXPECT_FALSE(manager.AreModifiersHeld(8, 0, 0x1));
    // Stick queries on the keyboard answer false and 0, even though the id is that of a key that
    // is down.
    EXPECT_FALSE(manager.WasStickDirectionEntered(VIDevice::Keyboard, 0, KeyA, 0));
    EXPECT_EQ(manager.GetStickDirectionTime(VIDevice::Keyboard, 0, KeyA, 0), 0.0f);

    backend.gamepads[0].state.buttons = 0;
    backend.SetKey(K::A, false);
    manager.Update(0.1f);
    EXPECT_TRUE(manager.WasInputReleased(VIDevice::Pad, 0, 3, 0));
    EXPECT_TRUE(manager.WasInputReleased(VIDevice::Keyboard, 0, KeyA, 0));
    EXPECT_FALSE(manager.IsInputHeld(VIDevice::Keyboard, 0, KeyA, 0));
}

// The getters return references and cannot signal a miss with null, so a failed lookup hands out a
// shared empty element. Comparing addresses shows which object came back.
TEST_F(InputManagerTest, ElementsComeFromDevicesOrTheEmptyStatics)
{
    // Slot 3 is unattached, so this miss supplies the address that the other button misses must
    // share.
    InputButton& empty = manager.GetInputElement(VIDevice::Pad, 3, 3);
    EXPECT_EQ(&manager.GetInputElement(VIDevice::Pad, 0, 30), &empty);
    EXPECT_EQ(&manager.GetInputElement(VIDevice::Keyboard, 0, 20), &empty);
    EXPECT_EQ(&manager.GetInputElement(VIDevice::Keyboard, 0, KeyA), manager.GetKeyboard().GetButton(KeyA));
    EXPECT_EQ(&manager.GetInputElement(VIDevice::Mouse, 0, 28), manager.GetMouse().GetButton(28));
    EXPECT_EQ(&manager.GetInputElement(VIDevice::Pad, 1, 4), manager.GetPad(1)->GetButton(4));

    // Kind 5 still reaches the mouse pointer, while kind 2 further down gets a different object.
    EXPECT_EQ(&manager.GetPointerElement(5, 0, 19), &manager.GetMouse().GetPointer());
    // The keyboard has no sticks. Its lookup must give the empty stick, not the mouse motion,
    // which is a stick too.
    InputStick& emptyStick = manager.GetStickElement(VIDevice::Keyboard, 0, 1);
    EXPECT_NE(&emptyStick, &manager.GetMouse().GetMotion());
    EXPECT_EQ(&manager.GetStickElement(VIDevice::Pad, 3, 1), &emptyStick);
    EXPECT_EQ(&manager.GetStickElement(VIDevice::Pad, 0, 3), &emptyStick);
    EXPECT_EQ(&manager.GetStickElement(VIDevice::Pad, 0, 2), manager.GetPad(0)->GetStick(2));
    // The id plays no part for the mouse: 7 gives the same motion stick.
    EXPECT_EQ(&manager.GetStickElement(VIDevice::Mouse, 0, 7), &manager.GetMouse().GetMotion());
    EXPECT_NE(&manager.GetPointerElement(2, 0, 19), &manager.GetMouse().GetPointer());
    EXPECT_EQ(&manager.GetMotionSensorState(VIDevice::Pad, 0, 1), &manager.GetMotionSensorState(4, 0, 19));
}

// Two updates follow each change: the first reports it and the second has to stay silent. The pad
// comes back in slot 2, so unplugging does not give up its slot.
TEST_F(InputManagerTest, UnpluggedPadReportsOnceEachWay)
{
    backend.gamepads[2].connected = false;
    manager.Update(0.1f);
    manager.Update(0.1f);
    backend.gamepads[2].connected = true;
    manager.Update(0.1f);
    manager.Update(0.1f);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"disconnected 1 2", "connected 1 2"}));
}

TEST(InputManagerCallbacksTest, StartUpReportsEveryDeviceAndRemovalTakesTheFirstMatch)
{
    platform::ScriptedInputBackend backend;
    // User index 1 lands in slot 0, so the expected "connected 1 0" proves that callbacks carry
    // the slot and not the user index.
    backend.controllers = {{true, 1, false}};
    backend.gamepads[1] = {};
    InputManager manager;
    manager.SetBackend(&backend);
    CallbackLog first;
    CallbackLog second;
    manager.AddDeviceConnectedCallback(RecordConnected, &first);
    manager.AddDeviceConnectedCallback(RecordConnected, &second);
    // The same pair of function and userData may be registered twice. One removal then drops a
    // single registration, so first gets three lines, not six and not none.
    manager.AddDeviceConnectedCallback(RecordConnected, &first);
    manager.RemoveDeviceConnectedCallback(RecordConnected, &first);
    // Both function and userData must match for a removal. Matching on userData alone would drop
    // second's registration and leave its log empty.
    manager.RemoveDeviceConnectedCallback(RecordDisconnected, &second); // no such registration
    manager.Initialize();
    manager.Update(0.1f);
    // Kinds 1, 2 and 4 are pad, keyboard and mouse, reported in that order.
    const std::vector<std::string> expected = {"connected 1 0", "connected 2 0", "connected 4 0"};
    EXPECT_EQ(second.lines, expected);
    EXPECT_EQ(first.lines, expected);

    first.lines.clear();
    // A failing read counts as losing the device. The pad still reads, so it adds no line.
    backend.keyboardReads = false;
    backend.mouseReads = false;
    manager.AddDeviceDisconnectedCallback(RecordDisconnected, &first);
    manager.Update(0.1f);
    EXPECT_EQ(first.lines, (std::vector<std::string>{"disconnected 2 0", "disconnected 4 0"}));
    manager.Shutdown();
}

// Key A stays down on the backend throughout. Suspending turns it up in the manager, and updates
// made while suspended do not bring it back. Resuming reads nothing by itself; only the following
// Update sees the key, and it counts as a new press.
TEST_F(InputManagerTest, SuspendFlushesAndStopsPolling)
{
    backend.SetKey(K::A, true);
    manager.Update(0.1f);
    manager.Update(0.1f);
    ASSERT_TRUE(manager.IsInputDown(VIDevice::Keyboard, 0, KeyA, 0));
    manager.SetSuspended(true);
    EXPECT_TRUE(manager.IsSuspended());
    EXPECT_TRUE(manager.IsInputUp(VIDevice::Keyboard, 0, KeyA, 0));
    manager.Update(0.1f);
    EXPECT_TRUE(manager.IsInputUp(VIDevice::Keyboard, 0, KeyA, 0));
    manager.SetSuspended(false);
    EXPECT_TRUE(manager.IsInputUp(VIDevice::Keyboard, 0, KeyA, 0));
    manager.Update(0.1f);
    EXPECT_TRUE(manager.WasInputPressed(VIDevice::Keyboard, 0, KeyA, 0));

    // With true, the flush keeps the key down and only restarts its time at 0, unlike the flush on
    // suspending, which let it go.
    manager.FlushInput(true);
    EXPECT_TRUE(manager.IsInputDown(VIDevice::Keyboard, 0, KeyA, 0));
    EXPECT_EQ(manager.GetInputDownTime(VIDevice::Keyboard, 0, KeyA, 0), 0.0f);
}

// Switching joysticks off also makes numpad keys count as their main keys: with num lock on,
// Keypad0 answers for Key0. The plain joystick in slot 1 goes quiet while the game controller in
// slot 0 keeps working.
TEST_F(InputManagerTest, DisablingJoysticksAliasesTheNumpadAndKeepsGameControllers)
{
    backend.joysticks[1].state.buttons[0] = 0x80;
    backend.gamepads[0].state.buttons = GB::A;
    backend.SetKey(K::Keypad0, true);
    backend.numLock = true;
    manager.EnableJoystickDevices(false);
    manager.Update(0.1f);
    EXPECT_TRUE(manager.IsInputDown(VIDevice::Keyboard, 0, Key0, 0));
    EXPECT_FALSE(manager.GetPad(1)->IsEnabled());
    EXPECT_FALSE(manager.IsInputDown(VIDevice::Pad, 1, 3, 0));
    EXPECT_TRUE(manager.IsInputDown(VIDevice::Pad, 0, 3, 0));

    // Enabling the one slot also ends the numpad aliasing. Keypad0 and the joystick button are
    // held all along, so the changed answers come from this call alone.
    manager.EnableJoystickDevices(true, 1);
    manager.Update(0.1f);
    EXPECT_FALSE(manager.IsInputDown(VIDevice::Keyboard, 0, Key0, 0));
    EXPECT_TRUE(manager.IsInputDown(VIDevice::Pad, 1, 3, 0));
    // Slot 9 does not exist. No expectation follows, as the point is that the call returns.
    manager.EnableJoystickDevices(true, 9);
}

TEST_F(InputManagerTest, ForceEffectsGoToAttachedGameControllersOnly)
{
    // Starting from an empty log lets the check below prove that no rumble reached the backend for
    // a plain joystick, an unattached slot or the keyboard.
    backend.log.clear();
    manager.StartForceEffect(VIDevice::Pad, 1, VIForceEffect_HighFrequency, 1.0f, 1.0f);
    EXPECT_FALSE(manager.IsForceEffectRunning(VIDevice::Pad, 1, VIForceEffect_HighFrequency));
    manager.StartForceEffect(VIDevice::Pad, 3, VIForceEffect_HighFrequency, 1.0f, 1.0f);
    manager.StartForceEffect(VIDevice::Keyboard, 0, VIForceEffect_HighFrequency, 1.0f, 1.0f);
    EXPECT_TRUE(backend.log.empty());

    manager.StartForceEffect(VIDevice::Pad, 0, VIForceEffect_LowFrequency, 0.5f, 1.0f);
    EXPECT_TRUE(manager.IsForceEffectRunning(VIDevice::Pad, 0, VIForceEffect_LowFrequency));
    manager.StopForceEffect(VIDevice::Pad, 0, VIForceEffect_LowFrequency);
    EXPECT_FALSE(manager.IsForceEffectRunning(VIDevice::Pad, 0, VIForceEffect_LowFrequency));
    manager.StopAllForceEffects();
    // Strength 0.5 arrives as 32767, half of 65535 cut to an integer, with the low-frequency motor
    // first. StopAllForceEffects also sends zeros to pad 0, which was already stopped, hence the
    // repeated line; the joystick in slot 1 gets none.
    EXPECT_EQ(backend.log,
              (std::vector<std::string>{"Rumble 0 32767 0", "Rumble 0 0 0", "Rumble 0 0 0", "Rumble 2 0 0"}));

    EXPECT_TRUE(manager.HasForceFeedback(VIDevice::Pad, 0));
    EXPECT_FALSE(manager.HasForceFeedback(VIDevice::Pad, 1));
    EXPECT_FALSE(manager.HasForceFeedback(VIDevice::Pad, 3));
    EXPECT_FALSE(manager.HasForceFeedback(VIDevice::Mouse, 0));
}

TEST_F(InputManagerTest, CapturePadInputOnReleaseWithHeldButtonsAsModifiers)
{
    backend.gamepads[0].state.buttons = GB::A | GB::LeftShoulder;
    manager.Update(0.1f);
    // -7 is no valid result, so finding it afterwards shows that a failed capture leaves the
    // outputs alone.
    int32_t kind = -7;
    int32_t id = -7;
    int32_t mask = -7;
    // Pad buttons are captured when they are let go, so two buttons that are merely down give
    // nothing yet.
    EXPECT_FALSE(manager.CaptureInput(kind, id, mask, 0));
    EXPECT_EQ(kind, -7);

    // Letting go of A captures it as id 3, and the shoulder that is still down, id 8, becomes the
    // mask.
    backend.gamepads[0].state.buttons = GB::LeftShoulder;
    manager.Update(0.1f);
    ASSERT_TRUE(manager.CaptureInput(kind, id, mask, 0));
    EXPECT_EQ(kind, VIDevice::Pad);
    EXPECT_EQ(id, 3);
    EXPECT_EQ(mask, static_cast<int32_t>(InputModifier::PadInputBit(8)));

    backend.gamepads[0].state.buttons = 0;
    // The stick moves in the same frame in which the shoulder is let go, and the button release
    // wins. The stick is captured a frame later, while still deflected, with its direction in the
    // mask.
    backend.gamepads[0].state.thumbRY = -32767;
    manager.Update(0.1f);
    ASSERT_TRUE(manager.CaptureInput(kind, id, mask, 0));
    EXPECT_EQ(id, 8); // the shoulder let go first
    backend.gamepads[0].state.thumbRY = -32767;
    manager.Update(0.1f);
    ASSERT_TRUE(manager.CaptureInput(kind, id, mask, 0));
    EXPECT_EQ(id, VIInput::RightStick);
    EXPECT_EQ(mask, static_cast<int32_t>(InputModifier::StickDown));
}

// Keys and mouse buttons are captured as they go down, unlike pad buttons.
TEST_F(InputManagerTest, CaptureKeysAndMouseOnPress)
{
    int32_t kind = 0;
    int32_t id = 0;
    int32_t mask = 0;
    backend.SetKey(K::Escape, true);
    backend.SetKey(K::RightShift, true);
    backend.SetKey(K::RightControl, true);
    manager.Update(0.1f);
    EXPECT_FALSE(manager.CaptureInput(kind, id, mask, -1)); // escape and the modifiers are skipped

    backend.SetKey(K::Period, true);
    manager.Update(0.1f);
    ASSERT_TRUE(manager.CaptureInput(kind, id, mask, -1));
    EXPECT_EQ(kind, VIDevice::Keyboard);
    EXPECT_EQ(id, 76);
    // 0x14 is 0x4 for shift plus 0x10 for control. These bits stand for either side of the
    // keyboard, so the right-hand keys held here set them.
    EXPECT_EQ(mask, 0x14);

    backend.mouse.buttons[2] = 0x80;
    manager.Update(0.1f);
    ASSERT_TRUE(manager.CaptureInput(kind, id, mask, 2));
    EXPECT_EQ(kind, VIDevice::Mouse);
    // Raw button 2 has id 20 + 2 = 22. Period is still down but no longer newly pressed, so it
    // does not get in the way.
    EXPECT_EQ(id, 22);
    EXPECT_EQ(mask, 0x14);

    // At the start-up speed of 1 a move of 80 gives an axis value of 0.8, enough for a capture,
    // while the 40 used below gives 0.4. The move to the right adds 0x800 to the 0x14 of the held
    // keys.
    backend.mouse.x = 80;
    manager.Update(0.1f);
    ASSERT_TRUE(manager.CaptureInput(kind, id, mask, -1));
    EXPECT_EQ(id, VIInput::Pointer);
    EXPECT_EQ(mask, 0x814);

    backend.mouse.x = 40; // past the direction threshold, not past half way
    manager.Update(0.1f);
    EXPECT_FALSE(manager.CaptureInput(kind, id, mask, -1));
}

TEST_F(InputManagerTest, CaptureForAllSlotsTriesKeyboardRightAfterSlotZero)
{
    backend.joysticks[1].state.buttons[1] = 0x80;
    manager.Update(0.1f);
    // The button release and the press of B fall in the same frame, so only the search order
    // decides. With -1 the keyboard comes before slot 1; with slot 1 named, the pad comes first.
    // The second call also shows that a capture does not use up the event.
    backend.joysticks[1].state.buttons[1] = 0;
    backend.SetKey(K::B, true);
    manager.Update(0.1f);
    int32_t kind = 0;
    int32_t id = 0;
    int32_t mask = 0;
    ASSERT_TRUE(manager.CaptureInput(kind, id, mask, -1));
    EXPECT_EQ(kind, VIDevice::Keyboard);
    ASSERT_TRUE(manager.CaptureInput(kind, id, mask, 1));
    EXPECT_EQ(kind, VIDevice::Pad);
    EXPECT_EQ(id, 4);
}

TEST_F(InputManagerTest, PointerServiceOperations)
{
    backend.clientRect = {0, 0, 800, 600};
    backend.cursorX = 200;
    backend.cursorY = 450;
    manager.Update(0.1f);
    float x = 0.0f;
    float y = 0.0f;
    ASSERT_TRUE(manager.GetPointerPosition(VIDevice::Mouse, -1, VIInput::Pointer, x, y));
    // 200 / 800 = 0.25 and 450 / 600 = 0.75.
    EXPECT_FLOAT_EQ(x, 0.25f);
    EXPECT_FLOAT_EQ(y, 0.75f);
    EXPECT_FALSE(manager.GetPointerPosition(VIDevice::Keyboard, -1, VIInput::Pointer, x, y));

    PointerRect rect;
    ASSERT_TRUE(manager.GetPointerClientRect(rect));
    EXPECT_EQ(rect.right, 800);
    backend.rectReadable = false;
    // 5 is a marker: a failed read must leave the caller's rectangle as it was.
    rect.right = 5;
    EXPECT_FALSE(manager.GetPointerClientRect(rect));
    EXPECT_EQ(rect.right, 5);
    backend.rectReadable = true;

    backend.log.clear();
    // Pointer calls for other kinds are dropped before they reach the backend.
    manager.SetPointerPosition(VIDevice::Keyboard, 0, 10, 10);
    manager.ShowPointer(VIDevice::Pad, 0, false);
    EXPECT_TRUE(backend.log.empty());
    manager.SetPointerPosition(VIDevice::Mouse, 0, 10, 20);
    EXPECT_EQ(backend.log.front(), "SetCursorPosition 10 20");
    manager.ShowPointer(VIDevice::Mouse, 0, false);
    EXPECT_FALSE(manager.GetMouse().IsPointerShown());
    manager.SetPointerSensitivity(VIDevice::Mouse, 0, 1.0f);
    EXPECT_EQ(manager.GetMouse().GetSpeed(), 20);
    manager.SetPointerSensitivity(VIDevice::Keyboard, 0, 0.0f);
    EXPECT_EQ(manager.GetMouse().GetSpeed(), 20);
}

TEST(InputManagerFailureTest, WithoutBackendOrControllerListNothingBreaks)
{
    InputManager bare;
    bare.Initialize();
    bare.Update(0.1f);
    EXPECT_EQ(bare.GetNumAttachedDevices(VIDevice::Pad), 0);
    // Mask 1 accepts any modifier state, so the false answer comes from the missing device and not
    // from a mask mismatch.
    EXPECT_FALSE(bare.IsInputDown(VIDevice::Pad, 0, 3, 1));
    EXPECT_FALSE(bare.IsInputDown(VIDevice::Keyboard, 0, KeyA, 1));
    EXPECT_FALSE(bare.GetKeyboard().IsAttached());
    int32_t kind = 0;
    int32_t id = 0;
    int32_t mask = 0;
    EXPECT_FALSE(bare.CaptureInput(kind, id, mask, -1));
    bare.Shutdown();

    platform::ScriptedInputBackend backend;
    // A failed controller list leaves the manager without pads, but keyboard input must still
    // work.
    backend.listFails = true;
    backend.SetKey(K::A, true);
    InputManager manager;
    manager.SetBackend(&backend);
    manager.Initialize();
    manager.Update(0.1f);
    EXPECT_EQ(manager.GetNumAttachedDevices(VIDevice::Pad), 0);
    EXPECT_TRUE(manager.IsInputDown(VIDevice::Keyboard, 0, KeyA, 1));
    EXPECT_FALSE(manager.WasGesturePerformed());
    EXPECT_EQ(manager.GetImpulses().words[1], 0);
}

// The manager does not own its backend, so it has to close what it opened there before the backend
// is destroyed. Either SetBackend with another backend or Shutdown does this.
TEST(InputManagerBackendTest, NoDeviceIsLeftOnABackendThatGoes)
{
    {
        SCOPED_TRACE("another backend with fewer controllers, set without a Shutdown");
        auto first = std::make_unique<platform::ScriptedInputBackend>();
        first->controllers = {{true, 0, false}, {false, -1, false}, {true, 2, false}};
        first->gamepads[0] = {};
        first->gamepads[2] = {};
        InputManager manager;
        manager.SetBackend(first.get());
        manager.Initialize();
        manager.Update(0.1f);
        ASSERT_EQ(manager.GetNumAttachedDevices(VIDevice::Pad), 3);
        platform::ScriptedInputBackend second;
        second.controllers = {{true, 0, false}};
        second.gamepads[0] = {};
        manager.SetBackend(&second);
        // The counters live in the old backend and have to be read before it is destroyed.
        EXPECT_EQ(first->keyboardCloses, 1);
        EXPECT_EQ(first->closedJoysticks.size(), 1u) << "the plain joystick's slot";
        // From here only the second backend may be used; a device still holding the first would
        // reach freed memory.
        first.reset();
        manager.Initialize();
        manager.Update(0.1f);
        EXPECT_EQ(manager.GetNumAttachedDevices(VIDevice::Pad), 1);
        // Slot 1 was filled under the first backend, and a shorter controller list must not leave
        // it attached.
        EXPECT_FALSE(manager.GetPad(1)->IsAttached());
        manager.Shutdown();
    }
    {
        SCOPED_TRACE("Shutdown, the backend gone, then Initialize without one");
        auto backend = std::make_unique<platform::ScriptedInputBackend>();
        InputManager manager;
        manager.SetBackend(backend.get());
        manager.Initialize();
        manager.Update(0.1f);
        ASSERT_TRUE(manager.GetMouse().IsAttached());
        // Shutdown comes first, while the backend is still there to close the devices. Initialize
        // without a backend is allowed afterwards and attaches nothing.
        manager.Shutdown();
        manager.SetBackend(nullptr);
        backend.reset();
        manager.Initialize();
        manager.Update(0.1f);
        EXPECT_FALSE(manager.GetMouse().IsAttached());
        EXPECT_FALSE(manager.GetKeyboard().IsAttached());
    }
}

TEST(InputManagerSingletonTest, OneInstance)
{
    EXPECT_EQ(&InputManager::Instance(), &InputManager::Instance());
}

} // namespace
