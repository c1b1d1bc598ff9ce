#include "support/EngineTestFixture.h"

#include "core/NamedHeap.h"
#include "core/NamedHeapManager.h"
#include "engine/app/GameApplication.h"
#include "platform/os/CrashHook.h"
#include "platform/os/QuitSignal.h"
#include "platform/os/SingleInstance.h"
#include "platform/store/StorePlatform.h"
#include "support/FakeWindow.h"
#include "support/ScopedEnv.h"

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// Records what the entry asks of the store platform.
class RecordingStore : public platform::StorePlatform {
public:
    bool Init() override
    {
        m_calls.push_back("Init");
        return true;
    }
    // Counted and not listed in m_calls, so the lists of calls stay the same however many passes
    // the loop makes.
    void RunCallbacks() override { ++m_callbackRuns; }
    void Shutdown() override { m_calls.push_back("Shutdown"); }
    void SetWarningMessageHook(WarningMessageHook hook) override { m_hook = hook; }
    void SetOverlayNotificationPosition(int position) override { m_overlayPosition = position; }
    std::string GetUserDataFolder() const override { return ""; }
    bool IsLoggedOn() const override { return true; }
    uint64_t GetUserId() const override { return 1; }
    void SetMiniDumpComment(const char* comment) override { m_comment = comment; }
    // Code and build id go into the recorded text, so code 11 with build 0 is kept as
    // "WriteMiniDump 11 0".
    bool WriteMiniDump(uint32_t code, void*, uint32_t buildId) override
    {
        m_calls.push_back("WriteMiniDump " + std::to_string(code) + " " + std::to_string(buildId));
        return m_dumpWritten;
    }
    // The path goes with the result of WriteMiniDump: empty when the dump is set to fail. The
    // crash message on stderr quotes it.
    const char* GetLastMiniDumpPath() const override { return m_dumpWritten ? "/data/crash-1-2.txt" : ""; }

    Calls m_calls;
    int m_callbackRuns = 0;
    WarningMessageHook m_hook = nullptr;
    // -1 stands for never set; a run is expected to set 1.
    int m_overlayPosition = -1;
    std::string m_comment;
    bool m_dumpWritten = true;
};

// Shared set-up for the application tests. The window and store fakes are members, so they stay
// alive as long as the test object whose addresses were given to the application.
class ApplicationTest : public EngineTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, as the lines after it change settings and service values
        // for these tests.
        EngineTest::SetUp();
        EngineSettings::FPSLock().GetValue()->SetFloat(0.0f);
        // The pointer position is a fraction of the pointer area. The full-screen activation case
        // builds on these two values: 0.25 of 1920 is 480 and 0.5 of 1080 is 540.
        m_services.m_pointerX = 0.25f;
        m_services.m_pointerY = 0.5f;
        ApplicationPlatform layers;
        layers.m_window = &m_window;
        layers.m_store = &m_store;
        SetApplicationPlatform(layers);
    }

    // Runs the application; after the first frame the messages are queued, then WM_CLOSE.
    int RunWithMessagesAfterFirstFrame(const std::vector<platform::WindowMessage>& messages)
    {
        // The hook sees the service calls as they are made. It waits for ProcessCompletedRequests,
        // and m_queued makes it act only on the first one, or a later frame would queue the
        // messages again. The marker it records is what CallsBetweenFirstFrameAndShutdown looks
        // for, so the two texts must stay the same.
        m_services.m_onCall = [this, messages](const std::string& call) {
            if (call != "AssetDatabase::ProcessCompletedRequests" || m_queued)
                return;
            m_queued = true;
            m_services.Record("-- first frame done");
            for (const platform::WindowMessage& message : messages)
                m_window.QueueMessage(message.message, message.wParam, message.lParam);
            // WM_CLOSE goes in last, so the test's own messages are handled first and the loop
            // still ends.
            m_window.QueueMessage(platform::WM_CLOSE);
        };
        return RunApplication(nullptr, nullptr, platform::SW_SHOWDEFAULT);
    }

    // The service calls between the end of the first frame and the start of shutdown.
    Calls CallsBetweenFirstFrameAndShutdown() const
    {
        const Calls& calls = m_services.GetCalls();
        Calls between;
        bool inside = false;
        // The order of the three checks matters. The shutdown call stops the loop before it is
        // added, and the marker switches adding on only after its own turn, so neither end is part
        // of the result.
        for (const std::string& call : calls) {
            if (call == "GameApplication::PreUninitialize")
                break;
            if (inside)
                between.push_back(call);
            if (call == "-- first frame done")
                inside = true;
        }
        return between;
    }

    // Compares the whole recorded text, arguments included: "ShowWindow 10" does not count
    // "ShowWindow 9".
    int CountWindowCalls(const std::string& name) const
    {
        int count = 0;
        for (const std::string& call : m_window.GetCalls())
            count += call == name ? 1 : 0;
        return count;
    }

    // The single-instance lock files go to a folder of the test's own, removed after it.
    TempFolder m_runtimeFolder;
    // Members are built in the order they are declared and destroyed in reverse. The folder above
    // has to exist before its path is put in the variable, and the variable is let go before the
    // folder is removed.
    ScopedEnv m_runtimeVariable{"XDG_RUNTIME_DIR", m_runtimeFolder.Path()};
    FakeWindow m_window;
    RecordingStore m_store;
    bool m_queued = false;
};

