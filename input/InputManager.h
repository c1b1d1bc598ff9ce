#pragma once

#include "core/Array.h"
#include "engine/services/InputServices.h"
#include "input/InputButton.h"
#include "input/InputConstants.h"
#include "input/InputPointer.h"
#include "input/InputStick.h"
#include "input/KeyboardDevice.h"
#include "input/MouseDevice.h"
#include "input/PadDevice.h"
#include "input/VIMotionSensorState.h"

#include <cstdint>

namespace platform {
class InputBackend;
}

// A device attach or loss notification: deviceKind is a VIDevice value, index the pad
// slot (0 for the keyboard and the mouse).
using InputDeviceCallbackFunction = void (*)(void* userData, int32_t deviceKind, int32_t index);

struct InputDeviceCallback
{
    InputDeviceCallbackFunction callback = nullptr;
    void* userData = nullptr;
};

// Motion impulses; no device reports any.
struct VIImpulseData
{
    int32_t words[2] = {};
};

// The owner of every input device: the keyboard, the mouse and four pad slots (slot k
// is user k). Polled once per frame; every input query goes through it.
class InputManager : public InputManagerService {
public:
    // The process's input manager, built on first use.
    static InputManager& Instance();

    InputManager();
    ~InputManager() override;
    InputManager(const InputManager&) = delete;
    InputManager& operator=(const InputManager&) = delete;

    // The devices are read through this backend; without one nothing attaches. Another
    // backend than the one in use first shuts every device down on the one in use, which must
    // still exist, so no device is left on a backend that goes.
    void SetBackend(platform::InputBackend* backend);

    // Opens the keyboard and the mouse and fills the pad slots from the controllers
    // attached now.
    void Initialize() override;
    // Polls every device, then reports attach and loss to the callbacks. Nothing while
    // suspended.
    void Update(float dt) override;
    void Shutdown() override;
    // Suspending flushes all input; resuming only clears the flag.
    void SetSuspended(bool suspended) override;
    bool IsSuspended() const { return m_suspended; }
    // Resets every device with Reset(keepHeld).
    void FlushInput(bool keepHeld);

    void AddDeviceConnectedCallback(InputDeviceCallbackFunction callback, void* userData);
    void AddDeviceDisconnectedCallback(InputDeviceCallbackFunction callback, void* userData);
    // Remove the first registration whose callback and userData both match.
    void RemoveDeviceConnectedCallback(InputDeviceCallbackFunction callback, void* userData);
    void RemoveDeviceDisconnectedCallback(InputDeviceCallbackFunction callback, void* userData);

    // Queries by device kind, pad slot (ignored for keyboard and mouse), input id and
    // modifier mask; false or 0 for an unattached pad slot or an unknown kind.
    bool IsInputDown(int32_t kind, int32_t index, int32_t id, uint32_t mask, int32_t unused = 0) const;
    bool IsInputUp(int32_t kind, int32_t index, int32_t id, uint32_t mask, int32_t unused = 0) const;
    bool WasInputPressed(int32_t kind, int32_t index, int32_t id, uint32_t mask, int32_t unused = 0) const;
    bool WasInputReleased(int32_t kind, int32_t index, int32_t id, uint32_t mask, int32_t unused = 0) const;
    bool IsInputHeld(int32_t kind, int32_t index, int32_t id, uint32_t mask, int32_t unused = 0) const;
    float GetInputDownTime(int32_t kind, int32_t index, int32_t id, uint32_t mask, int32_t unused = 0) const;
    float GetInputUpTime(int32_t kind, int32_t index, int32_t id, uint32_t mask, int32_t unused = 0) const;
    bool WasStickDirectionEntered(int32_t kind, int32_t index, int32_t id, uint32_t mask, int32_t unused = 0) const;
    float GetStickDirectionTime(int32_t kind, int32_t index, int32_t id, uint32_t mask, int32_t unused = 0) const;
    bool AreModifiersHeld(int32_t kind, int32_t index, uint32_t mask) const;

