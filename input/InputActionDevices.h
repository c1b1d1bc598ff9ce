#pragma once

#include <cstdint>

class InputButton;
class InputPointer;
class InputStick;
class VIMotionSensorState;

// What the input actions ask of the input manager about one bound input: device kind
// (1 pad, 2 keyboard, 4 mouse), user (pad slot), input id and modifier mask, and the
// elements of that input (never null: an empty element when there is none).
class InputActionDevices {
public:
    virtual ~InputActionDevices() = default;

    virtual bool IsInputDown(int32_t kind, int32_t user, int32_t id, int32_t mask) = 0;
    virtual bool IsInputUp(int32_t kind, int32_t user, int32_t id, int32_t mask) = 0;
    virtual bool WasInputPressed(int32_t kind, int32_t user, int32_t id, int32_t mask) = 0;
    virtual bool WasInputReleased(int32_t kind, int32_t user, int32_t id, int32_t mask) = 0;
    virtual bool IsInputHeld(int32_t kind, int32_t user, int32_t id, int32_t mask) = 0;
    virtual float GetInputDownTime(int32_t kind, int32_t user, int32_t id, int32_t mask) = 0;
    virtual float GetInputUpTime(int32_t kind, int32_t user, int32_t id, int32_t mask) = 0;
    virtual bool WasStickDirectionEntered(int32_t kind, int32_t user, int32_t id, int32_t mask) = 0;
    virtual float GetStickDirectionTime(int32_t kind, int32_t user, int32_t id, int32_t mask) = 0;
    virtual bool AreModifiersHeld(int32_t kind, int32_t user, int32_t mask) = 0;

    virtual InputButton& GetInputElement(int32_t kind, int32_t user, int32_t id) = 0;
    virtual InputStick& GetStickElement(int32_t kind, int32_t user, int32_t id) = 0;
    virtual InputPointer& GetPointerElement(int32_t kind, int32_t user, int32_t id) = 0;
    virtual VIMotionSensorState& GetMotionSensorState(int32_t kind, int32_t user, int32_t id) = 0;
};
