#pragma once

#include <cstdint>

struct SDL_Window;
union SDL_Event;

namespace platform {

// Xlib's own handlers end the process (exit 1) on a failed request, for instance one that
// names a window destroyed from outside, and on a lost connection to the X server. This
// takes both over for the display of an SDL window on the x11 video driver: failed requests
// and the lost connection are recorded for the window layer, which closes what they hit, and
// the process goes on. libX11 is reached through the copy SDL loaded, so nothing links it.
//
// Installs the handlers once per process; true when they are in place (false on another
// video driver or without libX11 in the process).
bool GuardXErrors(SDL_Window* window);
// The X id of an SDL window on the x11 driver, 0 on another driver.
uint64_t GetXWindowId(SDL_Window* window);
// The X window that a window-system event reports destroyed (from outside, say), else 0. SDL
// itself says nothing when a window is destroyed; the guard turns these events on.
uint64_t GetDestroyedXWindow(const SDL_Event& event);

// Whether the connection to the X server was lost; the display must not be used again.
bool IsXConnectionLost();
// One failed request.
struct XErrorRecord
{
    uint64_t resource = 0; // the window, drawable or other id it named
    int errorCode = 0;
    int requestCode = 0;
};
// Takes the oldest failed request not taken yet; false when none is left.
bool TakeXError(XErrorRecord& record);

// What the handlers record, callable without a display.
void RecordXError(uint64_t resource, int errorCode, int requestCode);
void RecordXConnectionLost();
// Tests only: forgets what was recorded.
void ResetXErrorsForTests();

} // namespace platform
