/*
 * Keeps the process running when an X request fails or the X connection breaks, by replacing
 * Xlib's handlers through functions looked up in the libX11 that is already loaded. The handlers
 * only record: failed requests go into a small ring that TakeXError empties, and a lost connection
 * sets a flag that IsXConnectionLost reports. GuardXErrors has to succeed first, because
 * IsXWindowThere and XServerHold leave the display alone until then. Builds without SDL's x11
 * driver get fixed answers instead.
 */
#include "platform/window/XErrorGuard.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace platform {

namespace {

// Failed requests kept until the window layer takes them; older ones give way.
constexpr size_t kErrorCapacity = 16;

// Guards the ring and its two counters; the connection flag is atomic and needs no lock.
std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

XErrorRecord g_errors[kErrorCapacity];
// Both counters run on and are reduced modulo 16 only to pick a slot: equal counters mean an empty
// ring, a difference of 16 a full one.
size_t g_errorRead = 0;
size_t g_errorWrite = 0;
std::atomic<bool> g_connectionLost{false};
bool g_installed = false;

#if defined(SDL_VIDEO_DRIVER_X11)

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using IOErrorHandler = int (*)(Display*);
using IOErrorExitHandler = void (*)(Display*, void*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
using SetIOErrorHandler = IOErrorHandler (*)(IOErrorHandler);
using SetIOErrorExitHandler = void (*)(Display*, IOErrorExitHandler, void*);

// Runs inside Xlib, where a handler must not send requests itself, so it only records. Returning
// at all is what lets the process go on; Xlib ignores the value.
int OnXError(Display*, XErrorEvent* event)
{
    if (event != nullptr)
        RecordXError(event->resourceid, event->error_code, event->request_code);
    return 0;
}

// Returning is not enough here: Xlib then calls the display's exit handler, which OnXIOErrorExit
// replaces where the library allows it.
int OnXIOError(Display*)
{
    RecordXConnectionLost();
    return 0;
}

// Returning from here keeps Xlib from exiting; the display stays marked as broken.
void OnXIOErrorExit(Display*, void*)
{ }

// What a server hold calls, found in the process's libX11 once.
struct HoldCalls
{
    int (*grab)(Display*) = nullptr;
    int (*ungrab)(Display*) = nullptr;
    int (*sync)(Display*, Bool) = nullptr;
    int (*flush)(Display*) = nullptr;
    Status (*attributes)(Display*, ::Window, XWindowAttributes*) = nullptr;
};

// Looks the functions up on the first call and keeps the outcome for the process, so later calls
// return the same answer.
const HoldCalls* GetHoldCalls()
{
    static const HoldCalls calls = [] {
        HoldCalls found;
        // RTLD_NOLOAD finds the library only if it is already in the process. The handle is not
        // closed, which keeps the pointers valid.
        void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        if (library == nullptr)
            return found;
        found.grab = reinterpret_cast<decltype(found.grab)>(dlsym(library, "XGrabServer"));
        found.ungrab = reinterpret_cast<decltype(found.ungrab)>(dlsym(library, "XUngrabServer"));
        found.sync = reinterpret_cast<decltype(found.sync)>(dlsym(library, "XSync"));
        found.flush = reinterpret_cast<decltype(found.flush)>(dlsym(library, "XFlush"));
        found.attributes = reinterpret_cast<decltype(found.attributes)>(dlsym(library, "XGetWindowAttributes"));
        return found;
    }();
    // One missing function gives null for the whole set, so callers need not test single pointers.
    const bool complete = calls.grab && calls.ungrab && calls.sync && calls.flush && calls.attributes;
    return complete ? &calls : nullptr;
}

#endif

} // namespace

uint64_t GetXWindowId(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // SDL reads the version to learn which layout the caller's struct has, so it must be filled in
    // before the query.
    SDL_VERSION(&info.version);
    if (window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
        return static_cast<uint64_t>(info.info.x11.window);
#else
    (void)window;
#endif
    return 0;
}

bool GuardXErrors(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    // Once installed, this returns true for any window, even null. The flag is set only at the
    // end, so a failed attempt can be repeated with a later window.
    if (g_installed)
        return true;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return false;
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        return false;
    auto setError = reinterpret_cast<SetErrorHandler>(dlsym(library, "XSetErrorHandler"));
    auto setIOError = reinterpret_cast<SetIOErrorHandler>(dlsym(library, "XSetIOErrorHandler"));
    // Only libX11 1.7 and later can be kept from exiting on a lost connection.
    auto setIOErrorExit = reinterpret_cast<SetIOErrorExitHandler>(dlsym(library, "XSetIOErrorExitHandler"));
    if (setError == nullptr || setIOError == nullptr) {
        dlclose(library);
        return false;
    }
    setError(&OnXError);
    setIOError(&OnXIOError);
    // The exit handler belongs to this window's display, unlike the two handlers above, which are
    // process-wide.
    if (setIOErrorExit != nullptr)
        setIOErrorExit(info.info.x11.display, &OnXIOErrorExit, nullptr);
    // The library stays loaded (SDL holds it too), so the reference is kept.
    g_installed = true;
    // SDL leaves these events off by default; without them GetDestroyedXWindow would get nothing
    // to look at.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return true;
#else
    (void)window;
    return false;
#endif
}

uint64_t GetDestroyedXWindow(const SDL_Event& event)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    // The message is a union over window systems, so the subsystem is checked before the X11 part
    // is read.
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return 0;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    return x.type == DestroyNotify ? static_cast<uint64_t>(x.xdestroywindow.window) : 0;
#else
    (void)event;
    return 0;
#endif
}

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// The display and X window of an SDL window once the guard is in place, else false.
bool GetGuardedXWindow(SDL_Window* window, Display*& display, ::Window& xWindow)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!g_installed || window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11)
        return false;
    display = info.info.x11.display;
    xWindow = info.info.x11.window;
    return true;
}

