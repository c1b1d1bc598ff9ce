/*
 * Keeps a window system in memory: classes map names to procedures, windows are records found by
 * handle, and messages wait in a queue until they are peeked and dispatched. Dispatch and
 * destruction reach a window's procedure through the same delivery step, which records what it
 * hands over. Calls that are logged go into the log before their checks, so refused ones show
 * there too. A destroyed window keeps its record, marked, so its last state can still be read.
 */
#include "support/FakeWindow.h"

#include <algorithm>

using namespace platform;

bool FakeWindow::RegisterWindowClass(const WindowClass& windowClass)
{
    m_calls.push_back("RegisterWindowClass " + windowClass.name);
    // An injected failure is used up here, ahead of the checks below, so a later call with the
    // same class can go through.
    if (m_failRegisterSet) {
        m_failRegisterSet = false;
        m_lastError = m_failRegister;
        return false;
    }
    if (windowClass.name.empty() || m_classes.count(windowClass.name) != 0) {
        m_lastError = "Class already exists.";
        return false;
    }
    m_classes[windowClass.name] = windowClass.procedure;
    return true;
}

WindowHandle FakeWindow::CreatePopupWindow(const std::string& className, const std::string& title, int clientWidth,
                                           int clientHeight)
{
    m_calls.push_back("CreatePopupWindow " + className + " " + title + " " + std::to_string(clientWidth) + "x" +
                      std::to_string(clientHeight));
    if (m_failCreateSet) {
        m_failCreateSet = false;
        m_lastError = m_failCreate;
        return kNoWindow;
    }
    if (m_classes.count(className) == 0) {
        m_lastError = "Cannot find window class.";
        return kNoWindow;
    }
    // Handles count up from 1 and are not reused, which lets GetLastWindow work out the newest
    // one.
    const WindowHandle handle = m_nextHandle++;
    WindowInfo info;
    info.className = className;
    info.title = title;
    info.clientWidth = clientWidth;
    info.clientHeight = clientHeight;
    m_windows[handle] = info;
    return handle;
}

bool FakeWindow::ShowWindow(WindowHandle window, int showCommand)
{
    m_calls.push_back("ShowWindow " + std::to_string(showCommand));
    auto found = m_windows.find(window);
    if (found == m_windows.end() || found->second.destroyed)
        return false;
    WindowInfo& info = found->second;
    // The result is the visibility before the call, as in Win32, so showing a hidden window
    // returns false on success.
    const bool wasVisible = info.visible;
    info.lastShowCommand = showCommand;
    info.visible = showCommand != SW_HIDE;
    // Other commands, such as SW_SHOW or SW_HIDE, leave the minimised flag as it was.
    if (showCommand == SW_SHOWMINIMIZED || showCommand == SW_MINIMIZE)
        info.minimised = true;
    else if (showCommand == SW_RESTORE || showCommand == SW_SHOWNORMAL || showCommand == SW_SHOWMAXIMIZED)
        info.minimised = false;
    return wasVisible;
}

bool FakeWindow::CloseWindow(WindowHandle window)
{
    m_calls.push_back("CloseWindow");
    auto found = m_windows.find(window);
    if (found == m_windows.end() || found->second.destroyed)
        return false;
    // As in Win32, closing a window minimises it; visible and destroyed stay as they are.
    found->second.minimised = true;
    return true;
}

bool FakeWindow::DestroyWindow(WindowHandle window)
{
    m_calls.push_back("DestroyWindow");
    auto found = m_windows.find(window);
    if (found == m_windows.end() || found->second.destroyed)
        return false;
    // Marked before the procedure runs, so a DestroyWindow call from inside WM_DESTROY returns
    // false instead of recursing.
    found->second.destroyed = true;
    found->second.visible = false;
    std::erase_if(m_queue, [window](const WindowMessage& queued) { return queued.window == window; });
    // Sent straight to Deliver, because DispatchMessage drops messages for destroyed windows.
    Deliver(WindowMessage{window, WM_DESTROY, 0, 0});
    return true;
}

bool FakeWindow::IsWindowVisible(WindowHandle window) const
{
    const WindowInfo* info = GetWindowInfo(window);
    return info != nullptr && !info->destroyed && info->visible;
}

bool FakeWindow::GetClientSize(WindowHandle window, int& width, int& height) const
{
    const WindowInfo* info = GetWindowInfo(window);
    if (info == nullptr || info->destroyed)
        return false;
    width = info->clientWidth;
    height = info->clientHeight;
    return true;
}

bool FakeWindow::PeekMessage(WindowMessage& message)
{
    // A posted quit jumps the queue: with two messages waiting it is still returned first, once,
    // and they stay queued.
    if (m_quitPosted) {
        m_quitPosted = false;
        message = WindowMessage{kNoWindow, WM_QUIT, static_cast<uintptr_t>(m_quitCode), 0};
        return true;
    }
    if (m_queue.empty())
        return false;
    message = m_queue.front();
    m_queue.pop_front();
    return true;
}

bool FakeWindow::TranslateMessage(const WindowMessage&)
{
    return false;
}

intptr_t FakeWindow::Deliver(const WindowMessage& message)
{
    auto window = m_windows.find(message.window);
    if (window == m_windows.end())
        return 0;
    auto procedure = m_classes.find(window->second.className);
    if (procedure == m_classes.end() || !procedure->second)
        return 0;
    // Recorded before the call, so messages the procedure causes in turn come after it in the
    // list.
    m_delivered.push_back(message);
    WindowProc call = procedure->second;
    return call(message.window, message.message, message.wParam, message.lParam);
}

intptr_t FakeWindow::DispatchMessage(const WindowMessage& message)
{
    const WindowInfo* info = GetWindowInfo(message.window);
    if (info == nullptr || info->destroyed)
        return 0;
    return Deliver(message);
}

intptr_t FakeWindow::DefaultWindowProc(WindowHandle window, uint32_t message, uintptr_t, intptr_t)
{
    if (message == WM_CLOSE)
        DestroyWindow(window);
    return 0;
}

void FakeWindow::PostQuitMessage(int exitCode)
{
    m_calls.push_back("PostQuitMessage " + std::to_string(exitCode));
    m_quitPosted = true;
    m_quitCode = exitCode;
}

bool FakeWindow::ValidateRect(WindowHandle window)
{
    m_calls.push_back("ValidateRect");
    // True for a destroyed window as well, since its record stays in the map.
    return GetWindowInfo(window) != nullptr;
}

void FakeWindow::ReleaseCursorClip()
{
    m_calls.push_back("ReleaseCursorClip");
}

void FakeWindow::QueueMessage(uint32_t message, uintptr_t wParam, intptr_t lParam, WindowHandle window)
{
    // Before a window has been made this gives handle 0.
    if (window == kNoWindow)
        window = GetLastWindow();
    m_queue.push_back(WindowMessage{window, message, wParam, lParam});
}

void FakeWindow::FailNextRegisterClass(const std::string& errorText)
{
    m_failRegisterSet = true;
    m_failRegister = errorText;
}

void FakeWindow::FailNextCreateWindow(const std::string& errorText)
{
    m_failCreateSet = true;
    m_failCreate = errorText;
}

const FakeWindow::WindowInfo* FakeWindow::GetWindowInfo(WindowHandle window) const
{
    auto found = m_windows.find(window);
    // The pointer stays valid while more windows are added, as std::map does not move its nodes.
    return found == m_windows.end() ? nullptr : &found->second;
}
