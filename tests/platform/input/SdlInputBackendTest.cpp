/*
 * Runs the SDL input backend against a real SdlWindow, normally on SDL's dummy video driver, so no
 * display is needed. Input is made by pushing SDL events or by moving virtual joysticks; the
 * window's message pump then carries the events, and the backend is read afterwards. The order
 * matters: a wheel turn or a short press is seen by the next read only once the messages have been
 * drained. Other tests cover the cursor counter and clip, handles that were never opened, and a
 * joystick that is unplugged and plugged in again.
 */
#include "platform/input/SdlInputBackend.h"
#include "platform/window/SdlWindow.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace platform;

namespace {

// Gives each test a fresh 640 x 480 popup window and a backend of its own. The backend is declared
// after the window and so is destroyed before it.
class SdlInputBackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The last argument keeps a driver that the environment already names; the dummy one is
        // only the default.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        m_window = std::make_unique<SdlWindow>();
        WindowClass windowClass;
        windowClass.name = "QLNVR.input";
        // The procedure reaches the window through the fixture, so messages may be dispatched only
        // while m_window is set.
        windowClass.procedure = [this](WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
            return m_window->DefaultWindowProc(window, message, wParam, lParam);
        };
        ASSERT_TRUE(m_window->RegisterWindowClass(windowClass));
        m_handle = m_window->CreatePopupWindow("QLNVR.input", "Input", 640, 480);
        ASSERT_NE(m_handle, kNoWindow);
    }

    // Runs the window's pump until no message is left. Tests call it between making an event and
    // reading the device, because the backend learns of wheel turns and short presses from pumped
    // events.
    void DrainMessages()
    {
        WindowMessage message;
        while (m_window->PeekMessage(message))
            m_window->DispatchMessage(message);
    }

    std::unique_ptr<SdlWindow> m_window;
    WindowHandle m_handle = kNoWindow;
    SdlInputBackend m_backend;
};

TEST_F(SdlInputBackendTest, KeyboardAndMouseReadOnlyWhileVideoRuns)
{
    uint8_t keys[KeyboardStateSize];
    // Filled with ones first, so the zeros checked below prove that the read wrote the whole
    // array.
    std::memset(keys, 0xFF, sizeof(keys));
    EXPECT_TRUE(m_backend.OpenKeyboard());
    ASSERT_TRUE(m_backend.ReadKeyboard(keys));
    for (const uint8_t key : keys)
        EXPECT_EQ(key, 0);
    MouseState mouse;
    EXPECT_TRUE(m_backend.ReadMouse(mouse));

    // The window object goes away while the backend lives on. From here each call must report
    // failure rather than hand out old state.
    m_window.reset();
    EXPECT_FALSE(m_backend.ReadKeyboard(keys));
    EXPECT_FALSE(m_backend.ReadMouse(mouse));
    EXPECT_FALSE(m_backend.AcquireMouse());
    ScreenRect rect;
    EXPECT_FALSE(m_backend.GetPointerClientRect(rect));
}

TEST_F(SdlInputBackendTest, WheelTurnsFromTheWindowPumpReachTheNextMouseRead)
{
    MouseState mouse;
    // Takes whatever wheel movement is pending, so the sum below starts from zero.
    ASSERT_TRUE(m_backend.ReadMouse(mouse));
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = 2;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    // The same event can be changed and pushed again because SDL copies it into its queue. A
    // flipped wheel counts with the opposite sign, so the two turns add up to 2 - 1 = 1.
    event.wheel.y = 1;
    event.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    DrainMessages();
    ASSERT_TRUE(m_backend.ReadMouse(mouse));
    EXPECT_EQ(mouse.wheel, 1);
    // Reading the wheel uses it up: without a new turn the next read gives 0.
    ASSERT_TRUE(m_backend.ReadMouse(mouse));
    EXPECT_EQ(mouse.wheel, 0);
}

