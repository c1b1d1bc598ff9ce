/*
 * Polls one controller slot through the platform backend, as either a gamepad or a plain joystick,
 * and turns the raw state into buttons, sticks, pressed and released masks, hold times and timed
 * rumble. Initialize binds the slot, Update is meant to run once per frame, and the query methods
 * answer from what the last Update left. Edges come from comparing the new raw state with the
 * saved one, so clearing the saved state makes a control that is still held look newly pressed.
 * Stick directions are also mapped onto d-pad and face buttons, so a stick can stand in for them.
 */
#include "input/PadDevice.h"

#include "core/MathUtil.h"

#include <algorithm>
#include <cmath>

namespace GB = platform::GamepadButton;

// Indexed by pad input id minus FirstPadButton. Entries 10 and 11 are the triggers, which are
// analog values and have no bit in the gamepad's button word, hence 0.
const uint16_t PadDevice::ButtonMasks[PadButtonCount] = {
    GB::A,         GB::B,          GB::X, GB::Y, GB::RightShoulder, GB::LeftShoulder, GB::Start,    GB::Back,
    GB::LeftThumb, GB::RightThumb, 0,     0,     GB::DPadUp,        GB::DPadRight,    GB::DPadDown, GB::DPadLeft,
};

namespace {

constexpr int32_t LeftTriggerIndex = 10;
constexpr int32_t RightTriggerIndex = 11;
constexpr int32_t TriggerThreshold = 30;

bool IsButtonId(int32_t id)
{
    return id >= VIInput::FirstPadButton && id <= VIInput::LastPadButton;
}

// The stick (1 left, 2 right) and direction that emulate pad input id; false for none.
bool StickCounterpart(int32_t id, int32_t& stick, int32_t& direction)
{
    // These pairs must agree with the two direction switches in Update: left stick Up is id 15
    // here and DPadUp there, and WasStickDirectionEntered joins the two through ButtonMasks.
    switch (id) {
    case 15:
        stick = 1;
        direction = InputDirection::Up;
        return true;
    case 16:
        stick = 1;
        direction = InputDirection::Right;
        return true;
    case 17:
        stick = 1;
        direction = InputDirection::Down;
        return true;
    case 18:
        stick = 1;
        direction = InputDirection::Left;
        return true;
    case 3:
        stick = 2;
        direction = InputDirection::Down;
        return true;
    case 4:
        stick = 2;
        direction = InputDirection::Right;
        return true;
    case 5:
        stick = 2;
        direction = InputDirection::Left;
        return true;
    case 6:
        stick = 2;
        direction = InputDirection::Up;
        return true;
    default:
        return false;
    }
}

uint16_t MotorSpeed(float strength)
{
    // Clamping comes before the narrowing, since a strength of 1.5 would give 98302 and wrap in 16
    // bits. A strength of 0.5 gives 32767.5, truncated to 32767.
    return static_cast<uint16_t>(TruncateToInt32(std::clamp(strength * 65535.0f, 0.0f, 65535.0f)));
}

} // namespace

bool IsXInputDevice(platform::InputBackend* backend, int32_t controllerIndex)
{
    return backend != nullptr && backend->IsGamepad(controllerIndex);
}

void PadDevice::Initialize(platform::InputBackend* backend, int32_t userIndex, platform::JoystickHandle joystick)
{
    m_backend = backend;
    m_userIndex = userIndex;
    m_device = joystick;
    if (m_backend != nullptr && m_device != platform::kNoJoystick)
        m_backend->AcquireJoystick(m_device);
    // Leaves the slot enabled but not attached, so the first successful read in Update reports a
    // connection.
    ResetAll();
}

