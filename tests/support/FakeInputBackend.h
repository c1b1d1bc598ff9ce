#pragma once

#include "platform/input/InputBackend.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Scriptable input devices for tests: tests set the state the next reads return and
// inject failures. Cursor and rumble calls are logged ("SetCursorPosition 10 20",
// "ClipCursor 0 0 640 480", "ShowCursor 1", "SetMouseCapture 0", "Rumble 0 65535 32767").
class FakeInputBackend : public platform::InputBackend {
public:
    struct Controller
    {
        bool gamepad = true;
        int32_t user = -1; // GetGamepadUser
        bool openFails = false; // OpenJoystick of a plain joystick fails
    };

    struct Gamepad
    {
        bool connected = true;
        platform::GamepadState state;
        uint16_t capsLeft = 65535;
        uint16_t capsRight = 65535;
    };

    struct Joystick
    {
        bool connected = true;
        platform::JoystickState state;
    };

    // Keyboard.
    bool keyboardOpens = true;
    bool keyboardReads = true;
    bool numLock = false;
    uint8_t keys[platform::KeyboardStateSize] = {};
    void SetKey(uint8_t code, bool down) { keys[code] = down ? 0x80 : 0; }

    // Mouse; the motion and wheel are cleared by each read.
    bool mouseOpens = true;
    bool mouseReads = true;
    platform::MouseState mouse;
    int32_t cursorX = 0;
    int32_t cursorY = 0;
    int32_t cursorCounter = 0;
    bool rectReadable = true;
    platform::ScreenRect clientRect{0, 0, 640, 480};

    // Controllers listed at start-up (-1 from GetControllerCount when listFails).
    bool listFails = false;
    std::vector<Controller> controllers;
    std::map<int32_t, Gamepad> gamepads; // by user index
    std::map<platform::JoystickHandle, Joystick> joysticks;

    std::vector<std::string> log;
    int32_t keyboardAcquires = 0;
    int32_t mouseAcquires = 0;
    int32_t joystickAcquires = 0;
    int32_t keyboardCloses = 0;
    std::vector<platform::JoystickHandle> closedJoysticks;

    bool OpenKeyboard() override { return keyboardOpens; }
    bool AcquireKeyboard() override;
    bool ReadKeyboard(uint8_t state[platform::KeyboardStateSize]) override;
    void CloseKeyboard() override { ++keyboardCloses; }
    bool IsNumLockOn() override { return numLock; }

    bool OpenMouse() override { return mouseOpens; }
    bool AcquireMouse() override;
    bool ReadMouse(platform::MouseState& state) override;

    bool GetCursorPosition(int32_t& x, int32_t& y) override;
    void SetCursorPosition(int32_t x, int32_t y) override;
    void ClipCursor(const platform::ScreenRect& rect) override;
    int32_t ShowCursor(bool show) override;
    void SetMouseCapture(bool capture) override;
    bool GetPointerClientRect(platform::ScreenRect& rect) override;

    int32_t GetControllerCount() override;
    bool IsGamepad(int32_t index) override;
    int32_t GetGamepadUser(int32_t index) override;
    bool ReadGamepad(int32_t user, platform::GamepadState& state) override;
    bool SetGamepadRumble(int32_t user, uint16_t left, uint16_t right) override;
    bool GetGamepadRumbleCaps(int32_t user, uint16_t& left, uint16_t& right) override;

    // Opened joysticks get handles 1, 2, ... in order; each starts connected and centred.
    platform::JoystickHandle OpenJoystick(int32_t index) override;
    bool AcquireJoystick(platform::JoystickHandle joystick) override;
    bool ReadJoystick(platform::JoystickHandle joystick, platform::JoystickState& state) override;
    void CloseJoystick(platform::JoystickHandle joystick) override { closedJoysticks.push_back(joystick); }

private:
    platform::JoystickHandle m_nextJoystick = 1;
};