// The process id keeps test programs that run at the same time from taking each other's lock.
std::string UniqueMutexName(const char* tag)
{
    return std::string("Global\\{voidrunners-test-") + tag + "-" + std::to_string(getpid()) + "}";
}

TEST_F(ApplicationTest, SecondInstanceExitsAtOnceAndStartsNothing)
{
    const std::string name = UniqueMutexName("second");
    // The test plays the first copy by holding the lock itself.
    platform::SingleInstance first(name);
    ASSERT_TRUE(first.IsHeld());

    // The attempt leaves its error behind, and WinMain goes by that error. It ends with 1 before
    // it touches the window, the store or the engine.
    CreateSingleInstanceMutex(name.c_str());
    EXPECT_EQ(GetSingleInstanceMutexError(), platform::ERROR_ALREADY_EXISTS);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, platform::SW_SHOWDEFAULT), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "voidrunners: another copy of the game is already running (it holds " +
                  platform::SingleInstance::LockFilePath(name) + ")\n");
    EXPECT_TRUE(m_window.GetCalls().empty());
    EXPECT_TRUE(m_store.m_calls.empty());
    EXPECT_TRUE(m_services.GetCalls().empty());

    // The lock is free again once the first copy lets go.
    first.Close();
    // A new attempt replaces the stored error. This matters beyond this test, because a left-over
    // ERROR_ALREADY_EXISTS would also turn away later WinMain calls in the process.
    CreateSingleInstanceMutex(name.c_str());
    EXPECT_EQ(GetSingleInstanceMutexError(), 0u);
    // Lets go of the name again.
    CreateSingleInstanceMutex(UniqueMutexName("released").c_str());
}

// Signal actions and tracing belong to a whole process, so each case runs WinMain in a forked
// child and reports through the exit code. The test process keeps its own handlers.
TEST_F(ApplicationTest, CrashFilterIsInstalledOnlyWithoutADebugger)
{
    if (platform::IsDebuggerPresent())
        GTEST_SKIP() << "the tests themselves run under a debugger";
    // Child exit codes: whether SIGSEGV's action changed across WinMain, or what went wrong.
    enum { Changed = 10, Unchanged = 11, NoTracing = 12, WrongRun = 13 };
    struct Case
    {
        bool traced;
        int expected;
    };
    for (const Case c : {Case{false, Changed}, Case{true, Unchanged}}) {
        SCOPED_TRACE(c.traced ? "traced" : "not traced");
        const pid_t child = fork();
        if (child == 0) {
            // PTRACE_TRACEME makes the parent the child's tracer, which is how the child comes to
            // look as if a debugger were attached.
            if (c.traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
                _exit(NoTracing);
            struct sigaction before = {};
            // With a null new action sigaction only reads the current one, so the comparison
            // itself changes nothing.
            sigaction(SIGSEGV, nullptr, &before);
            // Start-up stops at the window class, after the hook would be in place.
            m_window.FailNextRegisterClass("Refused.");
            const int code = WinMain(nullptr, nullptr, nullptr, platform::SW_SHOWDEFAULT);
            struct sigaction after = {};
            sigaction(SIGSEGV, nullptr, &after);
            // The answer counts only if start-up got as far as the refused window class: exit code
            // 1 and exactly one box with that caption. An earlier stop would make "unchanged" mean
            // nothing.
            if (code != 1 || m_boxes.GetBoxes().size() != 1 || m_boxes.GetBoxes()[0].caption != "RegisterClassEx Error")
                _exit(WrongRun);
            // _exit leaves the child at once, without running the test framework's remaining tests
            // or the exit handlers copied from the parent.
            _exit(before.sa_sigaction != after.sa_sigaction || before.sa_flags != after.sa_flags ? Changed : Unchanged);
        }
        // Only the parent gets here. fork answers -1 on failure, and waiting on that would mean
        // waiting for any child.
        ASSERT_GT(child, 0);
        int status = 0;
        // A traced child stops at every signal it gets; let each one through.
        while (waitpid(child, &status, 0) == child && WIFSTOPPED(status))
            ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(WSTOPSIG(status))));
        ASSERT_TRUE(WIFEXITED(status));
        // Some systems forbid tracing; that says nothing about the filter, so the test is skipped
        // instead of failed.
        if (WEXITSTATUS(status) == NoTracing)
            GTEST_SKIP() << "tracing is not allowed here";
        EXPECT_EQ(WEXITSTATUS(status), c.expected);
    }
}

