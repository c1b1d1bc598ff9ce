/*
 * Checks the text format that InputScript reads: one event to a line, led by its frame number. The
 * tests hand text to the parser through a small helper, or a temporary file to Load, and then look
 * at the event list, the mask of pad users, and the error text with its line number. Key names are
 * resolved by a callback the caller supplies, so the tests bring their own two-key table. A failed
 * read must leave the script empty, whatever came before the bad line.
 */
#include "platform/input/InputScript.h"
#include "platform/input/InputBackend.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using platform::InputScript;
using platform::InputScriptEvent;
using Kind = InputScriptEvent::Kind;

// Two keys are enough for the format: "space" and "a".
uint8_t LookUpKey(const char* name)
{
    if (std::strcmp(name, "space") == 0)
        return platform::KeyCode::Space;
    if (std::strcmp(name, "a") == 0)
        return platform::KeyCode::A;
    // Zero means that the name is no key. The parser's "unknown key" message for "spacebar"
    // depends on this value.
    return 0;
}

// Passes the length along with the pointer, so a zero byte inside the text reaches the parser
// instead of ending the text early.
bool Parse(InputScript& script, const std::string& text)
{
    return script.Parse(text.data(), text.size(), &LookUpKey);
}

TEST(InputScriptTest, ReadsEveryKindOfEventInFileOrder)
{
    // The text also mixes in what the format must put up with: a comment line, an empty line, a
    // comment behind an event, tabs between words, a CR before the line end, and a last line
    // without a line end.
    const std::string text = "# a comment line\n"
                             "\n"
                             "1 key down space   # held from the first frame\n"
                             "1\tmouse\tmove -4 7\r\n"
                             "2 mouse at 480 270\n"
                             "2 mouse wheel -120\n"
                             "3 mouse down b1\n"
                             "3 mouse up b8\n"
                             "4 pad 0 down a\n"
                             "4 pad 3 up right\n"
                             "5 pad 1 axis lx -32768\n"
                             "5 pad 1 axis rt 255\n"
                             "9 key up a";
    InputScript script;
    ASSERT_TRUE(Parse(script, text)) << script.GetErrorLine() << ": " << script.GetError();
    const struct
    {
        // The columns follow the fields of InputScriptEvent. A wheel turn is held in x alone, an
        // axis keeps its number in code and its value in x, and mouse buttons are counted from 0,
        // so "b1" gives code 0 and "b8" gives code 7.
        int64_t frame;
        Kind kind;
        int32_t user, code, x, y;
    } expected[] = {
        {1, Kind::KeyDown, 0, platform::KeyCode::Space, 0, 0},
        {1, Kind::MouseMove, 0, 0, -4, 7},
        {2, Kind::MouseAt, 0, 0, 480, 270},
        {2, Kind::MouseWheel, 0, 0, -120, 0},
        {3, Kind::MouseDown, 0, 0, 0, 0},
        {3, Kind::MouseUp, 0, 7, 0, 0},
        {4, Kind::PadDown, 0, platform::GamepadButton::A, 0, 0},
        {4, Kind::PadUp, 3, platform::GamepadButton::DPadRight, 0, 0},
        {5, Kind::PadAxis, 1, InputScriptEvent::LeftX, -32768, 0},
        {5, Kind::PadAxis, 1, InputScriptEvent::RightTrigger, 255, 0},
        {9, Kind::KeyUp, 0, platform::KeyCode::A, 0, 0},
    };
    // The sizes must match before the loop, as it indexes the event list by the length of the
    // expected table.
    ASSERT_EQ(script.GetEvents().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const InputScriptEvent& event = script.GetEvents()[i];
        EXPECT_EQ(event.m_frame, expected[i].frame) << i;
        EXPECT_EQ(event.m_kind, expected[i].kind) << i;
        EXPECT_EQ(event.m_user, expected[i].user) << i;
        EXPECT_EQ(event.m_code, expected[i].code) << i;
        EXPECT_EQ(event.m_x, expected[i].x) << i;
        EXPECT_EQ(event.m_y, expected[i].y) << i;
    }
    // One bit for each pad user that the text names: users 0, 1 and 3 give 1 + 2 + 8 = 0b1011, and
    // bit 2 stays clear.
    EXPECT_EQ(script.GetPadUserMask(), 0b1011u);
}

