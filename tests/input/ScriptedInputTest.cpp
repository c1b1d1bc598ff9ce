/*
 * Checks the path from a text input script to the state the game reads.
 * KeyboardDevice::FindScanCode turns key names into scan codes and is handed to the script parser
 * as a callback. A backend then plays the parsed script one frame at a time, and either an
 * InputManager or the test itself polls it. What is read on a frame is compared with what the
 * script should give for that frame.
 */
#include "input/InputManager.h"
#include "input/KeyboardDevice.h"
#include "platform/input/InputScript.h"
#include "platform/input/ScriptedInputBackend.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace K = platform::KeyCode;

constexpr int32_t MouseButton1 = 20;
constexpr int32_t ScriptedInputPadA = 3;
constexpr int32_t ScriptedInputLeftStick = 1;

TEST(ScriptedInputTest, KeyNamesGiveTheScanCodesOfTheirKeys)
{
    // Letter case does not matter, but the whole name must match: "space" and "SPACE" give the
    // same code, while "spacebar" gives 0, the answer for a name that is no key.
    const struct
    {
        const char* name;
        uint8_t code;
    } cases[] = {
        {"a", K::A},
        {"Z", K::Z},
        {"0", K::Digit0},
        {"space", K::Space},
        {"SPACE", K::Space},
        {"lshft", K::LeftShift},
        {"enter", K::Return},
        {"esc", K::Escape},
        {"up", K::Up},
        {"f12", K::F12},
        {"num0", K::Keypad0},
        {"numenter", K::KeypadEnter},
        {"/", K::Slash},
        {"b1", 0},
        {"pad1", 0},
        {"spacebar", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyboardDevice::FindScanCode(c.name), c.code) << c.name;
        if (c.code != 0) {
            // Only real codes are asked for a key id, since 0 stands for no key.
            EXPECT_NE(KeyboardDevice::GetKeyId(c.code), 0) << c.name;
        }
    }
    EXPECT_EQ(KeyboardDevice::FindScanCode(nullptr), 0);
}

// The example flight played frame by frame into the input manager, as the game polls it.
TEST(ScriptedInputTest, TheInputManagerSeesTheScriptsEventsOnTheirFrames)
{
    platform::InputScript script;
    ASSERT_TRUE(script.Load(VR_EXAMPLE_INPUT, &KeyboardDevice::FindScanCode))
        << script.GetErrorLine() << ": " << script.GetError();
    platform::ScriptedInputBackend backend;
    backend.Play(script);
    InputManager manager;
    manager.SetBackend(&backend);
    manager.Initialize();
    // The loop below dereferences pad 0 on every frame, so the test stops here if there is none.
    ASSERT_NE(manager.GetPad(0), nullptr);
    const int32_t space = KeyboardDevice::GetKeyId(K::Space);

    std::string downs;
    for (int64_t frame = 1; frame <= 120; ++frame) {
        // The backend has to reach the frame before Update polls it. Pressed and released each
        // hold for a single frame, 10 and 40, so polling first would make those checks a frame
        // late.
        backend.AdvanceToFrame(frame);
        manager.Update(1.0f / 30.0f);
        const struct
        {
            const char* what;
            bool now;
            bool expected;
        } checks[] = {
            {"space", manager.IsInputDown(VIDevice::Keyboard, 0, space, 0), frame >= 10 && frame < 40},
            {"space pressed", manager.WasInputPressed(VIDevice::Keyboard, 0, space, 0), frame == 10},
            {"space released", manager.WasInputReleased(VIDevice::Keyboard, 0, space, 0), frame == 40},
            {"mouse motion", manager.GetMouse().GetMotion().GetAxis(0) > 0.0f, frame >= 45 && frame < 60},
            {"mouse button", manager.IsInputDown(VIDevice::Mouse, 0, MouseButton1, 0), frame == 62},
            {"stick left", manager.GetPad(0)->GetStick(ScriptedInputLeftStick)->GetAxis(0) < -0.5f,
             frame >= 70 && frame < 90},
            {"pad a", manager.IsInputDown(VIDevice::Pad, 0, ScriptedInputPadA, 0), frame >= 90 && frame < 110},
        };
        for (const auto& check : checks)
            EXPECT_EQ(check.now, check.expected) << check.what << " at frame " << frame;
    }
    manager.Shutdown();
}

TEST(ScriptedInputTest, HeldMouseMotionMovesTheCursorInsideTheClientArea)
{
    const std::string text = "1 mouse at 630 10\n2 mouse move 4 -3\n5 mouse wheel 120\n6 mouse move 0 0\n";
    platform::InputScript script;
    ASSERT_TRUE(script.Parse(text.data(), text.size(), &KeyboardDevice::FindScanCode));
    platform::ScriptedInputBackend backend;
    backend.Play(script);
    EXPECT_EQ(backend.cursorX, 320) << "the cursor starts in the middle";
    EXPECT_EQ(backend.cursorY, 240);
    // Motion stays in force until the script changes it, while the wheel counts for its own frame
    // only. From 638 on frame 3, another 4 would give 642, so x stops at 639; on frame 5, 1 - 3
    // would give -2, so y stops at 0. The motion reported stays 4, -3 even when the cursor can no
    // longer follow it.
    const struct
    {
        int32_t x, y, wheel, cursorX, cursorY;
    } frames[] = {
        {0, 0, 0, 630, 10}, {4, -3, 0, 634, 7},   {4, -3, 0, 638, 4},
        {4, -3, 0, 639, 1}, {4, -3, 120, 639, 0}, {0, 0, 0, 639, 0},
    };
    for (size_t i = 0; i < std::size(frames); ++i) {
        backend.AdvanceToFrame(static_cast<int64_t>(i) + 1);
        platform::MouseState read;
        ASSERT_TRUE(backend.ReadMouse(read));
        EXPECT_EQ(read.x, frames[i].x) << "frame " << i + 1;
        EXPECT_EQ(read.y, frames[i].y) << "frame " << i + 1;
        EXPECT_EQ(read.wheel, frames[i].wheel) << "frame " << i + 1;
        EXPECT_EQ(backend.cursorX, frames[i].cursorX) << "frame " << i + 1;
        EXPECT_EQ(backend.cursorY, frames[i].cursorY) << "frame " << i + 1;
    }
}

} // namespace