// One message and the window calls it should cause, in order.
struct ProcedureCase
{
    const char* name;
    uint32_t message;
    uintptr_t wParam;
    Calls windowCalls;
};

class WindowProcedureTest : public ApplicationTest, public ::testing::WithParamInterface<ProcedureCase> { };

TEST_P(WindowProcedureTest, HandlesItsMessagesAndPassesTheRestOn)
{
    const ProcedureCase& c = GetParam();
    ASSERT_TRUE(CreateMainWindow(nullptr));
    // Creating the window records calls too. Only those after this count are compared with the
    // case.
    const size_t before = m_window.GetCalls().size();

    // The procedure is called directly, without the queue or the loop, and answers 0 for all the
    // messages tried.
    EXPECT_EQ(MainWindowProc(GetMainWindow(), c.message, c.wParam, 0), 0);
    const Calls after(m_window.GetCalls().begin() + static_cast<long>(before), m_window.GetCalls().end());
    EXPECT_EQ(after, c.windowCalls);
    EXPECT_TRUE(m_services.GetCalls().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Application, WindowProcedureTest,
    ::testing::Values(ProcedureCase{"PaintValidates", platform::WM_PAINT, 0, {"ValidateRect"}},
                      ProcedureCase{"DestroyQuitsWithZero", platform::WM_DESTROY, 0, {"PostQuitMessage 0"}},
                      // The default handling of a close destroys the window, which then quits.
                      ProcedureCase{
                          "CloseGoesToTheDefault", platform::WM_CLOSE, 0, {"DestroyWindow", "PostQuitMessage 0"}}),
    [](const ::testing::TestParamInfo<ProcedureCase>& info) { return info.param.name; });

TEST_F(ApplicationTest, RunsUntilTheWindowClosesAndShutsDown)
{
    EXPECT_EQ(RunWithMessagesAfterFirstFrame({}), 0);

    // Stops the test if fewer than three calls came, since the next lines index into the list.
    ASSERT_GE(m_window.GetCalls().size(), 3u);
    EXPECT_EQ(m_window.GetCalls()[0], "RegisterWindowClass QLNVR.main");
    EXPECT_EQ(m_window.GetCalls()[1], "CreatePopupWindow QLNVR.main Void Runners 960x540");
    // 10 is the value of SW_SHOWDEFAULT, passed through from the entry's show argument.
    EXPECT_EQ(m_window.GetCalls()[2], "ShowWindow 10");
    EXPECT_EQ(m_window.GetCalls().back(), "ReleaseCursorClip");
    EXPECT_TRUE(IsApplicationRunning());

    EXPECT_EQ(m_store.m_calls, (Calls{"Init", "Shutdown"}));
    EXPECT_EQ(m_store.m_hook, &IgnoreStoreWarning);
    EXPECT_EQ(m_store.m_overlayPosition, 1);
    // Once per pass: the frame, WM_CLOSE, WM_QUIT.
    EXPECT_EQ(m_store.m_callbackRuns, 3);

    // Three passes but one frame: a pass that takes a message from the queue does not run a frame
    // as well.
    EXPECT_EQ(GetEngine().GetFrameCounter(), 1u);
    EXPECT_EQ(m_services.GetCalls().back(), "Renderer::ShutdownGraphics");
}

TEST_F(ApplicationTest, FrameReturningFalseEndsTheLoopWithMessagesQueued)
{
    // Runs inside the frame's scene update. The quit request makes that frame the last, and the
    // paint message queued next to it has to stay in the queue: one is still pending afterwards.
    m_services.m_onSceneUpdate = [this] {
        m_window.QueueMessage(platform::WM_PAINT);
        Engine::Instance().RequestQuit();
    };
    EXPECT_EQ(RunApplication(nullptr, nullptr, platform::SW_SHOWDEFAULT), 0);

    EXPECT_EQ(GetEngine().GetFrameCounter(), 1u);
    EXPECT_EQ(m_window.GetPendingMessageCount(), 1u);
    // No WM_CLOSE was queued in this run, so the single CloseWindow comes from the way out of the
    // loop.
    EXPECT_EQ(CountWindowCalls("CloseWindow"), 1);
    EXPECT_EQ(m_services.GetCalls().back(), "Renderer::ShutdownGraphics");
}

// Where the signal comes and how many frames should have completed by the end.
struct QuitSignalCase
{
    const char* name;
    const char* signalledAt; // the service call during which the signal comes
    uint32_t frames;
};

class QuitSignalRunTest : public ApplicationTest, public ::testing::WithParamInterface<QuitSignalCase> {
protected:
    void TearDown() override
    {
        // The received signal is process-wide state. If it stayed set, a later run in the same
        // process would see a quit request at its start.
        platform::ResetQuitSignalForTests();
        ApplicationTest::TearDown();
    }
};

TEST_P(QuitSignalRunTest, EndsTheGameCleanly)
{
    const QuitSignalCase& c = GetParam();
    // The handlers have to be in place before the signal is raised, as SIGTERM's default action
    // would end the test program.
    ASSERT_TRUE(platform::InstallQuitSignalHandlers());
    m_services.m_onCall = [&c](const std::string& call) {
        // raise returns only after the handler has run, so the signal falls exactly within the
        // named service call. The check for 0 keeps it to one signal if that call comes again.
        if (call == c.signalledAt && platform::GetQuitSignal() == 0)
            raise(SIGTERM);
    };
    EXPECT_EQ(RunApplication(nullptr, nullptr, platform::SW_SHOWDEFAULT), 0);
    EXPECT_EQ(GetEngine().GetFrameCounter(), c.frames);
    EXPECT_EQ(m_services.GetCalls().back(), "Renderer::ShutdownGraphics");
    EXPECT_EQ(m_store.m_calls.back(), "Shutdown");
}

// A signal during start-up lets no frame begin, yet the run still shuts the renderer and the store
// down and answers 0.
INSTANTIATE_TEST_SUITE_P(Application, QuitSignalRunTest,
                         ::testing::Values(QuitSignalCase{"DuringStartUp", "AssetDatabase::LoadSector Engine", 0},
                                           // The frame under way completes; no other starts.
                                           QuitSignalCase{"DuringAFrame", "SceneManager::Update", 1}),
                         [](const ::testing::TestParamInfo<QuitSignalCase>& info) { return info.param.name; });

// A run that asked for no window (VR_HEADLESS=1, or a video driver that shows none) runs and
// says nothing about it; VR_VERBOSE=1 has it say so.
struct HeadlessRunCase
{
    const char* name;
    // An empty optional leaves the variable unset, which is a different case from setting it to
    // "0".
    std::optional<std::string> headless;
    std::optional<std::string> driver;
    std::optional<std::string> verbose;
    const char* reason;
    const char* expectedStderr;
};

class HeadlessRunTest : public ApplicationTest, public ::testing::WithParamInterface<HeadlessRunCase> { };

TEST_P(HeadlessRunTest, SaysOnlyWhatItWasAskedTo)
{
    const HeadlessRunCase& c = GetParam();
    ScopedEnv headless("VR_HEADLESS", c.headless);
    ScopedEnv driver("SDL_VIDEODRIVER", c.driver);
    ScopedEnv verbose("VR_VERBOSE", c.verbose);
    // The fake window is told why there is no display, so no real video driver is involved and the
    // variables only show whether the user asked for it.
    m_window.SetNoDisplayReason(c.reason);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunWithMessagesAfterFirstFrame({}), 0);
    // Compares all of stderr, so any additional line fails the case as well.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expectedStderr);
}

