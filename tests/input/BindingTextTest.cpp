/*
 * Checks how a binding line such as "joy|!pad16|pad12 A" becomes an input id and a modifier mask
 * on an action, and how an id and mask become text again. ApplyBindingText takes the line, and
 * GetBoundBinding reads the result back by user and device. The line splitter, the name table and
 * the Find calls are also tested on their own. Actions are found by name in the registry, so a
 * test creates its InputAction before it applies a line that names it.
 */
#include "InputActionFixture.h"

#include "input/InputCommandAction.h"

#include <string>

namespace {

using BindingTextTest = ActionRegistryTest;

struct Expected
{
    int32_t m_device;
    int32_t m_id;
    // 0x1 appears when the line has no modifiers, and 0x2 comes with "!". The other bits depend on
    // the device: 0x4 is lshft on a keyboard or mouse line, while on a pad line pad5 is 0x200 and
    // pad16 is 0x100000, so "!pad16" gives 0x100002.
    int32_t m_mask;
};

TEST_F(BindingTextTest, LinesBindUserZerosInputWithItsMask)
{
    // Case is ignored in device, modifier and input names. An unknown input falls back to id 1 on
    // a pad line and 19 on a mouse line, and the unknown modifier bogus yields 0x2. A modifier
    // without a side sets both bits, so ctrl|ALT is 0x30 | 0xC0 = 0xF0. An equals sign separates
    // like a blank, and a plus before the action name is skipped.
    const struct
    {
        const char* m_line;
        Expected m_binding;
    } cases[] = {
        {"joy|!pad16|pad12 A", {InputAction::PadIndex, 14, 0x100002}},
        {"joy|up|ls A", {InputAction::PadIndex, 1, 0x200000}},
        {"JOY|PAD1 A", {InputAction::PadIndex, 3, 0x1}},
        {"joy|ls|rs|right|pad2 A", {InputAction::PadIndex, 4, 0x8 | 0x10 | 0x1000000}},
        {"joy|bogus|pad1 A", {InputAction::PadIndex, 3, 0x2}},
        {"joy|nothing A", {InputAction::PadIndex, 1, 0x1}},
        {"mouse|lshft|b2 A", {InputAction::MouseIndex, 21, 0x4}},
        {"mouse|!lshft|b1 A", {InputAction::MouseIndex, 20, 0x6}},
        {"mouse|up|ptr A", {InputAction::MouseIndex, 19, 0x100}},
        {"mouse|nothing A", {InputAction::MouseIndex, 19, 0x1}},
        {"MOUSE|WD A", {InputAction::MouseIndex, 29, 0x1}},
        {"!lalt|tab A", {InputAction::KeyboardIndex, 99, 0x42}},
        {"rshft|w A", {InputAction::KeyboardIndex, 52, 0x8}},
        {"lshft|lctrl|w A", {InputAction::KeyboardIndex, 52, 0x14}},
        {"shft|w A", {InputAction::KeyboardIndex, 52, 0xC}},
        {"ctrl|ALT|w A", {InputAction::KeyboardIndex, 52, 0xF0}},
        {"w A", {InputAction::KeyboardIndex, 52, 0x1}},
        {"!|w A", {InputAction::KeyboardIndex, 52, 0x2}},
        {"up|w A", {InputAction::KeyboardIndex, 52, 0x2}},
        {"w=A", {InputAction::KeyboardIndex, 52, 0x1}},
        {"   `   A", {InputAction::KeyboardIndex, 66, 0x1}},
        {"numenter +A", {InputAction::KeyboardIndex, 126, 0x1}},
    };
    for (const auto& c : cases) {
        InputAction action("A");
        Registry().ApplyBindingText(c.m_line, InputActionRegistry::DirectMode);
        const InputBinding* binding = action.GetBoundBinding(0, c.m_binding.m_device);
        ASSERT_NE(binding, nullptr) << c.m_line;
        EXPECT_EQ(binding->m_inputId, c.m_binding.m_id) << c.m_line;
        EXPECT_EQ(binding->m_modifierMask, c.m_binding.m_mask) << c.m_line;
        // Restarts the registry so that the next line meets a newly created A, with nothing
        // carried over from this one.
        Registry().Shutdown();
        Registry().Initialize();
    }
}

TEST_F(BindingTextTest, PadNumbersSelectOnePadAndOthersAreRefused)
{
    // The number after joy counts from 1, so joy2 reaches user 1 alone. No number and 0 both reach
    // all four users, while 5, 9 and -1 bind nobody.
    const struct
    {
        const char* m_line;
        bool m_bound[4];
    } cases[] = {
        {"joy|pad1 A", {true, true, true, true}},       {"joy0|pad1 A", {true, true, true, true}},
        {"joy2|up|ls A", {false, true, false, false}},  {"joy4|pad1 A", {false, false, false, true}},
        {"joy5|pad1 A", {false, false, false, false}},  {"joy9|pad1 A", {false, false, false, false}},
        {"joy-1|pad1 A", {false, false, false, false}},
    };
    for (const auto& c : cases) {
        InputAction action("A");
        Registry().ApplyBindingText(c.m_line, InputActionRegistry::DirectMode);
        for (int32_t user = 0; user < 4; ++user)
            EXPECT_EQ(action.GetBoundBinding(user, InputAction::PadIndex) != nullptr, c.m_bound[user])
                << c.m_line << " user " << user;
        Registry().Shutdown();
        Registry().Initialize();
    }
}

TEST_F(BindingTextTest, BindsThatFindNothingChangeNothing)
{
    InputAction action("A");
    EXPECT_FALSE(Registry().BindKeyboard("Missing", "w", nullptr));
    EXPECT_FALSE(Registry().BindPad("Missing", nullptr, "pad1", nullptr));
    EXPECT_FALSE(Registry().BindKeyboard("A", "nothing", nullptr));
    // A line without action text has nothing to bind to, so neither of these may touch A.
    Registry().ApplyBindingText("w", InputActionRegistry::DirectMode);
    Registry().ApplyBindingText("", InputActionRegistry::DirectMode);
    for (int32_t device = 0; device < InputAction::DeviceCount; ++device)
        EXPECT_EQ(action.GetBoundBinding(0, device), nullptr);

    // Action names match regardless of case. Keyboard and mouse inputs go to user 0 alone, unlike
    // an unnumbered pad line.
    EXPECT_TRUE(Registry().BindKeyboard("a", "w", nullptr));
    EXPECT_TRUE(Registry().BindMouse("A", "b1", nullptr));
    for (int32_t user = 1; user < 4; ++user) {
        EXPECT_EQ(action.GetBoundBinding(user, InputAction::KeyboardIndex), nullptr);
        EXPECT_EQ(action.GetBoundBinding(user, InputAction::MouseIndex), nullptr);
    }
}

TEST_F(BindingTextTest, SplitKeepsEachPartOfTheLine)
{
    BindingLineParts parts;
    InputActionRegistry::SplitBindingLine("  joy3|!pad5|pad1   Fire now", parts);
    EXPECT_EQ(parts.m_deviceKind, 1);
    EXPECT_STREQ(parts.m_padNumber, "3");
    EXPECT_STREQ(parts.m_modifiers, "!pad5");
    EXPECT_STREQ(parts.m_inputName, "pad1");
    EXPECT_STREQ(parts.m_actionText, "Fire now");

    // The same parts object is reused, so the split must reset what this line lacks: pad number
    // and modifiers become null, but a missing action text is an empty string.
    InputActionRegistry::SplitBindingLine("mouse|b1", parts);
    EXPECT_EQ(parts.m_deviceKind, 4);
    EXPECT_EQ(parts.m_padNumber, nullptr);
    EXPECT_EQ(parts.m_modifiers, nullptr);
    EXPECT_STREQ(parts.m_inputName, "b1");
    EXPECT_STREQ(parts.m_actionText, "");

    // An overlong line is cut rather than refused. Of its 202 characters, the 2 of "w " and 125 of
    // the x's survive, 127 in all.
    const std::string longLine = "w " + std::string(200, 'x');
    InputActionRegistry::SplitBindingLine(longLine.c_str(), parts);
    EXPECT_EQ(std::string(parts.m_actionText).size(), 125u);
}

TEST_F(BindingTextTest, KeyNamesMapBothWays)
{
    // Ids run on across the devices: 1 to 18 for pads, 19 to 29 for the mouse, 30 to 130 for the
    // keyboard. The checks on 0 and 131 sit just outside both ends.
    const struct
    {
        int32_t m_id;
        const char* m_name;
    } names[] = {{1, "ls"},     {18, "pad16"}, {19, "ptr"},       {27, "b8"},    {29, "wd"},        {30, "a"},
                 {55, "z"},     {56, "0"},     {66, "`"},         {71, "\\"},    {76, "."},         {88, "f12"},
                 {94, "rshft"}, {99, "tab"},   {109, "pagedown"}, {120, "num9"}, {126, "numenter"}, {130, "right"}};
    for (const auto& n : names)
        EXPECT_STREQ(Registry().GetKeyNames().GetName(n.m_id), n.m_name) << n.m_id;
    EXPECT_EQ(Registry().GetKeyNames().GetName(0), nullptr);
    EXPECT_EQ(Registry().GetKeyNames().GetName(131), nullptr);

    // Each lookup knows only its own device's names. A miss gives 0 for the keyboard, which
    // BindKeyboard refuses, but the device's first id for pad and mouse.
    EXPECT_EQ(Registry().FindKeyboardInput("TAB"), 99);
    EXPECT_EQ(Registry().FindKeyboardInput("ls"), 0);
    EXPECT_EQ(Registry().FindPadInput("RS"), 2);
    EXPECT_EQ(Registry().FindPadInput("w"), 1);
    EXPECT_EQ(Registry().FindMouseInput("wu"), 28);
    EXPECT_EQ(Registry().FindMouseInput("pad1"), 19);
}

TEST_F(BindingTextTest, FormatWritesCapturedInputs)
{
    // With b1 bound under lshft and pad12 under pad16, plain captures of ids 20 and 14 come out
    // with that modifier negated, which keeps the two bindings apart.
    InputAction other("Other");
    Registry().ApplyBindingText("mouse|lshft|b1 Other", InputActionRegistry::DirectMode);
    Registry().ApplyBindingText("joy|pad16|pad12 Other", InputActionRegistry::DirectMode);

    // Left and right modifiers are both written with the left name, so 0x8 becomes lshft and 0xC0
    // becomes a single lalt.
    const struct
    {
        int32_t m_id;
        int32_t m_flags;
        int32_t m_user;
        const char* m_text;
    } cases[] = {
        {99, 0, 0, "!lalt|tab"},
        {54, 0x14, 0, "lshft|lctrl|y"},
        {52, 0, -1, "w"},
        {52, 0x1, 0, "w"},
        {52, 0x2 | 0xC0, 0, "!lalt|w"},
        {20, 0, 0, "mouse|!lshft|b1"},
        {20, 0, -1, "mouse|!lshft|b1"},
        {21, 0, 0, "mouse|b2"},
        {19, 0x100, 0, "mouse|up|ptr"},
        {19, 0x8 | 0x800, 0, "mouse|lshft|right|ptr"},
        {3, 0, 0, "joy|pad1"},
        {3, 0x200 | 0x2, 0, "joy|!pad5|pad1"},
        {1, 0x200000, 0, "joy|up|ls"},
        {14, 0, 0, "joy|!pad16|pad12"},
        {14, 0, 1, "joy|!pad16|pad12"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(Registry().FormatBindingText(c.m_id, c.m_flags, c.m_user), c.m_text) << c.m_id;

    // Ids outside 1 to 130 return the text of the call before, here the last case of the loop, so
    // these checks must stay directly after it.
    EXPECT_STREQ(Registry().FormatBindingText(0, 0, 0), "joy|!pad16|pad12");
    EXPECT_STREQ(Registry().FormatBindingText(131, 0, 0), "joy|!pad16|pad12");
}

TEST_F(BindingTextTest, FormattedTextsParseBackToTheSameMask)
{
    InputAction action("A");
    // The masks use left-hand modifiers only, because a right-hand bit would be written with the
    // left name and read back as a different bit.
    const struct
    {
        int32_t m_id;
        int32_t m_flags;
        int32_t m_device;
    } cases[] = {{54, 0x14, InputAction::KeyboardIndex}, {99, 0x42, InputAction::KeyboardIndex},
                 {3, 0x202, InputAction::PadIndex},      {1, 0x400000, InputAction::PadIndex},
                 {20, 0x6, InputAction::MouseIndex},     {19, 0x200, InputAction::MouseIndex}};
    for (const auto& c : cases) {
        // Copies the text at once, since a later format call can overwrite it.
        const std::string line = std::string(Registry().FormatBindingText(c.m_id, c.m_flags, 0)) + " A";
        Registry().ApplyBindingText(line.c_str(), InputActionRegistry::DirectMode);
        const InputBinding* binding = action.GetBoundBinding(0, c.m_device);
        ASSERT_NE(binding, nullptr) << line;
        EXPECT_EQ(binding->m_inputId, c.m_id) << line;
        EXPECT_EQ(binding->m_modifierMask, c.m_flags) << line;
    }
}

TEST_F(BindingTextTest, CommandModeMakesOneActionPerBinding)
{
    Registry().ApplyBindingText("lshft|w say hello", 0);
    // The same input and modifiers again make no second action, and the first command stays.
    Registry().ApplyBindingText("lshft|w say again", 0);
    ASSERT_EQ(Registry().GetCommandActionCount(), 1);
    // The generated name joins modifier and input with colons, so an equal binding leads to the
    // same action.
    InputAction* made = Registry().FindAction(":lshft:w:");
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(static_cast<InputCommandAction*>(made)->GetCommand(), "say hello");
    const InputBinding* binding = made->GetBoundBinding(0, InputAction::KeyboardIndex);
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->m_modifierMask, 0x4);

    InputAction named("Named");
    // A leading plus makes the text an action name instead of a command, so the existing action is
    // bound and the count stays at 1.
    Registry().ApplyBindingText("x +Named", 0);
    EXPECT_NE(named.GetBoundBinding(0, InputAction::KeyboardIndex), nullptr);
    EXPECT_EQ(Registry().GetCommandActionCount(), 1);
}

} // namespace
