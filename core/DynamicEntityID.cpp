/*
 * Hands out dynamic ids from one counter shared by the whole process; restarting it makes later
 * ids repeat earlier serials.
 */
#include "core/DynamicEntityID.h"

namespace {

uint32_t g_nextSerial = DynamicEntityID::FirstSerial;

} // namespace

void DynamicEntityID::MakeDynamic(EntityID& id)
{
    id = EntityID::Dynamic(g_nextSerial++);
}

void DynamicEntityID::ResetDynamicCounter(uint32_t first)
{
    g_nextSerial = first;
}

uint32_t DynamicEntityID::GetNextSerial()
{
    return g_nextSerial;
}