// The first three cases ask for no window in different ways and stay silent; VR_VERBOSE set to "0"
// is as quiet as not setting it. Only "1" brings the line out.
INSTANTIATE_TEST_SUITE_P(
    Application, HeadlessRunTest,
    ::testing::Values(HeadlessRunCase{"DummyDriver", std::nullopt, "dummy", std::nullopt,
                                      "the video driver \"dummy\" shows no window", ""},
                      HeadlessRunCase{"OffscreenDriver", std::nullopt, "offscreen", "0",
                                      "the video driver \"offscreen\" shows no window", ""},
                      HeadlessRunCase{"HeadlessVariable", "1", std::nullopt, std::nullopt,
                                      "the video driver \"offscreen\" shows no window", ""},
                      HeadlessRunCase{
                          "Verbose", "1", std::nullopt, "1", "the video driver \"offscreen\" shows no window",
                          "voidrunners: no display: the video driver \"offscreen\" shows no window; the game runs "
                          "without a visible window\n"}),
    [](const ::testing::TestParamInfo<HeadlessRunCase>& info) { return info.param.name; });

TEST_F(ApplicationTest, NoDisplayNobodyAskedForEndsTheGameWithOneLine)
{
    // Both variables are cleared whatever the machine running the tests has set. The reason is the
    // same as in the headless cases, but as nobody asked for it the run ends with 1.
    ScopedEnv driver("SDL_VIDEODRIVER", std::nullopt);
    ScopedEnv headless("VR_HEADLESS", std::nullopt);
    m_window.SetNoDisplayReason("the video driver \"offscreen\" shows no window");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunApplication(nullptr, nullptr, platform::SW_SHOWDEFAULT), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "voidrunners: no display: the video driver \"offscreen\" shows no window; the game ends "
              "(VR_HEADLESS=1 runs it without a visible window)\n");
    EXPECT_TRUE(m_services.CallsStartingWith("AssetDatabase::LoadSector").empty()) << "the engine never starts";
    EXPECT_EQ(CountWindowCalls("ShowWindow 10"), 0);
}

