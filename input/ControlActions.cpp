/*
 * Creates the game's named input actions and the stored options that say which key, mouse input
 * and pad input drives them, and turns those options into bindings. Two sets, each made on first
 * use, own the actions and the option handles; RegisterControlActions makes both and hands the
 * actions to the InputActionRegistry. ControlBindingsApplyDefaults registers first, then binds the
 * fixed keys, then reads each option's three slots from the Registry and applies or clears them. A
 * reset writes the default texts into the Registry and then takes that same path.
 */
#include "input/ControlActions.h"

#include "core/Registry.h"
#include "core/RegistryHandle.h"
#include "core/RegistryValue.h"
#include "core/StringUtil.h"
#include "input/InputAction.h"
#include "input/InputActionRegistry.h"
#include "input/StaticInputAction.h"

#include <memory>

namespace {

// ControlBindingOptionApply spells this path out again in its format string, so the two must stay
// equal.
constexpr const char* OptionsKey = "Shared_Game_Data\\Options";

// A run of action names that share one class: m_static chooses StaticInputAction, otherwise a
// plain InputAction is made.
struct ActionGroup
{
    bool m_static;
    const char* const* m_names;
    int32_t m_count;
};

// The names in these tables are what the binding functions look up, so a name used in a binding or
// option table must be spelled as it is here.
constexpr const char* FrontEnd[] = {
    "StartGame1", "StartGame2", "Pause1",       "Pause2",    "Vavuzov",     "Keyboard_Escape", "Page_Up",
    "Page_Down",  "Delete",     "Mouse_Select", "Scroll_Up", "Scroll_Down", "Stick_Look",      "ToggleTargetCamera"};
constexpr const char* Attack[] = {"Attack_PitchUp",         "Attack_PitchDown",    "Attack_RollLeft",
                                  "Attack_RollRight",       "Attack_TurnLeft",     "Attack_TurnRight",
                                  "Attack_FireWeapon1",     "Attack_FireWeapon2",  "Attack_FireCountermeasures",
                                  "Attack_FireEMP",         "Attack_Transform",    "Attack_TransformAssault",
                                  "Attack_TransformTurret", "Attack_ChangeTarget", "Attack_Thrust",
                                  "Attack_Boost",           "Attack_Brake",        "Attack_RearView"};
constexpr const char* Assault[] = {"Assault_PitchUp",
                                   "Assault_PitchDown",
                                   "Assault_RollLeft",
                                   "Assault_RollRight",
                                   "Assault_TurnLeft",
                                   "Assault_TurnRight",
                                   "Assault_StrafeUp",
                                   "Assault_StrafeDown",
                                   "Assault_StrafeLeft",
                                   "Assault_StrafeRight",
                                   "Assault_FireWeapon1",
                                   "Assault_FireWeapon2",
                                   "Assault_FireCountermeasures",
                                   "Assault_FireEMP",
                                   "Assault_Transform",
                                   "Assault_TransformAttack",
                                   "Assault_TransformTurret",
                                   "Assault_ChangeTarget",
                                   "Assault_Thrust",
                                   "Assault_StrafeLock",
                                   "Assault_Brake",
                                   "Assault_RearView"};
constexpr const char* Turret[] = {"Turret_PitchUp",
                                  "Turret_PitchDown",
                                  "Turret_RollLeft",
                                  "Turret_RollRight",
                                  "Turret_TurnLeft",
                                  "Turret_TurnRight",
                                  "Turret_StrafeUp",
                                  "Turret_StrafeDown",
                                  "Turret_StrafeLeft",
                                  "Turret_StrafeRight",
                                  "Turret_FireWeapon1",
                                  "Turret_FireWeapon2",
                                  "Turret_FireCountermeasures",
                                  "Turret_FireEMP",
                                  "Turret_Transform",
                                  "Turret_TransformAttack",
                                  "Turret_TransformAssault",
                                  "Turret_ChangeTarget",
                                  "Turret_Thrust",
                                  "Turret_Brake",
                                  "Turret_RearView"};
constexpr const char* Cameras[] = {"FollowCamera3D_Correct", "FlyCamera_Move",      "FlyCamera_Look",
                                   "FlyCamera_Enable",       "FlyCamera_MoveUp",    "FlyCamera_MoveDown",
                                   "FlyCamera_ZoomIn",       "FlyCamera_ZoomOut",   "FlyCamera_EnableLook",
                                   "AimingCamera_Look",      "AimingCamera_ZoomIn", "AimingCamera_ZoomOut"};
constexpr const char* MouseTest[] = {"TestMouse_Pointer", "TestMouse_Left_Button", "TestMouse_Right_Button",
                                     "TestMouse_Middle_Button"};
constexpr const char* PadTest[] = {"TestButton_FaceS_Button",
                                   "TestButton_FaceE_Button",
                                   "TestButton_FaceW_Button",
                                   "TestButton_FaceN_Button",
                                   "TestButton_LeftShoulderTop_Button",
                                   "TestButton_RightShoulderTop_Button",
                                   "TestButton_Start_Button",
                                   "TestButton_BackOrSelect_Button",
                                   "TestButton_LeftStick_Button",
                                   "TestButton_RightStick_Button",
                                   "TestButton_LeftShoulderBottom_Button",
                                   "TestButton_RightShoulderBottom_Button",
                                   "TestButton_DPadUp_Button",
                                   "TestButton_DPadRight_Button",
                                   "TestButton_DPadDown_Button",
                                   "TestButton_DPadLeft_Button",
                                   "Player_Stick_Move",
                                   "Player_Stick_Alt"};
constexpr const char* Interface[] = {"MapKey_UI_Up",
                                     "MapKey_UI_Down",
                                     "MapKey_UI_Left",
                                     "MapKey_UI_Right",
                                     "MapKey_UI_Accept",
                                     "MapKey_UI_Back",
                                     "MapKey_UI_Cancel",
                                     "MapKey_UI_Toggle",
                                     "MapKey_UI_Start",
                                     "MapKey_UI_Select",
                                     "MapKey_UI_LeftShoulderTop",
                                     "MapKey_UI_RightShoulderTop",
                                     "MapKey_UI_LeftShoulderBottom",
                                     "MapKey_UI_RightShoulderBottom"};
constexpr const char* Debug[] = {"DebugKey_A", "DebugKey_B"};

// Takes the count from the array's type, so adding or removing a name needs no second edit in the
// group.
template <size_t N> constexpr ActionGroup Group(bool isStatic, const char* const (&names)[N])
{
    return {isStatic, names, static_cast<int32_t>(N)};
}

// The order here is the order in which actions are made and registered. The groups hold 14, 18,
// 22, 21, 12, 4, 18, 14 and 2 names, 125 together, and ControlActionCount has to match that sum.
constexpr ActionGroup Groups[] = {Group(true, FrontEnd), Group(true, Attack),     Group(true, Assault),
                                  Group(true, Turret),   Group(false, Cameras),   Group(false, MouseTest),
                                  Group(true, PadTest),  Group(false, Interface), Group(false, Debug)};

// Each row holds an action and its default texts in the order keyboard, mouse, pad, written in the
// grammar that SplitBindingLine reads. Actions that share an input are told apart by modifiers:
// "mouse|!lshft|b1" fires weapon 1 only without left shift, while "mouse|lshft|b1" fires
// countermeasures with it. Changing one side of such a pair means changing the other. There are 60
// rows; with fewer than ControlBindingOptionCount, the rest would have null names.
constexpr ControlBindingOption Options[ControlBindingOptionCount] = {
    {"Vavuzov", {"!lalt|tab", "", "joy|pad8"}},
    {"Attack_PitchUp", {"up", "mouse|up|ptr", "joy|up|ls"}},
    {"Attack_PitchDown", {"down", "mouse|down|ptr", "joy|down|ls"}},
    {"Attack_RollLeft", {"q", "", "joy|left|ls"}},
    {"Attack_RollRight", {"e", "", "joy|right|ls"}},
    {"Attack_TurnLeft", {"left", "mouse|left|ptr", "joy|pad6"}},
    {"Attack_TurnRight", {"right", "mouse|right|ptr", "joy|pad5"}},
    {"Attack_FireWeapon1", {"", "mouse|!lshft|b1", "joy|!pad16|pad12"}},
    {"Attack_FireWeapon2", {"", "mouse|!lshft|b2", "joy|!pad16|pad11"}},
    {"Attack_FireCountermeasures", {"", "mouse|lshft|b1", "joy|pad16|pad12"}},
    {"Attack_FireEMP", {"", "mouse|lshft|b2", "joy|pad16|pad11"}},
    {"Attack_TransformAssault", {"2", "", "joy|pad14"}},
    {"Attack_TransformTurret", {"3", "", "joy|pad15"}},
    {"Attack_ChangeTarget", {"c", "", "joy|pad4"}},
    {"Attack_Thrust", {"space", "", "joy|pad1"}},
    {"Attack_Boost", {"f", "", "joy|pad3"}},
    {"Attack_Brake", {"s", "", "joy|pad2"}},
    {"Attack_RearView", {"r", "", "joy|pad10"}},
    {"Assault_PitchUp", {"up", "mouse|up|ptr", "joy|up|ls"}},
    {"Assault_PitchDown", {"down", "mouse|down|ptr", "joy|down|ls"}},
    {"Assault_RollLeft", {"q", "", "joy|pad6"}},
    {"Assault_RollRight", {"e", "", "joy|pad5"}},
    {"Assault_TurnLeft", {"left", "mouse|left|ptr", "joy|left|ls"}},
    {"Assault_TurnRight", {"right", "mouse|right|ptr", "joy|right|ls"}},
    {"Assault_StrafeUp", {"w", "", "joy|up|rs"}},
    {"Assault_StrafeDown", {"x", "", "joy|down|rs"}},
    {"Assault_StrafeLeft", {"a", "", "joy|left|rs"}},
    {"Assault_StrafeRight", {"d", "", "joy|right|rs"}},
    {"Assault_FireWeapon1", {"", "mouse|!lshft|b1", "joy|!pad16|pad12"}},
    {"Assault_FireWeapon2", {"", "mouse|!lshft|b2", "joy|!pad16|pad11"}},
    {"Assault_FireCountermeasures", {"", "mouse|lshft|b1", "joy|pad16|pad12"}},
    {"Assault_FireEMP", {"", "mouse|lshft|b2", "joy|pad16|pad11"}},
    {"Assault_TransformAttack", {"1", "", "joy|pad13"}},
    {"Assault_TransformTurret", {"3", "", "joy|pad15"}},
    {"Assault_ChangeTarget", {"c", "", "joy|pad4"}},
    {"Assault_Thrust", {"space", "", "joy|pad1"}},
    {"Assault_StrafeLock", {"f", "", "joy|pad3"}},
    {"Assault_Brake", {"s", "", "joy|pad2"}},
    {"Assault_RearView", {"r", "", "joy|pad10"}},
    {"Turret_PitchUp", {"up", "mouse|up|ptr", "joy|up|ls"}},
    {"Turret_PitchDown", {"down", "mouse|down|ptr", "joy|down|ls"}},
    {"Turret_RollLeft", {"q", "", "joy|pad6"}},
    {"Turret_RollRight", {"e", "", "joy|pad5"}},
    {"Turret_TurnLeft", {"left", "mouse|left|ptr", "joy|left|ls"}},
    {"Turret_TurnRight", {"right", "mouse|right|ptr", "joy|right|ls"}},
    {"Turret_StrafeUp", {"w", "", "joy|up|rs"}},
    {"Turret_StrafeDown", {"x", "", "joy|down|rs"}},
    {"Turret_StrafeLeft", {"a", "", "joy|left|rs"}},
    {"Turret_StrafeRight", {"d", "", "joy|right|rs"}},
    {"Turret_FireWeapon1", {"", "mouse|!lshft|b1", "joy|!pad16|pad12"}},
    {"Turret_FireWeapon2", {"", "mouse|!lshft|b2", "joy|!pad16|pad11"}},
    {"Turret_FireCountermeasures", {"", "mouse|lshft|b1", "joy|pad16|pad12"}},
    {"Turret_FireEMP", {"", "mouse|lshft|b2", "joy|pad16|pad11"}},
    {"Turret_TransformAttack", {"1", "", "joy|pad13"}},
    {"Turret_TransformAssault", {"2", "", "joy|pad14"}},
    {"Turret_ChangeTarget", {"c", "", "joy|pad4"}},
    {"Turret_Thrust", {"space", "", "joy|pad1"}},
    {"Turret_StrafeLock", {"f", "", "joy|pad3"}},
    {"Turret_Brake", {"s", "", "joy|pad2"}},
    {"Turret_RearView", {"r", "", "joy|pad10"}},
};

// A binding that is set from code and has no modifiers, unlike the options, whose text comes from
// the Registry.
struct FixedBinding
{
    const char* m_action;
    const char* m_input;
};

// One key may serve several actions: "esc" drives Pause2, Keyboard_Escape and MapKey_UI_Back. The
// reverse does not hold, since BindKeyboard sets the one keyboard binding of an action, so a
// second row for the same action would replace the first.
constexpr FixedBinding FixedKeyboard[] = {
    {"StartGame1", "enter"},
    {"StartGame2", "pause"},
    {"Pause1", "pause"},
    {"Pause2", "esc"},
    {"Keyboard_Escape", "esc"},
    {"Page_Up", "pageup"},
    {"Page_Down", "pagedown"},
    {"Delete", "delete"},
    {"Scroll_Up", "up"},
    {"Scroll_Down", "down"},
    {"MapKey_UI_Up", "up"},
    {"MapKey_UI_Down", "down"},
    {"MapKey_UI_Left", "left"},
    {"MapKey_UI_Right", "right"},
    {"MapKey_UI_Accept", "enter"},
    {"MapKey_UI_Back", "esc"},
    {"MapKey_UI_Cancel", "w"},
    {"MapKey_UI_Toggle", "s"},
    {"MapKey_UI_LeftShoulderTop", "a"},
    {"MapKey_UI_RightShoulderTop", "d"},
    {"MapKey_UI_LeftShoulderBottom", "q"},
    {"MapKey_UI_RightShoulderBottom", "e"},
};

// Bound only through the controller configuration functions; ControlBindingsApplyDefaults does not
// use this list.
constexpr FixedBinding ControllerPad[] = {
    {"StartGame1", "pad7"}, {"Pause1", "pad7"}, {"Vavuzov", "pad8"},    {"Page_Up", "pad11"},
    {"Page_Down", "pad12"}, {"Delete", "pad3"}, {"Scroll_Up", "pad13"}, {"Scroll_Down", "pad15"},
};

// The control actions, made in table order; they live until exit.
struct ControlActionSet
{
    ControlActionSet()
    {
        // Runs on across all groups, so the array is filled without gaps. It is not checked
        // against ControlActionCount: more names would write past the array, and fewer would leave
        // null actions for RegisterControlActions to pass on.
        int32_t next = 0;
        for (const ActionGroup& group : Groups)
            for (int32_t i = 0; i < group.m_count; ++i)
                m_actions[next++].reset(group.m_static ? new StaticInputAction(group.m_names[i])
                                                       : new InputAction(group.m_names[i]));
    }

