/*
 * Polls the mouse and turns one read into three things: ten button bits with their events and
 * times, the cursor position as a fraction of the client area, and the motion as a stick from -1
 * to 1. The wheel is handled as two more buttons. m_device is set only when the mouse opened and
 * supplies the reads, while m_backend serves the cursor calls even without it. Update compares
 * each frame with the previous masks, so it has to run once per frame. Capture is worked out apart
 * from that, from the wish and the focus.
 */
#include "input/MouseDevice.h"

#include <algorithm>

namespace {

bool MouseDeviceInRange(int32_t id)
{
    return id >= VIInput::FirstMouseButton && id <= VIInput::LastMouseButton;
}

uint16_t Bit(int32_t id)
{
    // Id 20 gives bit 0, and the wheel ids 28 and 29 give 0x100 and 0x200. The id must be in
    // range, as a lower one would shift by a negative count.
    return static_cast<uint16_t>(1u << (id - VIInput::FirstMouseButton));
}

// The motion direction named by the pointer direction bits of a mask.
int32_t MaskDirection(uint32_t mask)
{
    return NamedDirection(mask, InputModifier::PointerUp, InputModifier::PointerDown, InputModifier::PointerLeft,
                          InputModifier::PointerRight);
}

// Motion mask bits: 1 up, 2 down, 4 left, 8 right (single directions only).
uint16_t MotionMask(int32_t direction)
{
    switch (direction) {
    case InputDirection::Left:
        return 4;
    case InputDirection::Right:
        return 8;
    case InputDirection::Up:
        return 1;
    case InputDirection::Down:
        return 2;
    default:
        return 0;
    }
}

} // namespace

bool GetPointerClientRect(platform::InputBackend* backend, platform::ScreenRect& rect)
{
    // The read goes into a copy, so a failed call cannot leave the caller's rectangle half
    // changed.
    platform::ScreenRect read = rect;
    if (backend == nullptr || !backend->GetPointerClientRect(read))
        return false;
    rect = read;
    return true;
}

void MouseDevice::Shutdown()
{
    ResetAll();
    // This must come before m_backend is cleared, since ApplyCapture needs it to turn the relative
    // mode off.
    SetCaptured(false);
    m_device = nullptr;
    m_backend = nullptr;
}

void MouseDevice::Initialize(platform::InputBackend* backend)
{
    // Kept even when the mouse does not open, so that the cursor can still be placed and shown.
    m_backend = backend;
    m_device = nullptr;
    if (backend != nullptr && backend->OpenMouse()) {
        m_device = backend;
        m_device->AcquireMouse();
    }
    m_speed = 1;
    for (InputButton& button : m_buttons)
        button.Reset(false);
    m_pointer.Reset(false);
    m_motion.Reset(false);
    ResetAll();
    platform::ScreenRect rect;
    GetPointerClientRect(m_backend, rect);
    // A client area of 1280 x 720 puts the cursor at (640, 360), the pointer position (0.5, 0.5).
    SetPointerPosition((rect.right - rect.left) / 2, (rect.bottom - rect.top) / 2);
}