TEST_F(ApplicationTest, EngineFailureShowsItsBoxAndShutsNothingDown)
{
    // Two failures are needed because start-up tries the device a second time, at 640 x 480. With
    // only one the game would go on.
    m_services.m_initDeviceFailures = 2;
    EXPECT_EQ(RunApplication(nullptr, nullptr, platform::SW_SHOWDEFAULT), 1);

    // The engine's own box is the second one, so the count is checked before it is indexed.
    ASSERT_EQ(m_boxes.GetBoxes().size(), 2u);
    EXPECT_EQ(m_boxes.GetBoxes()[1].caption, "Engine Error");
    EXPECT_EQ(m_boxes.GetBoxes()[1].text, "Engine failed to initialize.");
    EXPECT_FALSE(IsApplicationRunning());
    EXPECT_EQ(CountWindowCalls("ShowWindow 10"), 0);
    // The engine did not start, so there is nothing to shut down and the renderer's shutdown must
    // not be called.
    EXPECT_TRUE(m_services.CallsStartingWith("Renderer::ShutdownGraphics").empty());
}

TEST_F(ApplicationTest, AWindowClosedFromOutsideWhileTheDeviceIsMadeEndsTheGameQuietly)
{
    // The window layer queues WM_CLOSE for a window destroyed from outside; the device fails with it.
    m_services.m_initDeviceFailures = 2;
    // The close message arrives during the first InitDevice, so the failure that follows is taken
    // as the user's wish to leave: exit code 0, no box and no second try.
    m_services.m_onCall = [this](const std::string& call) {
        if (call == "Renderer::InitDevice")
            m_window.QueueMessage(platform::WM_CLOSE);
    };
    // Kept for comparison after the run, because a fallback to 640 x 480 would show up in this
    // setting.
    const int width = EngineSettings::ScreenWidth().GetInt();
    EXPECT_EQ(RunApplication(nullptr, nullptr, platform::SW_SHOWDEFAULT), 0);

    EXPECT_TRUE(m_boxes.GetBoxes().empty());
    EXPECT_EQ(m_services.m_initDeviceModes.size(), 1u) << "no second try at 640 x 480";
    EXPECT_EQ(EngineSettings::ScreenWidth().GetInt(), width);
    EXPECT_FALSE(IsApplicationRunning());
    EXPECT_EQ(CountWindowCalls("ShowWindow 10"), 0);
}

