/*
 * The service table is read on each call, so a newly installed source counts at once.
 */
#include "characters/cameras/CameraPlayerInput.h"

#include "engine/services/ServiceTable.h"

int32_t CameraPlayerInput::InputUserOf(const Entity& character)
{
    const CameraPlayerInput* source = ServicesOf<ServiceTable>().m_cameraPlayerInput;
    return source != nullptr ? source->GetInputUser(character) : -1;
}
