/*
 * Checks that the control actions get registered, that their bindings follow the option texts, and
 * that a reset writes the default texts back. Two registries are involved: InputActionRegistry
 * holds the actions with a binding per user and device, while GetRegistry() holds the option
 * values under OptionsKey. A typical test changes an option or a binding, applies the options and
 * reads the result through ExpectBinding. Both registries are shared between tests, so the fixture
 * rebuilds and unbinds the actions and restores the option defaults before each one.
 */
#include "input/ControlActions.h"
#include "core/Registry.h"
#include "core/RegistryHandle.h"
#include "core/RegistryValue.h"
#include "input/InputAction.h"
#include "input/InputActionRegistry.h"
#include "input/StaticInputAction.h"
#include "support/ControlOptionDefaults.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* OptionsKey = "Shared_Game_Data\\Options";

// Every control action listed and unbound, every option at its default.
class ControlActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InputActionRegistry& registry = InputActionRegistry::Instance();
        registry.Shutdown();
        registry.Initialize();
        // Has to precede the loop, which walks the actions listed at that moment.
        RegisterControlActions();
        for (int32_t i = 0; i < registry.GetActionCount(); ++i) {
            InputAction* action = registry.GetAction(i);
            action->ClearBindings(7, InputAction::AllUsers);
            // GetBinding hands out the slot whether or not it is bound, unlike GetBoundBinding, so
            // the flag can be cleared directly for each user.
            for (int32_t user = 0; user < InputAction::UserCount; ++user)
                action->GetBinding(user, InputAction::KeyboardIndex)->m_bound = 0;
        }
        BindControlOptionDefaults();
    }

    // A test may have released an option's value.
    void TearDown() override { BindControlOptionDefaults(); }

    // Builds the value name of one option slot: Attack_Thrust with slot 1 gives
    // Attack_ThrustControl1.
    static std::string Name(const char* action, int32_t slot)
    {
        return std::string(action) + "Control" + std::to_string(slot);
    }

    static void SetOption(const char* action, int32_t slot, const char* text)
    {
        // The value must already exist, since the result of FindValue is used unchecked. SetUp
        // provides it by binding the option defaults.
        GetRegistry().FindValue(OptionsKey, Name(action, slot).c_str())->SetString(text);
    }

    static InputAction& Action(const char* name)
    {
        InputAction* action = InputActionRegistry::Instance().FindAction(name);
        EXPECT_NE(action, nullptr) << name;
        return *action;
    }

    static void ExpectBinding(const char* name, int32_t user, int32_t device, int32_t id, int32_t mask)
    {
        const InputBinding* binding = Action(name).GetBoundBinding(user, device);
        // A failed ASSERT leaves only this helper, so the calling test carries on with its next
        // check.
        ASSERT_NE(binding, nullptr) << name << " user " << user << " device " << device;
        EXPECT_EQ(binding->m_inputId, id) << name;
        EXPECT_EQ(binding->m_modifierMask, mask) << name;
    }
};

TEST_F(ControlActionsTest, CreateAfterShutdownListsEveryActionAgain)
{
    InputActionRegistry& registry = InputActionRegistry::Instance();
    registry.Shutdown();
    EXPECT_EQ(registry.GetActionCount(), 0);
    // Create alone must list the control actions again, without a separate call to
    // RegisterControlActions.
    registry.Create();
    EXPECT_EQ(registry.GetActionCount(), ControlActionCount);
    EXPECT_NE(registry.FindAction("StartGame1"), nullptr);
}

