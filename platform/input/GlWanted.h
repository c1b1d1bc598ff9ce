#pragma once

namespace platform {

// True when the platform's graphics system should be the GL one: SDL video runs on a
// display driver (not "dummy" or "offscreen") and VR_HEADLESS is not set to 1. The window
// asks it too, so a GL device finds an OpenGL window.
bool GlGpuWanted();

} // namespace platform
