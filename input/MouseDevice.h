#pragma once

#include "input/DeviceButtons.h"
#include "input/InputButton.h"
#include "input/InputConstants.h"
#include "input/InputPointer.h"
#include "input/InputStick.h"
#include "input/KeyboardDevice.h"
#include "platform/input/InputBackend.h"

#include <cstdint>

// The game's screen rectangle from the backend: the window's client area in screen
// pixels, the monitor's in full-screen; rect is left as it was when it cannot be read.
bool GetPointerClientRect(platform::InputBackend* backend, platform::ScreenRect& rect);

// The mouse: buttons 1..8 and the wheel (ids 20..29), the pointer and the motion (id 19).
class MouseDevice : public DeviceButtons<MouseDevice> {
public:
    MouseDevice() = default;

    // Opens and acquires the mouse (null: no device), speed 1, ResetAll, then centres
    // the pointer.
    void Initialize(platform::InputBackend* backend);
    // ResetAll, releases a capture, then forgets the device and the backend: it reads nothing
    // until initialised.
    void Shutdown();
    void Update(float dt);
    void Reset(bool keepHeld);
    void ResetAll();

    // The button of id, or null outside 20..29.
    InputButton* GetButton(int32_t id);
    InputPointer& GetPointer() { return m_pointer; }
    InputStick& GetMotion() { return m_motion; }

    // Motion tests of id 19.
    bool MotionDirectionIs(int32_t id, uint32_t mask) const;
    bool WasMotionDirectionEntered(int32_t id, uint32_t mask) const;
    float GetMotionDirectionTime(int32_t id, uint32_t mask) const;
    // The keyboard's modifier test (any modifiers match without a keyboard).
    bool ModifiersMatch(uint32_t mask) const;
    void SetKeyboard(const KeyboardDevice* keyboard) { m_keyboard = keyboard; }

    // Shows or hides the system cursor, stepping its counter until it is so.
    void ShowPointer(bool show);
    // Moves the cursor to client-area pixels (x, y) and confines it to the client area.
    void SetPointerPosition(int32_t x, int32_t y);
    // Captured, the mouse reads motion that no screen edge stops (the backend's relative mode),
    // while the window has the focus; released, or without the focus, the pointer is free.
    void SetCaptured(bool captured);
    void SetFocused(bool focused);
    bool IsCaptured() const { return m_relative; }
    // speed = integer part of lerp(1, 20, clamp(sensitivity, 0, 1)).
    void SetSpeed(float sensitivity);

    bool IsAttached() const { return m_attached; }
    bool WasJustConnected() const { return m_justConnected; }
    bool WasJustDisconnected() const { return m_justDisconnected; }
    bool IsPointerShown() const { return m_pointerShown; }
    int32_t GetSpeed() const { return m_speed; }
    uint16_t GetPressedMask() const { return m_pressedMask; }
    uint16_t GetReleasedMask() const { return m_releasedMask; }
    uint16_t GetMotionEnteredMask() const { return m_motionEnteredMask; }

private:
    friend class DeviceButtons<MouseDevice>;

    const InputButton* Button(int32_t id) const;
    void ApplyCapture();
    uint32_t ButtonBit(int32_t id) const;

    InputButton m_buttons[MouseButtonCount];
    InputPointer m_pointer;
    InputStick m_motion;
    platform::InputBackend* m_device = nullptr;
    platform::InputBackend* m_backend = nullptr; // the cursor calls, even without a device
    const KeyboardDevice* m_keyboard = nullptr;
    uint16_t m_pressedMask = 0;
    uint16_t m_releasedMask = 0;
    uint16_t m_previousButtons = 0;
    uint16_t m_previousMotionMask = 0;
    uint16_t m_motionEnteredMask = 0;
    bool m_attached = false;
    bool m_justConnected = false;
    bool m_justDisconnected = false;
    bool m_pointerShown = true;
    bool m_captureWanted = false;
    bool m_focused = true;
    // What the backend was last told.
    bool m_relative = false;
    int32_t m_speed = 0;
};