TEST_F(ControlActionsTest, EveryActionExistsWithItsClass)
{
    InputActionRegistry& registry = InputActionRegistry::Instance();
    EXPECT_EQ(registry.GetActionCount(), ControlActionCount);
    // The first and last names pin the registration order, because GetAction goes by index.
    EXPECT_STREQ(registry.GetAction(0)->GetName(), "StartGame1");
    EXPECT_STREQ(registry.GetAction(ControlActionCount - 1)->GetName(), "DebugKey_B");
    for (const char* name : {"Attack_Transform", "Turret_RearView", "Player_Stick_Alt", "ToggleTargetCamera"})
        EXPECT_NE(dynamic_cast<StaticInputAction*>(&Action(name)), nullptr) << name;
    for (const char* name : {"FlyCamera_Move", "TestMouse_Pointer", "MapKey_UI_Accept", "DebugKey_A"})
        EXPECT_EQ(dynamic_cast<StaticInputAction*>(&Action(name)), nullptr) << name;
    // This option has stored values but no action of that name, so code that walks the options has
    // to cope with a failed action lookup.
    EXPECT_EQ(registry.FindAction("Turret_StrafeLock"), nullptr);
    EXPECT_NE(GetRegistry().FindValue(OptionsKey, "Turret_StrafeLockControl3"), nullptr);
}

TEST_F(ControlActionsTest, DefaultsBindTheMenusAndTheOptions)
{
    ControlBindingsApplyDefaults(false);
    // The pad default has no pad number and therefore reaches all four users. Id 14 with 0x100002
    // is the result of "joy|!pad16|pad12".
    for (int32_t user = 0; user < 4; ++user)
        ExpectBinding("Attack_FireWeapon1", user, InputAction::PadIndex, 14, 0x100002);
    ExpectBinding("Attack_FireWeapon1", 0, InputAction::MouseIndex, 20, 0x6);
    EXPECT_EQ(Action("Attack_FireWeapon1").GetBoundBinding(0, InputAction::KeyboardIndex), nullptr);
    // Mouse defaults belong to user 0, so user 1 must have none.
    EXPECT_EQ(Action("Attack_FireWeapon1").GetBoundBinding(1, InputAction::MouseIndex), nullptr);

    // 0x42 is 0x40 for lalt plus 0x2 for the negation, as "!lalt|tab" gives.
    ExpectBinding("Vavuzov", 0, InputAction::KeyboardIndex, 99, 0x42);
    ExpectBinding("Attack_PitchUp", 0, InputAction::MouseIndex, 19, 0x100);
    ExpectBinding("Assault_StrafeLeft", 3, InputAction::PadIndex, 2, 0x800000);
    ExpectBinding("MapKey_UI_Cancel", 0, InputAction::KeyboardIndex, 52, 0x1);
    ExpectBinding("Pause2", 0, InputAction::KeyboardIndex, 98, 0x1);
    ExpectBinding("Mouse_Select", 0, InputAction::MouseIndex, 20, 0x1);
    ExpectBinding("Scroll_Up", 0, InputAction::MouseIndex, 28, 0x1);
    ExpectBinding("Scroll_Down", 0, InputAction::KeyboardIndex, 128, 0x1);
    EXPECT_EQ(Action("Attack_Transform").GetBoundBinding(0, InputAction::KeyboardIndex), nullptr);
}

TEST_F(ControlActionsTest, OptionTextsReplaceOrClearTheirSlot)
{
    ControlBindingsApplyDefaults(false);
    // An empty text clears the keyboard binding for all users, yet the pad binding from another
    // slot stays.
    SetOption("Attack_Thrust", 1, "");
    SetOption("Attack_Brake", 2, "x");
    // Slot 2 now holds a keyboard text, so applying it must bind x (id 53) and leave this mouse
    // binding, set by hand, as it is.
    Action("Attack_Brake").SetBinding(0, InputAction::MouseIndex, 22, 0x1);
    ControlBindingOptionApply("Attack_ThrustControl", "Attack_Thrust");
    ControlBindingOptionApply("Attack_BrakeControl", "Attack_Brake");

    for (int32_t user = 0; user < 4; ++user) {
        EXPECT_EQ(Action("Attack_Thrust").GetBoundBinding(user, InputAction::KeyboardIndex), nullptr);
        ExpectBinding("Attack_Thrust", user, InputAction::PadIndex, 3, 0x1);
    }
    ExpectBinding("Attack_Brake", 0, InputAction::KeyboardIndex, 53, 0x1);
    ExpectBinding("Attack_Brake", 0, InputAction::MouseIndex, 22, 0x1);
}

