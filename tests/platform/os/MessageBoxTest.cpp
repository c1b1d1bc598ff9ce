/*
 * Checks when a message box may open a real window and where its text goes otherwise. The first
 * test sets the display variables and the video driver for each case; the second shows boxes with
 * a recorder in place and again after it is gone.
 */
#include "platform/os/MessageBox.h"
#include "support/FakeMessageBox.h"

#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(MessageBoxTest, RealDisplayNeedsADisplayAndARealDriver)
{
    struct Case
    {
        std::optional<std::string> display;
        std::optional<std::string> wayland;
        std::optional<std::string> driver;
        bool real;
    };
    // A display named by either variable is enough, but an empty value counts as none. The dummy
    // and offscreen drivers rule out a real display even with DISPLAY set.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, false},
        {"", "", std::nullopt, false},
        {":0", std::nullopt, std::nullopt, true},
        {std::nullopt, "wayland-0", "wayland", true},
        {":0", std::nullopt, "dummy", false},
        {":0", std::nullopt, "offscreen", false},
        {":0", std::nullopt, "x11", true},
    };
    for (const Case& c : cases) {
        ScopedEnv display("DISPLAY", c.display);
        ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
        ScopedEnv driver("SDL_VIDEODRIVER", c.driver);
        EXPECT_EQ(HasRealDisplay(), c.real)
            << c.display.value_or("-") << " " << c.wayland.value_or("-") << " " << c.driver.value_or("-");
    }
}

TEST(MessageBoxTest, RecorderCapturesBoxesInOrderUntilRemoved)
{
    // Without a real display, the box shown after the recorder is gone goes to stderr as "caption:
    // text" and opens no window.
    ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
    {
        FakeMessageBox recorder;
        ShowMessageBox("Engine Error", "Engine failed to initialize.");
        ShowMessageBox("Error", "Could not initialize Direct3D.\nCheck", MessageBoxIcon::Error);
        ASSERT_EQ(recorder.GetBoxes().size(), 2u);
        EXPECT_EQ(recorder.GetBoxes()[0].caption, "Engine Error");
        EXPECT_EQ(recorder.GetBoxes()[0].text, "Engine failed to initialize.");
        EXPECT_EQ(recorder.GetBoxes()[1].icon, MessageBoxIcon::Error);
    }
    ::testing::internal::CaptureStderr();
    ShowMessageBox("RegisterClassEx Error", "Class already exists.");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "RegisterClassEx Error: Class already exists.\n");
}

} // namespace
