/*
 * Runs the game from process entry to exit code and turns window messages into pausing and
 * resuming. The platform layers have to be set first, because RunApplication calls the store and
 * the window directly. It starts the store, the window and the engine in that order, then on each
 * pass either dispatches one message or runs one frame, until a quit message, a quit signal or a
 * frame that asks to stop. Dispatched messages reach MainWindowProc, which pauses or resumes the
 * services through SetApplicationActive. These steps and the crash report share g_state, while the
 * single-instance lock is kept apart from it.
 */
#include "engine/app/Application.h"

#include "core/Log.h"
#include "core/NamedHeap.h"
#include "core/NamedHeapManager.h"
#include "core/StringUtil.h"
#include "core/TestReset.h"
#include "engine/app/Engine.h"
#include "engine/app/EngineSettings.h"
#include "engine/app/GameApplication.h"
#include "engine/services/AudioServices.h"
#include "engine/services/InputServices.h"
#include "engine/services/RenderServices.h"
#include "engine/services/SceneManagerService.h"
#include "platform/os/CrashHook.h"
#include "platform/os/MessageBox.h"
#include "platform/os/QuitSignal.h"
#include "platform/os/SingleInstance.h"
#include "platform/store/StoreClient.h"
#include "platform/store/StorePlatform.h"
#include "platform/window/GlWanted.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr size_t CrashCommentSize = 1024;
constexpr size_t GameLineSize = 64;
constexpr size_t HeapLineSize = 128;
// Counts characters without the terminator: a window error of 1500 characters is cut to 1023
// before it is shown.
constexpr size_t ErrorTextLength = 1023;

// A default-constructed value has to mean "nothing started yet", because the test reset simply
// assigns one; a new field needs a default that fits this.
struct ApplicationState
{
    ApplicationPlatform m_platform;
    platform::WindowHandle m_mainWindow = platform::kNoWindow;
    bool m_running = false;
    // Kept once true, because the message that proved the close has been taken off the queue and
    // cannot be found a second time.
    bool m_closedDuringStartUp = false;
    // Held as fractions of the client rectangle, since Activate multiplies them by its width and
    // height; this way they still fit when the rectangle's size changes in between.
    float m_savedPointerX = 0.0f;
    float m_savedPointerY = 0.0f;
};

ApplicationState g_state;

// The single-instance lock is made by a static initialiser of the game, which may run before
// this file's own: built on first use.
struct InstanceMutex
{
    std::unique_ptr<platform::SingleInstance> m_lock;
    std::string m_name;
    // Stays 0 when no lock was made, so WinMain then goes on as the only copy.
    uint32_t m_error = 0;
};

InstanceMutex& GetInstanceMutex()
{
    static InstanceMutex mutex;
    return mutex;
}

// Fits the hook's signature to CrashFilter: the signal number becomes the exception code and the
// signal details travel on as an untyped pointer to the dump writer.
void CrashHookEntry(int signalNumber, siginfo_t* info, void*)
{
    CrashFilter(signalNumber, info);
}

// Formatting a null pointer with %s is undefined, so names that may be null pass through here
// first.
const char* OrEmpty(const char* text)
{
    return text ? text : "";
}

// Appends as much of the text as fits, keeping the buffer terminated.
void AppendBounded(char* buffer, size_t size, const char* text)
{
    // With a 1024-byte buffer and 1020 characters used, 4 bytes are left: three characters and the
    // terminator. At 1023 used there is no room and the text is dropped.
    const size_t used = std::strlen(buffer);
    if (used + 1 < size)
        StringCopy(buffer + used, text, size - used);
}

// Without a renderer the answer is false. WM_ACTIVATEAPP relies on that, because it asks before
// checking whether the game is running.
bool IsFullscreen()
{
    RendererService* renderer = RendererService::Instance();
    return renderer && renderer->IsFullscreen();
}

// The result is false in every case, so CreateMainWindow can report the error and fail in a single
// return.
bool FailWindowCreation(const char* caption)
{
    std::string text = g_state.m_platform.m_window->GetLastErrorText();
    if (text.size() > ErrorTextLength)
        text.resize(ErrorTextLength);
    ShowMessageBox(caption, text.c_str());
    return false;
}

void Deactivate()
{
    if (IsFullscreen()) {
        float x = 0.0f;
        float y = 0.0f;
        // The position is read before input is suspended below. When the read fails, the position
        // saved earlier stays and Activate goes back to that one.
        if (InputManagerService::Instance()->GetPointerPosition(InputManagerService::DeviceMaskMouse,
                                                                InputManagerService::AnyUser,
                                                                InputManagerService::PointerInputId, x, y)) {
            g_state.m_savedPointerX = x;
            g_state.m_savedPointerY = y;
        }
    }
    SceneManagerService::Instance()->Pause(true, false, false);
    RendererService::Instance()->SetInactive(true);
    InputManagerService::Instance()->SetSuspended(true);
    SoundManagerService::Instance()->MuteAllSounds(true);
    g_state.m_platform.m_window->ReleaseCursorClip();
}

