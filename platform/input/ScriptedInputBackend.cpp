/*
 * Serves keyboard, mouse, pad and joystick reads from plain member data, and records cursor and
 * rumble requests as text. Play copies a script's events and prepares the pads and the cursor;
 * AdvanceToFrame then hands the due events to Apply, which edits the same state that the Read
 * methods return. Call Play first, then AdvanceToFrame once per frame ahead of that frame's reads.
 * Mouse motion and wheel pile up until ReadMouse takes them, while keys and buttons hold until
 * something changes them.
 */
#include "platform/input/ScriptedInputBackend.h"

#include <algorithm>
#include <cstring>

namespace platform {

bool ScriptedInputBackend::AcquireKeyboard()
{
    // Counted whatever the result, so refused attempts show up in the total too.
    ++keyboardAcquires;
    return keyboardOpens;
}

bool ScriptedInputBackend::ReadKeyboard(uint8_t state[KeyboardStateSize])
{
    if (!keyboardReads)
        return false;
    // keys is the member array, so sizeof covers the whole table; sizeof(state) would give only
    // the size of a pointer.
    std::memcpy(state, keys, sizeof(keys));
    return true;
}

bool ScriptedInputBackend::AcquireMouse()
{
    ++mouseAcquires;
    return mouseOpens;
}

bool ScriptedInputBackend::ReadMouse(MouseState& state)
{
    if (!mouseReads)
        return false;
    // Copied out before the deltas are cleared, so each motion is reported once. The buttons are
    // left alone because they are levels, not changes.
    state = mouse;
    mouse.x = 0;
    mouse.y = 0;
    mouse.wheel = 0;
    return true;
}

bool ScriptedInputBackend::GetCursorPosition(int32_t& x, int32_t& y)
{
    x = cursorX;
    y = cursorY;
    return true;
}

void ScriptedInputBackend::SetCursorPosition(int32_t x, int32_t y)
{
    cursorX = x;
    cursorY = y;
    log.push_back("SetCursorPosition " + std::to_string(x) + " " + std::to_string(y));
}

void ScriptedInputBackend::ClipCursor(const ScreenRect& rect)
{
    log.push_back("ClipCursor " + std::to_string(rect.left) + " " + std::to_string(rect.top) + " " +
                  std::to_string(rect.right) + " " + std::to_string(rect.bottom));
}

int32_t ScriptedInputBackend::ShowCursor(bool show)
{
    cursorCounter += show ? 1 : -1;
    log.push_back(std::string("ShowCursor ") + (show ? "1" : "0"));
    return cursorCounter;
}

void ScriptedInputBackend::SetMouseCapture(bool capture)
{
    log.push_back(std::string("SetMouseCapture ") + (capture ? "1" : "0"));
}

void ScriptedInputBackend::SetRelativeMouseMode(bool relative)
{
    log.push_back(std::string("SetRelativeMouseMode ") + (relative ? "1" : "0"));
}

bool ScriptedInputBackend::GetPointerClientRect(ScreenRect& rect)
{
    if (!rectReadable)
        return false;
    rect = clientRect;
    return true;
}

int32_t ScriptedInputBackend::GetControllerCount()
{
    return listFails ? -1 : static_cast<int32_t>(controllers.size());
}

bool ScriptedInputBackend::IsGamepad(int32_t index)
{
    return index >= 0 && index < static_cast<int32_t>(controllers.size()) && controllers[index].gamepad;
}

int32_t ScriptedInputBackend::GetGamepadUser(int32_t index)
{
    return IsGamepad(index) ? controllers[index].user : -1;
}

bool ScriptedInputBackend::ReadGamepad(int32_t user, GamepadState& state)
{
    const auto found = gamepads.find(user);
    if (found == gamepads.end() || !found->second.connected)
        return false;
    state = found->second.state;
    return true;
}

bool ScriptedInputBackend::SetGamepadRumble(int32_t user, uint16_t left, uint16_t right)
{
    // Logged before the user is looked up, so a request for an unknown pad still leaves an entry.
    log.push_back("Rumble " + std::to_string(user) + " " + std::to_string(left) + " " + std::to_string(right));
    return gamepads.count(user) != 0;
}

bool ScriptedInputBackend::GetGamepadRumbleCaps(int32_t user, uint16_t& left, uint16_t& right)
{
    const auto found = gamepads.find(user);
    if (found == gamepads.end() || !found->second.connected)
        return false;
    left = found->second.capsLeft;
    right = found->second.capsRight;
    return true;
}

JoystickHandle ScriptedInputBackend::OpenJoystick(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(controllers.size()) || controllers[index].openFails)
        return kNoJoystick;
    // Handles only count up; closing a joystick does not free its number for reuse.
    const JoystickHandle handle = m_nextJoystick++;
    Joystick& joystick = joysticks[handle];
    joystick.state.x = 32767;
    joystick.state.y = 32767;
    return handle;
}