// A press and its release both pumped before the device is read: the read shows it down once,
// the next read up, as a press shorter than a frame must still count.
TEST_F(SdlInputBackendTest, APressReleasedBeforeTheReadReadsAsDownOnce)
{
    // Queues a press and its release back to back. The fill callback sets the key or button on
    // both, so that the two belong together.
    const auto pushPair = [](Uint32 downType, Uint32 upType, auto fill) {
        SDL_Event event{};
        event.type = downType;
        fill(event);
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        event.type = upType;
        fill(event);
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    };

    uint8_t keys[KeyboardStateSize];
    // A pushed event does not change SDL's own keyboard state, so the key can only read as down if
    // the backend remembers presses from the pump.
    pushPair(SDL_KEYDOWN, SDL_KEYUP, [](SDL_Event& event) { event.key.keysym.scancode = SDL_SCANCODE_RETURN; });
    DrainMessages();
    ASSERT_TRUE(m_backend.ReadKeyboard(keys));
    EXPECT_EQ(keys[KeyCode::Return], 0x80);
    EXPECT_EQ(keys[KeyCode::Space], 0) << "only the key pressed";
    ASSERT_TRUE(m_backend.ReadKeyboard(keys));
    EXPECT_EQ(keys[KeyCode::Return], 0) << "up at the next read";

    // Button bytes: left, right, middle.
    const struct
    {
        // SDL numbers the buttons left 1, middle 2, right 3, while the state's bytes run left,
        // right, middle. The right button therefore lands in byte 1 and the middle one in byte 2.
        Uint8 button;
        int index;
    } mouseCases[] = {{SDL_BUTTON_LEFT, 0}, {SDL_BUTTON_RIGHT, 1}, {SDL_BUTTON_MIDDLE, 2}};
    for (const auto& entry : mouseCases) {
        pushPair(SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, [&](SDL_Event& event) { event.button.button = entry.button; });
        DrainMessages();
        MouseState mouse;
        ASSERT_TRUE(m_backend.ReadMouse(mouse));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(mouse.buttons[i], i == entry.index ? 0x80 : 0) << "button " << int(entry.button) << " byte " << i;
        ASSERT_TRUE(m_backend.ReadMouse(mouse));
        EXPECT_EQ(mouse.buttons[entry.index], 0) << "button " << int(entry.button);
    }
}

// The same for the controllers, pressed and released on a virtual device before the read.
TEST_F(SdlInputBackendTest, AControllerButtonReleasedBeforeTheReadReadsAsDownOnce)
{
    // A negative count means that there are no joysticks to be had at all, which is no failure of
    // the backend.
    if (m_backend.GetControllerCount() < 0)
        GTEST_SKIP() << "no joystick subsystem";
    // The test window has no focus; SDL would drop the presses.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // SDL_JoystickUpdate is what turns a virtual button's value into an event. It has to run after
    // the press and again after the release; with a single update at the end the release would
    // overwrite the press and no event would appear.
    const auto tap = [this](SDL_Joystick* joystick, int button) {
        SDL_JoystickSetVirtualButton(joystick, button, 1);
        SDL_JoystickUpdate();
        SDL_JoystickSetVirtualButton(joystick, button, 0);
        SDL_JoystickUpdate();
        DrainMessages();
    };

    // Two axes, four buttons and no hat, so button 3 is the last one.
    const int stickDevice = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 4, 0);
    ASSERT_GE(stickDevice, 0) << SDL_GetError();
    const JoystickHandle stick = m_backend.OpenJoystick(stickDevice);
    ASSERT_NE(stick, kNoJoystick);
    // SDL finds a joystick by its instance id only while it is open, so the backend must have
    // opened the device before this line.
    tap(SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(stickDevice)), 3);
    JoystickState joystick;
    ASSERT_TRUE(m_backend.ReadJoystick(stick, joystick));
    EXPECT_EQ(joystick.buttons[3], 0x80);
    EXPECT_EQ(joystick.buttons[2], 0);
    ASSERT_TRUE(m_backend.ReadJoystick(stick, joystick));
    EXPECT_EQ(joystick.buttons[3], 0);
    m_backend.CloseJoystick(stick);
    SDL_JoystickDetachVirtual(stickDevice);

    const int padDevice = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(padDevice, 0) << SDL_GetError();
    m_backend.GetControllerCount();
    ASSERT_TRUE(m_backend.IsGamepad(padDevice));
    // A gamepad is read by its user number, which is separate from SDL's device index. A negative
    // number means the device has no user.
    const int32_t user = m_backend.GetGamepadUser(padDevice);
    ASSERT_GE(user, 0);
    tap(SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(padDevice)), SDL_CONTROLLER_BUTTON_A);
    GamepadState pad;
    ASSERT_TRUE(m_backend.ReadGamepad(user, pad));
    // The whole mask is compared, so a second button reported by mistake would fail too.
    EXPECT_EQ(pad.buttons, GamepadButton::A);
    ASSERT_TRUE(m_backend.ReadGamepad(user, pad));
    EXPECT_EQ(pad.buttons, 0);
    SDL_JoystickDetachVirtual(padDevice);
    // Hints belong to the process, so the change is taken back for the tests that follow.
    SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
}

TEST_F(SdlInputBackendTest, ClientRectAndCursorCounter)
{
    ScreenRect rect;
    ASSERT_TRUE(m_backend.GetPointerClientRect(rect));
    EXPECT_EQ(rect.right - rect.left, 640);
    EXPECT_EQ(rect.bottom - rect.top, 480);
    // ShowCursor keeps a count as the Windows call does and returns it after the change: from 0,
    // two hides give -1 and -2, and one show goes back to -1.
    EXPECT_EQ(m_backend.ShowCursor(false), -1);
    EXPECT_EQ(m_backend.ShowCursor(false), -2);
    EXPECT_EQ(m_backend.ShowCursor(true), -1);
    m_backend.ClipCursor(rect);
    m_window->ReleaseCursorClip();
}

