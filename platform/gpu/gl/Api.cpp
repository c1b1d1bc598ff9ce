/*
 * Asks SDL for the address of each listed GL function, stores it in the member of the same name
 * and reports the first one missing.
 */
#include "platform/gpu/gl/Api.h"

#include <SDL.h>

namespace platform {

bool GlApi::Load(const char*& missing)
{
    missing = nullptr;
// Does not stop at a failure, so later names still get loaded.
#define VR_GL_LOAD(name)                                                                                               \
    name = reinterpret_cast<decltype(name)>(SDL_GL_GetProcAddress(#name));                                             \
    if (name == nullptr && missing == nullptr)                                                                         \
        missing = #name;
    VR_GL_FUNCTIONS(VR_GL_LOAD)
#undef VR_GL_LOAD
    return missing == nullptr;
}

} // namespace platform
