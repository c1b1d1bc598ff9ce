/*
 * Runs SDL windows behind a Win32-style interface of window classes, handles, procedures and
 * messages. A class is registered first, then a window is created from it, which starts SDL video
 * on first use. PeekMessage pumps SDL events into a queue of window messages, DispatchMessage
 * hands each to the procedure of the window's class, and DefaultWindowProc turns WM_CLOSE into
 * destruction. X server failures take the same path: a failed window or a lost display queues
 * WM_CLOSE, and after a loss SDL is no longer called for the windows.
 */
#include "platform/window/SdlWindow.h"

#include "platform/window/GlWanted.h"
#include "platform/window/XErrorGuard.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// Atomic, so it can be replaced from a thread other than the pumping one; a pump that has just
// loaded the old handler may still call it once.
std::atomic<SdlEventHandler> g_eventHandler{nullptr};

// A null driver counts as not offscreen, so GetNoDisplayReason returns before it would build text
// from a null pointer.
bool IsOffscreenDriver(const char* driver)
{
    return driver != nullptr && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

// The start of a span of the given size placed as near start as possible inside [low, low + extent).
int KeepInside(int start, int size, int low, int extent)
{
    // The lower bound is applied last, so a span larger than the extent starts at low: size 1200
    // in [0, 1000) gives at most -200, then 0.
    return std::max(low, std::min(start, low + extent - size));
}

} // namespace

void SetSdlEventHandler(SdlEventHandler handler)
{
    g_eventHandler.store(handler);
}

void ResizeWindowOnDisplay(SDL_Window* window, int width, int height)
{
    // Read before the resize, because a window that grows can end up with its centre on another
    // display and would then be fitted to the wrong one.
    const int display = SDL_GetWindowDisplayIndex(window);
    SDL_SetWindowSize(window, width, height);
    SDL_Rect bounds;
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &bounds) != 0)
        return;
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    // The size is read back, since the window may not have got the one asked for. With 1280 wide
    // at x 1000 on a usable width of 1920 from 0, the window moves to x 640.
    SDL_GetWindowSize(window, &width, &height);
    const int keptX = KeepInside(x, width, bounds.x, bounds.w);
    const int keptY = KeepInside(y, height, bounds.y, bounds.h);
    if (keptX != x || keptY != y)
        SDL_SetWindowPosition(window, keptX, keptY);
}

// The connection is asked about here too, because it may have been lost since the last pump set
// m_displayLost.
SdlWindow::~SdlWindow()
{
    // A lost X display is left alone: SDL would wait on it for ever.
    if (m_displayLost || IsXConnectionLost())
        return;
    // No WM_DESTROY is sent from here, unlike in DestroyWindow; an id SDL no longer knows is
    // skipped.
    for (const auto& entry : m_windows) {
        if (SDL_Window* window = SDL_GetWindowFromID(entry.first))
            SDL_DestroyWindow(window);
    }
    // Stopping video puts Xlib's exiting handler back before the display is closed, and
    // closing it reports the requests still failing on a window that went from outside.
    if (m_videoStarted && m_failedXWindows.empty())
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Gives null for a handle that is not in m_windows, even if SDL has a window with that id, and for
// every handle once the display is lost. Callers rely on this to keep from calling SDL on a dead
// connection.
SDL_Window* SdlWindow::Native(WindowHandle handle) const
{
    if (m_displayLost || m_windows.count(handle) == 0)
        return nullptr;
    return SDL_GetWindowFromID(handle);
}

bool SdlWindow::RegisterWindowClass(const WindowClass& windowClass)
{
    if (windowClass.name.empty() || !windowClass.procedure) {
        m_lastError = "The parameter is incorrect.";
        return false;
    }
    // A registered class keeps its first procedure; a second registration is refused and does not
    // replace it.
    if (m_classes.count(windowClass.name) != 0) {
        m_lastError = "Class already exists.";
        return false;
    }
    m_classes[windowClass.name] = windowClass.procedure;
    return true;
}

// Starts video at most once per object, so that the destructor's single SDL_QuitSubSystem balances
// it.
bool SdlWindow::StartVideo()
{
    if (m_videoStarted)
        return true;
    // With a display named and no driver asked for, X11 is tried by name first: SDL would
    // otherwise fall to a driver that shows nothing and forget why the display did not open.
    const char* display = SDL_getenv("DISPLAY");
    if (display != nullptr && display[0] != '\0' && SDL_getenv("SDL_VIDEODRIVER") == nullptr &&
        SDL_GetHint(SDL_HINT_VIDEODRIVER) == nullptr) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        const bool opened = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        // Cleared again whether or not X11 opened, so that the general attempt below is free to
        // pick another driver.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
        if (opened) {
            m_videoStarted = true;
            return true;
        }
        // Kept even when the next attempt succeeds, because GetNoDisplayReason uses it to explain
        // a fallback to an offscreen driver. The SDL error has to be read now, before another
        // start can overwrite it.
        m_displayError = std::string("the display \"") + display + "\" did not open (" + SDL_GetError() + ")";
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        m_lastError = SDL_GetError();
        return false;
    }
    m_videoStarted = true;
    return true;
}