void MouseDevice::Update(float dt)
{
    for (InputButton& button : m_buttons)
        button.BeginFrame();
    // Taken before SetXY gives the stick its new direction, because AdvanceDirectionTimes needs
    // the old one.
    const int32_t previousDirection = m_motion.GetDirection();
    m_motion.BeginFrame();

    const bool wasAttached = m_attached;
    platform::MouseState state;
    m_attached = m_device != nullptr && m_device->ReadMouse(state);
    // A failed read counts as no motion; anything it left in the state is dropped.
    if (!m_attached)
        state = platform::MouseState{};
    m_justDisconnected = wasAttached && !m_attached;
    m_justConnected = !wasAttached && m_attached;

    if (m_attached) {
        uint16_t current = 0;
        for (int32_t i = 0; i < 8; ++i)
            if (state.buttons[i] & 0x80)
                current |= static_cast<uint16_t>(1u << i);
        // A wheel step acts as a button that is down while the read shows movement. One step up
        // sets 0x100 in this frame, and the next read without movement ends it as a release.
        if (state.wheel > 0)
            current |= 0x100;
        else if (state.wheel < 0)
            current |= 0x200;
        m_pressedMask = 0;
        m_releasedMask = 0;
        for (int32_t i = 0; i < MouseButtonCount; ++i) {
            InputButton& button = m_buttons[i];
            const uint16_t b = static_cast<uint16_t>(1u << i);
            button.NoteTransition((m_previousButtons & b) != 0, (current & b) != 0, b, m_pressedMask, m_releasedMask);
            button.SetValue((current & b) ? 1.0f : 0.0f);
            // This follows SetValue, so the frame of a press already adds dt to the hold.
            if (button.IsDown()) {
                button.SetHeldTime(button.GetHeldTime() + dt);
                button.SetReleasedTime(0.0f);
            } else {
                button.SetReleasedTime(button.GetReleasedTime() + dt);
                button.SetHeldTime(0.0f);
            }
        }
        // Stored only after the loop, which still needs the bits of the last read.
        m_previousButtons = current;
    } else if (m_device != nullptr) {
        m_device->AcquireMouse();
    }

    platform::ScreenRect rect;
    const bool haveRect = GetPointerClientRect(m_backend, rect);
    int32_t cursorX = 0;
    int32_t cursorY = 0;
    // A rectangle without area has no fractions to give.
    if (m_backend != nullptr && m_backend->GetCursorPosition(cursorX, cursorY) && rect.right > rect.left &&
        rect.bottom > rect.top) {
        // In a rectangle from 320 to 1600 a cursor at 960 gives 640 / 1280, or 0.5.
        m_pointer.SetPosition(static_cast<float>(cursorX - rect.left) / static_cast<float>(rect.right - rect.left),
                              static_cast<float>(cursorY - rect.top) / static_cast<float>(rect.bottom - rect.top));
    }

    // At speed 10 a move of 4 gives 40 and so 0.4; at speed 20 a move of 7 gives 140, is cut to
    // 100 and reads 1.0. The sign of y is turned, so a negative state.y gives a positive stick y.
    const int32_t dx = std::clamp(state.x * m_speed, -100, 100);
    const int32_t dy = std::clamp(state.y * m_speed, -100, 100);
    m_motion.SetXY(static_cast<float>(dx) / 100.0f, static_cast<float>(-dy) / 100.0f);

    const uint16_t mask = MotionMask(m_motion.GetDirection());
    // Only a direction that was not there in the frame before counts as entered. Diagonals have
    // mask 0, so left, diagonal, left enters left twice.
    m_motionEnteredMask = static_cast<uint16_t>(mask & ~m_previousMotionMask);
    m_previousMotionMask = mask;

    m_motion.AdvanceDirectionTimes(previousDirection, dt);

    // A press of the first button confines the cursor to the client area again, which needs a
    // rectangle read in this frame.
    if ((m_pressedMask & Bit(VIInput::FirstMouseButton)) && haveRect && m_backend != nullptr)
        m_backend->ClipCursor(rect);
}

void MouseDevice::Reset(bool keepHeld)
{
    if (!keepHeld) {
        m_pointer.SetScalar(0.0f);
        m_pointer.SetSecondPair(0.0f, 0.0f);
        m_pressedMask = 0;
        m_releasedMask = 0;
        m_previousMotionMask = 0;
        m_motionEnteredMask = 0;
        // Only the flag changes here; the system cursor follows with the next ShowPointer or
        // SetPointerPosition.
        m_pointerShown = true;
    }
    for (InputButton& button : m_buttons)
        button.Reset(keepHeld);
    m_pointer.Reset(keepHeld);
    m_motion.Reset(keepHeld);
}

void MouseDevice::ResetAll()
{
    Reset(false);
    m_attached = false;
    m_justConnected = false;
    m_justDisconnected = false;
}

InputButton* MouseDevice::GetButton(int32_t id)
{
    return MouseDeviceInRange(id) ? &m_buttons[id - VIInput::FirstMouseButton] : nullptr;
}

uint32_t MouseDevice::ButtonBit(int32_t id) const
{
    return MouseDeviceInRange(id) ? Bit(id) : 0u;
}