    // The set owns the actions, while the InputActionRegistry is given plain pointers to them.
    std::unique_ptr<InputAction> m_actions[ControlActionCount];
};

// The binding options with their defaults, made in table order.
struct ControlOptionSet
{
    ControlOptionSet()
    {
        char name[128];
        for (int32_t i = 0; i < ControlBindingOptionCount; ++i)
            for (int32_t slot = 0; slot < ControlBindingSlotCount; ++slot) {
                // Slots are numbered from 1 in the stored names, so the keyboard text of
                // Attack_Boost is "Attack_BoostControl1" and its pad text "Attack_BoostControl3".
                // ControlBindingOptionApply builds the same names, and a change to one pattern
                // must be made in both.
                FormatString(name, sizeof(name), "%sControl%d", Options[i].m_action, slot + 1);
                m_handles[i][slot].BindString(OptionsKey, name, Options[i].m_defaults[slot]);
            }
    }

    // Indexed by row of Options and by slot from 0, one less than the number in the stored name.
    RegistryHandle m_handles[ControlBindingOptionCount][ControlBindingSlotCount];
};

// Made on the first call, so code that runs during static initialisation gets a finished set
// whatever the order of the source files. Later calls return the same one.
ControlActionSet& Actions()
{
    static ControlActionSet actions;
    return actions;
}

// Made on first use for the same reason as the actions, which also binds the option values before
// anything asks for their handles.
ControlOptionSet& OptionSet()
{
    static ControlOptionSet options;
    return options;
}

// The actions and options exist from static initialisation on.
const bool g_controlsMade = (RegisterControlActions(), true);

// The null pad number binds the input for all users, and the null modifiers give the mask 0x1. The
// result of BindPad is ignored, so a row whose action is not found has no effect.
void BindControllerPadList()
{
    InputActionRegistry& registry = InputActionRegistry::Instance();
    for (const FixedBinding& binding : ControllerPad)
        registry.BindPad(binding.m_action, nullptr, binding.m_input, nullptr);
}

} // namespace

