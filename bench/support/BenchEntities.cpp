/*
 * Keeps running totals of calls and dt, with no other work.
 */
#include "bench/support/BenchEntities.h"

void CountingEntity::Tick(float dt)
{
    ++m_ticks;
    m_total += dt;
}