WindowHandle SdlWindow::CreatePopupWindow(const std::string& className, const std::string& title, int clientWidth,
                                          int clientHeight)
{
    if (m_classes.count(className) == 0) {
        m_lastError = "Cannot find window class.";
        return kNoWindow;
    }
    if (clientWidth <= 0 || clientHeight <= 0) {
        m_lastError = "The parameter is incorrect.";
        return kNoWindow;
    }
    // Video has to run before GlGpuWanted is asked, so that its answer rests on the driver in use.
    if (!StartVideo())
        return kNoWindow;
    // A pop-up window has no frame, so its outer size is its client size. On a display it
    // is made for OpenGL, which the graphics device draws with; made without when GL fails.
    const uint32_t flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
    SDL_Window* window = nullptr;
    if (GlGpuWanted())
        window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, clientWidth,
                                  clientHeight, flags | SDL_WINDOW_OPENGL);
    if (window == nullptr)
        window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, clientWidth,
                                  clientHeight, flags);
    if (window == nullptr) {
        m_lastError = SDL_GetError();
        return kNoWindow;
    }
    // The handle is SDL's own window id, so the windowID of an SDL event finds its record in
    // m_windows directly.
    const WindowHandle handle = SDL_GetWindowID(window);
    GuardXErrors(window);
    // The X window id is stored now because X errors and destroy notices name only that id;
    // CloseFailedXWindow matches them against it.
    m_windows[handle] = WindowRecord{className, false, GetXWindowId(window)};
    return handle;
}

// Returns whether the window was visible before the call, as Win32 does, not whether the command
// worked. False therefore also comes from the first successful show of a hidden window; only an
// unknown handle sets the error text.
bool SdlWindow::ShowWindow(WindowHandle handle, int showCommand)
{
    SDL_Window* window = Native(handle);
    if (window == nullptr) {
        m_lastError = "Invalid window handle.";
        return false;
    }
    const bool wasVisible = IsWindowVisible(handle);
    // SDL waits for the map or unmap to be seen, for ever when the window was destroyed from
    // outside or the display lost; the next pump closes such a window instead. (Holding the
    // server here would stop a window manager from mapping it.)
    if (!IsXWindowThere(window))
        return wasVisible;
    switch (showCommand) {
    case SW_HIDE:
        SDL_HideWindow(window);
        break;
    // Windows are created hidden, so the window is shown before its state is changed.
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        SDL_ShowWindow(window);
        SDL_MinimizeWindow(window);
        break;
    case SW_SHOWMAXIMIZED:
        SDL_ShowWindow(window);
        SDL_MaximizeWindow(window);
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        SDL_ShowWindow(window);
        SDL_RestoreWindow(window);
        break;
    default:
        SDL_ShowWindow(window);
        break;
    }
    return wasVisible;
}

// Only minimizes, as the Win32 call of that name does; the window keeps its handle and record
// until DestroyWindow.
bool SdlWindow::CloseWindow(WindowHandle handle)
{
    SDL_Window* window = Native(handle);
    if (window == nullptr) {
        m_lastError = "Invalid window handle.";
        return false;
    }
    SDL_MinimizeWindow(window);
    return true;
}

bool SdlWindow::DestroyWindow(WindowHandle handle)
{
    auto found = m_windows.find(handle);
    if (found == m_windows.end()) {
        m_lastError = "Invalid window handle.";
        return false;
    }
    // Forgotten before WM_DESTROY, so a procedure that destroys it again is refused.
    const std::string className = found->second.className;
    m_windows.erase(found);
    // Messages still queued for the window go with it, so PeekMessage does not return them after
    // WM_DESTROY.
    std::erase_if(m_queue, [handle](const WindowMessage& queued) { return queued.window == handle; });
    auto procedure = m_classes.find(className);
    if (procedure != m_classes.end()) {
        WindowProc call = procedure->second;
        call(handle, WM_DESTROY, 0, 0);
    }
    // Looked up by id directly, because Native refuses a handle already erased from m_windows.
    // After a lost display the SDL window is left as it is.
    if (SDL_Window* window = m_displayLost ? nullptr : SDL_GetWindowFromID(handle))
        SDL_DestroyWindow(window);
    return true;
}

