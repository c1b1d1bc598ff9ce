#pragma once

namespace platform {

// True when the platform's graphics system should be the GL one: SDL video runs on a
// display driver (not "dummy" or "offscreen") and VR_HEADLESS is not set to 1. The window
// asks it too, so a GL device finds an OpenGL window.
bool GlGpuWanted();

// True when running without a visible window was asked for: VR_HEADLESS=1, or SDL_VIDEODRIVER
// names a driver that shows none ("dummy", "offscreen").
bool HeadlessRequested();

} // namespace platform
