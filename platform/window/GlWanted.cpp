/*
 * Reads environment variables and SDL's video state to decide whether OpenGL should be used and
 * whether running without a visible window was asked for.
 */
#include "platform/window/GlWanted.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace platform {

bool GlGpuWanted()
{
    const char* headless = std::getenv("VR_HEADLESS");
    if (headless != nullptr && std::strcmp(headless, "1") == 0)
        return false;
    // Once video runs, the driver SDL actually opened counts; before that, only the one asked for.
    const char* driver =
        SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SDL_GetCurrentVideoDriver() : std::getenv("SDL_VIDEODRIVER");
    // With no driver named before video starts, an X11 or Wayland display is enough.
    if (driver == nullptr)
        return SDL_WasInit(SDL_INIT_VIDEO) == 0 && (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"));
    return std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

bool HeadlessRequested()
{
    const char* headless = std::getenv("VR_HEADLESS");
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return (headless != nullptr && std::strcmp(headless, "1") == 0) ||
        (driver != nullptr && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0));
}

} // namespace platform
