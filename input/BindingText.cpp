// The binding text grammar of the InputActionRegistry: splitting and applying binding
// lines, modifier parts, the Bind operations, command actions and the text writer.

#include "core/StringUtil.h"
#include "input/InputAction.h"
#include "input/InputActionRegistry.h"
#include "input/InputCommandAction.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// This bit alone is the answer for a missing modifier part. Where it is set, the writer leaves out
// all modifiers.
constexpr int32_t AnyModifiers = 0x1;
// Turns a mask round, so that its other bits name what must not be down. Alone it is what an empty
// modifier part gives.
constexpr int32_t NotHeld = 0x2;
// Each group joins its two single-key bits: 0x4 and 0x8 make 0xC, 0x10 and 0x20 make 0x30, 0x40
// and 0x80 make 0xC0.
constexpr int32_t ShiftGroup = 0xC;
constexpr int32_t ControlGroup = 0x30;
constexpr int32_t AltGroup = 0xC0;
constexpr int32_t TabId = 99;

struct NamedBit
{
    const char* m_name;
    int32_t m_bits;
};

constexpr NamedBit ModifierKeys[] = {{"lalt", 0x40},  {"ralt", 0x80}, {"lctrl", 0x10},
                                     {"rctrl", 0x20}, {"lshft", 0x4}, {"rshft", 0x8}};
// The same names without their first letter stand for both keys of a group.
constexpr NamedBit ModifierGroups[] = {{"alt", AltGroup}, {"ctrl", ControlGroup}, {"shft", ShiftGroup}};
constexpr NamedBit MouseDirections[] = {{"up", InputAction::MouseUp},
                                        {"down", InputAction::MouseDown},
                                        {"left", InputAction::MouseLeft},
                                        {"right", InputAction::MouseRight}};
constexpr NamedBit PadDirections[] = {{"up", InputAction::PadUp},
                                      {"down", InputAction::PadDown},
                                      {"left", InputAction::PadLeft},
                                      {"right", InputAction::PadRight}};
// The groups as the writer names them: always the left key.
constexpr NamedBit WrittenGroups[] = {{"lshft", ShiftGroup}, {"lctrl", ControlGroup}, {"lalt", AltGroup}};