bool SdlWindow::IsWindowVisible(WindowHandle handle) const
{
    SDL_Window* window = Native(handle);
    return window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0;
}

// On failure width and height are left untouched and no error text is set, so callers give them a
// value first.
bool SdlWindow::GetClientSize(WindowHandle handle, int& width, int& height) const
{
    SDL_Window* window = Native(handle);
    if (window == nullptr)
        return false;
    SDL_GetWindowSize(window, &width, &height);
    return true;
}

void SdlWindow::Queue(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    m_queue.push_back(WindowMessage{window, message, wParam, lParam});
}

WindowHandle SdlWindow::FirstWindow() const
{
    return m_windows.empty() ? kNoWindow : m_windows.begin()->first;
}

// Returns false once the connection is lost, which stops PumpSdlEvents from polling SDL. The
// WM_CLOSE messages are queued only on the call that notices the loss; later calls return at the
// first check.
bool SdlWindow::CheckXErrors()
{
    if (m_displayLost)
        return false;
    if (IsXConnectionLost()) {
        std::fprintf(stderr, "%s: the connection to the X server was lost; every window is closed\n",
                     program_invocation_short_name);
        m_displayLost = true;
        for (const auto& entry : m_windows)
            Queue(entry.first, WM_CLOSE, 0, 0);
        return false;
    }
    XErrorRecord error;
    // Drains every recorded error in one pass; those that match no window here are logged and
    // otherwise ignored.
    while (TakeXError(error)) {
        // Requests that name a window already closed this way fail as well; one line is enough.
        if (error.resource != 0 && m_failedXWindows.count(error.resource) != 0)
            continue;
        char reason[64];
        std::snprintf(reason, sizeof(reason), "failed on the X server (error %d, request %d)", error.errorCode,
                      error.requestCode);
        if (!CloseFailedXWindow(error.resource, reason))
            std::fprintf(stderr, "%s: X error %d on request %d for 0x%llx ignored\n", program_invocation_short_name,
                         error.errorCode, error.requestCode, static_cast<unsigned long long>(error.resource));
    }
    return true;
}

// Returns true when the X window is one of ours, including one already handled, and false for 0 or
// a foreign id. The first report for a window queues WM_CLOSE and remembers the id, so a second
// one neither logs nor queues again.
bool SdlWindow::CloseFailedXWindow(uint64_t xWindow, const char* reason)
{
    if (xWindow == 0 || m_failedXWindows.count(xWindow) != 0)
        return xWindow != 0;
    bool ours = false;
    for (const auto& entry : m_windows) {
        if (entry.second.nativeId != xWindow)
            continue;
        ours = true;
        std::fprintf(stderr, "%s: the window 0x%llx %s; it is closed\n", program_invocation_short_name,
                     static_cast<unsigned long long>(xWindow), reason);
        Queue(entry.first, WM_CLOSE, 0, 0);
    }
    // A remembered id also makes the destructor leave SDL video running.
    if (ours)
        m_failedXWindows.insert(xWindow);
    return ours;
}

