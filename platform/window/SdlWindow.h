#pragma once

#include "platform/window/Window.h"

#include <deque>
#include <map>
#include <set>
#include <string>

struct SDL_Window;
union SDL_Event;

namespace platform {

// Takes the SDL events the window's pump does not use itself (input events).
using SdlEventHandler = void (*)(const SDL_Event& event);
// Sets the one handler of those events, process-wide; null drops them.
void SetSdlEventHandler(SdlEventHandler handler);

// Gives a window a new size and, when that takes it past an edge of the display it was on,
// moves it back inside (to the display's top or left edge when it is larger than the display).
void ResizeWindowOnDisplay(SDL_Window* window, int width, int height);

// The window system on SDL2. Video is started with the first window and stopped
// when the object goes; with the dummy video driver windows are made and run
// without a display. SDL window events become messages: minimised, restored and
// maximised -> WM_SIZE, focus gained / lost -> WM_ACTIVATEAPP 1 / 0, exposed ->
// WM_PAINT, a close request or SDL_QUIT -> WM_CLOSE. Other SDL events go to the SdlEventHandler.
// On X11 a window that a failed request names (destroyed from outside) gets WM_CLOSE, and
// a lost connection to the X server closes every window; neither ends the process, and
// the display is not touched again after it is lost.
class SdlWindow : public Window {
public:
    SdlWindow() = default;
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    bool RegisterWindowClass(const WindowClass& windowClass) override;
    WindowHandle CreatePopupWindow(const std::string& className, const std::string& title, int clientWidth,
                                   int clientHeight) override;
    bool ShowWindow(WindowHandle window, int showCommand) override;
    bool CloseWindow(WindowHandle window) override;
    bool DestroyWindow(WindowHandle window) override;
    bool IsWindowVisible(WindowHandle window) const override;
    bool GetClientSize(WindowHandle window, int& width, int& height) const override;

    bool PeekMessage(WindowMessage& message) override;
    bool TranslateMessage(const WindowMessage& message) override;
    intptr_t DispatchMessage(const WindowMessage& message) override;
    intptr_t DefaultWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    void PostQuitMessage(int exitCode) override;
    bool ValidateRect(WindowHandle window) override;

    void ReleaseCursorClip() override;
    bool AreMouseButtonsSwapped() const override;
    std::string GetLastErrorText() const override;
    std::string GetNoDisplayReason() const override;

    // SDL has no desktop setting for swapped buttons; the owner sets it.
    void SetMouseButtonsSwapped(bool swapped) { m_buttonsSwapped = swapped; }

private:
    struct WindowRecord
    {
        std::string className;
        bool paintPending = false;
        uint64_t nativeId = 0; // the X window, 0 on other drivers
    };

    bool StartVideo();
    void PumpSdlEvents();
    // Closes what failed X requests hit; false once the display is lost.
    bool CheckXErrors();
    // Queues the close of our window with that X id, with one stderr line saying why, once;
    // true when the id is one of ours.
    bool CloseFailedXWindow(uint64_t xWindow, const char* reason);
    // The SDL window of a known handle, null when unknown or the display is lost.
    SDL_Window* Native(WindowHandle window) const;
    void Queue(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    WindowHandle FirstWindow() const;

    std::map<std::string, WindowProc> m_classes;
    std::map<WindowHandle, WindowRecord> m_windows;
    std::deque<WindowMessage> m_queue;
    std::set<uint64_t> m_failedXWindows;
    bool m_videoStarted = false;
    bool m_displayLost = false;
    bool m_quitPosted = false;
    int m_quitCode = 0;
    bool m_buttonsSwapped = false;
    std::string m_lastError;
    std::string m_displayError; // why the named X display did not open, when it did not
};

} // namespace platform
