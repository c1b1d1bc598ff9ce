#include "core/DynamicEntityID.h"

namespace {

uint32_t g_nextSerial = DynamicEntityID::FirstSerial;

} // namespace

void DynamicEntityID::MakeDynamic(EntityID& id)
{
    id = EntityID::Dynamic(g_nextSerial++);
}

void DynamicEntityID::ResetDynamicCounter()
{
    g_nextSerial = FirstSerial;
}