void PadDevice::Update(float dt)
{
    for (InputButton& button : m_buttons)
        button.BeginFrame();
    // Taken before the new axis values are set, because AdvanceDirectionTimes at the end needs the
    // direction of the previous update to compare with.
    const int32_t previousDirections[2] = {m_sticks[0].GetDirection(), m_sticks[1].GetDirection()};
    for (InputStick& stick : m_sticks)
        stick.BeginFrame();

    const bool wasAttached = m_attached;
    // A slot that no controller filled reads nothing and never attaches.
    if (m_backend == nullptr) {
        m_attached = false;
        m_justConnected = false;
        // True for one update only: the next one finds m_attached already false.
        m_justDisconnected = wasAttached;
        return;
    }

    if (!IsXInput()) {
        platform::JoystickState state;
        m_attached = m_backend->ReadJoystick(m_device, state);
        m_justDisconnected = wasAttached && !m_attached;
        m_justConnected = !wasAttached && m_attached;
        if (!m_attached) {
            // Tries to acquire the device again after each failed read, so that a later update can
            // find it attached.
            m_backend->AcquireJoystick(m_device);
            return;
        }
        // A disabled pad is still read, which keeps the connection flags current, but its buttons,
        // axes and saved state stay as they were.
        if (m_enabled) {
            m_pressedMask = 0;
            m_releasedMask = 0;
            for (int32_t i = 0; i < PadButtonCount; ++i) {
                InputButton& button = m_buttons[i];
                const uint8_t now = state.buttons[i];
                const uint8_t before = m_lastJoystick.buttons[i];
                const uint16_t bit = static_cast<uint16_t>(1u << i);
                button.NoteTransition(before != 0, now != 0, bit, m_pressedMask, m_releasedMask);
                button.SetValue(now != 0 ? 1.0f : 0.0f);
            }
            m_lastJoystick = state;
            // 32767 is the centre of the axis: a reading of 0 gives -1 and 65534 gives 1.
            float x = static_cast<float>(state.x - 32767) / 32767.0f;
            float y = static_cast<float>(state.y - 32767) / 32767.0f;
            ApplyDeadZone(x, y);
            m_sticks[0].SetXY(x, y);
        }
    } else {
        platform::GamepadState state;
        m_attached = m_backend->ReadGamepad(m_userIndex, state);
        m_justDisconnected = wasAttached && !m_attached;
        m_justConnected = !wasAttached && m_attached;
        if (!m_attached)
            return;
        if (m_enabled) {
            UpdateButtons(state);
            // A full negative reading of -32768 lands slightly beyond -1; ApplyDeadZone brings it
            // back to length 1.
            float lx = static_cast<float>(state.thumbLX) / 32767.0f;
            float ly = static_cast<float>(state.thumbLY) / 32767.0f;
            float rx = static_cast<float>(state.thumbRX) / 32767.0f;
            float ry = static_cast<float>(state.thumbRY) / 32767.0f;
            ApplyDeadZone(lx, ly);
            ApplyDeadZone(rx, ry);
            m_sticks[0].SetXY(lx, ly);
            m_sticks[1].SetXY(rx, ry);
        }
    }

    // The left stick stands in for the d-pad and the right stick for the face buttons by their
    // position, so Down is A and Up is Y. A direction that is none of the four sets no bit.
    uint16_t emulated = 0;
    switch (m_sticks[0].GetDirection()) {
    case InputDirection::Left:
        emulated |= GB::DPadLeft;
        break;
    case InputDirection::Right:
        emulated |= GB::DPadRight;
        break;
    case InputDirection::Up:
        emulated |= GB::DPadUp;
        break;
    case InputDirection::Down:
        emulated |= GB::DPadDown;
        break;
    default:
        break;
    }
    switch (m_sticks[1].GetDirection()) {
    case InputDirection::Left:
        emulated |= GB::X;
        break;
    case InputDirection::Right:
        emulated |= GB::B;
        break;
    case InputDirection::Up:
        emulated |= GB::Y;
        break;
    case InputDirection::Down:
        emulated |= GB::A;
        break;
    default:
        break;
    }
    // Keeps only the directions entered in this update. Moving from Left to Up yields DPadUp
    // alone, and holding Up yields nothing on the next update. These are GB bits, unlike
    // m_pressedMask, which is numbered by button index.
    m_stickPressedMask = static_cast<uint16_t>(emulated & ~m_previousStickButtons);
    m_previousStickButtons = emulated;

    // One of the two timers grows while the other is held at zero, so a press already counts dt in
    // the update that first sees it.
    for (InputButton& button : m_buttons) {
        if (button.IsDown()) {
            button.SetHeldTime(button.GetHeldTime() + dt);
            button.SetReleasedTime(0.0f);
        } else {
            button.SetReleasedTime(button.GetReleasedTime() + dt);
            button.SetHeldTime(0.0f);
        }
    }
    for (int32_t s = 0; s < 2; ++s)
        m_sticks[s].AdvanceDirectionTimes(previousDirections[s], dt);

    // Reached only when the controller was read, so rumble time does not run down while it is
    // detached.
    UpdateForceEffects(dt);
}

