#pragma once

#include "core/Vector.h"

#include <cstdint>

// The shader data of one light: four 16-byte pixel-shader registers after its first word.
struct LightShaderRecord
{
    uint32_t m_header;
    Vector m_registers[4];
};

// The lights a mesh is drawn with.
struct LightSet
{
    Vector m_first;
    Vector m_second; // its w is replaced by m_secondW
    const LightShaderRecord* const* m_further; // m_furtherCount records
    const LightShaderRecord* m_main; // null when there is none
    int32_t m_furtherCount;
    float m_secondW;
};