void SdlWindow::PumpSdlEvents()
{
    if (!m_videoStarted || !CheckXErrors())
        return;
    SDL_Event event;
    // Stops as soon as one message is queued and leaves the other events with SDL, so messages are
    // handled one at a time in the order of their events. Events that queue nothing do not end the
    // loop.
    while (m_queue.empty() && SDL_PollEvent(&event) != 0) {
        if (event.type == SDL_QUIT) {
            // A quit request reaches one window as WM_CLOSE, leaving its procedure to decide; with
            // no window left it is dropped.
            if (const WindowHandle window = FirstWindow())
                Queue(window, WM_CLOSE, 0, 0);
            continue;
        }
        if (event.type == SDL_SYSWMEVENT) {
            CloseFailedXWindow(GetDestroyedXWindow(event), "was destroyed");
            continue;
        }
        if (event.type != SDL_WINDOWEVENT) {
            // Input and other non-window events skip the queue: the handler runs right here,
            // inside PeekMessage, and without one they are dropped.
            if (const SdlEventHandler handler = g_eventHandler.load())
                handler(event);
            continue;
        }
        const WindowHandle window = event.window.windowID;
        auto record = m_windows.find(window);
        // Late events of a destroyed window, or of one not created here, are ignored.
        if (record == m_windows.end())
            continue;
        int width = 0;
        int height = 0;
        // This is the size at the time of pumping, which can already differ from the size when the
        // event arose.
        GetClientSize(window, width, height);
        switch (event.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
            Queue(window, WM_SIZE, SIZE_MINIMIZED, 0);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            Queue(window, WM_SIZE, SIZE_RESTORED, MakeSizeParam(width, height));
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            Queue(window, WM_SIZE, SIZE_MAXIMIZED, MakeSizeParam(width, height));
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            Queue(window, WM_ACTIVATEAPP, 1, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            Queue(window, WM_ACTIVATEAPP, 0, 0);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            // A flag instead of a queued message, so several exposures before the next paint merge
            // into one WM_PAINT.
            record->second.paintPending = true;
            break;
        case SDL_WINDOWEVENT_CLOSE:
            Queue(window, WM_CLOSE, 0, 0);
            break;
        default:
            break;
        }
    }
}

bool SdlWindow::PeekMessage(WindowMessage& message)
{
    // Quit overtakes messages already queued and is delivered once; PostQuitMessage(3) arrives as
    // WM_QUIT with wParam 3.
    if (m_quitPosted) {
        m_quitPosted = false;
        message = WindowMessage{kNoWindow, WM_QUIT, static_cast<uintptr_t>(m_quitCode), 0};
        return true;
    }
    PumpSdlEvents();
    if (!m_queue.empty()) {
        message = m_queue.front();
        m_queue.pop_front();
        return true;
    }
    // As on the desktop, a paint request comes only once nothing else is waiting.
    for (auto& entry : m_windows) {
        if (entry.second.paintPending) {
            // Cleared on delivery, so the request is not repeated even if the procedure never
            // calls ValidateRect.
            entry.second.paintPending = false;
            message = WindowMessage{entry.first, WM_PAINT, 0, 0};
            return true;
        }
    }
    return false;
}

// Nothing is translated into character messages, so the answer is always false.
bool SdlWindow::TranslateMessage(const WindowMessage&)
{
    return false;
}

intptr_t SdlWindow::DispatchMessage(const WindowMessage& message)
{
    // WM_QUIT carries no window and ends here with 0, as does a message whose window was destroyed
    // after it was peeked.
    auto record = m_windows.find(message.window);
    if (record == m_windows.end())
        return 0;
    auto procedure = m_classes.find(record->second.className);
    if (procedure == m_classes.end())
        return 0;
    // Copied, so the procedure may destroy the window while it runs.
    WindowProc call = procedure->second;
    return call(message.window, message.message, message.wParam, message.lParam);
}

// A procedure must pass WM_CLOSE on to this for the window to go away. DestroyWindow then calls
// the same procedure again with WM_DESTROY before this returns; other messages just give 0.
intptr_t SdlWindow::DefaultWindowProc(WindowHandle window, uint32_t message, uintptr_t, intptr_t)
{
    if (message == WM_CLOSE)
        DestroyWindow(window);
    return 0;
}

// Sets a flag that the next PeekMessage reports; a second call before then only replaces the exit
// code.
void SdlWindow::PostQuitMessage(int exitCode)
{
    m_quitPosted = true;
    m_quitCode = exitCode;
}

// Drops a paint request not yet delivered; an exposure pumped later sets it again.
bool SdlWindow::ValidateRect(WindowHandle window)
{
    auto record = m_windows.find(window);
    if (record == m_windows.end())
        return false;
    record->second.paintPending = false;
    return true;
}

void SdlWindow::ReleaseCursorClip()
{
    for (const auto& entry : m_windows) {
        // Native gives null after a lost display, so nothing is sent to it.
        if (SDL_Window* window = Native(entry.first)) {
            SDL_SetWindowGrab(window, SDL_FALSE);
            SDL_SetWindowMouseRect(window, nullptr);
        }
    }
}

bool SdlWindow::AreMouseButtonsSwapped() const
{
    return m_buttonsSwapped;
}

// Successful calls do not clear the text, so it is meaningful only right after a call that failed
// and sets it.
std::string SdlWindow::GetLastErrorText() const
{
    return m_lastError;
}

// Empty when video has not started or the driver can show windows. If display ":5" failed and SDL
// fell back to "dummy", the text names the driver first and then the reason ":5" did not open.
std::string SdlWindow::GetNoDisplayReason() const
{
    if (!m_videoStarted)
        return "";
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!IsOffscreenDriver(driver))
        return "";
    std::string reason = std::string("the video driver \"") + driver + "\" shows no window";
    if (!m_displayError.empty())
        reason += ": " + m_displayError;
    return reason;
}

} // namespace platform