void PadDevice::UpdateButtons(const platform::GamepadState& state)
{
    // A reference to the saved state, not a copy, so m_lastGamepad may be overwritten only after
    // the last comparison below.
    const platform::GamepadState& previous = m_lastGamepad;
    const uint16_t changed = previous.buttons ^ state.buttons;
    m_pressedMask = 0;
    m_releasedMask = 0;
    for (int32_t i = 0; i < PadButtonCount; ++i) {
        // The trigger entries have a zero mask and would always read as released here; they are
        // handled after the loop.
        if (i == LeftTriggerIndex || i == RightTriggerIndex)
            continue;
        InputButton& button = m_buttons[i];
        const uint16_t mask = ButtonMasks[i];
        if (changed & mask)
            button.NoteTransition((previous.buttons & mask) != 0, (state.buttons & mask) != 0,
                                  static_cast<uint16_t>(1u << i), m_pressedMask, m_releasedMask);
        button.SetValue((state.buttons & mask) ? 1.0f : 0.0f);
    }

    InputButton& left = m_buttons[LeftTriggerIndex];
    const bool leftWas = previous.leftTrigger >= TriggerThreshold;
    const bool leftNow = state.leftTrigger >= TriggerThreshold;
    // 0x400 is 1 << 10, the trigger's index in m_buttons, matching the 1u << i of the loop and
    // ButtonBit.
    left.NoteTransition(leftWas, leftNow, 0x400, m_pressedMask, m_releasedMask);
    // The value stays analog whatever the threshold says: a reading of 51 gives 0.2.
    left.SetValue(static_cast<float>(state.leftTrigger) / 255.0f);

    InputButton& right = m_buttons[RightTriggerIndex];
    const bool rightWas = previous.rightTrigger > TriggerThreshold;
    const bool rightNow = state.rightTrigger > TriggerThreshold;
    right.NoteTransition(rightWas, rightNow, 0x800, m_pressedMask, m_releasedMask);
    if (rightWas != rightNow)
        right.SetValue(rightNow ? 1.0f : 0.0f);
    right.SetValue(static_cast<float>(state.rightTrigger) / 255.0f);

    m_lastGamepad = state;
}

// Works on the stick's length rather than on each axis, so the direction is kept. Lengths between
// DeadZone and 1 are stretched to run from 0 to 1, which avoids a jump at the edge, and longer
// ones are cut to 1. Were DeadZone 0.2, the point (0.6, 0) would become (0.5, 0).
void PadDevice::ApplyDeadZone(float& x, float& y)
{
    const float squared = x * x + y * y;
    // Comparing squares saves the root for a resting stick and also ensures that m is above zero
    // in the divisions.
    if (squared > DeadZone * DeadZone) {
        const float m = std::sqrt(squared);
        const float scale = m < 1.0f ? (m - DeadZone) / ((1.0f - DeadZone) * m) : 1.0f / m;
        x *= scale;
        y *= scale;
    } else {
        x = 0.0f;
        y = 0.0f;
    }
}

