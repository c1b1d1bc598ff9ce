#include "platform/window/SdlWindow.h"
#include "platform/window/XErrorGuard.h"
#include "support/FakeWindow.h"
#include "support/ScopedEnv.h"

#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Both window systems must behave alike where the entry point relies on them.
template <typename System> class WindowSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        m_system = std::make_unique<System>();
    }

    // Registers "QLNVR.main" with a procedure that logs messages, quits on WM_DESTROY
    // and hands the rest to the default procedure.
    WindowHandle MakeMainWindow()
    {
        WindowClass windowClass;
        windowClass.name = "QLNVR.main";
        windowClass.procedure = [this](WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
            m_received.push_back(message);
            if (message == WM_DESTROY) {
                m_system->PostQuitMessage(0);
                return intptr_t{0};
            }
            return m_system->DefaultWindowProc(window, message, wParam, lParam);
        };
        EXPECT_TRUE(m_system->RegisterWindowClass(windowClass));
        return m_system->CreatePopupWindow("QLNVR.main", "Void Runners", 960, 540);
    }

    std::unique_ptr<System> m_system;
    std::vector<uint32_t> m_received;
};

using WindowSystems = ::testing::Types<SdlWindow, FakeWindow>;
TYPED_TEST_SUITE(WindowSystemTest, WindowSystems);

TYPED_TEST(WindowSystemTest, ClassNamesMustBeNewAndRegistered)
{
    auto& system = *this->m_system;
    EXPECT_EQ(system.CreatePopupWindow("QLNVR.main", "Void Runners", 960, 540), kNoWindow);
    EXPECT_FALSE(system.GetLastErrorText().empty());
    ASSERT_NE(this->MakeMainWindow(), kNoWindow);
    WindowClass again{"QLNVR.main", [](WindowHandle, uint32_t, uintptr_t, intptr_t) { return intptr_t{0}; }};
    EXPECT_FALSE(system.RegisterWindowClass(again));
    EXPECT_FALSE(system.RegisterWindowClass(WindowClass{"", again.procedure}));
}

TYPED_TEST(WindowSystemTest, WindowIsHiddenUntilShownAtItsClientSize)
{
    auto& system = *this->m_system;
    const WindowHandle window = this->MakeMainWindow();
    ASSERT_NE(window, kNoWindow);
    EXPECT_FALSE(system.IsWindowVisible(window));
    int width = 0;
    int height = 0;
    ASSERT_TRUE(system.GetClientSize(window, width, height));
    EXPECT_EQ(width, 960);
    EXPECT_EQ(height, 540);
    EXPECT_FALSE(system.ShowWindow(window, SW_SHOWDEFAULT));
    EXPECT_TRUE(system.IsWindowVisible(window));
    EXPECT_TRUE(system.ShowWindow(window, SW_SHOWDEFAULT));
    EXPECT_FALSE(system.AreMouseButtonsSwapped());
}

TYPED_TEST(WindowSystemTest, CloseDestroysTheWindowAndEndsTheLoop)
{
    auto& system = *this->m_system;
    const WindowHandle window = this->MakeMainWindow();
    ASSERT_NE(window, kNoWindow);
    WindowMessage drained;
    while (system.PeekMessage(drained)) {
    }
    this->m_received.clear();

    EXPECT_EQ(system.DispatchMessage(WindowMessage{window, WM_CLOSE, 0, 0}), 0);
    EXPECT_EQ(this->m_received, (std::vector<uint32_t>{WM_CLOSE, WM_DESTROY}));
    WindowMessage message;
    ASSERT_TRUE(system.PeekMessage(message));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 0u);
    EXPECT_FALSE(system.PeekMessage(message));
    // The window is gone: nothing more reaches its procedure.
    EXPECT_FALSE(system.DestroyWindow(window));
    EXPECT_EQ(system.DispatchMessage(WindowMessage{window, WM_CLOSE, 0, 0}), 0);
    EXPECT_EQ(this->m_received.size(), 2u);
}

TYPED_TEST(WindowSystemTest, QuitCarriesItsExitCodeAndComesFirst)
{
    auto& system = *this->m_system;
    ASSERT_NE(this->MakeMainWindow(), kNoWindow);
    system.PostQuitMessage(3);
    WindowMessage message;
    ASSERT_TRUE(system.PeekMessage(message));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 3u);
    EXPECT_EQ(system.DispatchMessage(message), 0);
}