TEST_F(ControlActionsTest, AMissingOptionLeavesItsSlotAlone)
{
    Action("Attack_Boost").SetBinding(0, InputAction::PadIndex, 10, 0x1);
    // Index 15 is a position in the option table, and the ASSERT below stops the test if another
    // action moves there.
    RegistryHandle& handle = GetControlBindingOptionHandle(15, 3);
    ASSERT_STREQ(GetControlBindingOption(15).m_action, "Attack_Boost");
    // Releasing the handle makes the value disappear, which differs from an empty text: empty
    // clears the binding, missing leaves it alone. TearDown brings the value back for later tests.
    handle.Release();
    ASSERT_EQ(GetRegistry().FindValue(OptionsKey, "Attack_BoostControl3"), nullptr);

    ControlBindingOptionApply("Attack_BoostControl", "Attack_Boost");
    ExpectBinding("Attack_Boost", 0, InputAction::PadIndex, 10, 0x1);
    // The remaining slots are still applied, so one missing value does not stop the rest of the
    // action's options.
    ExpectBinding("Attack_Boost", 0, InputAction::KeyboardIndex, 35, 0x1);
}

TEST_F(ControlActionsTest, ResetWritesTheDefaultsBackAndBinds)
{
    RegistryValue* sensitivity = GetRegistry().FindOrCreateValue(OptionsKey, "PointerSensitivity");
    RegistryValue* invert = GetRegistry().FindOrCreateValue(OptionsKey, "InvertYAxis");
    // These values differ from the defaults, so the checks below pass only if the reset really
    // writes.
    sensitivity->SetFloat(0.9f);
    invert->SetBool(true);
    SetOption("Attack_Thrust", 1, "t");
    SetOption("Turret_RearView", 3, "joy|pad1");

    ControlBindingsResetToDefaults(false);
    EXPECT_FLOAT_EQ(sensitivity->GetFloat(), 0.3f);
    EXPECT_FALSE(invert->GetBool());
    EXPECT_STREQ(GetRegistry().FindValue(OptionsKey, "Attack_ThrustControl1")->GetString(), "space");
    EXPECT_STREQ(GetRegistry().FindValue(OptionsKey, "Turret_RearViewControl3")->GetString(), "joy|pad10");
    ExpectBinding("Attack_Thrust", 0, InputAction::KeyboardIndex, 96, 0x1);
    // The restored text "joy|pad10" maps to id 12, since pad1 is id 3. Looking at user 2 shows
    // that the reset also binds, and for more than the first pad.
    ExpectBinding("Turret_RearView", 2, InputAction::PadIndex, 12, 0x1);
    // Gives back the two values obtained through FindOrCreateValue above.
    GetRegistry().ReleaseValue(sensitivity);
    GetRegistry().ReleaseValue(invert);
}

TEST_F(ControlActionsTest, MouseSelectFollowsTheSwappedButtons)
{
    ControlBindingsApplyDefaults(true);
    ExpectBinding("Mouse_Select", 0, InputAction::MouseIndex, 21, 0x1);
    // Passing false moves the binding from b2 (21) back to b1 (20) in the same slot, without
    // applying the defaults again.
    InputActionRegistry::Instance().BindMouseSelectButton(false);
    ExpectBinding("Mouse_Select", 0, InputAction::MouseIndex, 20, 0x1);
}

TEST_F(ControlActionsTest, ControllerConfigurationsBindThePadList)
{
    for (int32_t config : {1, 2, 3, 7}) {
        // Called by hand to unbind everything between configurations. Otherwise bindings left by
        // the previous one could satisfy the checks.
        SetUp();
        ApplyControllerConfigDefaults(config);
        for (int32_t user = 0; user < 4; ++user) {
            // The expected pad ids are the same for all four configurations and all users: 9 is
            // pad7, 10 is pad8 and 17 is pad15.
            ExpectBinding("StartGame1", user, InputAction::PadIndex, 9, 0x1);
            ExpectBinding("Vavuzov", user, InputAction::PadIndex, 10, 0x1);
            ExpectBinding("Scroll_Down", user, InputAction::PadIndex, 17, 0x1);
        }
        EXPECT_EQ(Action("StartGame2").GetBoundBinding(0, InputAction::PadIndex), nullptr);
    }
}

} // namespace