void Activate()
{
    // Marked before SetInactive(false), so that the renderer does not become active while the
    // device still counts as ready from before the pause.
    RendererService::Instance()->MarkDeviceNotReady();
    SceneManagerService::Instance()->Pause(false, false, false);
    RendererService::Instance()->SetInactive(false);
    InputManagerService::Instance()->SetSuspended(false);
    SoundManagerService::Instance()->MuteAllSounds(false);
    if (IsFullscreen()) {
        PointerRect rect;
        if (InputManagerService::Instance()->GetPointerClientRect(rect)) {
            // A rectangle 1280 wide and a saved 0.25 give x = 320. The left edge is not added, so
            // the result is relative to the rectangle's corner, and the cast drops any fraction.
            const int32_t x =
                static_cast<int32_t>(static_cast<float>(rect.right - rect.left) * g_state.m_savedPointerX);
            const int32_t y =
                static_cast<int32_t>(static_cast<float>(rect.bottom - rect.top) * g_state.m_savedPointerY);
            InputManagerService::Instance()->SetPointerPosition(InputManagerService::DeviceMaskMouse,
                                                                InputManagerService::AnyUser, x, y);
        }
    }
    // The user can swap the mouse buttons in the system settings while the game is inactive, so
    // the binding is made anew on each resume.
    InputActionRegistryService::Instance()->BindMouseSelectButton(
        g_state.m_platform.m_window->AreMouseButtonsSwapped());
}

} // namespace

// Only the two pointers are copied; the caller keeps ownership and must keep both layers alive
// while the game runs.
void SetApplicationPlatform(const ApplicationPlatform& layers)
{
    g_state.m_platform = layers;
}

const ApplicationPlatform& GetApplicationPlatform()
{
    return g_state.m_platform;
}

void CreateSingleInstanceMutex(const char* name)
{
    InstanceMutex& mutex = GetInstanceMutex();
    // The old lock has to go first: the new one is built before the assignment replaces the old,
    // so a second call with the same name could collide with this process's own lock.
    mutex.m_lock.reset();
    mutex.m_lock = std::make_unique<platform::SingleInstance>(name != nullptr ? name : "");
    mutex.m_name = name != nullptr ? name : "";
    mutex.m_error = mutex.m_lock->GetCreationError();
}

uint32_t GetSingleInstanceMutexError()
{
    return GetInstanceMutex().m_error;
}

int WinMain(void* instance, void*, char* commandLine, int showCommand)
{
    const InstanceMutex& mutex = GetInstanceMutex();
    // Only an existing lock stops the start. Any other creation error is let through, and the game
    // then runs without that protection.
    if (mutex.m_error == platform::ERROR_ALREADY_EXISTS) {
        LogError("another copy of the game is already running (it holds %s)",
                 platform::SingleInstance::LockFilePath(mutex.m_name).c_str());
        return 1;
    }
    if (!platform::InstallQuitSignalHandlers())
        LogError("SIGTERM and SIGINT cannot be caught; they end the game at once");
    // Under a debugger the hook is left out, so that the debugger gets the crash itself.
    if (!platform::IsDebuggerPresent())
        platform::InstallCrashHook(&CrashHookEntry);
    return RunApplication(commandLine, instance, showCommand);
}

namespace {

// VR_VERBOSE set (and not "0") asks for lines that only tell what went well.
bool DetailAsked()
{
    const char* verbose = std::getenv("VR_VERBOSE");
    // Unset, empty and "0" all mean quiet; any other text, even "00", asks for the lines.
    return verbose != nullptr && verbose[0] != '\0' && std::strcmp(verbose, "0") != 0;
}

} // namespace