TEST(FakeWindowTest, InjectedFailuresReportTheirTextOnce)
{
    FakeWindow system;
    WindowClass windowClass{"QLNVR.main", [](WindowHandle, uint32_t, uintptr_t, intptr_t) { return intptr_t{0}; }};
    system.FailNextRegisterClass("Access is denied.");
    EXPECT_FALSE(system.RegisterWindowClass(windowClass));
    EXPECT_EQ(system.GetLastErrorText(), "Access is denied.");
    EXPECT_TRUE(system.RegisterWindowClass(windowClass));
    system.FailNextCreateWindow("Not enough memory.");
    EXPECT_EQ(system.CreatePopupWindow("QLNVR.main", "Void Runners", 960, 540), kNoWindow);
    EXPECT_EQ(system.GetLastErrorText(), "Not enough memory.");
    EXPECT_NE(system.CreatePopupWindow("QLNVR.main", "Void Runners", 960, 540), kNoWindow);
}

class SdlWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        WindowClass windowClass{"QLNVR.main", [this](WindowHandle window, uint32_t message, uintptr_t w, intptr_t l) {
                                    return m_system.DefaultWindowProc(window, message, w, l);
                                }};
        ASSERT_TRUE(m_system.RegisterWindowClass(windowClass));
        m_window = m_system.CreatePopupWindow("QLNVR.main", "Void Runners", 960, 540);
        ASSERT_NE(m_window, kNoWindow) << m_system.GetLastErrorText();
        m_system.ShowWindow(m_window, SW_SHOWDEFAULT);
        WindowMessage drained;
        while (m_system.PeekMessage(drained)) {
        }
    }

    void PushWindowEvent(uint8_t event, WindowHandle window)
    {
        SDL_Event sdlEvent{};
        sdlEvent.type = SDL_WINDOWEVENT;
        sdlEvent.window.windowID = window;
        sdlEvent.window.event = event;
        ASSERT_EQ(SDL_PushEvent(&sdlEvent), 1);
    }

    SdlWindow m_system;
    WindowHandle m_window = kNoWindow;
};

TEST_F(SdlWindowTest, WindowIsBorderless)
{
    SDL_Window* window = SDL_GetWindowFromID(m_window);
    ASSERT_NE(window, nullptr);
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS, 0u);
}

// The dummy driver's display is 1024 x 768.
TEST_F(SdlWindowTest, AResizeKeepsTheWindowOnItsDisplay)
{
    SDL_Window* window = SDL_GetWindowFromID(m_window);
    ASSERT_NE(window, nullptr);
    SDL_Rect display;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(window), &display), 0);
    ASSERT_EQ(display.w, 1024);
    ASSERT_EQ(display.h, 768);
    struct Case
    {
        int x, y, width, height;
        int expectedX, expectedY;
    };
    const Case cases[] = {
        {32, 114, 1000, 700, 24, 68}, // centred at 960 x 540, grown past the right and bottom
        {10, 10, 500, 400, 10, 10}, // still inside
        {100, 50, 1280, 720, 0, 48}, // wider than the display: its left edge
        {900, 700, 100, 50, 900, 700}, // shrunk
    };
    for (const Case& c : cases) {
        SDL_SetWindowSize(window, 960, 540);
        SDL_SetWindowPosition(window, c.x, c.y);
        ResizeWindowOnDisplay(window, c.width, c.height);
        int x = -1;
        int y = -1;
        int width = 0;
        int height = 0;
        SDL_GetWindowPosition(window, &x, &y);
        SDL_GetWindowSize(window, &width, &height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(x, c.expectedX) << c.width << " x " << c.height << " at " << c.x << ", " << c.y;
        EXPECT_EQ(y, c.expectedY) << c.width << " x " << c.height << " at " << c.x << ", " << c.y;
    }
}

TEST_F(SdlWindowTest, WindowEventsBecomeWindowMessages)
{
    struct Case
    {
        uint8_t event;
        uint32_t message;
        uintptr_t wParam;
    };
    const Case cases[] = {
        {SDL_WINDOWEVENT_MINIMIZED, WM_SIZE, SIZE_MINIMIZED},
        {SDL_WINDOWEVENT_RESTORED, WM_SIZE, SIZE_RESTORED},
        {SDL_WINDOWEVENT_MAXIMIZED, WM_SIZE, SIZE_MAXIMIZED},
        {SDL_WINDOWEVENT_FOCUS_GAINED, WM_ACTIVATEAPP, 1},
        {SDL_WINDOWEVENT_FOCUS_LOST, WM_ACTIVATEAPP, 0},
        {SDL_WINDOWEVENT_EXPOSED, WM_PAINT, 0},
        {SDL_WINDOWEVENT_CLOSE, WM_CLOSE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.event));
        PushWindowEvent(c.event, m_window);
        WindowMessage message;
        ASSERT_TRUE(m_system.PeekMessage(message));
        EXPECT_EQ(message.window, m_window);
        EXPECT_EQ(message.message, c.message);
        EXPECT_EQ(message.wParam, c.wParam);
        EXPECT_FALSE(m_system.PeekMessage(message));
    }
}

