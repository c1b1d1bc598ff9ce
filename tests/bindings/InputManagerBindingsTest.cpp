/*
 * Runs short Lua snippets against the bound input manager and compares the error text or printed
 * result with exact strings. The fixture keeps the manager in a global, so a colon call passes it
 * as argument 1 and the first argument written in a snippet is reported as arg 2. One test also
 * reads the C++ singleton to see what a script call changed. That object is shared by the whole
 * test process, so joystick state is put back after each test.
 */
#include "BindingTestSupport.h"

#include "input/InputManager.h"

namespace {

// The manager as the global "im".
class InputManagerBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        // An empty text means the snippet raised no error. A fatal failure in SetUp keeps the test
        // body from running, where a missing im would fail the snippets for the wrong reason.
        ASSERT_EQ(Error("im = Engine.GetInputManager()"), "");
    }
    void TearDown() override
    {
        // The joystick test ends with the devices off and the singleton outlives the fixture, so
        // they are turned on again here.
        InputManager::Instance().EnableJoystickDevices(true);
        BindingTest::TearDown();
    }
};

TEST_F(InputManagerBindingsTest, DeviceKindsAreObjectsOfTheirOwnTypeNotNumbers)
{
    // A plain value and an object of the wrong type give different messages: 1 or nil names
    // 'VIDevice' after the bare method name, a Vector object names 'VIDevice *' after the prefixed
    // one. The manager counts as an argument, so StopForceEffect() got 1 of 4. The dot call in the
    // last row puts nil in the manager's own place, arg 1.
    const SnippetCase cases[] = {
        {"im:GetNumAttachedDevices(1)", "Error in GetNumAttachedDevices (arg 2), expected 'VIDevice' got 'number'"},
        {"im:StartForceEffect(1, 0, 0, 1, 1)", "Error in StartForceEffect (arg 2), expected 'VIDevice' got 'number'"},
        {"im:GetMotionSensorState(nil, 0, nil)",
         "Error in GetMotionSensorState (arg 2), expected 'VIDevice' got 'nil'"},
        {"im:IsForceEffectRunning(Engine.Vector(), 0, Engine.Vector())",
         "Error in InputManager_IsForceEffectRunning (arg 2), expected 'VIDevice *' got 'Vector *'"},
        {"im:StopForceEffect()", "Error in StopForceEffect expected 4..4 args, got 1"},
        {"im:InputProcessed('x')", "Error in InputProcessed (arg 2), expected 'int' got 'string'"},
        {"Engine.GetInputManager().StopAllForceEffects(nil)",
         "Error in StopAllForceEffects (arg 1), expected 'InputManager *' got 'nil'"},
    };
    for (const SnippetCase& c : cases)
        EXPECT_EQ(Error(c.m_code), c.m_expected) << c.m_code;
}

TEST_F(InputManagerBindingsTest, JoysticksOnAndOffAndTheEmptyInterface)
{
    ASSERT_EQ(Error("im:EnableJoystickDevices(false)"), "");
    // The keyboard's numpad alias makes the switch visible: on while joysticks are off, off once
    // they are on.
    EXPECT_TRUE(InputManager::Instance().GetKeyboard().GetNumpadAlias());
    ASSERT_EQ(Error("im:EnableJoystickDevices(true, 2)"), "");
    EXPECT_FALSE(InputManager::Instance().GetKeyboard().GetNumpadAlias());
    ASSERT_EQ(Error("im:EnableJoystickDevices(false, 9)"), "");
    const SnippetCase cases[] = {
        {"im:StopAllForceEffects()", ""},
        {"im:InputProcessed(3)", ""},
        {"im:DetectGestures(nil, 0, true)", "Error in DetectGestures (arg 2), expected 'VIDevice' got 'nil'"},
    };
    for (const SnippetCase& c : cases)
        EXPECT_EQ(Error(c.m_code), c.m_expected) << c.m_code;
}

// The module hands out no device kinds; these tests make them as the engine would.
struct DeviceWord
{
    int32_t m_value;
};

