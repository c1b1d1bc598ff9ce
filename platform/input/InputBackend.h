#pragma once

#include <cstdint>

namespace platform {

// Keyboard key codes: the PC scan code set 1, extended keys with 0x80 added. A keyboard
// state is 256 bytes indexed by these codes, high bit set while the key is down.
namespace KeyCode {
constexpr uint8_t Escape = 0x01;
constexpr uint8_t Digit1 = 0x02; // 1..9 are 0x02..0x0A
constexpr uint8_t Digit0 = 0x0B;
constexpr uint8_t Minus = 0x0C;
constexpr uint8_t Equals = 0x0D;
constexpr uint8_t Backspace = 0x0E;
constexpr uint8_t Tab = 0x0F;
constexpr uint8_t Q = 0x10;
constexpr uint8_t W = 0x11;
constexpr uint8_t E = 0x12;
constexpr uint8_t R = 0x13;
constexpr uint8_t T = 0x14;
constexpr uint8_t Y = 0x15;
constexpr uint8_t U = 0x16;
constexpr uint8_t I = 0x17;
constexpr uint8_t O = 0x18;
constexpr uint8_t P = 0x19;
constexpr uint8_t LeftBracket = 0x1A;
constexpr uint8_t RightBracket = 0x1B;
constexpr uint8_t Return = 0x1C;
constexpr uint8_t LeftControl = 0x1D;
constexpr uint8_t A = 0x1E;
constexpr uint8_t S = 0x1F;
constexpr uint8_t D = 0x20;
constexpr uint8_t F = 0x21;
constexpr uint8_t G = 0x22;
constexpr uint8_t H = 0x23;
constexpr uint8_t J = 0x24;
constexpr uint8_t K = 0x25;
constexpr uint8_t L = 0x26;
constexpr uint8_t Semicolon = 0x27;
constexpr uint8_t Apostrophe = 0x28;
constexpr uint8_t Grave = 0x29;
constexpr uint8_t LeftShift = 0x2A;
constexpr uint8_t Backslash = 0x2B;
constexpr uint8_t Z = 0x2C;
constexpr uint8_t X = 0x2D;
constexpr uint8_t C = 0x2E;
constexpr uint8_t V = 0x2F;
constexpr uint8_t B = 0x30;
constexpr uint8_t N = 0x31;
constexpr uint8_t M = 0x32;
constexpr uint8_t Comma = 0x33;
constexpr uint8_t Period = 0x34;
constexpr uint8_t Slash = 0x35;
constexpr uint8_t RightShift = 0x36;
constexpr uint8_t KeypadMultiply = 0x37;
constexpr uint8_t LeftAlt = 0x38;
constexpr uint8_t Space = 0x39;
constexpr uint8_t CapsLock = 0x3A;
constexpr uint8_t F1 = 0x3B; // F1..F10 are 0x3B..0x44
constexpr uint8_t NumLock = 0x45;
constexpr uint8_t ScrollLock = 0x46;
constexpr uint8_t Keypad7 = 0x47;
constexpr uint8_t Keypad8 = 0x48;
constexpr uint8_t Keypad9 = 0x49;
constexpr uint8_t KeypadMinus = 0x4A;
constexpr uint8_t Keypad4 = 0x4B;
constexpr uint8_t Keypad5 = 0x4C;
constexpr uint8_t Keypad6 = 0x4D;
constexpr uint8_t KeypadPlus = 0x4E;
constexpr uint8_t Keypad1 = 0x4F;
constexpr uint8_t Keypad2 = 0x50;
constexpr uint8_t Keypad3 = 0x51;
constexpr uint8_t Keypad0 = 0x52;
constexpr uint8_t KeypadPeriod = 0x53;
constexpr uint8_t F11 = 0x57;
constexpr uint8_t F12 = 0x58;
constexpr uint8_t KeypadEnter = 0x9C;
constexpr uint8_t RightControl = 0x9D;
constexpr uint8_t KeypadDivide = 0xB5;
constexpr uint8_t PrintScreen = 0xB7;
constexpr uint8_t RightAlt = 0xB8;
constexpr uint8_t Pause = 0xC5;
constexpr uint8_t Home = 0xC7;
constexpr uint8_t Up = 0xC8;
constexpr uint8_t PageUp = 0xC9;
constexpr uint8_t Left = 0xCB;
constexpr uint8_t Right = 0xCD;
constexpr uint8_t End = 0xCF;
constexpr uint8_t Down = 0xD0;
constexpr uint8_t PageDown = 0xD1;
constexpr uint8_t Insert = 0xD2;
constexpr uint8_t Delete = 0xD3;
} // namespace KeyCode

constexpr int32_t KeyboardStateSize = 256;

// One mouse read: relative motion and wheel since the last read, 8 button bytes
// (high bit while down).
struct MouseState
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t wheel = 0;
    uint8_t buttons[8] = {};
};
static_assert(sizeof(MouseState) == 20, "a mouse state is 20 bytes");