const InputButton* MouseDevice::Button(int32_t id) const
{
    return MouseDeviceInRange(id) ? &m_buttons[id - VIInput::FirstMouseButton] : nullptr;
}

bool MouseDevice::ModifiersMatch(uint32_t mask) const
{
    if (m_keyboard != nullptr)
        return m_keyboard->ModifiersMatch(mask);
    return true;
}

bool MouseDevice::MotionDirectionIs(int32_t id, uint32_t mask) const
{
    return id == VIInput::Pointer && m_motion.GetDirection() == MaskDirection(mask) && ModifiersMatch(mask);
}

bool MouseDevice::WasMotionDirectionEntered(int32_t id, uint32_t mask) const
{
    if (id != VIInput::Pointer || m_motionEnteredMask == 0 || !ModifiersMatch(mask))
        return false;
    const int32_t named = MaskDirection(mask);
    // A mask that names no direction accepts an entry into any of them.
    if (named == 0)
        return true;
    // If the named direction carries two of these bits, entering either one is enough.
    return ((m_motionEnteredMask & 4) && (named & InputDirection::Left)) ||
        ((m_motionEnteredMask & 8) && (named & InputDirection::Right)) ||
        ((m_motionEnteredMask & 1) && (named & InputDirection::Up)) ||
        ((m_motionEnteredMask & 2) && (named & InputDirection::Down));
}

float MouseDevice::GetMotionDirectionTime(int32_t id, uint32_t mask) const
{
    return MotionDirectionIs(id, mask) ? m_motion.GetDirectionTime() : 0.0f;
}

void MouseDevice::ShowPointer(bool show)
{
    m_pointerShown = show;
    if (m_backend == nullptr)
        return;
    m_backend->SetMouseCapture(true);
    if (show) {
        // ShowCursor returns the counter after its step, and the cursor is visible from 0 up. From
        // -2 the calls return -1 and 0, and the loop ends; the backend must really step the
        // counter, or it would not.
        while (m_backend->ShowCursor(true) < 0) {
        }
    } else {
        while (m_backend->ShowCursor(false) >= 0) {
        }
    }
    m_backend->SetMouseCapture(false);
}

void MouseDevice::SetPointerPosition(int32_t x, int32_t y)
{
    platform::ScreenRect rect;
    GetPointerClientRect(m_backend, rect);
    if (m_backend != nullptr) {
        m_backend->SetCursorPosition(x + rect.left, y + rect.top);
        m_backend->ClipCursor(rect);
    }
    const int32_t width = rect.right - rect.left;
    const int32_t height = rect.bottom - rect.top;
    // An area without size would divide by zero, so the pointer then keeps its old fractions.
    if (width > 0 && height > 0)
        m_pointer.SetPosition(static_cast<float>(x) / static_cast<float>(width),
                              static_cast<float>(y) / static_cast<float>(height));
    if (m_backend != nullptr)
        m_backend->ShowCursor(m_pointerShown);
}

void MouseDevice::SetCaptured(bool captured)
{
    // The wish is remembered apart from the focus: when the window loses the focus the relative
    // mode ends, and it returns with the focus without another call.
    m_captureWanted = captured;
    ApplyCapture();
}

void MouseDevice::SetFocused(bool focused)
{
    m_focused = focused;
    ApplyCapture();
}

void MouseDevice::ApplyCapture()
{
    const bool relative = m_captureWanted && m_focused && m_backend != nullptr;
    // The backend is told only about changes, so repeated calls cost nothing.
    if (relative == m_relative)
        return;
    m_relative = relative;
    if (m_backend != nullptr)
        m_backend->SetRelativeMouseMode(relative);
}

void MouseDevice::SetSpeed(float sensitivity)
{
    // NaN counts as the lowest sensitivity.
    const float t = sensitivity > 0.0f ? std::min(sensitivity, 1.0f) : 0.0f;
    // The cast drops the fraction: 0 gives speed 1, 0.5 gives 10.5 and so 10, and 1 gives 20.
    m_speed = static_cast<int32_t>(1.0f + (20.0f - 1.0f) * t);
}
