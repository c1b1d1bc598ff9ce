/*
 * Draws from a seed that wraps modulo 2^32 and scales the draws to floats.
 */
#include "core/Random.h"

int32_t Random::Next()
{
    m_seed = m_seed * 1103515245u + 12345u;
    // From seed 1 the first result is 16838.
    return static_cast<int32_t>((m_seed >> 16) & 0x7FFFu);
}

Random& Random::GetShared()
{
    static Random shared;
    return shared;
}

float RandomRange(float lo, float hi)
{
    const float unit = static_cast<float>(Random::GetShared().Next()) / static_cast<float>(Random::MaxValue);
    return lo + unit * (hi - lo);
}