// Runs during static initialisation and again at the start of each ControlBindingsApplyDefaults.
// The two sets are made only once, but AddAction receives the same pointers on every call.
void RegisterControlActions()
{
    (void)g_controlsMade;
    ControlActionSet& actions = Actions();
    // Called only so that the options come into being; their handles are not needed here.
    OptionSet();
    InputActionRegistry& registry = InputActionRegistry::Instance();
    for (const std::unique_ptr<InputAction>& action : actions.m_actions)
        registry.AddAction(action.get());
}

// The index is not checked and must lie from 0 to ControlBindingOptionCount - 1.
const ControlBindingOption& GetControlBindingOption(int32_t index)
{
    return Options[index];
}

// The slot counts from 1, as in the stored names, while the index counts from 0: slot 3 of an
// option is its pad handle, held at position 2. Neither is checked, so slot 0 would reach outside
// the row.
RegistryHandle& GetControlBindingOptionHandle(int32_t index, int32_t slot)
{
    return OptionSet().m_handles[index][slot - 1];
}

// Takes the stored name without its slot number, so "Attack_BoostControl" reads
// "Attack_BoostControl1" to "Attack_BoostControl3". Each slot has three outcomes: a value that
// does not exist leaves the binding alone, a text is applied, and an empty or null text clears
// that device for all users.
void ControlBindingOptionApply(const char* optionBase, const char* actionName)
{
    // Slot 1 keyboard (flag 2), slot 2 mouse (flag 4), slot 3 pad (flag 1).
    constexpr int32_t SlotDevices[ControlBindingSlotCount] = {2, 4, 1};
    InputActionRegistry& registry = InputActionRegistry::Instance();
    for (int32_t slot = 1; slot <= ControlBindingSlotCount; ++slot) {
        char path[260];
        FormatString(path, sizeof(path), "Shared_Game_Data\\Options\\%s%d", optionBase, slot);
        const RegistryValue* value = GetRegistry().GetHandle(path);
        if (value == nullptr)
            continue;
        const char* text = value->GetString();
        if (text != nullptr && *text != '\0') {
            char line[128];
            // Puts the line together as the grammar wants it, binding first and action second:
            // "joy|pad3 Attack_Boost". The device comes from the prefix of the text and not from
            // the slot, so "joy|pad3" stored in slot 1 would still bind the pad. Text and name
            // share the 128 bytes.
            FormatString(line, sizeof(line), "%s %s", text, actionName);
            // DirectMode makes the bare name count as an action. In another mode, without a
            // leading "+", it would be taken for a command.
            registry.ApplyBindingText(line, InputActionRegistry::DirectMode);
        } else if (InputAction* action = registry.FindAction(actionName)) {
            // The array counts from 0 and the slots from 1. The flags are the device kinds
            // SplitBindingLine gives: 2 keyboard, 4 mouse, 1 pad.
            action->ClearBindings(SlotDevices[slot - 1], InputAction::AllUsers);
        }
    }
}