struct WindowFailureCase
{
    const char* name;
    bool failRegister;
    const char* caption;
};

class WindowFailureTest : public ApplicationTest, public ::testing::WithParamInterface<WindowFailureCase> { };

// Either failing step ends the run with 1 and one box. The text is the system's, and only the
// caption tells which of the two calls failed. No engine service has been called by then.
TEST_P(WindowFailureTest, ShowsTheSystemTextAndExitsWith1)
{
    const WindowFailureCase& c = GetParam();
    if (c.failRegister)
        m_window.FailNextRegisterClass("The class exists.");
    else
        m_window.FailNextCreateWindow("The class exists.");

    EXPECT_EQ(RunApplication(nullptr, nullptr, platform::SW_SHOWDEFAULT), 1);
    ASSERT_EQ(m_boxes.GetBoxes().size(), 1u);
    EXPECT_EQ(m_boxes.GetBoxes()[0].caption, c.caption);
    EXPECT_EQ(m_boxes.GetBoxes()[0].text, "The class exists.");
    EXPECT_TRUE(m_services.GetCalls().empty());
}

INSTANTIATE_TEST_SUITE_P(Application, WindowFailureTest,
                         ::testing::Values(WindowFailureCase{"Register", true, "RegisterClassEx Error"},
                                           WindowFailureCase{"Create", false, "CreateWindowEx Error"}),
                         [](const ::testing::TestParamInfo<WindowFailureCase>& info) { return info.param.name; });

// Deactivating, activating, minimising and the end of a move all arrive before any engine runs.
// None of them may reach a service or release the cursor. The window handle 1 is just a number, as
// no window was created.
TEST_F(ApplicationTest, ActivationBeforeTheEngineRunsIsIgnored)
{
    SetApplicationActive(false);
    SetApplicationActive(true);
    MainWindowProc(1, platform::WM_SIZE, platform::SIZE_MINIMIZED, 0);
    MainWindowProc(1, platform::WM_EXITSIZEMOVE, 0, 0);
    EXPECT_TRUE(m_services.GetCalls().empty());
    EXPECT_EQ(CountWindowCalls("ReleaseCursorClip"), 0);
}

// The calls that going inactive causes, in order. The lists are compared element by element, so a
// changed order fails just like a missing call.
const Calls Deactivation = {
    "SceneManager::Pause 1 0",
    "Renderer::SetInactive 1",
    "InputManager::SetSuspended 1",
    "SoundManager::MuteAllSounds 1",
};

// The calls that coming back causes. The mouse button binding has to stay last in this list,
// because the full-screen case cuts off the last entry to put the pointer call in front of it.
const Calls Activation = {
    "Renderer::MarkDeviceNotReady", "SceneManager::Pause 0 0",       "Renderer::SetInactive 0",
    "InputManager::SetSuspended 0", "SoundManager::MuteAllSounds 0", "InputActionRegistry::BindMouseSelectButton 0",
};

