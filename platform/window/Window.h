#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Identifies one top-level window; 0 is no window.
using WindowHandle = uint32_t;
constexpr WindowHandle kNoWindow = 0;

// Message numbers as the window procedure sees them.
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
constexpr uint32_t WM_ENTERSIZEMOVE = 0x0231;
constexpr uint32_t WM_EXITSIZEMOVE = 0x0232;

// wParam of WM_SIZE.
constexpr uintptr_t SIZE_RESTORED = 0;
constexpr uintptr_t SIZE_MINIMIZED = 1;
constexpr uintptr_t SIZE_MAXIMIZED = 2;

// Show commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;

// Packs a width and height the way WM_SIZE carries them in lParam.
constexpr intptr_t MakeSizeParam(int width, int height)
{
    return static_cast<intptr_t>((static_cast<uint32_t>(height & 0xFFFF) << 16) |
                                 static_cast<uint32_t>(width & 0xFFFF));
}

// One queued message.
struct WindowMessage
{
    WindowHandle window = kNoWindow;
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

// The window procedure of a class: (window, message, wParam, lParam) -> result.
using WindowProc = std::function<intptr_t(WindowHandle, uint32_t, uintptr_t, intptr_t)>;

// What a window class is registered with.
struct WindowClass
{
    std::string name;
    WindowProc procedure;
};

// The windowing system as the entry point and the window procedure use it: classes,
// borderless top-level windows, the message queue and a few desktop settings.
// Calls that fail record a text that GetLastErrorText returns.
class Window {
public:
    virtual ~Window() = default;

    // Registers a class by name; false when the name is empty or already registered.
    virtual bool RegisterWindowClass(const WindowClass& windowClass) = 0;
    // Creates a borderless (pop-up) window of the registered class with the given
    // client size and UTF-8 title, hidden until shown; kNoWindow on failure.
    virtual WindowHandle CreatePopupWindow(const std::string& className, const std::string& title, int clientWidth,
                                           int clientHeight) = 0;
    // Shows, hides, minimises, maximises or restores as the show command says; returns
    // whether the window was visible before. False for an unknown window.
    virtual bool ShowWindow(WindowHandle window, int showCommand) = 0;
    // Minimises the window (it is not destroyed); false for an unknown window.
    virtual bool CloseWindow(WindowHandle window) = 0;
    // Sends WM_DESTROY to the window's procedure, then destroys it; false when unknown.
    virtual bool DestroyWindow(WindowHandle window) = 0;
    // Whether the window is shown.
    virtual bool IsWindowVisible(WindowHandle window) const = 0;
    // Client size in pixels; false for an unknown window.
    virtual bool GetClientSize(WindowHandle window, int& width, int& height) const = 0;

    // Takes the next message without waiting; false when none is pending. After
    // PostQuitMessage the next call returns WM_QUIT with the exit code in wParam.
    virtual bool PeekMessage(WindowMessage& message) = 0;
    // Character translation; no character messages are made, so always false.
    virtual bool TranslateMessage(const WindowMessage& message) = 0;
    // Calls the procedure of the message's window and returns its result (0 when the
    // window is unknown, for instance a WM_QUIT).
    virtual intptr_t DispatchMessage(const WindowMessage& message) = 0;
    // The default handling: WM_CLOSE destroys the window (delivering WM_DESTROY);
    // everything else is ignored. Returns 0.
    virtual intptr_t DefaultWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
    // Makes the next PeekMessage return WM_QUIT with this exit code.
    virtual void PostQuitMessage(int exitCode) = 0;
    // Marks the window painted, so a pending WM_PAINT is dropped.
    virtual bool ValidateRect(WindowHandle window) = 0;

    // Frees the cursor of any confinement to a rectangle.
    virtual void ReleaseCursorClip() = 0;
    // Whether the primary and secondary mouse buttons are swapped.
    virtual bool AreMouseButtonsSwapped() const = 0;
    // Text of the last failed call, empty when none failed.
    virtual std::string GetLastErrorText() const = 0;
    // Empty while windows appear on a screen; otherwise why they do not (for instance a
    // video driver that draws nowhere).
    virtual std::string GetNoDisplayReason() const = 0;
};

} // namespace platform
