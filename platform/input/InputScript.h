#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// One timed event of an input script.
struct InputScriptEvent
{
    enum class Kind : uint8_t {
        KeyDown, // m_code: key code
        KeyUp,
        MouseMove, // m_x, m_y: motion each frame from now on
        MouseAt, // m_x, m_y: cursor position in the client area
        MouseWheel, // m_x: wheel motion in this frame
        MouseDown, // m_code: button 0..7
        MouseUp,
        PadDown, // m_user, m_code: button bit
        PadUp,
        PadAxis, // m_user, m_code: axis, m_x: value
    };

    // Pad axes.
    enum Axis : int32_t { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger };

    int64_t m_frame = 0;
    Kind m_kind = Kind::KeyDown;
    int32_t m_user = 0;
    int32_t m_code = 0;
    int32_t m_x = 0;
    int32_t m_y = 0;
};

// A text file of frame-numbered input events, played by the scripted input backend. A line
// is "<frame> <device> <action> [values]", words separated by spaces or tabs; '#' starts a
// comment, blank lines are skipped. Frames count from 1 (the game's first frame) and never go
// down; events of one frame apply in file order.
class InputScript {
public:
    static constexpr int32_t PadUsers = 4;

    // The key code (1..255) of a key name, 0 for none.
    using KeyLookup = uint8_t (*)(const char* name);

    // Reads the events of text; false on the first malformed line, whose number and fault
    // GetErrorLine and GetError then give. The events read so far are dropped on failure.
    bool Parse(const char* text, size_t size, KeyLookup lookup);
    // Parse on a file's bytes; false also when it cannot be read (error line 0).
    bool Load(const char* path, KeyLookup lookup);

    const std::vector<InputScriptEvent>& GetEvents() const { return m_events; }
    // Bit u set when the script drives pad user u.
    uint32_t GetPadUserMask() const { return m_padUsers; }
    int32_t GetErrorLine() const { return m_errorLine; }
    const std::string& GetError() const { return m_error; }

private:
    bool ParseLine(char* line, KeyLookup lookup);
    bool Fail(int32_t line, const std::string& error);

    std::vector<InputScriptEvent> m_events;
    uint32_t m_padUsers = 0;
    int32_t m_errorLine = 0;
    std::string m_error;
};

} // namespace platform
