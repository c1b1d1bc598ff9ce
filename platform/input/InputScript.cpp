// The input script format, one event a line:
//
//   <frame> key down|up <key>           a key by the input layer's key name (a, 1, space, lshft,
//                                       enter, up, f1, num0, ...), any case
//   <frame> mouse move <dx> <dy>        the motion every frame reads from this frame on (0 0
//                                       stops it); the cursor moves with it inside the window
//   <frame> mouse at <x> <y>            places the cursor at a pixel of the window, no motion
//   <frame> mouse wheel <n>             wheel motion read in this frame only
//   <frame> mouse down|up b1..b8        a mouse button
//   <frame> pad <user> down|up <button> a game pad button, user 0..3: a b x y start back lb rb
//                                       ls rs (the sticks' clicks) up down left right (the pad)
//   <frame> pad <user> axis <axis> <v>  a held axis value: lx ly rx ry -32768..32767 (up is
//                                       positive), lt rt (triggers) 0..255
//
// Frames are whole numbers from 1, in the order they are played; several lines may share a
// frame. Words are separated by spaces or tabs; '#' starts a comment; blank lines are skipped.
// Example: "30 key down space" holds the space bar from the 30th frame until "45 key up space".
#include "platform/input/InputScript.h"

#include "platform/input/InputBackend.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr int32_t MaxWords = 6;

struct NamedValue
{
    const char* m_name;
    int32_t m_value;
};

constexpr NamedValue PadButtons[] = {
    {"a", GamepadButton::A},
    {"b", GamepadButton::B},
    {"x", GamepadButton::X},
    {"y", GamepadButton::Y},
    {"start", GamepadButton::Start},
    {"back", GamepadButton::Back},
    {"lb", GamepadButton::LeftShoulder},
    {"rb", GamepadButton::RightShoulder},
    {"ls", GamepadButton::LeftThumb},
    {"rs", GamepadButton::RightThumb},
    {"up", GamepadButton::DPadUp},
    {"down", GamepadButton::DPadDown},
    {"left", GamepadButton::DPadLeft},
    {"right", GamepadButton::DPadRight},
};

constexpr NamedValue PadAxes[] = {
    {"lx", InputScriptEvent::LeftX},  {"ly", InputScriptEvent::LeftY},       {"rx", InputScriptEvent::RightX},
    {"ry", InputScriptEvent::RightY}, {"lt", InputScriptEvent::LeftTrigger}, {"rt", InputScriptEvent::RightTrigger},
};

constexpr NamedValue MouseButtons[] = {
    {"b1", 0}, {"b2", 1}, {"b3", 2}, {"b4", 3}, {"b5", 4}, {"b6", 5}, {"b7", 6}, {"b8", 7},
};

template <size_t N> const NamedValue* Find(const NamedValue (&table)[N], const char* name)
{
    for (const NamedValue& entry : table)
        if (std::strcmp(entry.m_name, name) == 0)
            return &entry;
    return nullptr;
}

// A whole decimal number in [lo, hi].
bool ReadNumber(const char* word, int64_t lo, int64_t hi, int64_t& value)
{
    char* end = nullptr;
    errno = 0;
    const long long read = std::strtoll(word, &end, 10);
    if (end == word || *end != '\0' || errno == ERANGE || read < lo || read > hi)
        return false;
    value = read;
    return true;
}

// Splits the line at spaces and tabs (in place, up to a '#'); the word count, or MaxWords + 1
// when there are more.
int32_t SplitWords(char* line, char* (&words)[MaxWords])
{
    if (char* comment = std::strchr(line, '#'))
        *comment = '\0';
    int32_t count = 0;
    for (char* c = line; *c != '\0';) {
        while (*c == ' ' || *c == '\t' || *c == '\r')
            *c++ = '\0';
        if (*c == '\0')
            break;
        if (count == MaxWords)
            return MaxWords + 1;
        words[count++] = c;
        while (*c != '\0' && *c != ' ' && *c != '\t' && *c != '\r')
            ++c;
    }
    return count;
}

} // namespace

bool InputScript::Fail(int32_t line, const std::string& error)
{
    m_events.clear();
    m_padUsers = 0;
    m_errorLine = line;
    m_error = error;
    return false;
}

bool InputScript::Parse(const char* text, size_t size, KeyLookup lookup)
{
    m_events.clear();
    m_padUsers = 0;
    m_errorLine = 0;
    m_error.clear();
    std::string line;
    int32_t number = 0;
    for (size_t start = 0; start < size;) {
        const void* found = std::memchr(text + start, '\n', size - start);
        const size_t end = found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - text) : size;
        line.assign(text + start, end - start);
        start = end + 1;
        ++number;
        if (line.find('\0') != std::string::npos)
            return Fail(number, "a zero byte");
        if (!ParseLine(line.data(), lookup))
            return Fail(number, m_error);
    }
    return true;
}

