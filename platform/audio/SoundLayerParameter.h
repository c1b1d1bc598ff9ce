/*
 * Holds the current value of one parameter and checks every write against the range in a shared
 * description. Name and limits are read through m_desc on each call, so the description must
 * outlive the parameter.
 */
#pragma once

#include "platform/audio/SoundFormats.h"
#include "platform/audio/SoundLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace platform::audio {

// One parameter of an event instance, kept within its definition's range.
class LayerParameter final : public EventParameter {
public:
    Result getInfo(int32_t* index, const char** name) override
    {
        if (index != nullptr)
            *index = m_index;
        if (name != nullptr)
            *name = m_desc->m_name.c_str();
        return Ok;
    }
    Result getRange(float* minimum, float* maximum) override
    {
        if (minimum != nullptr)
            *minimum = m_desc->m_minimum;
        if (maximum != nullptr)
            *maximum = m_desc->m_maximum;
        return Ok;
    }
    Result setValue(float value) override
    {
        // NaN is turned away first because std::clamp would return it unchanged.
        if (std::isnan(value))
            return ErrInvalidParam;
        // With a range of 0 to 10, 12 is stored as 10 and the call still returns Ok.
        m_value = std::clamp(value, m_desc->m_minimum, m_desc->m_maximum);
        return Ok;
    }
    Result getValue(float* value) override
    {
        if (value == nullptr)
            return ErrInvalidParam;
        *value = m_value;
        return Ok;
    }
    Result keyOff() override
    {
        m_keyedOff = true;
        return Ok;
    }

    // Must be set before any call except getValue and keyOff, which do not read it.
    const ParameterDesc* m_desc = nullptr;
    int32_t m_index = 0;
    float m_value = 0.0f;
    bool m_keyedOff = false;
};

} // namespace platform::audio
