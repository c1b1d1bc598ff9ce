/*
 * Replaces the real input devices with values a test writes by hand, and runs each test against an
 * emptied action registry that reads them. A test fills the maps through the accessors and then
 * queries an action; the overrides answer from the entry with the same key. The registry is a
 * singleton that outlives the test, so SetUp installs the fakes and TearDown takes them out again
 * before they are destroyed.
 */
#pragma once

#include "input/ControlActions.h"
#include "input/InputAction.h"
#include "input/InputActionDevices.h"
#include "input/InputActionRegistry.h"
#include "input/InputButton.h"
#include "input/InputPointer.h"
#include "input/InputStick.h"
#include "input/VIMotionSensorState.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

// Device state that tests set by hand, keyed by (device kind, user, input id).
class FakeActionDevices : public InputActionDevices {
public:
    struct Input
    {
        bool m_down = false;
        bool m_up = false;
        bool m_pressed = false;
        bool m_released = false;
        bool m_held = false;
        float m_downTime = 0.0f;
        float m_upTime = 0.0f;
        bool m_directionEntered = false;
        float m_directionTime = 0.0f;
    };

    // Indexing creates a missing entry, so an input that no test has touched reads as false and 0.
    // Map references stay valid when entries are added, which lets a test keep an Input& and
    // change it between queries.
    Input& At(int32_t kind, int32_t user, int32_t id) { return m_inputs[{kind, user, id}]; }
    void SetModifiersHeld(int32_t kind, int32_t user, bool held) { m_modifiers[{kind, user}] = held; }
    InputStick& Stick(int32_t kind, int32_t user, int32_t id) { return m_sticks[{kind, user, id}]; }
    InputButton& Button(int32_t kind, int32_t user, int32_t id) { return m_buttons[{kind, user, id}]; }
    // Stored under id 0 because GetPointerElement drops the id: there is one pointer per kind and
    // user.
    InputPointer& Pointer(int32_t kind, int32_t user) { return m_pointers[{kind, user, 0}]; }

    // The last argument is ignored here, so a test on the fake devices cannot tell what was passed
    // in it.
    bool IsInputDown(int32_t k, int32_t u, int32_t id, int32_t) override { return At(k, u, id).m_down; }
    bool IsInputUp(int32_t k, int32_t u, int32_t id, int32_t) override { return At(k, u, id).m_up; }
    bool WasInputPressed(int32_t k, int32_t u, int32_t id, int32_t) override { return At(k, u, id).m_pressed; }
    bool WasInputReleased(int32_t k, int32_t u, int32_t id, int32_t) override { return At(k, u, id).m_released; }
    bool IsInputHeld(int32_t k, int32_t u, int32_t id, int32_t) override { return At(k, u, id).m_held; }
    float GetInputDownTime(int32_t k, int32_t u, int32_t id, int32_t) override { return At(k, u, id).m_downTime; }
    float GetInputUpTime(int32_t k, int32_t u, int32_t id, int32_t) override { return At(k, u, id).m_upTime; }
    bool WasStickDirectionEntered(int32_t k, int32_t u, int32_t id, int32_t) override
    {
        return At(k, u, id).m_directionEntered;
    }
    float GetStickDirectionTime(int32_t k, int32_t u, int32_t id, int32_t) override
    {
        return At(k, u, id).m_directionTime;
    }
    bool AreModifiersHeld(int32_t k, int32_t u, int32_t) override
    {
        // A pair that was never set counts as held, so bindings work without setup and a test has
        // to block them with SetModifiersHeld.
        auto it = m_modifiers.find({k, u});
        return it == m_modifiers.end() || it->second;
    }
    InputButton& GetInputElement(int32_t k, int32_t u, int32_t id) override { return Button(k, u, id); }
    InputStick& GetStickElement(int32_t k, int32_t u, int32_t id) override { return Stick(k, u, id); }
    InputPointer& GetPointerElement(int32_t k, int32_t u, int32_t) override { return Pointer(k, u); }
    VIMotionSensorState& GetMotionSensorState(int32_t, int32_t, int32_t) override { return m_motion; }

private:
    using Key = std::tuple<int32_t, int32_t, int32_t>;
    std::map<Key, Input> m_inputs;
    std::map<std::pair<int32_t, int32_t>, bool> m_modifiers;
    std::map<Key, InputStick> m_sticks;
    std::map<Key, InputButton> m_buttons;
    std::map<Key, InputPointer> m_pointers;
    VIMotionSensorState m_motion;
};

// A registry emptied for the test, reading the fake devices; afterwards the game's control
// actions are listed again.
class ActionRegistryTest : public ::testing::Test {
protected:
    // Each kind is its own bit, so the values serve as map keys and also combine into a device
    // mask, as in Pad | Mouse = 5.
    static constexpr int32_t Pad = 1;
    static constexpr int32_t Keyboard = 2;
    static constexpr int32_t Mouse = 4;

    void SetUp() override
    {
        InputActionRegistry& registry = InputActionRegistry::Instance();
        registry.Shutdown();
        registry.Initialize();
        registry.SetDevices(&m_devices);
    }

    void TearDown() override
    {
        InputActionRegistry& registry = InputActionRegistry::Instance();
        registry.SetDevices(nullptr);
        registry.Shutdown();
        registry.Initialize();
        RegisterControlActions();
    }

    InputActionRegistry& Registry() { return InputActionRegistry::Instance(); }

    FakeActionDevices m_devices;
};