// Applies the fixed bindings and then whatever the option values hold at this moment, so changed
// options are kept. They are the defaults only if nothing has altered them or if
// ControlBindingsResetToDefaults has just written them.
void ControlBindingsApplyDefaults(bool mouseButtonsSwapped)
{
    // Has to come first, because the binding calls find actions by name and their failures are not
    // looked at here.
    RegisterControlActions();
    InputActionRegistry& registry = InputActionRegistry::Instance();
    for (const FixedBinding& binding : FixedKeyboard)
        registry.BindKeyboard(binding.m_action, binding.m_input, nullptr);
    registry.BindMouseSelectButton(mouseButtonsSwapped);
    // Mouse and keyboard bindings have separate places in an action, so these stand beside the
    // "up" and "down" keys from FixedKeyboard and do not replace them.
    registry.BindMouse("Scroll_Up", "wu", nullptr);
    registry.BindMouse("Scroll_Down", "wd", nullptr);
    char base[128];
    for (const ControlBindingOption& option : Options) {
        // The base ends before the slot number, which ControlBindingOptionApply adds.
        FormatString(base, sizeof(base), "%sControl", option.m_action);
        ControlBindingOptionApply(base, option.m_action);
    }
}

// Also resets two options that are not bindings, the inverted axis and the pointer sensitivity.
// Values that are not found are skipped, not created.
void ControlBindingsResetToDefaults(bool mouseButtonsSwapped)
{
    Registry& registry = GetRegistry();
    if (RegistryValue* invert = registry.FindValue(OptionsKey, "InvertYAxis"))
        invert->SetBool(false);
    if (RegistryValue* sensitivity = registry.FindValue(OptionsKey, "PointerSensitivity"))
        sensitivity->SetFloat(0.3f);
    // Writes the 60 options times 3 slots back to the texts of the Options table. Only the stored
    // values change here; the actions keep their old bindings until the call below.
    for (int32_t i = 0; i < ControlBindingOptionCount; ++i)
        for (int32_t slot = 0; slot < ControlBindingSlotCount; ++slot)
            if (RegistryValue* value = OptionSet().m_handles[i][slot].GetValue())
                value->SetString(Options[i].m_defaults[slot]);
    // Must follow the loop, since it reads the texts back from the Registry; before it, the old
    // texts would be bound again.
    ControlBindingsApplyDefaults(mouseButtonsSwapped);
}

// The three configurations bind the same list, so a change to ControllerPad reaches all of them.
void ApplyControllerConfigDefaults1()
{
    BindControllerPadList();
}

void ApplyControllerConfigDefaults2()
{
    BindControllerPadList();
}

void ApplyControllerConfigDefaults3()
{
    BindControllerPadList();
}

void ApplyControllerConfigDefaults(int32_t config)
{
    // Any number other than 2 or 3, including 0 and negative ones, takes the first configuration.
    if (config == 2)
        ApplyControllerConfigDefaults2();
    else if (config == 3)
        ApplyControllerConfigDefaults3();
    else
        ApplyControllerConfigDefaults1();
}