TEST_F(SdlInputBackendTest, TheCursorIsConfinedToTheClientRectangleUntilTheClipIsReleased)
{
    // Window handles are SDL's window ids.
    SDL_Window* window = SDL_GetWindowFromID(static_cast<Uint32>(m_handle));
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(SDL_GetWindowMouseRect(window), nullptr) << "free at first";
    ScreenRect rect;
    ASSERT_TRUE(m_backend.GetPointerClientRect(rect));
    // A screen rectangle inside the client area, given back relative to the window.
    const ScreenRect inner{rect.left + 10, rect.top + 20, rect.right - 30, rect.bottom - 40};
    m_backend.ClipCursor(inner);
    const SDL_Rect* confined = SDL_GetWindowMouseRect(window);
    ASSERT_NE(confined, nullptr);
    EXPECT_EQ(confined->x, 10);
    EXPECT_EQ(confined->y, 20);
    // The left edge moves in by 10 and the right by 30, leaving 600 of 640; the top moves by 20
    // and the bottom by 40, leaving 420 of 480.
    EXPECT_EQ(confined->w, 640 - 40);
    EXPECT_EQ(confined->h, 480 - 60);
    m_window->ReleaseCursorClip();
    EXPECT_EQ(SDL_GetWindowMouseRect(window), nullptr);
}

TEST_F(SdlInputBackendTest, NoControllersUnderTheDummyDrivers)
{
    const int32_t count = m_backend.GetControllerCount();
    // Both -1, for no joystick subsystem, and 0 or more are accepted here.
    EXPECT_GE(count, -1);
    GamepadState gamepad;
    EXPECT_FALSE(m_backend.ReadGamepad(0, gamepad));
    EXPECT_FALSE(m_backend.SetGamepadRumble(0, 1, 1));
    uint16_t left = 0;
    uint16_t right = 0;
    EXPECT_FALSE(m_backend.GetGamepadRumbleCaps(0, left, right));
    // An index past the last device: even a count of -1 gives 4.
    EXPECT_EQ(m_backend.OpenJoystick(count + 5), kNoJoystick);
    EXPECT_FALSE(m_backend.IsGamepad(count + 5));
    JoystickState joystick;
    // Handle 7 was never opened. Reading and acquiring it must fail, and closing it must simply
    // return.
    EXPECT_FALSE(m_backend.ReadJoystick(7, joystick));
    EXPECT_FALSE(m_backend.AcquireJoystick(7));
    m_backend.CloseJoystick(7);
}

TEST_F(SdlInputBackendTest, PlainJoystickIsTakenAgainWhenPluggedBackIn)
{
    const int32_t before = m_backend.GetControllerCount();
    if (before < 0)
        GTEST_SKIP() << "no joystick subsystem";
    // Both devices are made alike, so the second can stand for the first one coming back.
    const auto plugIn = [] { return SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 4, 0); };
    const int device = plugIn();
    ASSERT_GE(device, 0) << SDL_GetError();
    ASSERT_FALSE(m_backend.IsGamepad(device));
    const JoystickHandle handle = m_backend.OpenJoystick(device);
    ASSERT_NE(handle, kNoJoystick);
    JoystickState state;
    EXPECT_TRUE(m_backend.ReadJoystick(handle, state));

    ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0);
    // The handle stays open while the device is out, but neither a read nor an acquire succeeds.
    EXPECT_FALSE(m_backend.ReadJoystick(handle, state));
    EXPECT_FALSE(m_backend.AcquireJoystick(handle));

    const int again = plugIn();
    ASSERT_GE(again, 0) << SDL_GetError();
    // The old handle takes the new device, so a caller need not open it again.
    EXPECT_TRUE(m_backend.AcquireJoystick(handle));
    // The device has a new instance id after it is plugged in. Finding it here shows that the
    // backend has really opened it.
    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(again));
    ASSERT_NE(joystick, nullptr);
    // The test window has no focus; SDL would drop the press.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_JoystickSetVirtualButton(joystick, 2, 1);
    SDL_JoystickUpdate();
    // No messages are drained this time: the button is still held, so its present state is enough.
    ASSERT_TRUE(m_backend.ReadJoystick(handle, state));
    EXPECT_EQ(state.buttons[2], 0x80);
    // The axis was never moved. SDL's resting value of 0 reads as 32767, so the backend's axis
    // range is not centred on zero.
    EXPECT_EQ(state.x, 32767);

    m_backend.CloseJoystick(handle);
    SDL_JoystickDetachVirtual(again);
    SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
}

} // namespace