char Fold(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A piece of length n equals a name without regard to case.
bool PieceIs(const char* piece, size_t n, const char* name)
{
    if (std::strlen(name) != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (Fold(piece[i]) != Fold(name[i]))
            return false;
    return true;
}

bool StartsWithNoCase(const char* text, const char* prefix)
{
    // A text shorter than the prefix fails at its own terminator, so nothing past its end is read.
    for (; *prefix != '\0'; ++text, ++prefix)
        if (Fold(*text) != Fold(*prefix))
            return false;
    return true;
}

// Calls visit (piece, length) for every "|"-separated piece of a modifier part after its
// optional "!"; answers the starting mask (0x2 with the "!", else 0).
template <class Visit> int32_t ForEachPiece(const char* text, Visit&& visit)
{
    int32_t mask = 0;
    if (*text == '!') {
        mask = NotHeld;
        ++text;
    }
    // The body runs at least once: an empty text yields one piece of length 0, and "lalt|" yields
    // "lalt" and then an empty piece.
    for (;;) {
        const char* end = std::strchr(text, '|');
        const size_t n = end != nullptr ? static_cast<size_t>(end - text) : std::strlen(text);
        // The piece is not zero-terminated, so a visitor has to compare by length, as PieceIs
        // does.
        visit(text, n);
        if (end == nullptr)
            break;
        text = end + 1;
    }
    return mask;
}

// Joins the starting mask and the bits of all pieces with OR. "!lshft" gives 0x2 and 0x4, so 0x6;
// "ctrl|lalt" gives 0x30 and 0x40, so 0x70. Direction names count only for the mouse; in a
// keyboard part "up" is an unknown piece.
int32_t ParseKeyModifiers(const char* text, bool mouse)
{
    if (text == nullptr)
        return AnyModifiers;
    int32_t bits = 0;
    const int32_t mask = ForEachPiece(text, [&](const char* piece, size_t n) {
        if (mouse)
            for (const NamedBit& d : MouseDirections)
                if (PieceIs(piece, n, d.m_name)) {
                    bits |= d.m_bits;
                    return;
                }
        for (const NamedBit& k : ModifierKeys)
            if (PieceIs(piece, n, k.m_name)) {
                bits |= k.m_bits;
                return;
            }
        for (const NamedBit& g : ModifierGroups)
            if (PieceIs(piece, n, g.m_name)) {
                bits |= g.m_bits;
                return;
            }
        // A piece that matches no name, the empty one included, sets the same bit as a leading
        // "!".
        bits |= NotHeld;
    });
    const int32_t result = mask | bits;
    return result != 0 ? result : NotHeld;
}

// Bounded text building into the registry's output buffer.
class TextBuilder {
public:
    // Writes a terminator at once, so the size must be at least 1.
    TextBuilder(char* buffer, size_t size) : m_buffer(buffer), m_size(size) { m_buffer[0] = '\0'; }

    void Append(const char* text)
    {
        // One byte is kept back for the terminator, and text that does not fit is dropped without
        // notice: with a size of 4, "pause" is stored as "pau".
        while (*text != '\0' && m_length + 1 < m_size)
            m_buffer[m_length++] = *text++;
        m_buffer[m_length] = '\0';
    }

private:
    char* m_buffer;
    size_t m_size;
    size_t m_length = 0;
};

} // namespace

int32_t InputActionRegistry::ParseKeyboardModifiers(const char* text)
{
    return ParseKeyModifiers(text, false);
}

int32_t InputActionRegistry::ParseMouseModifiers(const char* text)
{
    return ParseKeyModifiers(text, true);
}

// Needs the object, unlike the key and mouse parsers, because the names of the pad inputs come
// from its key name table.
int32_t InputActionRegistry::ParsePadModifiers(const char* text) const
{
    if (text == nullptr)
        return AnyModifiers;
    int32_t bits = 0;
    const int32_t mask = ForEachPiece(text, [&](const char* piece, size_t n) {
        for (const NamedBit& d : PadDirections)
            if (PieceIs(piece, n, d.m_name)) {
                bits |= d.m_bits;
                return;
            }
        for (int32_t id = KeyNameTable::FirstPadId; id <= KeyNameTable::LastPadId; ++id)
            if (PieceIs(piece, n, m_keyNames.GetName(id))) {
                // A pad input takes the bit numbered id plus 2, so an id of 1 would be 0x8, which
                // is "rshft" in a keyboard mask; a mask can be read only together with its device.
                // FormatBindingText tests the same shift, so the two must change together.
                bits |= 1 << (id + 2);
                return;
            }
    });
    const int32_t result = mask | bits;
    // Unknown pieces add nothing here, so a part made up only of them arrives as 0 and becomes
    // 0x2.
    return result != 0 ? result : NotHeld;
}

// Splits "joy2|!pad16|pad12 Attack_FireEMP" into device 1, pad number "2", modifiers "!pad16",
// input "pad12" and action text "Attack_FireEMP". The resulting pointers lead into parts.m_text,
// so they hold only while that object stays in place.
void InputActionRegistry::SplitBindingLine(const char* line, BindingLineParts& parts)
{
    // The split writes terminators over the separators, so it works on a copy. A null line counts
    // as empty.
    StringCopy(parts.m_text, line != nullptr ? line : "", BindingLineParts::TextSize);
    char* p = parts.m_text;
    while (*p == ' ')
        ++p;
    char* binding = p;
    // The binding ends at the first space or "=", so "esc Pause2" and "esc=Pause2" split alike.
    while (*p != '\0' && *p != ' ' && *p != '=')
        ++p;
    if (*p != '\0') {
        *p++ = '\0';
        while (*p == ' ')
            ++p;
    }
    // Without a separator this points at the terminator, and ApplyBindingText ignores a line whose
    // action text is empty.
    parts.m_actionText = p;
    parts.m_padNumber = nullptr;

    char* input = binding;
    if (StartsWithNoCase(binding, "joy")) {
        parts.m_deviceKind = 1;
        input = binding + 3;
        // The first bar ends the pad number. "joy|pad7" therefore has an empty number, not a null
        // one; it stays null only when no bar follows, as in "joypad7".
        if (char* bar = std::strchr(input, '|')) {
            *bar = '\0';
            parts.m_padNumber = input;
            input = bar + 1;
        }
    } else if (StartsWithNoCase(binding, "mouse|")) {
        // The bar is part of the prefix, so "mouse" by itself is taken as a keyboard input name.
        parts.m_deviceKind = 4;
        input = binding + 6;
    } else {
        parts.m_deviceKind = 2;
    }

    // Only the last bar parts the modifiers from the input: "lalt|lctrl|x" gives "lalt|lctrl" and
    // "x". Without a bar the modifiers are null, which parses as 0x1.
    if (char* last = std::strrchr(input, '|')) {
        *last = '\0';
        parts.m_modifiers = input;
        parts.m_inputName = last + 1;
    } else {
        parts.m_modifiers = nullptr;
        parts.m_inputName = input;
    }
}

// Key bindings are stored under user 0. Action and input are both looked up before anything is
// set, so an unknown name leaves the old binding in place.
bool InputActionRegistry::BindKeyboard(const char* actionName, const char* inputName, const char* modifiers)
{
    InputAction* action = FindAction(actionName);
    if (action == nullptr)
        return false;
    const int32_t mask = ParseKeyboardModifiers(modifiers);
    const int32_t id = FindKeyboardInput(inputName);
    if (id == 0)
        return false;
    action->SetBinding(0, InputAction::KeyboardIndex, id, mask);
    return true;
}

bool InputActionRegistry::BindMouse(const char* actionName, const char* inputName, const char* modifiers)
{
    InputAction* action = FindAction(actionName);
    if (action == nullptr)
        return false;
    action->SetBinding(0, InputAction::MouseIndex, FindMouseInput(inputName), ParseMouseModifiers(modifiers));
    return true;
}

bool InputActionRegistry::BindPad(const char* actionName, const char* padNumber, const char* inputName,
                                  const char* modifiers)
{
    InputAction* action = FindAction(actionName);
    if (action == nullptr)
        return false;
    int32_t user = InputAction::AllUsers;
    if (padNumber != nullptr) {
        // Leading decimal digits as atoi reads them; the profile can hold any text, so only
        // pads 1 to 4 name a user.
        errno = 0;
        const long number = std::strtol(padNumber, nullptr, 10);
        // strtol reports a number too large for long through errno, which is why errno is cleared
        // before the call.
        if (errno != 0 || number < 0 || number > InputAction::UserCount)
            return false;
        // Pad numbers count from 1 and users from 0, so "2" is user 1. Text without leading digits
        // reads as 0 and gives -1, which is no single user's index.
        user = static_cast<int32_t>(number) - 1;
    }
    const int32_t mask = ParsePadModifiers(modifiers);
    const int32_t id = FindPadInput(inputName);
    for (int32_t u = 0; u < InputAction::UserCount; ++u)
        if (user == InputAction::AllUsers || user == u)
            action->SetBinding(u, InputAction::PadIndex, id, mask);
    return true;
}

void InputActionRegistry::ApplyBindingText(const char* line, int32_t mode)
{
    BindingLineParts parts;
    SplitBindingLine(line, parts);
    if (*parts.m_actionText == '\0')
        return;
    const char* actionName = parts.m_actionText;
    // A leading "+" marks an action name in any mode. Plain text is an action name in DirectMode
    // only; otherwise it is a command, which gets an action of its own to bind.
    if (*actionName == '+') {
        ++actionName;
    } else if (mode != DirectMode) {
        InputCommandAction* command = MakeCommandAction(parts.m_inputName, parts.m_modifiers, parts.m_actionText);
        if (command == nullptr)
            return;
        actionName = command->GetName();
    }
    switch (parts.m_deviceKind) {
    case 1:
        BindPad(actionName, parts.m_padNumber, parts.m_inputName, parts.m_modifiers);
        break;
    case 4:
        BindMouse(actionName, parts.m_inputName, parts.m_modifiers);
        break;
    default:
        BindKeyboard(actionName, parts.m_inputName, parts.m_modifiers);
        break;
    }
}

InputCommandAction* InputActionRegistry::MakeCommandAction(const char* inputName, const char* modifiers,
                                                           const char* command)
{
    char name[BindingLineParts::TextSize];
    // The name is the key for reuse: "!lalt|tab" gives ":!lalt:tab:", and "tab" without modifiers
    // gives "::tab:".
    FormatString(name, sizeof(name), ":%s:%s:", modifiers != nullptr ? modifiers : "", inputName);
    for (int32_t i = 0; i < m_commandActions.GetSize(); ++i)
        if (std::strcmp(m_commandActions[i]->GetName(), name) == 0)
            return m_commandActions[i];
    InputCommandAction* action = new InputCommandAction(name, command);
    // When the list cannot take the action, it is freed here, and the null answer makes
    // ApplyBindingText drop the line.
    if (!m_commandActions.Add(action)) {
        delete action;
        return nullptr;
    }
    return action;
}

int32_t InputActionRegistry::CollectOtherModifiers(int32_t inputId, int32_t user) const
{
    // Relies on the id ranges lying in the order pad, mouse, keyboard.
    const int32_t device = inputId <= KeyNameTable::LastPadId ? InputAction::PadIndex
        : inputId <= KeyNameTable::LastMouseId                ? InputAction::MouseIndex
                                                              : InputAction::KeyboardIndex;
    int32_t flags = 0;
    for (int32_t i = 0; i < m_actions.GetSize(); ++i) {
        const InputBinding* binding = m_actions[i]->GetBoundBinding(user, device);
        if (binding == nullptr || binding->m_inputId != inputId)
            continue;
        const int32_t mask = binding->m_modifierMask;
        // Turns what other actions require into what this input must exclude. If "lshft|b1" is
        // bound with mask 0x4, a plain b1 collects 0x6, written "!lshft". A binding with mask 0x1
        // adds that bit too, and then no modifiers are written.
        if ((mask & NotHeld) == 0 && mask != 0)
            flags |= mask | NotHeld;
    }
    return flags;
}

// The answer points to the registry's own buffer and is overwritten by the next successful call.
// An id without a name leaves the buffer as it was.
const char* InputActionRegistry::FormatBindingText(int32_t inputId, int32_t flags, int32_t user)
{
    const char* inputName = m_keyNames.GetName(inputId);
    if (inputName == nullptr)
        return m_formatBuffer;
    if (flags == 0)
        flags = CollectOtherModifiers(inputId, user == InputAction::AllUsers ? 0 : user);

    TextBuilder text(m_formatBuffer, sizeof(m_formatBuffer));
    const bool writeModifiers = (flags & AnyModifiers) == 0;
    bool first = true;
    // Pad and mouse texts begin with the device, so the bar goes before each modifier, and the
    // first one carries the "!": "joy", "|!pad16", "|pad12".
    auto separator = [&]() {
        text.Append(first && (flags & NotHeld) != 0 ? "|!" : "|");
        first = false;
    };

    if (inputId <= KeyNameTable::LastPadId) {
        text.Append("joy");
        if (writeModifiers) {
            for (int32_t id = KeyNameTable::FirstPadId; id <= KeyNameTable::LastPadId; ++id)
                if ((flags & (1 << (id + 2))) != 0) {
                    separator();
                    text.Append(m_keyNames.GetName(id));
                }
            for (const NamedBit& d : PadDirections)
                if ((flags & d.m_bits) != 0) {
                    separator();
                    text.Append(d.m_name);
                }
        }
    } else if (inputId <= KeyNameTable::LastMouseId) {
        text.Append("mouse");
        if (writeModifiers) {
            // Either key of a group writes the left name, so 0x8 and 0xC both come out as "lshft".
            for (const NamedBit& g : WrittenGroups)
                if ((flags & g.m_bits) != 0) {
                    separator();
                    text.Append(g.m_name);
                }
            for (const NamedBit& d : MouseDirections)
                if ((flags & d.m_bits) != 0) {
                    separator();
                    text.Append(d.m_name);
                }
        }
    } else {
        // A plain capture of tab keeps clear of the system's alt-tab.
        if (inputId == TabId && flags == 0)
            flags = AltGroup | NotHeld;
        // A key text has no device prefix, so here the bar follows each modifier: "!lalt|" and
        // then "tab".
        if ((flags & AnyModifiers) == 0) {
            for (const NamedBit& g : WrittenGroups)
                if ((flags & g.m_bits) != 0) {
                    if (first && (flags & NotHeld) != 0)
                        text.Append("!");
                    first = false;
                    text.Append(g.m_name);
                    text.Append("|");
                }
        }
        text.Append(inputName);
        return m_formatBuffer;
    }
    text.Append("|");
    text.Append(inputName);
    return m_formatBuffer;
}
