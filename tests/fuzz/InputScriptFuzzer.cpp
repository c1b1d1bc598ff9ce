// Reads arbitrary text as an input script: a script that is read holds only events the
// backend can play (frames from 1 that never go down, pad users and mouse buttons in range).
#include "platform/input/InputScript.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Letters and digits by their own code, and a few named keys, in any case.
uint8_t LookupKey(const char* name)
{
    if (name[0] != '\0' && name[1] == '\0' && std::isalnum(static_cast<unsigned char>(name[0])))
        return static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(name[0])));
    const char* const named[] = {"space", "escape", "enter", "up", "down", "left", "right"};
    for (size_t i = 0; i < sizeof(named) / sizeof(named[0]); ++i)
        if (strcasecmp(name, named[i]) == 0)
            return static_cast<uint8_t>(128 + i);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Kind = platform::InputScriptEvent::Kind;
    platform::InputScript script;
    if (!script.Parse(reinterpret_cast<const char*>(data), size, &LookupKey)) {
        if (!script.GetEvents().empty() || script.GetErrorLine() < 0)
            std::abort();
        return 0;
    }
    int64_t frame = 1;
    for (const platform::InputScriptEvent& event : script.GetEvents()) {
        if (event.m_frame < frame)
            std::abort();
        frame = event.m_frame;
        const bool pad = event.m_kind == Kind::PadDown || event.m_kind == Kind::PadUp || event.m_kind == Kind::PadAxis;
        if (pad && (event.m_user < 0 || event.m_user >= platform::InputScript::PadUsers))
            std::abort();
        if ((event.m_kind == Kind::MouseDown || event.m_kind == Kind::MouseUp) &&
            (event.m_code < 0 || event.m_code > 7))
            std::abort();
        if ((event.m_kind == Kind::KeyDown || event.m_kind == Kind::KeyUp) && (event.m_code < 1 || event.m_code > 255))
            std::abort();
    }
    return 0;
}
