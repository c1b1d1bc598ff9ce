/*
 * Checks the path from scripted hardware state through a real input manager and its adapter to the
 * answers of bound actions. A test changes the backend, calls Update so the manager picks the
 * change up, and then queries the actions. The fixture first lets the base class empty the
 * registry and install its fakes, then puts the adapter in their place.
 */
#include "InputActionFixture.h"

#include "input/InputActionManagerDevices.h"
#include "input/InputManager.h"
#include "platform/input/ScriptedInputBackend.h"

namespace {

namespace K = platform::KeyCode;

// Actions reading a real input manager over scripted devices: one game controller (user 0),
// the keyboard and the mouse.
class InputActionManagerDevicesTest : public ActionRegistryTest {
protected:
    void SetUp() override
    {
        ActionRegistryTest::SetUp();
        m_backend.controllers = {{true, 0, false}};
        m_backend.gamepads[0] = {};
        m_manager.SetBackend(&m_backend);
        m_manager.Initialize();
        m_manager.Update(0.1f);
        Registry().SetDevices(&m_adapter);
    }

    void TearDown() override
    {
        m_manager.Shutdown();
        ActionRegistryTest::TearDown();
    }

    // Declaration order matters: m_adapter is built from m_manager, and reverse destruction lets
    // the backend outlive the manager that was given its address.
    platform::ScriptedInputBackend m_backend;
    InputManager m_manager;
    InputActionManagerDevices m_adapter{m_manager};
};

// Three actions share the W key and differ only in the shift condition, so one key state gives
// different answers: w ignores shift, lshft|w needs it and !lshft|w forbids it.
TEST_F(InputActionManagerDevicesTest, BindingMasksReachTheDeviceTests)
{
    InputAction plain("Plain");
    InputAction shifted("Shifted");
    InputAction unshifted("Unshifted");
    Registry().ApplyBindingText("w Plain", InputActionRegistry::DirectMode);
    Registry().ApplyBindingText("lshft|w Shifted", InputActionRegistry::DirectMode);
    Registry().ApplyBindingText("!lshft|w Unshifted", InputActionRegistry::DirectMode);

    m_backend.SetKey(K::W, true);
    m_manager.Update(0.1f);
    EXPECT_TRUE(plain.IsPressed(false, InputAction::AllDevices, 0));
    EXPECT_TRUE(plain.IsDown(InputAction::AllDevices, 0));
    EXPECT_FALSE(shifted.IsDown(InputAction::AllDevices, 0));
    EXPECT_TRUE(unshifted.IsDown(InputAction::AllDevices, 0));

    m_backend.SetKey(K::LeftShift, true);
    m_manager.Update(0.1f);
    EXPECT_TRUE(plain.IsDown(InputAction::AllDevices, 0));
    EXPECT_TRUE(shifted.IsDown(InputAction::AllDevices, 0));
    EXPECT_FALSE(unshifted.IsDown(InputAction::AllDevices, 0));

    m_backend.SetKey(K::W, false);
    m_manager.Update(0.1f);
    EXPECT_TRUE(plain.IsReleased(InputAction::AllDevices, 0));
    EXPECT_FALSE(plain.IsDown(InputAction::AllDevices, 0));
}

TEST_F(InputActionManagerDevicesTest, PadStickBindingsReadTheirHalfAxis)
{
    InputAction up("Up");
    Registry().ApplyBindingText("joy|up|ls Up", InputActionRegistry::DirectMode);
    m_backend.gamepads[0].state.thumbLY = 32767;
    m_manager.Update(0.1f);
    EXPECT_GT(up.GetAxisValue(1, InputAction::AllDevices, 0), 0.9f);
    EXPECT_GT(up.GetAnalogValue(InputAction::AllDevices, 0), 0.9f);
    EXPECT_EQ(up.GetDirection(InputAction::AllDevices, 0), 4);

    // A full push down reads as 0 and not as a negative value, because the binding covers only the
    // upper half; the direction is then -1, meaning none.
    m_backend.gamepads[0].state.thumbLY = -32767;
    m_manager.Update(0.1f);
    EXPECT_EQ(up.GetAxisValue(1, InputAction::AllDevices, 0), 0.0f);
    EXPECT_EQ(up.GetDirection(InputAction::AllDevices, 0), -1);
    EXPECT_EQ(up.GetAxisValue(1, InputAction::AllDevices, 1), 0.0f);
}

} // namespace