TEST_F(InputManagerBindingsTest, MethodsOverDeviceKinds)
{
    DeviceWord pad{1}, keyboard{2}, pointer{19}, rightMotor{0};
    SetGlobalObject("pad", &pad, "VIDevice *");
    SetGlobalObject("keyboard", &keyboard, "VIDevice *");
    SetGlobalObject("pointer", &pointer, "VIInput *");
    SetGlobalObject("motor", &rightMotor, "VIForceEffect *");
    // swig_equals compares the C++ addresses behind two script values. Two GetImpulses results
    // differ, so each call gives its own record, while the motion sensor states of users 0 and 3
    // are one shared object.
    const SnippetCase cases[] = {
        {"im:GetNumAttachedDevices(keyboard), im:GetNumAttachedDevices(pad)", "1 0"},
        {"im:WasGesturePerformed(pad, 0, 1, 'circle', 0.5, true, 2)", "false"},
        {"swig_type(im:GetImpulses(pad, 0, 1, 0.5))", "VIImpulseData *"},
        {"swig_equals(im:GetImpulses(pad, 0, 1, 0.5, true, false, true), im:GetImpulses(pad, 0, 1, 0.5))", "false"},
        {"swig_type(im:GetMotionSensorState(pad, 0, pointer))", "VIMotionSensorState *"},
        {"swig_equals(im:GetMotionSensorState(pad, 0, pointer), im:GetMotionSensorState(pad, 3, pointer))", "true"},
        // No pad is present: the effects do nothing and run nowhere; users past the pads too.
        {"(function() im:StartForceEffect(pad, 0, motor, 1, 2) return im:IsForceEffectRunning(pad, 0, motor) end)()",
         "false"},
        {"(function() im:StartForceEffect(pad, 7, motor, 1, 2) im:StopForceEffect(pad, -3, motor) "
         "return im:IsForceEffectRunning(keyboard, 0, motor) end)()",
         "false"},
        {"(function() im:SetMotionSensorParams(pad, 0, 1) im:SetMotionSensorParams(pad, 0, 1, 0.5, 2) "
         "im:DetectGestures(pad, 1, false) return 'ok' end)()",
         "ok"},
    };
    for (const SnippetCase& c : cases)
        EXPECT_EQ(Eval(c.m_code), c.m_expected) << c.m_code;
    // The impulse records go at the next collection.
    Scripts().CollectAllGarbage();
}

TEST_F(InputManagerBindingsTest, OverloadMessagesListTheLongestFormFirst)
{
    EXPECT_EQ(Error("im:EnableJoystickDevices()"),
              "Wrong arguments for overloaded function 'InputManager_EnableJoystickDevices'\n"
              "  Possible C/C++ prototypes are:\n"
              "    EnableJoystickDevices(InputManager *,bool,int)\n"
              "    EnableJoystickDevices(InputManager *,bool)\n");
    // Counting the manager, the forms take 5 to 8 arguments, so the manager alone fits none of
    // them. The five arguments in the last check of this test settle on the shortest form.
    EXPECT_EQ(Error("im:GetImpulses()"),
              "Wrong arguments for overloaded function 'InputManager_GetImpulses'\n"
              "  Possible C/C++ prototypes are:\n"
              "    GetImpulses(InputManager *,VIDevice,int,GestureSource,float,bool,bool,bool)\n"
              "    GetImpulses(InputManager *,VIDevice,int,GestureSource,float,bool,bool)\n"
              "    GetImpulses(InputManager *,VIDevice,int,GestureSource,float,bool)\n"
              "    GetImpulses(InputManager *,VIDevice,int,GestureSource,float)\n");
    EXPECT_EQ(Error("im:SetMotionSensorParams()"),
              "Wrong arguments for overloaded function 'InputManager_SetMotionSensorParams'\n"
              "  Possible C/C++ prototypes are:\n"
              "    SetMotionSensorParams(InputManager *,VIDevice,int,GestureSource,float,float)\n"
              "    SetMotionSensorParams(InputManager *,VIDevice,int,GestureSource,float)\n"
              "    SetMotionSensorParams(InputManager *,VIDevice,int,GestureSource)\n");
    // A count of one form calls it: its own type errors, with the enumeration's name.
    EXPECT_EQ(Error("im:GetImpulses(nil, 0, 'x', 1)"), "Error in GetImpulses (arg 2), expected 'VIDevice' got 'nil'");
}

} // namespace
