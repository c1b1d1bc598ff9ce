/*
 * Adds each call and its dt to totals Tick never resets.
 */
#include "bench/scene/CountingEntity.h"

void CountingEntity::Tick(float dt)
{
    ++m_ticks;
    m_total += dt;
}