bool ScriptedInputBackend::AcquireJoystick(JoystickHandle joystick)
{
    ++joystickAcquires;
    const auto found = joysticks.find(joystick);
    return found != joysticks.end() && found->second.connected;
}

bool ScriptedInputBackend::ReadJoystick(JoystickHandle joystick, JoystickState& state)
{
    const auto found = joysticks.find(joystick);
    if (found == joysticks.end() || !found->second.connected)
        return false;
    state = found->second.state;
    return true;
}

void ScriptedInputBackend::Play(const InputScript& script)
{
    // A copy, so the script need not outlive playback.
    m_events = script.GetEvents();
    m_nextEvent = 0;
    m_moveX = m_moveY = 0;
    for (int32_t user = 0; user < InputScript::PadUsers; ++user) {
        // A pad the caller already set up for this user keeps its state and caps, and no second
        // controller is listed for it.
        if ((script.GetPadUserMask() & (1u << user)) == 0 || gamepads.count(user) != 0)
            continue;
        controllers.push_back({true, user, false});
        gamepads[user] = {};
    }
    cursorX = (clientRect.left + clientRect.right) / 2;
    cursorY = (clientRect.top + clientRect.bottom) / 2;
}

void ScriptedInputBackend::AdvanceToFrame(int64_t frame)
{
    // Catches up when frames are skipped: going from frame 2 to 5 applies the events of 3, 4 and
    // 5. This relies on the events being in ascending frame order, and the index only moves
    // forward, so none applies twice.
    while (m_nextEvent < m_events.size() && m_events[m_nextEvent].m_frame <= frame)
        Apply(m_events[m_nextEvent++]);
    if (m_moveX == 0 && m_moveY == 0)
        return;
    // Held motion is added once per call, not per frame elapsed: with 5 0 held, two calls before a
    // read make it report x = 10.
    mouse.x += m_moveX;
    mouse.y += m_moveY;
    // The right and bottom edges lie outside the area, so a 640 wide area starting at 0 stops the
    // cursor at 639. std::max keeps the upper bound from falling below the lower one in an empty
    // area, which std::clamp does not allow.
    cursorX = std::clamp(cursorX + m_moveX, clientRect.left, std::max(clientRect.left, clientRect.right - 1));
    cursorY = std::clamp(cursorY + m_moveY, clientRect.top, std::max(clientRect.top, clientRect.bottom - 1));
}

void ScriptedInputBackend::Apply(const InputScriptEvent& event)
{
    using Kind = InputScriptEvent::Kind;
    switch (event.m_kind) {
    case Kind::KeyDown:
    case Kind::KeyUp:
        SetKey(static_cast<uint8_t>(event.m_code), event.m_kind == Kind::KeyDown);
        break;
    case Kind::MouseMove:
        // Replaces the held motion instead of adding to it, so an event with 0 0 stops the mouse.
        m_moveX = event.m_x;
        m_moveY = event.m_y;
        break;
    case Kind::MouseAt:
        // Turns a client position into a screen one. Motion still held is added afterwards in the
        // same AdvanceToFrame call, so position 10 10 with motion 5 0 ends at 15 10 when the
        // client area starts at 0 0.
        cursorX = clientRect.left + event.m_x;
        cursorY = clientRect.top + event.m_y;
        break;
    case Kind::MouseWheel:
        mouse.wheel += event.m_x;
        break;
    case Kind::MouseDown:
    case Kind::MouseUp:
        // The mask keeps the index within 0..7 whatever the event holds.
        mouse.buttons[event.m_code & 7] = event.m_kind == Kind::MouseDown ? 0x80 : 0;
        break;
    case Kind::PadDown:
    case Kind::PadUp: {
        GamepadState& state = gamepads[event.m_user].state;
        const auto bit = static_cast<uint16_t>(event.m_code);
        state.buttons =
            static_cast<uint16_t>(event.m_kind == Kind::PadDown ? state.buttons | bit : state.buttons & ~bit);
        // Counts every pad event, even one that leaves the buttons as they were.
        ++state.packet;
        break;
    }
    case Kind::PadAxis: {
        GamepadState& state = gamepads[event.m_user].state;
        const auto value = static_cast<int16_t>(event.m_x);
        switch (event.m_code) {
        case InputScriptEvent::LeftX:
            state.thumbLX = value;
            break;
        case InputScriptEvent::LeftY:
            state.thumbLY = value;
            break;
        case InputScriptEvent::RightX:
            state.thumbRX = value;
            break;
        case InputScriptEvent::RightY:
            state.thumbRY = value;
            break;
        case InputScriptEvent::LeftTrigger:
            state.leftTrigger = static_cast<uint8_t>(event.m_x);
            break;
        default:
            state.rightTrigger = static_cast<uint8_t>(event.m_x);
            break;
        }
        ++state.packet;
        break;
    }
    }
}

} // namespace platform