bool InputScript::ParseLine(char* line, KeyLookup lookup)
{
    char* words[MaxWords] = {};
    const int32_t count = SplitWords(line, words);
    if (count == 0)
        return true;
    if (count > MaxWords) {
        m_error = "too many words";
        return false;
    }
    InputScriptEvent event;
    if (!ReadNumber(words[0], 1, INT32_MAX, event.m_frame)) {
        m_error = std::string("the frame \"") + words[0] + "\" is not a number from 1";
        return false;
    }
    if (!m_events.empty() && event.m_frame < m_events.back().m_frame) {
        m_error =
            "frame " + std::to_string(event.m_frame) + " comes after frame " + std::to_string(m_events.back().m_frame);
        return false;
    }
    if (count < 2) {
        m_error = "no device after the frame";
        return false;
    }
    const std::string device = words[1];
    // The words after the device (and the pad's user), and how many there must be.
    int32_t next = 2;
    auto expect = [&](int32_t values, const char* what) {
        if (count - next == values)
            return true;
        m_error = std::string(count - next < values ? "missing " : "more than ") + what;
        return false;
    };
    auto number = [&](const char* word, int64_t lo, int64_t hi, int32_t& out) {
        int64_t value = 0;
        if (!ReadNumber(word, lo, hi, value)) {
            m_error = std::string("\"") + word + "\" is not a number from " + std::to_string(lo) + " to " +
                std::to_string(hi);
            return false;
        }
        out = static_cast<int32_t>(value);
        return true;
    };
    const char* action = count > next ? words[next] : "";

    if (device == "key") {
        if (!expect(2, "the action and the key name"))
            return false;
        if (std::strcmp(action, "down") != 0 && std::strcmp(action, "up") != 0) {
            m_error = std::string("unknown key action \"") + action + "\" (down, up)";
            return false;
        }
        const uint8_t code = lookup != nullptr ? lookup(words[3]) : 0;
        if (code == 0) {
            m_error = std::string("unknown key \"") + words[3] + "\"";
            return false;
        }
        event.m_kind = action[0] == 'd' ? InputScriptEvent::Kind::KeyDown : InputScriptEvent::Kind::KeyUp;
        event.m_code = code;
    } else if (device == "mouse") {
        const std::string what = action;
        if (what == "move" || what == "at") {
            if (!expect(3, "the action and two numbers"))
                return false;
            constexpr int64_t Limit = 100000;
            if (!number(words[3], what == "at" ? 0 : -Limit, Limit, event.m_x) ||
                !number(words[4], what == "at" ? 0 : -Limit, Limit, event.m_y))
                return false;
            event.m_kind = what == "move" ? InputScriptEvent::Kind::MouseMove : InputScriptEvent::Kind::MouseAt;
        } else if (what == "wheel") {
            if (!expect(2, "the action and one number") || !number(words[3], -100000, 100000, event.m_x))
                return false;
            event.m_kind = InputScriptEvent::Kind::MouseWheel;
        } else if (what == "down" || what == "up") {
            if (!expect(2, "the action and the button"))
                return false;
            const NamedValue* button = Find(MouseButtons, words[3]);
            if (button == nullptr) {
                m_error = std::string("unknown mouse button \"") + words[3] + "\" (b1..b8)";
                return false;
            }
            event.m_kind = what == "down" ? InputScriptEvent::Kind::MouseDown : InputScriptEvent::Kind::MouseUp;
            event.m_code = button->m_value;
        } else {
            m_error = "unknown mouse action \"" + what + "\" (move, at, wheel, down, up)";
            return false;
        }
    } else if (device == "pad") {
        if (count < 3) {
            m_error = "missing the pad's user";
            return false;
        }
        if (!number(words[2], 0, PadUsers - 1, event.m_user))
            return false;
        next = 3;
        action = count > next ? words[next] : "";
        const std::string what = action;
        if (what == "down" || what == "up") {
            if (!expect(2, "the action and the button"))
                return false;
            const NamedValue* button = Find(PadButtons, words[4]);
            if (button == nullptr) {
                m_error = std::string("unknown pad button \"") + words[4] + "\"";
                return false;
            }
            event.m_kind = what == "down" ? InputScriptEvent::Kind::PadDown : InputScriptEvent::Kind::PadUp;
            event.m_code = button->m_value;
        } else if (what == "axis") {
            if (!expect(3, "the action, the axis and its value"))
                return false;
            const NamedValue* axis = Find(PadAxes, words[4]);
            if (axis == nullptr) {
                m_error = std::string("unknown pad axis \"") + words[4] + "\" (lx, ly, rx, ry, lt, rt)";
                return false;
            }
            const bool trigger = axis->m_value >= InputScriptEvent::LeftTrigger;
            if (!number(words[5], trigger ? 0 : -32768, trigger ? 255 : 32767, event.m_x))
                return false;
            event.m_kind = InputScriptEvent::Kind::PadAxis;
            event.m_code = axis->m_value;
        } else {
            m_error = "unknown pad action \"" + what + "\" (down, up, axis)";
            return false;
        }
        m_padUsers |= 1u << event.m_user;
    } else {
        m_error = "unknown device \"" + device + "\" (key, mouse, pad)";
        return false;
    }
    m_events.push_back(event);
    return true;
}

bool InputScript::Load(const char* path, KeyLookup lookup)
{
    m_events.clear();
    m_padUsers = 0;
    std::FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        m_errorLine = 0;
        m_error = std::string("cannot be opened (") + std::strerror(errno) + ")";
        return false;
    }
    std::string bytes;
    char buffer[4096];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.append(buffer, read);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        m_errorLine = 0;
        m_error = "cannot be read";
        return false;
    }
    return Parse(bytes.data(), bytes.size(), lookup);
}

} // namespace platform
