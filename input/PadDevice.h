#pragma once

#include "input/DeviceButtons.h"
#include "input/InputButton.h"
#include "input/InputConstants.h"
#include "input/InputStick.h"
#include "platform/input/InputBackend.h"

#include <cstdint>

// Whether controller index is a game controller of the standard layout (read by user
// index, with rumble) rather than a plain joystick; false without a backend.
bool IsXInputDevice(platform::InputBackend* backend, int32_t controllerIndex);

// One pad slot: a game controller read by user index, or a plain joystick. Sixteen
// buttons (ids 3..18) and two sticks (ids 1, 2), with the d-pad and face buttons also
// emulated by the sticks, and two rumble effects.
class PadDevice : public DeviceButtons<PadDevice> {
public:
    static constexpr float DeadZone = 0.3f;
    // Game controller buttons of button index 0..15 (0 for the analog triggers).
    static const uint16_t ButtonMasks[PadButtonCount];

    PadDevice() = default;
    PadDevice(const PadDevice&) = delete;
    PadDevice& operator=(const PadDevice&) = delete;

    // Fills the slot: userIndex reads a game controller when joystick is kNoJoystick,
    // else the plain joystick is acquired. ResetAll.
    void Initialize(platform::InputBackend* backend, int32_t userIndex, platform::JoystickHandle joystick);
    void Update(float dt);
    void Reset(bool keepHeld);
    void ResetAll();
    // ResetAll, then closes a plain joystick.
    void Shutdown();

    // The button of ids 3..18 or the stick of ids 1..2; null otherwise.
    InputButton* GetButton(int32_t id);
    InputStick* GetStick(int32_t id);

    bool ModifiersMatch(uint32_t mask) const;
    bool StickDirectionIs(int32_t id, uint32_t mask) const;
    bool WasStickDirectionEntered(int32_t id, uint32_t mask) const;
    float GetStickDirectionTime(int32_t id, uint32_t mask) const;

    // Game controllers only; others do nothing and report no running effect.
    void StartForceEffect(int32_t effect, float strength, float duration);
    void StopForceEffect(int32_t effect);
    void StopAllRumble();
    bool IsForceEffectRunning(int32_t effect) const;
    bool HasForceFeedback() const;

    // Stores the flag, then Reset(false).
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_enabled; }
    bool IsXInput() const { return m_device == platform::kNoJoystick; }
    bool IsAttached() const { return m_attached; }
    bool WasJustConnected() const { return m_justConnected; }
    bool WasJustDisconnected() const { return m_justDisconnected; }
    int32_t GetUserIndex() const { return m_userIndex; }
    uint16_t GetPressedMask() const { return m_pressedMask; }
    uint16_t GetReleasedMask() const { return m_releasedMask; }
    uint16_t GetStickPressedMask() const { return m_stickPressedMask; }

    // The radial dead zone of DeadZone, scaled so the output runs from 0 to 1.
    static void ApplyDeadZone(float& x, float& y);

private:
    struct ForceEffect
    {
        float remaining = 0.0f;
        float strength = 0.0f;
    };

    void UpdateButtons(const platform::GamepadState& state);
    void UpdateForceEffects(float dt);
    void SendMotorSpeeds();
    friend class DeviceButtons<PadDevice>;

    const InputButton* Button(int32_t id) const;
    uint32_t ButtonBit(int32_t id) const;

    int32_t m_userIndex = 0;
    platform::JoystickHandle m_device = platform::kNoJoystick;
    platform::JoystickState m_lastJoystick; // the last state read, plain joysticks
    platform::GamepadState m_lastGamepad; // the last state read, game controllers
    uint16_t m_previousStickButtons = 0;
    InputButton m_buttons[PadButtonCount];
    InputStick m_sticks[2];
    uint16_t m_pressedMask = 0;
    uint16_t m_stickPressedMask = 0;
    uint16_t m_releasedMask = 0;
    bool m_attached = false;
    bool m_justConnected = false;
    bool m_justDisconnected = false;
    bool m_enabled = false;
    ForceEffect m_effects[2];
    platform::InputBackend* m_backend = nullptr; // null while the slot is not filled
};
