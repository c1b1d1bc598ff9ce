/*
 * Edits the group filter's layer table, one 32-bit row per layer.
 */
#include "platform/physics/Filter.h"

namespace platform::kit {

GroupFilter::GroupFilter()
{
    for (uint32_t& row : m_table)
        row = 0xFFFFFFFFu;
}

GroupFilter* GroupFilter::Create()
{
    return new GroupFilter();
}

void GroupFilter::EnableCollisionsBetween(int32_t layerA, int32_t layerB)
{
    // Both rows change, since IsCollisionEnabled reads only A's: layers 1 and 3 set bit 3 and bit
    // 1.
    m_table[layerA & 31] |= 1u << (layerB & 31);
    m_table[layerB & 31] |= 1u << (layerA & 31);
}

void GroupFilter::DisableCollisionsBetween(int32_t layerA, int32_t layerB)
{
    m_table[layerA & 31] &= ~(1u << (layerB & 31));
    m_table[layerB & 31] &= ~(1u << (layerA & 31));
}

} // namespace platform::kit
