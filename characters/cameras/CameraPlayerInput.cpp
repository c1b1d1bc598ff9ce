#include "characters/cameras/CameraPlayerInput.h"

namespace {

const CameraPlayerInput* g_source = nullptr;

} // namespace

void CameraPlayerInput::Install(const CameraPlayerInput* source)
{
    g_source = source;
}

int32_t CameraPlayerInput::InputUserOf(const Entity& character)
{
    return g_source != nullptr ? g_source->GetInputUser(character) : -1;
}
