#pragma once

#include "platform/audio/SoundLayer.h"

#include <string>

namespace platform::audio {

// An event category, known by its name.
class LayerCategory final : public EventCategory {
public:
    Result getName(const char** name) override
    {
        if (name == nullptr)
            return ErrInvalidParam;
        *name = m_name.c_str();
        return Ok;
    }
    std::string m_name;
};

} // namespace platform::audio
