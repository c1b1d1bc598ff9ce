/*
 * Adapts an InputManager to the InputActionDevices interface, so code that asks about bound inputs
 * depends on the interface alone. The adapter's only state is a reference to the manager, and each
 * override passes its call on to it.
 */
#pragma once

#include "input/InputActionDevices.h"

// A forward declaration is enough while only a reference is held; the source file includes the
// full type to call it.
class InputManager;

// The input actions' view of the process's InputManager.
class InputActionManagerDevices : public InputActionDevices {
public:
    // Keeps a reference and takes no ownership, so the manager must outlive this object.
    explicit InputActionManagerDevices(InputManager& manager) : m_manager(manager) { }

    bool IsInputDown(int32_t kind, int32_t user, int32_t id, int32_t mask) override;
    bool IsInputUp(int32_t kind, int32_t user, int32_t id, int32_t mask) override;
    bool WasInputPressed(int32_t kind, int32_t user, int32_t id, int32_t mask) override;
    bool WasInputReleased(int32_t kind, int32_t user, int32_t id, int32_t mask) override;
    bool IsInputHeld(int32_t kind, int32_t user, int32_t id, int32_t mask) override;
    float GetInputDownTime(int32_t kind, int32_t user, int32_t id, int32_t mask) override;
    float GetInputUpTime(int32_t kind, int32_t user, int32_t id, int32_t mask) override;
    bool WasStickDirectionEntered(int32_t kind, int32_t user, int32_t id, int32_t mask) override;
    float GetStickDirectionTime(int32_t kind, int32_t user, int32_t id, int32_t mask) override;
    bool AreModifiersHeld(int32_t kind, int32_t user, int32_t mask) override;

    InputButton& GetInputElement(int32_t kind, int32_t user, int32_t id) override;
    InputStick& GetStickElement(int32_t kind, int32_t user, int32_t id) override;
    InputPointer& GetPointerElement(int32_t kind, int32_t user, int32_t id) override;
    VIMotionSensorState& GetMotionSensorState(int32_t kind, int32_t user, int32_t id) override;

private:
    // Being a reference, it cannot be rebound after construction, which also rules out assigning
    // one adapter to another.
    InputManager& m_manager;
};
