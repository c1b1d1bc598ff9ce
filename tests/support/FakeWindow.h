/*
 * Gives a fake window system two faces over shared state: the platform::Window overrides that the
 * code under test calls, and the scripting and inspection methods that a test calls around them.
 * Injected failures last for one call, while the mouse button and display settings stay until they
 * are set again. A test scripts first, runs the code, then reads the call log, the window records
 * and the delivered messages.
 */
#pragma once

#include "platform/window/Window.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

// A scriptable window system for tests: messages are queued by hand, failures are
// injected, and every call is logged ("RegisterWindowClass QLNVR.main",
// "CreatePopupWindow QLNVR.main Void Runners 960x540", "ShowWindow 10",
// "CloseWindow", "DestroyWindow", "ValidateRect", "ReleaseCursorClip",
// "PostQuitMessage 0").
class FakeWindow : public platform::Window {
public:
    // A window's record, kept after destruction with destroyed set and visible cleared.
    struct WindowInfo
    {
        std::string className;
        std::string title;
        int clientWidth = 0;
        int clientHeight = 0;
        bool visible = false;
        bool minimised = false;
        bool destroyed = false;
        // Stays -1 until ShowWindow is first called on the window.
        int lastShowCommand = -1;
    };

    bool RegisterWindowClass(const platform::WindowClass& windowClass) override;
    platform::WindowHandle CreatePopupWindow(const std::string& className, const std::string& title, int clientWidth,
                                             int clientHeight) override;
    bool ShowWindow(platform::WindowHandle window, int showCommand) override;
    bool CloseWindow(platform::WindowHandle window) override;
    bool DestroyWindow(platform::WindowHandle window) override;
    bool IsWindowVisible(platform::WindowHandle window) const override;
    bool GetClientSize(platform::WindowHandle window, int& width, int& height) const override;

    bool PeekMessage(platform::WindowMessage& message) override;
    // Takes no part in the queue: it returns false and produces no character messages.
    bool TranslateMessage(const platform::WindowMessage& message) override;
    intptr_t DispatchMessage(const platform::WindowMessage& message) override;
    intptr_t DefaultWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam,
                               intptr_t lParam) override;
    void PostQuitMessage(int exitCode) override;
    bool ValidateRect(platform::WindowHandle window) override;

    void ReleaseCursorClip() override;
    bool AreMouseButtonsSwapped() const override { return m_buttonsSwapped; }
    // Holds the text of the latest failed registration or creation; a later success does not clear
    // it.
    std::string GetLastErrorText() const override { return m_lastError; }
    std::string GetNoDisplayReason() const override { return m_noDisplayReason; }

    // Scripting.
    // Queues a message for the window made last (or the given one).
    void QueueMessage(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0,
                      platform::WindowHandle window = platform::kNoWindow);
    // The next class registration / window creation fails with this error text.
    void FailNextRegisterClass(const std::string& errorText);
    void FailNextCreateWindow(const std::string& errorText);
    void SetMouseButtonsSwapped(bool swapped) { m_buttonsSwapped = swapped; }
    void SetNoDisplayReason(const std::string& reason) { m_noDisplayReason = reason; }

    // Inspection.
    const std::vector<std::string>& GetCalls() const { return m_calls; }
    const WindowInfo* GetWindowInfo(platform::WindowHandle window) const;
    platform::WindowHandle GetLastWindow() const { return m_nextHandle - 1; }
    // A posted quit is a flag outside the queue, so it is not counted.
    size_t GetPendingMessageCount() const { return m_queue.size(); }
    // Messages handed to window procedures (DispatchMessage and DestroyWindow), in order.
    const std::vector<platform::WindowMessage>& GetDelivered() const { return m_delivered; }

private:
    intptr_t Deliver(const platform::WindowMessage& message);

    // A class stays registered for the life of the fake, so its name cannot be used twice.
    std::map<std::string, platform::WindowProc> m_classes;
    std::map<platform::WindowHandle, WindowInfo> m_windows;
    std::deque<platform::WindowMessage> m_queue;
    std::vector<std::string> m_calls;
    std::vector<platform::WindowMessage> m_delivered;
    platform::WindowHandle m_nextHandle = 1;
    // One flag, not a queue: a second post before the next peek replaces the exit code.
    bool m_quitPosted = false;
    int m_quitCode = 0;
    bool m_buttonsSwapped = false;
    std::string m_failRegister;
    std::string m_failCreate;
    // Kept apart from the texts, so a failure given an empty text still fires.
    bool m_failRegisterSet = false;
    bool m_failCreateSet = false;
    std::string m_lastError;
    std::string m_noDisplayReason;
};
