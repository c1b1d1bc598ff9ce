#pragma once

#include "core/MathUtil.h"
#include "core/Vector.h"

#include <cstdint>

// (A << 24) | (R << 16) | (G << 8) | B, each the whole part of the component x 255
// (components expected in [0, 1]).
inline uint32_t PackColorARGB(const Vector& color)
{
    const auto channel = [](float value) { return static_cast<uint32_t>(TruncateToInt32(value * 255.0f)) & 0xFFu; };
    return (channel(color.w) << 24) | (channel(color.x) << 16) | (channel(color.y) << 8) | channel(color.z);
}