// Buttons of a game controller state.
namespace GamepadButton {
constexpr uint16_t DPadUp = 0x0001;
constexpr uint16_t DPadDown = 0x0002;
constexpr uint16_t DPadLeft = 0x0004;
constexpr uint16_t DPadRight = 0x0008;
constexpr uint16_t Start = 0x0010;
constexpr uint16_t Back = 0x0020;
constexpr uint16_t LeftThumb = 0x0040;
constexpr uint16_t RightThumb = 0x0080;
constexpr uint16_t LeftShoulder = 0x0100;
constexpr uint16_t RightShoulder = 0x0200;
constexpr uint16_t A = 0x1000;
constexpr uint16_t B = 0x2000;
constexpr uint16_t X = 0x4000;
constexpr uint16_t Y = 0x8000;
} // namespace GamepadButton

// A game controller (standard layout) read: buttons, triggers 0..255, thumbsticks
// -32768..32767 with up positive.
struct GamepadState
{
    uint32_t packet = 0;
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0;
    uint8_t rightTrigger = 0;
    int16_t thumbLX = 0;
    int16_t thumbLY = 0;
    int16_t thumbRX = 0;
    int16_t thumbRY = 0;
};
static_assert(sizeof(GamepadState) == 16, "a game controller state is 16 bytes");

// A plain joystick read: axes 0..65535 (centre 32767), hat words, 32 button bytes (non-zero
// while down).
struct JoystickState
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    int32_t rx = 0;
    int32_t ry = 0;
    int32_t rz = 0;
    int32_t sliders[2] = {};
    uint32_t hats[4] = {};
    uint8_t buttons[32] = {};
};
static_assert(sizeof(JoystickState) == 80, "a joystick state is 80 bytes");

// A rectangle in screen pixels.
struct ScreenRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// An opened plain joystick; 0 is none.
using JoystickHandle = int32_t;
constexpr JoystickHandle kNoJoystick = 0;

// The input devices as the input subsystem polls them: keyboard, mouse and system
// cursor, and the controllers attached at start-up (game controllers, read by user
// index, with rumble; other joysticks, opened one by one).
class InputBackend {
public:
    virtual ~InputBackend() = default;

    // Keyboard: open once; acquire (again) after a failed read; read the 256-byte state.
    virtual bool OpenKeyboard() = 0;
    virtual bool AcquireKeyboard() = 0;
    virtual bool ReadKeyboard(uint8_t state[KeyboardStateSize]) = 0;
    virtual void CloseKeyboard() = 0;
    // Whether the Num Lock toggle is on.
    virtual bool IsNumLockOn() = 0;

    // Mouse: as the keyboard; a read returns the motion since the previous read.
    virtual bool OpenMouse() = 0;
    virtual bool AcquireMouse() = 0;
    virtual bool ReadMouse(MouseState& state) = 0;

    // System cursor, in screen pixels.
    virtual bool GetCursorPosition(int32_t& x, int32_t& y) = 0;
    virtual void SetCursorPosition(int32_t x, int32_t y) = 0;
    virtual void ClipCursor(const ScreenRect& rect) = 0;
    // Moves the cursor's display counter one step up (show) or down; the cursor is
    // visible while the counter is at least 0. Returns the new counter.
    virtual int32_t ShowCursor(bool show) = 0;
    virtual void SetMouseCapture(bool capture) = 0;
    // Relative mode: the cursor is hidden and held in the window, and mouse reads give motion
    // that no screen edge stops; off, the cursor is free and shown where it was.
    virtual void SetRelativeMouseMode(bool relative) = 0;
    // The game's screen rectangle: the window's client area, or in full-screen the
    // monitor's; false when it cannot be read.
    virtual bool GetPointerClientRect(ScreenRect& rect) = 0;

    // Controllers attached now, -1 when they cannot be listed.
    virtual int32_t GetControllerCount() = 0;
    // Whether controller index (0..count-1) is a game controller of the standard layout.
    virtual bool IsGamepad(int32_t index) = 0;
    // The user index that reads game controller index; -1 when it cannot be opened.
    virtual int32_t GetGamepadUser(int32_t index) = 0;
    virtual bool ReadGamepad(int32_t user, GamepadState& state) = 0;
    // Motor speeds 0..65535: left is the low-frequency motor, right the high-frequency one.
    virtual bool SetGamepadRumble(int32_t user, uint16_t left, uint16_t right) = 0;
    // The largest motor speeds the user's controller supports; false when unknown.
    virtual bool GetGamepadRumbleCaps(int32_t user, uint16_t& left, uint16_t& right) = 0;

    // Plain joysticks: open controller index, kNoJoystick on failure.
    virtual JoystickHandle OpenJoystick(int32_t index) = 0;
    virtual bool AcquireJoystick(JoystickHandle joystick) = 0;
    virtual bool ReadJoystick(JoystickHandle joystick, JoystickState& state) = 0;
    virtual void CloseJoystick(JoystickHandle joystick) = 0;
};

} // namespace platform