int RunApplication(char*, void* instance, int showCommand)
{
    platform::StorePlatform* store = g_state.m_platform.m_store;
    platform::Window* window = g_state.m_platform.m_window;

    if (store->Init()) {
        // The store interfaces serve only the log line here, so a missing one skips the line and
        // does not stop the start.
        ISteamUser* user = SteamUser();
        ISteamFriends* friends = SteamFriends();
        if (user != nullptr && friends != nullptr && DetailAsked())
            LogError("signed in to the store as \"%s\"", friends->GetFriendPersonaName(user->GetSteamID()));
    } else if (const std::string failure = store->GetInitFailure(); !failure.empty()) {
        // Progress saved elsewhere would be out of sight of the next start.
        LogError("store: %s; the game plays without saving this run", failure.c_str());
    }
    store->SetWarningMessageHook(&IgnoreStoreWarning);
    store->SetOverlayNotificationPosition(1);

    if (!CreateMainWindow(instance))
        return 1;
    const std::string noDisplay = window->GetNoDisplayReason();
    if (!noDisplay.empty() && !platform::HeadlessRequested()) {
        // An invisible game nobody asked for would look hung.
        LogError("no display: %s; the game ends (VR_HEADLESS=1 runs it without a visible window)", noDisplay.c_str());
        // The window exists even without a display, so this early exit has to destroy it and close
        // the store itself.
        window->DestroyWindow(g_state.m_mainWindow);
        store->Shutdown();
        return 1;
    }
    // A run that asked for no window has what it asked for: nothing to say unless told to.
    if (!noDisplay.empty() && DetailAsked())
        LogError("no display: %s; the game runs without a visible window", noDisplay.c_str());

    Engine& engine = Engine::Instance();
    if (!engine.Initialize()) {
        // Closed from outside while starting: the player ended the game; nothing to report.
        if (MainWindowClosedDuringStartUp())
            return 0;
        ShowMessageBox("Engine Error", "Engine failed to initialize.");
        return 1;
    }

    // Set only after the engine is up, because pausing and resuming use its services without
    // checking for them. It is set before ShowWindow so that messages caused by showing the window
    // already count.
    g_state.m_running = true;
    window->ShowWindow(g_state.m_mainWindow, showCommand);

    // One message per pass: a burst of messages delays the next frame by one pass each.
    platform::WindowMessage message;
    while (message.message != platform::WM_QUIT) {
        // A quit signal ends the game as a quit request from the game does.
        if (platform::GetQuitSignal() != 0) {
            window->CloseWindow(g_state.m_mainWindow);
            break;
        }
        // Called on every pass, also on those that only dispatch a message, so a burst of messages
        // does not hold back the store's callbacks.
        store->RunCallbacks();
        if (window->PeekMessage(message)) {
            window->TranslateMessage(message);
            window->DispatchMessage(message);
            // Going back to the loop condition is what notices WM_QUIT, as the message just taken
            // is tested there before a frame can run.
            continue;
        }
        if (!engine.Frame()) {
            window->CloseWindow(g_state.m_mainWindow);
            break;
        }
    }

    window->ReleaseCursorClip();
    engine.Shutdown();
    store->Shutdown();
    // Comes after both shutdowns, so that a quit deadline stays in force while they run.
    platform::CancelQuitDeadline();
    return engine.GetExitCode();
}

bool CreateMainWindow(void*)
{
    platform::Window* window = g_state.m_platform.m_window;

    platform::WindowClass windowClass;
    windowClass.name = MainWindowClassName;
    windowClass.procedure = &MainWindowProc;
    if (!window->RegisterWindowClass(windowClass))
        return FailWindowCreation("RegisterClassEx Error");

    // The class must be registered by now, since the window is created by its name. On failure the
    // stored handle is kNoWindow, the same as before the call.
    g_state.m_mainWindow =
        window->CreatePopupWindow(MainWindowClassName, MainWindowTitle, MainWindowWidth, MainWindowHeight);
    if (g_state.m_mainWindow == platform::kNoWindow)
        return FailWindowCreation("CreateWindowEx Error");
    return true;
}

intptr_t MainWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    platform::Window* windows = g_state.m_platform.m_window;
    switch (message) {
    case platform::WM_DESTROY:
        windows->PostQuitMessage(0);
        return 0;
    case platform::WM_PAINT:
        // Windows sends WM_PAINT again as long as part of the window is invalid. The main loop
        // prefers messages to frames, so without this call no frame would get its turn.
        windows->ValidateRect(window);
        return 0;
    case platform::WM_SIZE:
        if (wParam == platform::SIZE_MINIMIZED)
            SetApplicationActive(false);
        else if (wParam == platform::SIZE_RESTORED || wParam == platform::SIZE_MAXIMIZED)
            SetApplicationActive(true);
        return 0;
    case platform::WM_ENTERSIZEMOVE:
        SetApplicationActive(false);
        return 0;
    case platform::WM_EXITSIZEMOVE:
        SetApplicationActive(true);
        return 0;
    case platform::WM_ACTIVATEAPP:
        // Input learns about the focus in both display modes, but only a fullscreen game is paused
        // below; a windowed one plays on in the background.
        if (g_state.m_running && InputManagerService::Instance() != nullptr)
            InputManagerService::Instance()->SetWindowFocused(wParam != 0);
        if (IsFullscreen()) {
            if (wParam != 0) {
                // Restored before the game resumes, because Activate places the pointer by the
                // client rectangle, which should be that of the restored window.
                windows->ShowWindow(window, platform::SW_RESTORE);
                SetApplicationActive(true);
            } else {
                SetApplicationActive(false);
            }
        }
        return 0;
    default:
        return windows->DefaultWindowProc(window, message, wParam, lParam);
    }
}

