/*
 * Maps input ids to short names and back. Fill copies the constant list into the table's slots,
 * GetName reads a slot, and FindId searches a range of ids through GetName. SlotOf sets the layout
 * for both writing and reading, so a change there moves both together.
 */
#include "input/KeyNames.h"

#include "core/StringUtil.h"

namespace {

// In id order, 1 to 130.
constexpr const char* const NamesById[KeyNameTable::NameCount] = {
    "ls",          "rs",         "pad1",  "pad2",   "pad3",      "pad4",     "pad5",  "pad6",   "pad7",     "pad8",
    "pad9",        "pad10",      "pad11", "pad12",  "pad13",     "pad14",    "pad15", "pad16",  "ptr",      "b1",
    "b2",          "b3",         "b4",    "b5",     "b6",        "b7",       "b8",    "wu",     "wd",       "a",
    "b",           "c",          "d",     "e",      "f",         "g",        "h",     "i",      "j",        "k",
    "l",           "m",          "n",     "o",      "p",         "q",        "r",     "s",      "t",        "u",
    "v",           "w",          "x",     "y",      "z",         "0",        "1",     "2",      "3",        "4",
    "5",           "6",          "7",     "8",      "9",         "`",        "-",     "=",      "[",        "]",
    "\\",          "/",          ";",     "'",      ",",         ".",        "f1",    "f2",     "f3",       "f4",
    "f5",          "f6",         "f7",    "f8",     "f9",        "f10",      "f11",   "f12",    "lalt",     "ralt",
    "lctrl",       "rctrl",      "lshft", "rshft",  "backspace", "space",    "enter", "esc",    "tab",      "capslock",
    "printscreen", "scrolllock", "pause", "insert", "delete",    "home",     "end",   "pageup", "pagedown", "numlock",
    "num0",        "num1",       "num2",  "num3",   "num4",      "num5",     "num6",  "num7",   "num8",     "num9",
    "num/",        "num*",       "num-",  "num+",   "num.",      "numenter", "up",    "down",   "left",     "right",
};

} // namespace

// Ignores case for A to Z only, so "LAlt" equals "lalt". Neither pointer may be null.
bool KeyNameTable::NamesEqual(const char* a, const char* b)
{
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (;; ++a, ++b) {
        if (fold(*a) != fold(*b))
            return false;
        // Testing one string is enough: the characters have just compared equal, so both end here.
        if (*a == '\0')
            return true;
    }
}

// Keyboard ids take the first slots and pad ids follow, although the pad ids are the lower
// numbers. The first pad id lands just after the slot of the last keyboard id.
int32_t KeyNameTable::SlotOf(int32_t id)
{
    if (id >= FirstKeyboardId && id <= LastKeyboardId)
        return id - FirstKeyboardId;
    if (id >= FirstPadId && id < FirstKeyboardId)
        return (LastKeyboardId - FirstKeyboardId + 1) + (id - FirstPadId);
    return -1;
}

void KeyNameTable::Fill()
{
    // Ids start at 1 and the list at 0: id 1 takes "ls" from entry 0, id 130 takes "right" from
    // entry 129. The slot is used unchecked, so each of these ids must lie in one of SlotOf's two
    // ranges.
    for (int32_t id = 1; id <= NameCount; ++id)
        StringCopy(m_names[SlotOf(id)], NamesById[id - 1], NameSize);
}

const char* KeyNameTable::GetName(int32_t id) const
{
    const int32_t slot = SlotOf(id);
    // The pointer leads into the table itself, so it must not outlive the table.
    return slot >= 0 ? m_names[slot] : nullptr;
}

// Both ends of the range are included and the lowest matching id wins. A null name, no match or a
// range with firstId above lastId gives 0, which is no named id.
int32_t KeyNameTable::FindId(const char* name, int32_t firstId, int32_t lastId) const
{
    if (name == nullptr)
        return 0;
    for (int32_t id = firstId; id <= lastId; ++id) {
        const char* entry = GetName(id);
        // Ids without a slot give null and are skipped, so the range may span gaps.
        if (entry != nullptr && NamesEqual(entry, name))
            return id;
    }
    return 0;
}