    // Elements; the static empty element when there is no real one (never null).
    InputButton& GetInputElement(int32_t kind, int32_t index, int32_t id);
    InputStick& GetStickElement(int32_t kind, int32_t index, int32_t id);
    InputPointer& GetPointerElement(int32_t kind, int32_t index, int32_t id);
    VIMotionSensorState& GetMotionSensorState(int32_t kind, int32_t index, int32_t id);

    // Pads: the controllers taken at start-up; keyboard and mouse: 1; other kinds 0.
    int32_t GetNumAttachedDevices(int32_t kind) const override;
    // Enables or disables the plain joysticks (index -1: all slots); the keyboard's
    // numpad aliases are on while they are disabled.
    void EnableJoystickDevices(bool enable, int32_t index = -1);

    // Mouse only (kind 4); other kinds do nothing.
    void ShowPointer(int32_t kind, int32_t index, bool show);
    void SetPointerPosition(uint32_t kind, int32_t index, int32_t x, int32_t y) override;
    void SetPointerSensitivity(int32_t kind, int32_t index, float sensitivity);
    // The mouse's capture for flight (MouseDevice::SetCaptured) and the window's focus.
    void SetPointerCaptured(bool captured) { m_mouse.SetCaptured(captured); }
    void SetWindowFocused(bool focused) override { m_mouse.SetFocused(focused); }
    // The pointer element's position for a device mask with the mouse bit.
    bool GetPointerPosition(uint32_t kind, int32_t index, int32_t id, float& x, float& y) override;
    bool GetPointerClientRect(PointerRect& rect) override;

    // Force feedback of an attached pad slot (kind 1).
    void StartForceEffect(int32_t kind, int32_t index, VIForceEffect effect, float strength, float duration);
    void StartForceEffect(int32_t kind, int32_t index, int32_t effect, float strength, float duration) override
    {
        StartForceEffect(kind, index, static_cast<VIForceEffect>(effect), strength, duration);
    }
    void StopForceEffect(int32_t kind, int32_t index, VIForceEffect effect);
    bool IsForceEffectRunning(int32_t kind, int32_t index, VIForceEffect effect) const;
    void StopAllForceEffects() override;
    virtual bool HasForceFeedback(int32_t kind, int32_t index) const;

    // Finds the input the user has just operated (index: pad slot, or -1 for all): a
    // pad input when let go, with the held pad buttons as modifiers; a key or mouse
    // button when pressed; a stick or mouse motion pushed past half way. False when
    // nothing was operated; the outputs are then left alone.
    bool CaptureInput(int32_t& outKind, int32_t& outId, int32_t& outMask, int32_t index);

    // Without effect on this platform.
    bool WasGesturePerformed() const { return false; }
    VIImpulseData GetImpulses() const { return {}; }
    void DetectGestures() { }
    void SetMotionSensorParams() { }
    void InputProcessed() { }

    KeyboardDevice& GetKeyboard() { return m_keyboard; }
    MouseDevice& GetMouse() { return m_mouse; }
    // Pad slot 0..3, or null.
    PadDevice* GetPad(int32_t index);
    const PadDevice* GetPad(int32_t index) const;

private:
    // Shuts every pad slot, the keyboard and the mouse down and forgets the backend object.
    void ShutdownDevices();
    const PadDevice* AttachedPad(int32_t kind, int32_t index) const;
    bool CapturePad(int32_t slot, int32_t& outKind, int32_t& outId, int32_t& outMask);
    bool CaptureKeyboardOrMouse(int32_t& outKind, int32_t& outId, int32_t& outMask);
    void Notify(const Array<InputDeviceCallback>& callbacks, int32_t kind, int32_t index);
    static void Remove(Array<InputDeviceCallback>& callbacks, InputDeviceCallbackFunction callback, void* userData);

    platform::InputBackend* m_backend = nullptr;
    platform::InputBackend* m_directInput = nullptr; // the backend once Initialize succeeded
    KeyboardDevice m_keyboard;
    MouseDevice m_mouse;
    int32_t m_joystickCount = 0;
    PadDevice m_pads[PadSlotCount];
    bool m_suspended = false;
    Array<InputDeviceCallback> m_connectedCallbacks;
    Array<InputDeviceCallback> m_disconnectedCallbacks;
};