// The connection is tested before the request, so a lost display is not touched, and again after
// it, because the round trip itself may reveal the loss.
bool AskWhetherThere(const HoldCalls& calls, Display* display, ::Window xWindow)
{
    XWindowAttributes attributes;
    // A destroyed window fails here; the guard's handler records it for the window layer.
    return !IsXConnectionLost() && calls.attributes(display, xWindow, &attributes) != 0 && !IsXConnectionLost();
}
#endif

} // namespace

bool IsXWindowThere(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = nullptr;
    ::Window xWindow = 0;
    const HoldCalls* calls = GetHoldCalls();
    // When the server cannot be asked, the window counts as there.
    if (calls == nullptr || !GetGuardedXWindow(window, display, xWindow))
        return true;
    return AskWhetherThere(*calls, display, xWindow);
#else
    (void)window;
    return true;
#endif
}

XServerHold::XServerHold(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = nullptr;
    ::Window xWindow = 0;
    const HoldCalls* calls = GetHoldCalls();
    if (calls == nullptr || !GetGuardedXWindow(window, display, xWindow))
        return;
    if (IsXConnectionLost()) {
        m_alive = false;
        return;
    }
    calls->grab(display);
    // Stored before the window is checked, so the destructor releases the grab even when the
    // window turns out to be gone.
    m_display = display;
    // Whatever other clients asked before the grab is done once this returns.
    calls->sync(display, False);
    m_alive = AskWhetherThere(*calls, display, xWindow);
#else
    (void)window;
#endif
}

XServerHold::~XServerHold()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    // A null display means nothing was grabbed. After a lost connection there is nothing to
    // release, as the server drops a client's grab with its connection.
    if (m_display == nullptr || IsXConnectionLost())
        return;
    const HoldCalls* calls = GetHoldCalls();
    Display* display = static_cast<Display*>(m_display);
    calls->ungrab(display);
    // The ungrab only sits in Xlib's output buffer until flushed, and other clients would stay
    // blocked that long.
    calls->flush(display);
#endif
}

bool IsXConnectionLost()
{
    return g_connectionLost.load();
}

// Leaves the record untouched when the ring is empty, so a caller can loop until false.
bool TakeXError(XErrorRecord& record)
{
    std::lock_guard<std::mutex> guard(Lock());
    if (g_errorRead == g_errorWrite)
        return false;
    record = g_errors[g_errorRead++ % kErrorCapacity];
    return true;
}

void RecordXError(uint64_t resource, int errorCode, int requestCode)
{
    std::lock_guard<std::mutex> guard(Lock());
    // A full ring drops its oldest entry: with read 0 and write 16, read becomes 1 and the new
    // error takes slot 16 % 16 = 0.
    if (g_errorWrite - g_errorRead == kErrorCapacity)
        ++g_errorRead;
    g_errors[g_errorWrite++ % kErrorCapacity] = XErrorRecord{resource, errorCode, requestCode};
}

void RecordXConnectionLost()
{
    g_connectionLost.store(true);
}

// Clears only what was recorded; installed handlers stay in place.
void ResetXErrorsForTests()
{
    std::lock_guard<std::mutex> guard(Lock());
    g_errorRead = g_errorWrite = 0;
    g_connectionLost.store(false);
}

} // namespace platform
