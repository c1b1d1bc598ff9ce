#pragma once

#include "platform/window/Window.h"

#include <csignal>
#include <cstdint>

namespace platform {
class StorePlatform;
}

// Name of the lock that keeps a second copy of the game from starting.
constexpr const char* SingleInstanceMutexName = "Global\\{269BE0FE-FEE1-47a0-BB37-F87A5B92155B}";
constexpr const char* MainWindowClassName = "QLNVR.main";
constexpr const char* MainWindowTitle = "Void Runners";
constexpr int MainWindowWidth = 960;
constexpr int MainWindowHeight = 540;

// The platform layers the entry runs on; set before WinMain.
struct ApplicationPlatform
{
    platform::Window* m_window = nullptr;
    platform::StorePlatform* m_store = nullptr;
};
void SetApplicationPlatform(const ApplicationPlatform& layers);
const ApplicationPlatform& GetApplicationPlatform();

// Creates the single-instance lock and keeps its creation error; the executable calls
// it from a static initialiser, before WinMain. The lock is released at process exit.
void CreateSingleInstanceMutex(const char* name = SingleInstanceMutexName);
// The creation error kept by CreateSingleInstanceMutex: 0, or 183 when another copy runs.
uint32_t GetSingleInstanceMutexError();

// The entry point: 1 at once when another copy runs, else RunApplication's result.
int WinMain(void* instance, void* previousInstance, char* commandLine, int showCommand);
// Everything between entry and exit: 0 after a normal quit, 1 on a start-up failure.
int RunApplication(char* commandLine, void* instance, int showCommand);
// Registers the class and creates the hidden main window; false after an error box.
bool CreateMainWindow(void* instance);
// The main window's procedure.
intptr_t MainWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Pauses or resumes the running game as the window loses or regains the focus; does
// nothing until the engine has started.
void SetApplicationActive(bool active);
// Writes the crash dump with its comment; returns 1 (run the handler).
int32_t CrashFilter(int32_t exceptionCode, void* exceptionInfo);
// A box with an OK button and no owner window.
void ShowMessageBox(const char* caption, const char* text);
// The store platform's warning hook; warnings are dropped.
void IgnoreStoreWarning(int severity, const char* text);

// The main window, kNoWindow before it exists.
platform::WindowHandle GetMainWindow();
bool IsApplicationRunning();
// Whether the main window was closed from outside (or its display lost) before the main loop
// runs, so that a failing start-up is that close and no fault. Takes the waiting messages until
// one says so; the start-up is failing, so none of them is wanted. Stays true once found.
bool MainWindowClosedDuringStartUp();

// Tests only: forgets the window, the running flag, the saved pointer position and the
// platform layers.
void ResetApplicationForTests();