void SetApplicationActive(bool active)
{
    if (!g_state.m_running)
        return;
    if (active)
        Activate();
    else
        Deactivate();
}

int32_t CrashFilter(int32_t exceptionCode, void* exceptionInfo)
{
    Engine& engine = Engine::Instance();
    GameApplication* game = GameApplication::Instance();

    // Brings its own line break, so when it stays empty the comment below has no blank line in its
    // place.
    char gameLine[GameLineSize] = "";
    if (game && EngineSettings::IsGame().GetBool()) {
        const MemoryArena& arena = game->GetGameArena();
        FormatString(gameLine, sizeof(gameLine), "Game CPU = %d/%d, GPU = %d/%d\n", arena.GetUsed(), arena.GetSize(),
                     arena.GetOverflowUsed(), arena.GetOverflowSize());
    }

    // Stands in for the level arena when the crash comes before there is a game, so the format
    // below needs no second variant.
    static const MemoryArena noArena;
    const MemoryArena& engineArena = engine.GetEngineArena();
    const MemoryArena& levelArena = game ? game->GetLevelArena() : noArena;

    char comment[CrashCommentSize];
    FormatString(comment, sizeof(comment),
                 "Minidump comment: Voidrunners.exe\nDatabase = %s, Mission = %s, Checkpoint = %s\n"
                 "EngineDB CPU = %d/%d, GPU = %d/%d\n%sLevel CPU = %d/%d, GPU = %d/%d\n",
                 game ? OrEmpty(game->GetDatabaseName()) : "", game ? OrEmpty(game->GetMissionName()) : "",
                 game ? OrEmpty(game->GetCheckpointName()) : "", engineArena.GetUsed(), engineArena.GetSize(),
                 engineArena.GetOverflowUsed(), engineArena.GetOverflowSize(), gameLine, levelArena.GetUsed(),
                 levelArena.GetSize(), levelArena.GetOverflowUsed(), levelArena.GetOverflowSize());

    NamedHeapManager& heaps = NamedHeapManager::Instance();
    // The heaps are appended after the arena figures, so when the comment fills up it is the last
    // heaps that are lost, not the database and mission names.
    for (int32_t i = 0; i < heaps.GetHeapCount(); ++i) {
        NamedHeap* heap = heaps.GetHeap(i);
        char line[HeapLineSize];
        FormatString(line, sizeof(line), "%s %d/%d\n", heap->GetName(), heap->GetUsedBytes(), heap->GetTotalBytes());
        AppendBounded(comment, sizeof(comment), line);
    }

    platform::StorePlatform* store = g_state.m_platform.m_store;
    if (store) {
        // The comment is set before the dump is written so that it can go into it.
        store->SetMiniDumpComment(comment);
        if (store->WriteMiniDump(static_cast<uint32_t>(exceptionCode), exceptionInfo, 0)) {
            LogError("the game crashed (code %d); crash report written to %s", exceptionCode,
                     store->GetLastMiniDumpPath());
            return 1;
        }
    }
    LogError("the game crashed (code %d); no crash report could be written", exceptionCode);
    return 1;
}

void ShowMessageBox(const char* caption, const char* text)
{
    platform::ShowMessageBox(OrEmpty(caption), OrEmpty(text));
}

void IgnoreStoreWarning(int, const char*)
{ }

platform::WindowHandle GetMainWindow()
{
    return g_state.m_mainWindow;
}

bool IsApplicationRunning()
{
    return g_state.m_running;
}

bool MainWindowClosedDuringStartUp()
{
    platform::Window* window = g_state.m_platform.m_window;
    platform::WindowMessage message;
    // With WM_PAINT and then WM_CLOSE for the main window waiting, the first leaves the flag false
    // and the second sets it, which ends the loop and leaves later messages queued. A WM_CLOSE for
    // another window does not count.
    while (!g_state.m_closedDuringStartUp && window != nullptr && window->PeekMessage(message)) {
        g_state.m_closedDuringStartUp = message.message == platform::WM_QUIT ||
            (message.message == platform::WM_CLOSE && message.window == g_state.m_mainWindow);
    }
    return g_state.m_closedDuringStartUp;
}

namespace {
// Exists only for the call's side effect during static initialisation; nothing reads the value.
[[maybe_unused]] const bool g_testResetRegistered =
    RegisterTestReset(TestResetRank::Application, &ResetApplicationForTests);
} // namespace

void ResetApplicationForTests()
{
    // The single-instance lock lives outside this state and survives the reset.
    g_state = ApplicationState();
}
