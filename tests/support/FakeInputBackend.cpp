/*
 * Answers input calls from public fields that tests set, in place of real devices. Reads copy the
 * scripted state out, or fail when the matching flag or connection says so, leaving the caller's
 * output untouched. Cursor and rumble calls append to one shared log, so a test can check their
 * order. Controllers are listed by index, while gamepads are looked up by user and joysticks by
 * the handle OpenJoystick gave out.
 */
#include "support/FakeInputBackend.h"

#include <cstring>

bool FakeInputBackend::AcquireKeyboard()
{
    // Counts attempts, refused ones included.
    ++keyboardAcquires;
    return keyboardOpens;
}

bool FakeInputBackend::ReadKeyboard(uint8_t state[platform::KeyboardStateSize])
{
    if (!keyboardReads)
        return false;
    // Sized by the member array, since the state parameter is really a pointer and its sizeof
    // would be the pointer's.
    std::memcpy(state, keys, sizeof(keys));
    return true;
}

bool FakeInputBackend::AcquireMouse()
{
    ++mouseAcquires;
    return mouseOpens;
}

bool FakeInputBackend::ReadMouse(platform::MouseState& state)
{
    if (!mouseReads)
        return false;
    state = mouse;
    // Motion is handed out once: with x at 5, one read gives 5 and the next 0. The rest of the
    // state persists, and a failed read consumes nothing.
    mouse.x = 0;
    mouse.y = 0;
    mouse.wheel = 0;
    return true;
}

bool FakeInputBackend::GetCursorPosition(int32_t& x, int32_t& y)
{
    x = cursorX;
    y = cursorY;
    return true;
}

void FakeInputBackend::SetCursorPosition(int32_t x, int32_t y)
{
    // Kept so that GetCursorPosition reports the place last set.
    cursorX = x;
    cursorY = y;
    log.push_back("SetCursorPosition " + std::to_string(x) + " " + std::to_string(y));
}

void FakeInputBackend::ClipCursor(const platform::ScreenRect& rect)
{
    log.push_back("ClipCursor " + std::to_string(rect.left) + " " + std::to_string(rect.top) + " " +
                  std::to_string(rect.right) + " " + std::to_string(rect.bottom));
}

int32_t FakeInputBackend::ShowCursor(bool show)
{
    // A running count rather than a flag: from 0, two hides give -2, and it takes two shows to
    // return to 0.
    cursorCounter += show ? 1 : -1;
    log.push_back(std::string("ShowCursor ") + (show ? "1" : "0"));
    return cursorCounter;
}

void FakeInputBackend::SetMouseCapture(bool capture)
{
    log.push_back(std::string("SetMouseCapture ") + (capture ? "1" : "0"));
}

bool FakeInputBackend::GetPointerClientRect(platform::ScreenRect& rect)
{
    if (!rectReadable)
        return false;
    rect = clientRect;
    return true;
}

int32_t FakeInputBackend::GetControllerCount()
{
    return listFails ? -1 : static_cast<int32_t>(controllers.size());
}

bool FakeInputBackend::IsGamepad(int32_t index)
{
    // The range is tested before indexing, so GetGamepadUser can pass any index and gets -1 for a
    // bad one.
    return index >= 0 && index < static_cast<int32_t>(controllers.size()) && controllers[index].gamepad;
}

int32_t FakeInputBackend::GetGamepadUser(int32_t index)
{
    return IsGamepad(index) ? controllers[index].user : -1;
}

bool FakeInputBackend::ReadGamepad(int32_t user, platform::GamepadState& state)
{
    const auto found = gamepads.find(user);
    if (found == gamepads.end() || !found->second.connected)
        return false;
    state = found->second.state;
    return true;
}

bool FakeInputBackend::SetGamepadRumble(int32_t user, uint16_t left, uint16_t right)
{
    // Logged before the user is looked up, so requests for unknown users appear as well.
    log.push_back("Rumble " + std::to_string(user) + " " + std::to_string(left) + " " + std::to_string(right));
    return gamepads.count(user) != 0;
}

bool FakeInputBackend::GetGamepadRumbleCaps(int32_t user, uint16_t& left, uint16_t& right)
{
    const auto found = gamepads.find(user);
    if (found == gamepads.end() || !found->second.connected)
        return false;
    left = found->second.capsLeft;
    right = found->second.capsRight;
    return true;
}

platform::JoystickHandle FakeInputBackend::OpenJoystick(int32_t index)
{
    // A refused open uses up no handle number, so the next successful one still continues the
    // sequence.
    if (index < 0 || index >= static_cast<int32_t>(controllers.size()) || controllers[index].openFails)
        return platform::kNoJoystick;
    const platform::JoystickHandle handle = m_nextJoystick++;
    // Indexing the map creates the entry, connected by default; both axes are then set to 32767,
    // the centre.
    Joystick& joystick = joysticks[handle];
    joystick.state.x = 32767;
    joystick.state.y = 32767;
    return handle;
}

bool FakeInputBackend::AcquireJoystick(platform::JoystickHandle joystick)
{
    ++joystickAcquires;
    const auto found = joysticks.find(joystick);
    return found != joysticks.end() && found->second.connected;
}

bool FakeInputBackend::ReadJoystick(platform::JoystickHandle joystick, platform::JoystickState& state)
{
    const auto found = joysticks.find(joystick);
    if (found == joysticks.end() || !found->second.connected)
        return false;
    state = found->second.state;
    return true;
}
