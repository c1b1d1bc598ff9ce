/*
 * Offers Win32-style windows and messages on top of SDL, with SDL window ids as handles. A class
 * must be registered before a window can be created from it, because dispatch goes from the
 * window's record to its class name and from there to the procedure. The caller's loop takes
 * messages from PeekMessage, which turns SDL events into queued messages when needed, and hands
 * them to DispatchMessage. Close requests arrive as WM_CLOSE, and DefaultWindowProc answers them
 * by destroying the window. m_Windows decides which handles are valid.
 */
#include "platform/SdlWindow.h"

#include "platform/SdlInputBackend.h"

#include <SDL.h>

namespace platform {

SdlWindow::~SdlWindow()
{
    // Windows go before the video subsystem they depend on. Their procedures get no WM_DESTROY
    // here, unlike in DestroyWindow.
    for (const auto& entry : m_Windows) {
        if (SDL_Window* window = SDL_GetWindowFromID(entry.first))
            SDL_DestroyWindow(window);
    }
    if (m_VideoStarted)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlWindow::RegisterWindowClass(const WindowClass& windowClass)
{
    if (windowClass.name.empty() || !windowClass.procedure) {
        m_LastError = "The parameter is incorrect.";
        return false;
    }
    if (m_Classes.count(windowClass.name) != 0) {
        m_LastError = "Class already exists.";
        return false;
    }
    m_Classes[windowClass.name] = windowClass.procedure;
    return true;
}

// Video starts with the first window that passes its checks, and later calls return at once. A
// failed start leaves m_VideoStarted false, so the next creation tries again.
bool SdlWindow::StartVideo()
{
    if (m_VideoStarted)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        m_LastError = SDL_GetError();
        return false;
    }
    m_VideoStarted = true;
    return true;
}

// Returns kNoWindow on failure, with the reason in m_LastError. The window starts hidden, so the
// caller must follow with ShowWindow.
WindowHandle SdlWindow::CreatePopupWindow(const std::string& className, const std::string& title,
                                          int clientWidth, int clientHeight)
{
    if (m_Classes.count(className) == 0) {
        m_LastError = "Cannot find window class.";
        return kNoWindow;
    }
    if (clientWidth <= 0 || clientHeight <= 0) {
        m_LastError = "The parameter is incorrect.";
        return kNoWindow;
    }
    if (!StartVideo())
        return kNoWindow;
    // A pop-up window has no frame, so its outer size is its client size.
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          clientWidth, clientHeight, SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
    if (window == nullptr) {
        m_LastError = SDL_GetError();
        return kNoWindow;
    }
    const WindowHandle handle = SDL_GetWindowID(window);
    m_Windows[handle] = WindowRecord{className, false};
    return handle;
}

// The result is whether the window was visible before, not whether the call worked: showing a
// hidden window for the first time returns false, as a bad handle does. Only the latter sets
// m_LastError.
bool SdlWindow::ShowWindow(WindowHandle handle, int showCommand)
{
    SDL_Window* window = m_Windows.count(handle) != 0 ? SDL_GetWindowFromID(handle) : nullptr;
    if (window == nullptr) {
        m_LastError = "Invalid window handle.";
        return false;
    }
    // Read before the switch, which changes the visibility.
    const bool wasVisible = IsWindowVisible(handle);
    switch (showCommand) {
    case SW_HIDE:
        SDL_HideWindow(window);
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        // A window is created hidden, so it is shown before its state is changed.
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

// Minimises the window, as the Win32 call of this name does; the handle stays valid. DestroyWindow
// is what ends a window.
bool SdlWindow::CloseWindow(WindowHandle handle)
{
    SDL_Window* window = m_Windows.count(handle) != 0 ? SDL_GetWindowFromID(handle) : nullptr;
    if (window == nullptr) {
        m_LastError = "Invalid window handle.";
        return false;
    }
    SDL_MinimizeWindow(window);
    return true;
}

// Runs in a fixed order: forget the handle, drop its messages, call the procedure with WM_DESTROY,
// then destroy the SDL window. During WM_DESTROY the handle is already unknown here, so calls such
// as GetClientSize fail for it.
bool SdlWindow::DestroyWindow(WindowHandle handle)
{
    auto found = m_Windows.find(handle);
    if (found == m_Windows.end()) {
        m_LastError = "Invalid window handle.";
        return false;
    }
    // Forgotten before WM_DESTROY, so a procedure that destroys it again is refused.
    const std::string className = found->second.className;
    m_Windows.erase(found);
    // Messages still waiting for this window would otherwise be returned by PeekMessage after it
    // is gone.
    std::erase_if(m_Queue, [handle](const WindowMessage& queued) { return queued.window == handle; });
    auto procedure = m_Classes.find(className);
    if (procedure != m_Classes.end()) {
        WindowProc call = procedure->second;
        call(handle, WM_DESTROY, 0, 0);
    }
    // Looked up again by id, since the procedure has run in between and SDL may no longer know the
    // window.
    if (SDL_Window* window = SDL_GetWindowFromID(handle))
        SDL_DestroyWindow(window);
    return true;
}

bool SdlWindow::IsWindowVisible(WindowHandle handle) const
{
    SDL_Window* window = m_Windows.count(handle) != 0 ? SDL_GetWindowFromID(handle) : nullptr;
    return window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0;
}

// On failure width and height keep the caller's values, and m_LastError is not touched.
bool SdlWindow::GetClientSize(WindowHandle handle, int& width, int& height) const
{
    SDL_Window* window = m_Windows.count(handle) != 0 ? SDL_GetWindowFromID(handle) : nullptr;
    if (window == nullptr)
        return false;
    SDL_GetWindowSize(window, &width, &height);
    return true;
}

void SdlWindow::Queue(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    m_Queue.push_back(WindowMessage{window, message, wParam, lParam});
}

WindowHandle SdlWindow::FirstWindow() const
{
    return m_Windows.empty() ? kNoWindow : m_Windows.begin()->first;
}

// Translates SDL events until one yields a queued message or SDL has no more. Stopping at the
// first keeps the rest in SDL's own queue, so they are translated after the caller has handled
// this one.
void SdlWindow::PumpSdlEvents()
{
    if (!m_VideoStarted)
        return;
    SDL_Event event;
    while (m_Queue.empty() && SDL_PollEvent(&event) != 0) {
        if (event.type == SDL_QUIT) {
            // SDL_QUIT names no window, so the first one in m_Windows is asked to close; with no
            // windows the event is dropped.
            if (const WindowHandle window = FirstWindow())
                Queue(window, WM_CLOSE, 0, 0);
            continue;
        }
        if (event.type != SDL_WINDOWEVENT) {
            HandleSdlInputEvent(event);
            continue;
        }
        const WindowHandle window = event.window.windowID;
        auto record = m_Windows.find(window);
        // SDL can still report events for a window that DestroyWindow has already forgotten.
        if (record == m_Windows.end())
            continue;
        int width = 0;
        int height = 0;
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
            // Only a flag, so several exposures before the next paint give a single WM_PAINT.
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

// Order of delivery: a posted quit, then queued messages, then paint requests. Returns false
// without waiting when there is none, and message is then left unchanged.
bool SdlWindow::PeekMessage(WindowMessage& message)
{
    if (m_QuitPosted) {
        // Cleared on delivery, so each post gives one WM_QUIT. Messages already queued stay there
        // for later calls.
        m_QuitPosted = false;
        message = WindowMessage{kNoWindow, WM_QUIT, static_cast<uintptr_t>(m_QuitCode), 0};
        return true;
    }
    PumpSdlEvents();
    if (!m_Queue.empty()) {
        message = m_Queue.front();
        m_Queue.pop_front();
        return true;
    }
    // As on the desktop, a paint request comes only once nothing else is waiting.
    for (auto& entry : m_Windows) {
        if (entry.second.paintPending) {
            // Delivery itself clears the request, so a procedure that never calls ValidateRect is
            // not sent WM_PAINT endlessly.
            entry.second.paintPending = false;
            message = WindowMessage{entry.first, WM_PAINT, 0, 0};
            return true;
        }
    }
    return false;
}

bool SdlWindow::TranslateMessage(const WindowMessage&)
{
    return false;
}

// Messages for a window not in m_Windows, including WM_QUIT with its kNoWindow, reach no procedure
// and return 0.
intptr_t SdlWindow::DispatchMessage(const WindowMessage& message)
{
    auto record = m_Windows.find(message.window);
    if (record == m_Windows.end())
        return 0;
    auto procedure = m_Classes.find(record->second.className);
    if (procedure == m_Classes.end())
        return 0;
    // Copied, so the procedure may destroy the window while it runs.
    WindowProc call = procedure->second;
    return call(message.window, message.message, message.wParam, message.lParam);
}

intptr_t SdlWindow::DefaultWindowProc(WindowHandle window, uint32_t message, uintptr_t, intptr_t)
{
    if (message == WM_CLOSE)
        DestroyWindow(window);
    return 0;
}

// Posting again before PeekMessage has delivered the quit replaces the exit code and adds no
// second WM_QUIT.
void SdlWindow::PostQuitMessage(int exitCode)
{
    m_QuitPosted = true;
    m_QuitCode = exitCode;
}

// Withdraws a paint request that has not been delivered yet.
bool SdlWindow::ValidateRect(WindowHandle window)
{
    auto record = m_Windows.find(window);
    if (record == m_Windows.end())
        return false;
    record->second.paintPending = false;
    return true;
}

// Lifts both the grab and the mouse rectangle on every window, since either one alone can confine
// the cursor.
void SdlWindow::ReleaseCursorClip()
{
    for (const auto& entry : m_Windows) {
        if (SDL_Window* window = SDL_GetWindowFromID(entry.first)) {
            SDL_SetWindowGrab(window, SDL_FALSE);
            SDL_SetWindowMouseRect(window, nullptr);
        }
    }
}

bool SdlWindow::AreMouseButtonsSwapped() const
{
    return m_ButtonsSwapped;
}

// Successful calls do not clear the text, so it is meaningful only straight after a failure that
// sets it.
std::string SdlWindow::GetLastErrorText() const
{
    return m_LastError;
}

} // namespace platform