void PadDevice::Reset(bool keepHeld)
{
    // With keepHeld the saved raw states survive, so a button still held is not taken for a new
    // press on the next update. Without it the comparison starts from an all-released state.
    if (!keepHeld) {
        m_pressedMask = 0;
        m_releasedMask = 0;
        m_stickPressedMask = 0;
        m_lastJoystick = platform::JoystickState{};
        m_lastGamepad = platform::GamepadState{};
        m_previousStickButtons = 0;
    }
    for (InputButton& button : m_buttons)
        button.Reset(keepHeld);
    for (InputStick& stick : m_sticks)
        stick.Reset(keepHeld);
}

void PadDevice::ResetAll()
{
    Reset(false);
    m_attached = false;
    m_justConnected = false;
    m_justDisconnected = false;
    m_enabled = true;
}

void PadDevice::Shutdown()
{
    ResetAll();
    // The handle is closed through the backend, so this must come before m_backend is cleared. A
    // second call finds no backend and closes nothing.
    if (m_backend != nullptr && m_device != platform::kNoJoystick)
        m_backend->CloseJoystick(m_device);
    m_device = platform::kNoJoystick;
    // The backend may go before the slot: a shut-down slot reads nothing until filled again.
    m_backend = nullptr;
}

void PadDevice::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    // Happens on enabling as well as disabling, and even when the flag does not change, so no old
    // edge or hold time carries over.
    Reset(false);
}

InputButton* PadDevice::GetButton(int32_t id)
{
    return IsButtonId(id) ? &m_buttons[id - VIInput::FirstPadButton] : nullptr;
}

InputStick* PadDevice::GetStick(int32_t id)
{
    // Relies on RightStick following LeftStick directly, which gives the indexes 0 and 1.
    return id == VIInput::LeftStick || id == VIInput::RightStick ? &m_sticks[id - VIInput::LeftStick] : nullptr;
}

uint32_t PadDevice::ButtonBit(int32_t id) const
{
    // The same numbering as m_pressedMask and m_releasedMask. An id that is no pad button gives 0,
    // which matches nothing in a mask test.
    return IsButtonId(id) ? 1u << (id - VIInput::FirstPadButton) : 0u;
}

const InputButton* PadDevice::Button(int32_t id) const
{
    return IsButtonId(id) ? &m_buttons[id - VIInput::FirstPadButton] : nullptr;
}

// Tests a binding's modifier mask: without Not, the named inputs must all be held; with Not, none
// of them may be. An empty mask or Any matches at once.
bool PadDevice::ModifiersMatch(uint32_t mask) const
{
    if (mask == 0 || (mask & InputModifier::Any) != 0)
        return true;
    const bool negate = (mask & InputModifier::Not) != 0;
    const int32_t namedDirection = NamedDirection(mask, InputModifier::StickUp, InputModifier::StickDown,
                                                  InputModifier::StickLeft, InputModifier::StickRight);
    for (int32_t n = 3; n < 32; ++n) {
        if ((mask & (1u << n)) == 0)
            continue;
        // Bit n names input id n - 2, so bit 3 is id 1 and bit 17 is id 15.
        const int32_t id = n - 2;
        bool held;
        if (IsButtonId(id)) {
            // Any asks for the button alone, with no further modifier condition.
            held = IsDown(id, InputModifier::Any);
        } else if (id == VIInput::LeftStick || id == VIInput::RightStick) {
            // A named stick is held while it points the named way (any way when none is named).
            const int32_t direction = m_sticks[id - VIInput::LeftStick].GetDirection();
            held = namedDirection == 0 ? direction != 0 : (direction & namedDirection) == namedDirection;
        } else {
            // Bits that name neither a button nor a stick have no say in the result.
            continue;
        }
        // Fails on the first input that is up when it should be held, or held when Not forbids it.
        if (held == negate)
            return false;
    }
    return true;
}

