#pragma once

#include "platform/input/InputBackend.h"
#include "platform/input/InputScript.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform {

// Input devices with no hardware behind them: the next reads return the state set here, by
// the caller or by an input script played frame by frame. Failures can be injected. Cursor
// and rumble calls are logged ("SetCursorPosition 10 20", "ClipCursor 0 0 640 480",
// "ShowCursor 1", "SetMouseCapture 0", "SetRelativeMouseMode 1", "Rumble 0 65535 32767").
class ScriptedInputBackend : public InputBackend {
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
        GamepadState state;
        uint16_t capsLeft = 65535;
        uint16_t capsRight = 65535;
    };

    struct Joystick
    {
        bool connected = true;
        JoystickState state;
    };

    // Keyboard.
    bool keyboardOpens = true;
    bool keyboardReads = true;
    bool numLock = false;
    uint8_t keys[KeyboardStateSize] = {};
    void SetKey(uint8_t code, bool down) { keys[code] = down ? 0x80 : 0; }

    // Mouse; the motion and wheel are cleared by each read.
    bool mouseOpens = true;
    bool mouseReads = true;
    MouseState mouse;
    int32_t cursorX = 0;
    int32_t cursorY = 0;
    int32_t cursorCounter = 0;
    bool rectReadable = true;
    ScreenRect clientRect{0, 0, 640, 480};

    // Controllers listed at start-up (-1 from GetControllerCount when listFails).
    bool listFails = false;
    std::vector<Controller> controllers;
    std::map<int32_t, Gamepad> gamepads; // by user index
    std::map<JoystickHandle, Joystick> joysticks;

    std::vector<std::string> log;
    int32_t keyboardAcquires = 0;
    int32_t mouseAcquires = 0;
    int32_t joystickAcquires = 0;
    int32_t keyboardCloses = 0;
    std::vector<JoystickHandle> closedJoysticks;

    bool OpenKeyboard() override { return keyboardOpens; }
    bool AcquireKeyboard() override;
    bool ReadKeyboard(uint8_t state[KeyboardStateSize]) override;
    void CloseKeyboard() override { ++keyboardCloses; }
    bool IsNumLockOn() override { return numLock; }

    bool OpenMouse() override { return mouseOpens; }
    bool AcquireMouse() override;
    bool ReadMouse(MouseState& state) override;

    bool GetCursorPosition(int32_t& x, int32_t& y) override;
    void SetCursorPosition(int32_t x, int32_t y) override;
    void ClipCursor(const ScreenRect& rect) override;
    int32_t ShowCursor(bool show) override;
    void SetMouseCapture(bool capture) override;
    void SetRelativeMouseMode(bool relative) override;
    bool GetPointerClientRect(ScreenRect& rect) override;

    int32_t GetControllerCount() override;
    bool IsGamepad(int32_t index) override;
    int32_t GetGamepadUser(int32_t index) override;
    bool ReadGamepad(int32_t user, GamepadState& state) override;
    bool SetGamepadRumble(int32_t user, uint16_t left, uint16_t right) override;
    bool GetGamepadRumbleCaps(int32_t user, uint16_t& left, uint16_t& right) override;

    // Opened joysticks get handles 1, 2, ... in order; each starts connected and centred.
    JoystickHandle OpenJoystick(int32_t index) override;
    bool AcquireJoystick(JoystickHandle joystick) override;
    bool ReadJoystick(JoystickHandle joystick, JoystickState& state) override;
    void CloseJoystick(JoystickHandle joystick) override { closedJoysticks.push_back(joystick); }

    // Plays the script: attaches a game pad for every pad user it names (call it before the
    // input layer lists the controllers) and puts the cursor in the middle of the client area.
    void Play(const InputScript& script);
    // Makes the devices read as in frame (counted from 1, called once before each frame's
    // poll): applies the script's events up to that frame and the held mouse motion.
    void AdvanceToFrame(int64_t frame);

private:
    void Apply(const InputScriptEvent& event);

    JoystickHandle m_nextJoystick = 1;
    std::vector<InputScriptEvent> m_events;
    size_t m_nextEvent = 0;
    int32_t m_moveX = 0;
    int32_t m_moveY = 0;
};

} // namespace platform
