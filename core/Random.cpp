#include "core/Random.h"

#include <cmath>

int32_t Random::Next()
{
    m_Seed = m_Seed * 1103515245u + 12345u;
    return static_cast<int32_t>((m_Seed >> 16) & 0x7FFFu);
}

Random& Random::GetShared()
{
    static Random shared;
    return shared;
}

float RandomRange(float lo, float hi)
{
    const float span = hi - lo;
    const float unit = static_cast<float>(Random::GetShared().Next()) / static_cast<float>(Random::MaxValue);
    // fmod by zero is NaN: an empty range yields its one value.
    if (span == 0.0f)
        return lo;
    return lo + std::fmod(unit, span);
}