bool PadDevice::StickDirectionIs(int32_t id, uint32_t mask) const
{
    int32_t stick = 0;
    int32_t direction = 0;
    if (!StickCounterpart(id, stick, direction))
        return false;
    return m_sticks[stick - 1].GetDirection() == direction && ModifiersMatch(mask);
}

bool PadDevice::WasStickDirectionEntered(int32_t id, uint32_t mask) const
{
    int32_t stick = 0;
    int32_t direction = 0;
    if (!StickCounterpart(id, stick, direction))
        return false;
    // StickCounterpart serves here only to turn away ids that no stick emulates; the test itself
    // uses the button's GB bit, as m_stickPressedMask does.
    return (m_stickPressedMask & ButtonMasks[id - VIInput::FirstPadButton]) != 0 && ModifiersMatch(mask);
}

float PadDevice::GetStickDirectionTime(int32_t id, uint32_t mask) const
{
    int32_t stick = 0;
    int32_t direction = 0;
    // The second call is there to learn which stick to ask, since StickDirectionIs answers only
    // yes or no.
    if (!StickDirectionIs(id, mask) || !StickCounterpart(id, stick, direction))
        return 0.0f;
    return m_sticks[stick - 1].GetDirectionTime();
}

void PadDevice::SendMotorSpeeds()
{
    // One backend call sets both motors, so starting or stopping one effect sends the other's
    // current strength again and leaves it running. Effect 1 is the first speed and effect 0 the
    // second. Callers check m_backend beforehand.
    m_backend->SetGamepadRumble(m_userIndex, MotorSpeed(m_effects[1].strength), MotorSpeed(m_effects[0].strength));
}

void PadDevice::StartForceEffect(int32_t effect, float strength, float duration)
{
    if (m_backend == nullptr || !IsXInput() || effect < 0 || effect > 1)
        return;
    // Starting an effect that is already running replaces its strength and remaining time; nothing
    // is added up.
    m_effects[effect].strength = strength;
    m_effects[effect].remaining = duration;
    SendMotorSpeeds();
}

void PadDevice::StopForceEffect(int32_t effect)
{
    if (m_backend == nullptr || !IsXInput() || effect < 0 || effect > 1)
        return;
    m_effects[effect].strength = 0.0f;
    m_effects[effect].remaining = 0.0f;
    SendMotorSpeeds();
}

void PadDevice::StopAllRumble()
{
    if (m_backend == nullptr || !IsXInput())
        return;
    m_backend->SetGamepadRumble(m_userIndex, 0, 0);
}

bool PadDevice::IsForceEffectRunning(int32_t effect) const
{
    if (m_backend == nullptr || !IsXInput() || effect < 0 || effect > 1)
        return false;
    return m_effects[effect].strength > 0.0f;
}

bool PadDevice::HasForceFeedback() const
{
    if (m_backend == nullptr || !IsXInput())
        return false;
    uint16_t left = 0;
    uint16_t right = 0;
    // Needs both a successful query and at least one motor with a nonzero capability.
    return m_backend->GetGamepadRumbleCaps(m_userIndex, left, right) && (left != 0 || right != 0);
}

void PadDevice::UpdateForceEffects(float dt)
{
    if (!IsXInput())
        return;
    // Idle effects count down too, which is harmless because a strength above zero is what marks
    // one as running. A duration of 0.5 with dt 0.2 leaves 0.3, 0.1, then -0.1, and stops on the
    // third update.
    for (ForceEffect& effect : m_effects)
        effect.remaining -= dt;
    for (int32_t i = 0; i < 2; ++i)
        if (m_effects[i].strength > 0.0f && m_effects[i].remaining <= 0.0f)
            StopForceEffect(i);
}
