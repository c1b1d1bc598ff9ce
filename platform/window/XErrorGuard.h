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

// Asks the X server whether an SDL window's X window is still there (one round trip): false
// once it was destroyed from outside or the connection is lost, true on another video driver
// or before the guard is in place. A destroyed window is recorded as a failed request.
bool IsXWindowThere(SDL_Window* window);

// Keeps every other X client's requests waiting while held (a server grab), so that the X window
// of an SDL window, found there once held, stays there, and the connection with it: SDL and the
// GL driver read a window's attributes unchecked while they make its GL contexts, and a close or
// a kill from outside at that moment crashes them. Holds nothing on another video driver or
// before the guard is in place.
class XServerHold {
public:
    explicit XServerHold(SDL_Window* window);
    ~XServerHold();
    XServerHold(const XServerHold&) = delete;
    XServerHold& operator=(const XServerHold&) = delete;

    // False when the window was destroyed or the connection lost before the hold began.
    bool WindowAlive() const { return m_alive; }

private:
    void* m_display = nullptr;
    bool m_alive = true;
};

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
