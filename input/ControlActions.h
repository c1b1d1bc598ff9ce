#pragma once

#include <cstdint>

class RegistryHandle;

// The game's named control actions, the binding options that hold their texts under
// "Shared_Game_Data\Options" (three per rebindable action: Control1 keyboard, Control2
// mouse, Control3 pad) and the routines that turn the options into bindings.

// One rebindable action's option group with its default texts per slot.
struct ControlBindingOption
{
    const char* m_action;
    const char* m_defaults[3];
};

constexpr int32_t ControlActionCount = 125;
constexpr int32_t ControlBindingOptionCount = 60;
constexpr int32_t ControlBindingSlotCount = 3;

// Makes every control action and binding option on first use and lists the actions with
// the registry (again, after InputActionRegistry::Shutdown).
void RegisterControlActions();

// The option groups in creation order ("Vavuzov" first, then attack, assault and turret).
const ControlBindingOption& GetControlBindingOption(int32_t index);
// The kept handle of one option (slot 1 to 3), made with its default on first use.
RegistryHandle& GetControlBindingOptionHandle(int32_t index, int32_t slot);

// Applies the three options "<base>1" to "<base>3" to the action: a text binds through
// InputActionRegistry::ApplyBindingText, an empty text clears that slot's device for all
// users, a missing value changes nothing.
void ControlBindingOptionApply(const char* optionBase, const char* actionName);
// The fixed menu and interface bindings, the primary mouse button on "Mouse_Select", the
// wheel, then every option group.
void ControlBindingsApplyDefaults(bool mouseButtonsSwapped);
// Writes the option defaults back ("InvertYAxis" false, "PointerSensitivity" 0.3, every
// binding text), then ControlBindingsApplyDefaults.
void ControlBindingsResetToDefaults(bool mouseButtonsSwapped);

// The pad bindings of the three controller configurations (all bind the same list).
void ApplyControllerConfigDefaults1();
void ApplyControllerConfigDefaults2();
void ApplyControllerConfigDefaults3();
// The routine of "ControllerConfig" (1 for a value other than 2 or 3).
void ApplyControllerConfigDefaults(int32_t config);