// Puts lists of calls one after the other, so a case can be built from the two lists above and
// lines of its own.
Calls Join(std::initializer_list<Calls> parts)
{
    Calls joined;
    for (const Calls& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// The messages to queue after the first frame and what they should cause up to the start of
// shutdown.
struct ActivationCase
{
    const char* name;
    bool fullscreen;
    std::vector<platform::WindowMessage> messages;
    Calls expected;
    int cursorReleases; // during the messages
};

class ActivationTest : public ApplicationTest, public ::testing::WithParamInterface<ActivationCase> { };

platform::WindowMessage Message(uint32_t message, uintptr_t wParam = 0)
{
    platform::WindowMessage m;
    m.message = message;
    m.wParam = wParam;
    return m;
}

TEST_P(ActivationTest, PausesAndResumesInOrder)
{
    const ActivationCase& c = GetParam();
    // Full screen is read from the fake services and decides whether WM_ACTIVATEAPP has an effect.
    m_services.m_fullscreen = c.fullscreen;

    EXPECT_EQ(RunWithMessagesAfterFirstFrame(c.messages), 0);
    EXPECT_EQ(CallsBetweenFirstFrameAndShutdown(), c.expected);
    // Shutdown releases the cursor once more.
    EXPECT_EQ(CountWindowCalls("ReleaseCursorClip"), c.cursorReleases + 1);
}

// Minimising gives the four deactivation calls and one cursor release; restoring gives the six
// activation calls. Maximising only activates, and size type 3 adds nothing. WM_ACTIVATEAPP is
// ignored in a window. In full screen the pointer position is read before the pause and written
// back after the sounds return, just before the button is bound, so the expected list is the usual
// ten calls with one more at the front and one more next to last.
INSTANTIATE_TEST_SUITE_P(
    Application, ActivationTest,
    ::testing::Values(ActivationCase{"MinimiseAndRestore",
                                     false,
                                     {Message(platform::WM_SIZE, platform::SIZE_MINIMIZED),
                                      Message(platform::WM_SIZE, platform::SIZE_RESTORED)},
                                     Join({Deactivation, Activation}),
                                     1},
                      ActivationCase{
                          "MaximiseActivatesOtherSizesDoNothing",
                          false,
                          {Message(platform::WM_SIZE, platform::SIZE_MAXIMIZED), Message(platform::WM_SIZE, 3)},
                          Activation,
                          0},
                      ActivationCase{"MoveDeactivatesUntilItEnds",
                                     false,
                                     {Message(platform::WM_ENTERSIZEMOVE), Message(platform::WM_EXITSIZEMOVE)},
                                     Join({Deactivation, Activation}),
                                     1},
                      ActivationCase{"ActivateAppInAWindowDoesNothing",
                                     false,
                                     {Message(platform::WM_ACTIVATEAPP, 0), Message(platform::WM_ACTIVATEAPP, 1)},
                                     {},
                                     0},
                      ActivationCase{"ActivateAppInFullScreen",
                                     true,
                                     {Message(platform::WM_ACTIVATEAPP, 0), Message(platform::WM_ACTIVATEAPP, 1)},
                                     Join({{"InputManager::GetPointerPosition 4 -1 19"},
                                           Deactivation,
                                           {Activation.begin(), Activation.end() - 1},
                                           {"InputManager::SetPointerPosition 4 -1 480 540",
                                            "InputActionRegistry::BindMouseSelectButton 0"}}),
                                     1}),
    [](const ::testing::TestParamInfo<ActivationCase>& info) { return info.param.name; });

TEST_F(ApplicationTest, FullScreenActivationRestoresTheWindowAndFollowsSwappedButtons)
{
    m_services.m_fullscreen = true;
    m_services.m_pointerX = 0.5f;
    m_services.m_pointerY = 0.999f;
    // The area runs from 100 to 1380, which is 1280 wide. The position set is relative to its left
    // edge: half of the width gives 640, not 740.
    m_services.m_pointerRect = {100, 0, 1380, 720};
    m_window.SetMouseButtonsSwapped(true);

    EXPECT_EQ(
        RunWithMessagesAfterFirstFrame({Message(platform::WM_ACTIVATEAPP, 0), Message(platform::WM_ACTIVATEAPP, 1)}),
        0);
    const Calls calls = CallsBetweenFirstFrameAndShutdown();
    // Guards the index two from the end.
    ASSERT_GE(calls.size(), 2u);
    // Truncated toward zero: 1280 * 0.5 and 720 * 0.999 = 719.28.
    EXPECT_EQ(calls[calls.size() - 2], "InputManager::SetPointerPosition 4 -1 640 719");
    // With swapped buttons the select action is bound to button 1; the cases above, without the
    // swap, bind 0.
    EXPECT_EQ(calls.back(), "InputActionRegistry::BindMouseSelectButton 1");
    // 9 is SW_RESTORE: coming back in full screen also restores the window, once.
    EXPECT_EQ(CountWindowCalls("ShowWindow 9"), 1);
}

// A game object with names and arenas of its own for the crash comment.
class NamedGame : public GameApplication {
public:
    // The arenas get sizes but null memory, since the crash comment only prints figures. All the
    // numbers differ, so a mixed-up pair shows: the game arena prints as 10/1000 and 20/5000, the
    // level arena as 1/2 and 3/4.
    NamedGame()
    {
        GetGameArena().Init(nullptr, 1000, nullptr, 5000);
        GetGameArena().SetUsed(10);
        GetGameArena().SetOverflowUsed(20);
        GetLevelArena().Init(nullptr, 2, nullptr, 4);
        GetLevelArena().SetUsed(1);
        GetLevelArena().SetOverflowUsed(3);
    }
    const char* GetDatabaseName() const override { return "Campaign"; }
    const char* GetMissionName() const override { return "Mission3"; }
    const char* GetCheckpointName() const override { return "Checkpoint2"; }
};

// Builds the heap part of the expected comment from the heaps that exist in this process, one line
// for each as "name used/total". The test therefore does not depend on which heaps there are.
std::string HeapLines()
{
    std::string lines;
    NamedHeapManager& heaps = NamedHeapManager::Instance();
    for (int32_t i = 0; i < heaps.GetHeapCount(); ++i) {
        NamedHeap* heap = heaps.GetHeap(i);
        lines += std::string(heap->GetName()) + " " + std::to_string(heap->GetUsedBytes()) + "/" +
            std::to_string(heap->GetTotalBytes()) + "\n";
    }
    return lines;
}

// The head is the part of the comment before the heap lines.
struct CrashCommentCase
{
    const char* name;
    bool isGame;
    const char* head;
};

class CrashCommentTest : public ApplicationTest, public ::testing::WithParamInterface<CrashCommentCase> { };

TEST_P(CrashCommentTest, DescribesTheGameAndEveryHeap)
{
    const CrashCommentCase& c = GetParam();
    NamedGame game;
    m_slots.Install(&ServiceTable::m_game, &game);
    // This setting decides whether the line for the game arena is written; the names, EngineDB and
    // level lines stay either way.
    EngineSettings::IsGame().GetValue()->SetBool(c.isGame);

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(CrashFilter(11, nullptr), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "voidrunners: the game crashed (code 11); crash report written to /data/crash-1-2.txt\n");
    // Read after the filter has run and compared with what the filter wrote, so the test expects
    // the heap figures not to change in between.
    const std::string heapLines = HeapLines();
    ASSERT_FALSE(heapLines.empty());
    EXPECT_EQ(m_store.m_comment, std::string(c.head) + heapLines);
    // The dump is the only recorded store call: the filter works without an Init before it.
    EXPECT_EQ(m_store.m_calls, (Calls{"WriteMiniDump 11 0"}));
}

// The two heads differ only in the "Game CPU" line. EngineDB shows 0/0 because the test gives that
// arena no sizes.
INSTANTIATE_TEST_SUITE_P(
    Application, CrashCommentTest,
    ::testing::Values(CrashCommentCase{"Game", true,
                                       "Minidump comment: Voidrunners.exe\n"
                                       "Database = Campaign, Mission = Mission3, Checkpoint = Checkpoint2\n"
                                       "EngineDB CPU = 0/0, GPU = 0/0\n"
                                       "Game CPU = 10/1000, GPU = 20/5000\n"
                                       "Level CPU = 1/2, GPU = 3/4\n"},
                      CrashCommentCase{"NoGame", false,
                                       "Minidump comment: Voidrunners.exe\n"
                                       "Database = Campaign, Mission = Mission3, Checkpoint = Checkpoint2\n"
                                       "EngineDB CPU = 0/0, GPU = 0/0\n"
                                       "Level CPU = 1/2, GPU = 3/4\n"}),
    [](const ::testing::TestParamInfo<CrashCommentCase>& info) { return info.param.name; });

TEST_F(ApplicationTest, CrashCommentStaysWithinItsBuffer)
{
    // A mission name long enough to fill the comment on its own.
    class LongNamedGame : public GameApplication {
    public:
        const char* GetMissionName() const override { return m_name.c_str(); }
        std::string m_name = std::string(2000, 'm');
    } game;
    // The filter reads the names through the service slot, so the game has to be installed there
    // before the crash.
    m_slots.Install(&ServiceTable::m_game, &game);

    EXPECT_EQ(CrashFilter(6, nullptr), 1);
    // 1023 characters and the closing null fill 1024 bytes. The 2000-character name is cut and the
    // dump is still written, with no room left for the heap lines.
    EXPECT_EQ(m_store.m_comment.size(), 1023u);
    EXPECT_EQ(m_store.m_calls, (Calls{"WriteMiniDump 6 0"}));
}

TEST_F(ApplicationTest, CrashFilterSaysWhenNoReportCouldBeWritten)
{
    // The dump now fails and the path is empty. The filter still answers 1, and its message says
    // so instead of naming a file.
    m_store.m_dumpWritten = false;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(CrashFilter(11, nullptr), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "voidrunners: the game crashed (code 11); no crash report could be written\n");
}

} // namespace
