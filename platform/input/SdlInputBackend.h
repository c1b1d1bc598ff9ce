#pragma once

#include "platform/input/InputBackend.h"

#include <map>

union SDL_Event;
struct _SDL_GameController;
struct _SDL_Joystick;

namespace platform {

// Hands one SDL event to the input layer (the window's event pump calls it for the
// events it does not use, once a backend was made): the wheel turns are kept until the next
// mouse read, and every press of a key or button until the next read of its device, which
// reads it as down even when it has been released since.
void HandleSdlInputEvent(const SDL_Event& event);

// The input devices on SDL2: the keyboard state by scan code, the relative mouse, the
// system cursor of the game window, game controllers (by player index, with rumble)
// and other joysticks. Keyboard and mouse reads fail until video is running.
class SdlInputBackend : public InputBackend {
public:
    // Sets HandleSdlInputEvent as the window's handler of the events it does not use.
    SdlInputBackend();
    ~SdlInputBackend() override;
    SdlInputBackend(const SdlInputBackend&) = delete;
    SdlInputBackend& operator=(const SdlInputBackend&) = delete;

    bool OpenKeyboard() override;
    bool AcquireKeyboard() override;
    bool ReadKeyboard(uint8_t state[KeyboardStateSize]) override;
    void CloseKeyboard() override;
    bool IsNumLockOn() override;

    bool OpenMouse() override;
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

    JoystickHandle OpenJoystick(int32_t index) override;
    bool AcquireJoystick(JoystickHandle joystick) override;
    bool ReadJoystick(JoystickHandle joystick, JoystickState& state) override;
    void CloseJoystick(JoystickHandle joystick) override;

private:
    _SDL_GameController* Gamepad(int32_t user);

    bool m_controllersStarted = false;
    int32_t m_cursorCounter = 0;
    std::map<int32_t, _SDL_GameController*> m_gamepads; // by user index
    std::map<JoystickHandle, _SDL_Joystick*> m_joysticks;
};

} // namespace platform