TEST(InputScriptTest, AMalformedLineIsNamedByItsNumberAndNothingIsKept)
{
    const struct
    {
        const char* line;
        // Only a part is compared, so the wording around it may change while the offending word
        // must still be quoted.
        const char* error; // a part of the message
    } cases[] = {
        {"key down space", "frame \"key\""},
        {"0 key down space", "frame \"0\""},
        {"-3 key down space", "frame \"-3\""},
        {"2.5 key down space", "frame \"2.5\""},
        {"99999999999 key down space", "frame"},
        {"5 key down space", "frame 5 comes after frame 7"},
        {"8", "no device"},
        {"8 joystick down 1", "unknown device \"joystick\""},
        {"8 key press space", "unknown key action \"press\""},
        {"8 key down", "missing"},
        {"8 key down space a", "more than"},
        {"8 key down spacebar", "unknown key \"spacebar\""},
        {"8 mouse move 1", "missing"},
        {"8 mouse move 1 x", "\"x\" is not a number"},
        {"8 mouse move 100001 0", "\"100001\" is not a number"},
        {"8 mouse at -1 0", "\"-1\" is not a number from 0"},
        {"8 mouse wheel", "missing"},
        {"8 mouse down b9", "unknown mouse button \"b9\""},
        {"8 mouse click b1", "unknown mouse action \"click\""},
        {"8 pad", "missing the pad's user"},
        {"8 pad 4 down a", "\"4\" is not a number from 0 to 3"},
        {"8 pad 0 down z", "unknown pad button \"z\""},
        {"8 pad 0 push a", "unknown pad action \"push\""},
        {"8 pad 0 axis lz 0", "unknown pad axis \"lz\""},
        {"8 pad 0 axis lx 32768", "\"32768\" is not a number from -32768 to 32767"},
        {"8 pad 0 axis lt -1", "\"-1\" is not a number from 0 to 255"},
        {"8 pad 0 axis lt", "missing"},
        {"8 pad 0 axis lt 1 2 3", "too many words"},
    };
    for (const auto& c : cases) {
        InputScript script;
        // The bad line is always the third, behind a comment and a valid event, so the expected
        // error line is 3 and shows that comment lines are counted too. Frame 7 ahead of it is
        // what makes "5 key down space" go backwards, while the cases on frame 8 are in order and
        // fail for their own reason.
        const std::string text = std::string("# comment\n7 key down a\n") + c.line + "\n9 key up a\n";
        EXPECT_FALSE(Parse(script, text)) << c.line;
        EXPECT_EQ(script.GetErrorLine(), 3) << c.line;
        EXPECT_NE(script.GetError().find(c.error), std::string::npos) << c.line << ": " << script.GetError();
        EXPECT_TRUE(script.GetEvents().empty()) << c.line;
        EXPECT_EQ(script.GetPadUserMask(), 0u) << c.line;
    }
    InputScript script;
    // The length is given by hand because a string built from the bare literal would stop at the
    // zero byte. The first line has 13 bytes and the second 12, which makes 25.
    EXPECT_FALSE(Parse(script, std::string("1 key down a\n1 key\0 up a\n", 25)));
    EXPECT_EQ(script.GetErrorLine(), 2) << "a zero byte";
}

TEST(InputScriptTest, LoadReadsAFileAndNamesOneThatCannotBeRead)
{
    // A writable array, since mkstemp puts the real name in place of the X characters.
    char path[] = "/tmp/inputscript-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char text[] = "3 key down a\n4 key up a\n";
    // One byte less than the array, to keep the terminating zero out of the file.
    ASSERT_EQ(write(fd, text, sizeof(text) - 1), static_cast<ssize_t>(sizeof(text) - 1));
    close(fd);
    InputScript script;
    EXPECT_TRUE(script.Load(path, &LookUpKey));
    EXPECT_EQ(script.GetEvents().size(), 2u);
    // With the file gone, the same path serves for the case that cannot be opened.
    std::remove(path);

    EXPECT_FALSE(script.Load(path, &LookUpKey));
    EXPECT_EQ(script.GetErrorLine(), 0);
    EXPECT_NE(script.GetError().find("cannot be opened"), std::string::npos) << script.GetError();
    // The two events of the successful load above must not outlive the failed one.
    EXPECT_TRUE(script.GetEvents().empty());
    // Opening a folder for reading can succeed on POSIX systems while reading from it fails, so
    // this reaches a different failure than the missing file.
    EXPECT_FALSE(script.Load("/tmp", &LookUpKey)) << "a folder";
    EXPECT_EQ(script.GetErrorLine(), 0);
}

} // namespace