TEST_F(SdlWindowTest, QuitRequestBecomesCloseAndForeignWindowsAreIgnored)
{
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST, m_window + 1000);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    WindowMessage message;
    ASSERT_TRUE(m_system.PeekMessage(message));
    EXPECT_EQ(message.window, m_window);
    EXPECT_EQ(message.message, WM_CLOSE);
    EXPECT_FALSE(m_system.PeekMessage(message));
}

TEST_F(SdlWindowTest, PaintWaitsForOtherMessagesAndValidateDropsIt)
{
    PushWindowEvent(SDL_WINDOWEVENT_EXPOSED, m_window);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED, m_window);
    WindowMessage message;
    ASSERT_TRUE(m_system.PeekMessage(message));
    EXPECT_EQ(message.message, WM_ACTIVATEAPP);
    EXPECT_TRUE(m_system.ValidateRect(m_window));
    EXPECT_FALSE(m_system.PeekMessage(message));
}

TEST_F(SdlWindowTest, ProcedureDestroyingItsWindowAgainIsRefused)
{
    int destroys = 0;
    WindowClass windowClass{"Again", [&](WindowHandle window, uint32_t message, uintptr_t, intptr_t) {
                                if (message == WM_DESTROY && ++destroys == 1) {
                                    EXPECT_FALSE(m_system.DestroyWindow(window));
                                }
                                return intptr_t{0};
                            }};
    ASSERT_TRUE(m_system.RegisterWindowClass(windowClass));
    const WindowHandle window = m_system.CreatePopupWindow("Again", "Again", 64, 64);
    ASSERT_NE(window, kNoWindow);
    EXPECT_TRUE(m_system.DestroyWindow(window));
    EXPECT_EQ(destroys, 1);
}

TEST_F(SdlWindowTest, AnOffscreenDriverIsNamedAsTheReasonForNoDisplay)
{
    EXPECT_EQ(m_system.GetNoDisplayReason(), "the video driver \"dummy\" shows no window");
}

// A display that does not open falls to a driver that shows nothing; the reason says why X11 failed.
TEST(SdlWindowDisplayTest, ANamedDisplayThatDoesNotOpenSaysWhyInTheReason)
{
    std::string reason;
    {
        ScopedEnv driver("SDL_VIDEODRIVER", std::nullopt);
        ScopedEnv display("DISPLAY", ":4093");
        SdlWindow system;
        ASSERT_TRUE(system.RegisterWindowClass(
            {"Nowhere", [](WindowHandle, uint32_t, uintptr_t, intptr_t) { return intptr_t{0}; }}));
        if (system.CreatePopupWindow("Nowhere", "Nowhere", 64, 64) != kNoWindow)
            reason = system.GetNoDisplayReason();
    }
    if (reason.empty())
        GTEST_SKIP() << "no video driver here works without a display";
    EXPECT_THAT(reason, ::testing::StartsWith("the video driver \""));
    EXPECT_THAT(reason, ::testing::HasSubstr("shows no window: the display \":4093\" did not open ("));
}

class SdlWindowXErrorTest : public SdlWindowTest {
protected:
    void TearDown() override { ResetXErrorsForTests(); }
};

TEST_F(SdlWindowXErrorTest, ALostConnectionClosesEveryWindowAndTheDisplayIsLeftAlone)
{
    RecordXConnectionLost();
    WindowMessage message;
    ASSERT_TRUE(m_system.PeekMessage(message));
    EXPECT_EQ(message.window, m_window);
    EXPECT_EQ(message.message, WM_CLOSE);
    m_system.DispatchMessage(message);
    EXPECT_FALSE(m_system.IsWindowVisible(m_window));

    // Nothing is read from the display any more.
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED, m_window);
    EXPECT_FALSE(m_system.PeekMessage(message));
    SDL_FlushEvent(SDL_WINDOWEVENT);
    // The window layer never stops video on a lost display; the dummy one is stopped here.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(SdlWindowXErrorTest, AFailedRequestOnAnotherResourceIsReportedAndIgnored)
{
    RecordXError(0x1234, 3, 2);
    ::testing::internal::CaptureStderr();
    WindowMessage message;
    EXPECT_FALSE(m_system.PeekMessage(message));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                ::testing::HasSubstr("X error 3 on request 2 for 0x1234 ignored\n"));
    EXPECT_TRUE(m_system.IsWindowVisible(m_window));
}

} // namespace
