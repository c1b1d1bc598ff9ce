/*
 * Owns four pad slots, one keyboard and one mouse, and passes each query to the device named by
 * its kind value. SetBackend must come before Initialize, which opens the devices; Update then
 * polls them and afterwards reports connects and disconnects to the callbacks. Most pad queries go
 * through AttachedPad, so an empty slot or a bad index reads as no input. The element getters
 * return references and fall back on shared empty objects. The capture methods find the input a
 * user is operating, together with its modifiers, so that it can be bound.
 */
#include "input/InputManager.h"

#include "engine/services/ServiceTable.h"
#include "platform/input/InputBackend.h"

#include <cmath>

namespace {

constexpr int32_t CallbackCapacity = 4;

// Handed out when there is no real element; nothing writes them.
InputButton& EmptyButton()
{
    // One object serves all failed lookups, so a write through the returned reference would show
    // up in each later one.
    static InputButton button;
    return button;
}

InputStick& EmptyStick()
{
    static InputStick stick;
    return stick;
}

VIMotionSensorState& EmptyMotionSensor()
{
    static VIMotionSensorState state;
    return state;
}

InputPointer& EmptyPointer()
{
    static InputPointer pointer;
    return pointer;
}

// The stick direction bit of a capture: the stick points one way only and that axis
// is past half way; 0 otherwise.
uint32_t StickCaptureBit(const InputStick& stick, uint32_t left, uint32_t right, uint32_t up, uint32_t down)
{
    const float x = stick.GetAxis(0);
    const float y = stick.GetAxis(1);
    // A diagonal code such as 6 (right and up) matches no case and gives 0, so a capture yields
    // one clear direction.
    switch (stick.GetDirection()) {
    case InputDirection::Left:
        // With the direction already left, x = -0.6 gives the left bit but x = -0.4 gives 0, so a
        // slight push is not captured.
        return x < -0.5f ? left : 0;
    case InputDirection::Right:
        return x > 0.5f ? right : 0;
    case InputDirection::Up:
        return y > 0.5f ? up : 0;
    case InputDirection::Down:
        return y < -0.5f ? down : 0;
    default:
        return 0;
    }
}

} // namespace

InputManager::InputManager()
{
    m_mouse.SetKeyboard(&m_keyboard);
    m_connectedCallbacks.Init(CallbackCapacity);
    m_disconnectedCallbacks.Init(CallbackCapacity);
}

InputManager::~InputManager() = default;

void InputManager::SetBackend(platform::InputBackend* backend)
{
    // The devices are closed while the old backend is still the current one. Initialize must be
    // called again after a change; setting the same backend leaves the devices running.
    if (backend != m_backend)
        ShutdownDevices();
    m_backend = backend;
}

void InputManager::Initialize()
{
    // Without a backend nothing is changed, not even the pads.
    if (m_backend == nullptr)
        return;
    // Slots filled before are opened again or left empty, never left on what they held.
    for (PadDevice& pad : m_pads)
        pad.Shutdown();
    m_directInput = m_backend;
    // Capacity 0 means that the lists were freed by Shutdown. Otherwise they are kept, so
    // registered callbacks survive a second Initialize.
    if (m_connectedCallbacks.GetCapacity() == 0)
        m_connectedCallbacks.Init(CallbackCapacity);
    if (m_disconnectedCallbacks.GetCapacity() == 0)
        m_disconnectedCallbacks.Init(CallbackCapacity);

    m_keyboard.Initialize(m_directInput);
    m_mouse.Initialize(m_directInput);

    // Cleared before the controllers are counted, so a failure below reports no pads.
    m_joystickCount = 0;
    const int32_t controllers = m_directInput->GetControllerCount();
    // The keyboard and mouse have been initialized by now, so a failed count costs the pads and
    // not the other two.
    if (controllers < 0) {
        m_directInput = nullptr;
        return;
    }
    int32_t count = 0;
    // Here i runs over the controllers and count over the slots, so a skipped controller leaves no
    // gap. If the second of three cannot be opened, the first and third take slots 0 and 1.
    for (int32_t i = 0; i < controllers && count < PadSlotCount; ++i) {
        platform::JoystickHandle joystick = platform::kNoJoystick;
        // A plain joystick keeps its slot number as its user; a game controller replaces it below.
        int32_t user = count;
        if (IsXInputDevice(m_directInput, i)) {
            // A game controller is read by its own user index; without one it would poll
            // the user of another controller, so it gets no slot.
            user = m_directInput->GetGamepadUser(i);
            if (user < 0)
                continue;
        } else {
            joystick = m_directInput->OpenJoystick(i);
            if (joystick == platform::kNoJoystick)
                continue;
        }
        m_pads[count].Initialize(m_directInput, user, joystick);
        ++count;
    }
    m_joystickCount = count;
}

void InputManager::Update(float dt)
{
    // A suspended manager neither polls devices nor reports connection changes.
    if (m_suspended)
        return;
    // All devices are polled before the first callback runs, so a callback that queries another
    // device sees this frame's state.
    for (PadDevice& pad : m_pads)
        pad.Update(dt);
    m_keyboard.Update(dt);
    m_mouse.Update(dt);

    for (int32_t slot = 0; slot < PadSlotCount; ++slot) {
        if (m_pads[slot].WasJustConnected())
            Notify(m_connectedCallbacks, VIDevice::Pad, slot);
        else if (m_pads[slot].WasJustDisconnected())
            Notify(m_disconnectedCallbacks, VIDevice::Pad, slot);
    }
    if (m_keyboard.WasJustConnected())
        Notify(m_connectedCallbacks, VIDevice::Keyboard, 0);
    else if (m_keyboard.WasJustDisconnected())
        Notify(m_disconnectedCallbacks, VIDevice::Keyboard, 0);
    if (m_mouse.WasJustConnected())
        Notify(m_connectedCallbacks, VIDevice::Mouse, 0);
    else if (m_mouse.WasJustDisconnected())
        Notify(m_disconnectedCallbacks, VIDevice::Mouse, 0);
}

void InputManager::Notify(const Array<InputDeviceCallback>& callbacks, int32_t kind, int32_t index)
{
    // The size is read again on each turn, so a callback that adds or removes entries changes how
    // far this same loop runs.
    for (int32_t i = 0; i < callbacks.GetSize(); ++i)
        callbacks[i].callback(callbacks[i].userData, kind, index);
}

void InputManager::Shutdown()
{
    // Unlike SetBackend, which closes the devices alone, a full shutdown also forgets the
    // callbacks, and they must be added again afterwards.
    ShutdownDevices();
    m_connectedCallbacks.Free();
    m_disconnectedCallbacks.Free();
}

void InputManager::ShutdownDevices()
{
    for (PadDevice& pad : m_pads)
        pad.Shutdown();
    m_keyboard.Shutdown();
    m_mouse.Shutdown();
    // m_backend is kept, so a later Initialize can open the devices again without another
    // SetBackend.
    m_directInput = nullptr;
    m_joystickCount = 0;
}

void InputManager::SetSuspended(bool suspended)
{
    m_suspended = suspended;
    // Clears held inputs too, since no poll will see their release while suspended. Leaving
    // suspension flushes nothing.
    if (suspended)
        FlushInput(false);
}

void InputManager::FlushInput(bool keepHeld)
{
    for (PadDevice& pad : m_pads)
        pad.Reset(keepHeld);
    m_keyboard.Reset(keepHeld);
    m_mouse.Reset(keepHeld);
}

void InputManager::AddDeviceConnectedCallback(InputDeviceCallbackFunction callback, void* userData)
{
    // Duplicates are not filtered: a pair added twice is called twice and needs two removals.
    m_connectedCallbacks.Add({callback, userData});
}

void InputManager::AddDeviceDisconnectedCallback(InputDeviceCallbackFunction callback, void* userData)
{
    m_disconnectedCallbacks.Add({callback, userData});
}

void InputManager::Remove(Array<InputDeviceCallback>& callbacks, InputDeviceCallbackFunction callback, void* userData)
{
    for (int32_t i = 0; i < callbacks.GetSize(); ++i) {
        // Both the function and its user data must match, so one function can serve several
        // objects. The first match alone is removed, and an unknown pair is ignored.
        if (callbacks[i].callback == callback && callbacks[i].userData == userData) {
            callbacks.RemoveAt(i);
            return;
        }
    }
}

void InputManager::RemoveDeviceConnectedCallback(InputDeviceCallbackFunction callback, void* userData)
{
    Remove(m_connectedCallbacks, callback, userData);
}

void InputManager::RemoveDeviceDisconnectedCallback(InputDeviceCallbackFunction callback, void* userData)
{
    Remove(m_disconnectedCallbacks, callback, userData);
}

PadDevice* InputManager::GetPad(int32_t index)
{
    // Gives null outside 0..3. A slot inside the range is returned even with nothing attached to
    // it, which callers must test for themselves.
    return index >= 0 && index < PadSlotCount ? &m_pads[index] : nullptr;
}

const PadDevice* InputManager::GetPad(int32_t index) const
{
    return index >= 0 && index < PadSlotCount ? &m_pads[index] : nullptr;
}

// The common gate for pad access: the kind must be exactly Pad, the index in range and the slot
// attached. Callers can then treat null as having no input.
const PadDevice* InputManager::AttachedPad(int32_t kind, int32_t index) const
{
    if (kind != VIDevice::Pad)
        return nullptr;
    const PadDevice* pad = GetPad(index);
    return pad != nullptr && pad->IsAttached() ? pad : nullptr;
}

bool InputManager::IsInputDown(int32_t kind, int32_t index, int32_t id, uint32_t mask, int32_t) const
{
    // The kind is compared as a value and not as a set of bits, so a combined mask such as 3 (pad
    // and keyboard) matches no branch and reads as not down.
    if (kind == VIDevice::Pad) {
        const PadDevice* pad = AttachedPad(kind, index);
        return pad != nullptr && pad->IsDown(id, mask);
    }
    if (kind == VIDevice::Keyboard)
        return m_keyboard.IsDown(id, mask);
    if (kind == VIDevice::Mouse)
        return m_mouse.IsDown(id, mask);
    return false;
}

bool InputManager::IsInputUp(int32_t kind, int32_t index, int32_t id, uint32_t, int32_t) const
{
    if (kind == VIDevice::Pad) {
        const PadDevice* pad = AttachedPad(kind, index);
        // An unattached pad is not up either, so this is not simply the opposite of IsInputDown.
        return pad != nullptr && pad->IsUp(id);
    }
    if (kind == VIDevice::Keyboard)
        return m_keyboard.IsUp(id);
    if (kind == VIDevice::Mouse)
        return m_mouse.IsUp(id);
    return false;
}

// The modifier mask takes part in the test on all three devices, unlike in WasInputReleased.
bool InputManager::WasInputPressed(int32_t kind, int32_t index, int32_t id, uint32_t mask, int32_t) const
{
    if (kind == VIDevice::Pad) {
        const PadDevice* pad = AttachedPad(kind, index);
        return pad != nullptr && pad->WasPressed(id, mask);
    }
    if (kind == VIDevice::Keyboard)
        return m_keyboard.WasPressed(id, mask);
    if (kind == VIDevice::Mouse)
        return m_mouse.WasPressed(id, mask);
    return false;
}

// The mask is ignored, so letting go of a modifier before the input itself does not hide the
// release.
bool InputManager::WasInputReleased(int32_t kind, int32_t index, int32_t id, uint32_t, int32_t) const
{
    if (kind == VIDevice::Pad) {
        const PadDevice* pad = AttachedPad(kind, index);
        return pad != nullptr && pad->WasReleased(id);
    }
    if (kind == VIDevice::Keyboard)
        return m_keyboard.WasReleased(id);
    if (kind == VIDevice::Mouse)
        return m_mouse.WasReleased(id);
    return false;
}

// Adds the held-time condition to the down test, and an unattached pad again gives false.
bool InputManager::IsInputHeld(int32_t kind, int32_t index, int32_t id, uint32_t mask, int32_t) const
{
    if (kind == VIDevice::Pad) {
        const PadDevice* pad = AttachedPad(kind, index);
        return pad != nullptr && pad->IsHeld(id, mask);
    }
    if (kind == VIDevice::Keyboard)
        return m_keyboard.IsHeld(id, mask);
    if (kind == VIDevice::Mouse)
        return m_mouse.IsHeld(id, mask);
    return false;
}

float InputManager::GetInputDownTime(int32_t kind, int32_t index, int32_t id, uint32_t mask, int32_t) const
{
    if (kind == VIDevice::Pad) {
        const PadDevice* pad = AttachedPad(kind, index);
        // An empty slot gives 0 seconds, the same as an input that is not being held.
        return pad != nullptr ? pad->GetDownTime(id, mask) : 0.0f;
    }
    if (kind == VIDevice::Keyboard)
        return m_keyboard.GetDownTime(id, mask);
    if (kind == VIDevice::Mouse)
        return m_mouse.GetDownTime(id, mask);
    return 0.0f;
}

float InputManager::GetInputUpTime(int32_t kind, int32_t index, int32_t id, uint32_t mask, int32_t) const
{
    if (kind == VIDevice::Pad) {
        const PadDevice* pad = AttachedPad(kind, index);
        // Here 0 from an empty slot does not mean a recent release, so test the attachment first
        // where the difference matters.
        return pad != nullptr ? pad->GetUpTime(id, mask) : 0.0f;
    }
    if (kind == VIDevice::Keyboard)
        return m_keyboard.GetUpTime(id, mask);
    if (kind == VIDevice::Mouse)
        return m_mouse.GetUpTime(id, mask);
    return 0.0f;
}

bool InputManager::WasStickDirectionEntered(int32_t kind, int32_t index, int32_t id, uint32_t mask, int32_t) const
{
    if (kind == VIDevice::Pad) {
        const PadDevice* pad = AttachedPad(kind, index);
        return pad != nullptr && pad->WasStickDirectionEntered(id, mask);
    }
    // Mouse motion plays the part of a stick here. The keyboard has no such input and always gives
    // false.
    if (kind == VIDevice::Mouse)
        return m_mouse.WasMotionDirectionEntered(id, mask);
    return false;
}

float InputManager::GetStickDirectionTime(int32_t kind, int32_t index, int32_t id, uint32_t mask, int32_t) const
{
    if (kind == VIDevice::Pad) {
        const PadDevice* pad = AttachedPad(kind, index);
        return pad != nullptr ? pad->GetStickDirectionTime(id, mask) : 0.0f;
    }
    if (kind == VIDevice::Mouse)
        return m_mouse.GetMotionDirectionTime(id, mask);
    // Reached for the keyboard and for combined kinds, which have no direction time.
    return 0.0f;
}

bool InputManager::AreModifiersHeld(int32_t kind, int32_t index, uint32_t mask) const
{
    if (kind == VIDevice::Pad) {
        const PadDevice* pad = AttachedPad(kind, index);
        return pad != nullptr && pad->ModifiersMatch(mask);
    }
    // The mouse has no modifiers of its own and uses those of the keyboard. A pad matches its own
    // inputs, and an unattached one gives false whatever the mask is.
    if (kind == VIDevice::Keyboard || kind == VIDevice::Mouse)
        return m_keyboard.ModifiersMatch(mask);
    return false;
}

InputButton& InputManager::GetInputElement(int32_t kind, int32_t index, int32_t id)
{
    InputButton* button = nullptr;
    if (kind == VIDevice::Pad) {
        // AttachedPad returns a const pointer, so it serves as the test and the writable slot is
        // then taken from m_pads.
        if (AttachedPad(kind, index) != nullptr)
            button = m_pads[index].GetButton(id);
    } else if (kind == VIDevice::Keyboard) {
        button = m_keyboard.GetButton(id);
    } else if (kind == VIDevice::Mouse) {
        button = m_mouse.GetButton(id);
    }
    // The result is always a usable reference. An unknown id therefore looks like a button at
    // rest, not like an error.
    return button != nullptr ? *button : EmptyButton();
}

InputStick& InputManager::GetStickElement(int32_t kind, int32_t index, int32_t id)
{
    if (kind == VIDevice::Pad && AttachedPad(kind, index) != nullptr) {
        // An id that is not a stick falls through to the empty stick, even on an attached pad.
        if (InputStick* stick = m_pads[index].GetStick(id))
            return *stick;
    } else if (kind == VIDevice::Mouse) {
        // The mouse has one motion element, so its id and index are not looked at.
        return m_mouse.GetMotion();
    }
    return EmptyStick();
}

InputPointer& InputManager::GetPointerElement(int32_t kind, int32_t, int32_t)
{
    // Tests the bit and not equality, so a mask such as 7 also gives the mouse's pointer, unlike
    // in the button queries.
    return (kind & VIDevice::Mouse) != 0 ? m_mouse.GetPointer() : EmptyPointer();
}

VIMotionSensorState& InputManager::GetMotionSensorState(int32_t, int32_t, int32_t)
{
    // No device supplies motion sensor data here, so all arguments lead to the same empty state.
    return EmptyMotionSensor();
}

int32_t InputManager::GetNumAttachedDevices(int32_t kind) const
{
    if (kind == VIDevice::Pad)
        return m_joystickCount;
    // A fixed answer that does not ask whether the device is attached.
    if (kind == VIDevice::Keyboard || kind == VIDevice::Mouse)
        return 1;
    return 0;
}

void InputManager::EnableJoystickDevices(bool enable, int32_t index)
{
    for (int32_t slot = 0; slot < PadSlotCount; ++slot) {
        // An index of -1 selects all slots.
        if (index != -1 && index != slot)
            continue;
        PadDevice& pad = m_pads[slot];
        // XInput pads are left alone, so this switches plain joysticks only.
        if (pad.IsAttached() && !pad.IsXInput())
            pad.SetEnabled(enable);
    }
    // The alias is the opposite of enable, and it is set even when index names a single slot.
    m_keyboard.SetNumpadAlias(!enable);
}

void InputManager::ShowPointer(int32_t kind, int32_t, bool show)
{
    if (kind == VIDevice::Mouse)
        m_mouse.ShowPointer(show);
}

void InputManager::SetPointerPosition(uint32_t kind, int32_t, int32_t x, int32_t y)
{
    // Needs the exact mouse value, so a combined mask moves nothing, although GetPointerPosition
    // accepts one.
    if (kind == static_cast<uint32_t>(VIDevice::Mouse))
        m_mouse.SetPointerPosition(x, y);
}

void InputManager::SetPointerSensitivity(int32_t kind, int32_t, float sensitivity)
{
    if (kind == VIDevice::Mouse)
        m_mouse.SetSpeed(sensitivity);
}

bool InputManager::GetPointerPosition(uint32_t kind, int32_t index, int32_t id, float& x, float& y)
{
    // On false x and y keep the caller's values.
    if ((kind & static_cast<uint32_t>(VIDevice::Mouse)) == 0)
        return false;
    GetPointerElement(static_cast<int32_t>(kind), index, id).GetPosition(x, y);
    return true;
}

bool InputManager::GetPointerClientRect(PointerRect& rect)
{
    // The caller's rectangle is passed in as the starting value and is replaced only on success.
    platform::ScreenRect screen{rect.left, rect.top, rect.right, rect.bottom};
    // The leading :: selects the free function, which this method's own name would otherwise hide.
    // It gets m_backend and not m_directInput, so the call does not depend on Initialize.
    if (!::GetPointerClientRect(m_backend, screen))
        return false;
    rect = PointerRect{screen.left, screen.top, screen.right, screen.bottom};
    return true;
}

void InputManager::StartForceEffect(int32_t kind, int32_t index, VIForceEffect effect, float strength, float duration)
{
    // AttachedPad also rejects other kinds, so a request for the keyboard or mouse is dropped
    // silently.
    if (AttachedPad(kind, index) != nullptr)
        m_pads[index].StartForceEffect(effect, strength, duration);
}

void InputManager::StopForceEffect(int32_t kind, int32_t index, VIForceEffect effect)
{
    if (AttachedPad(kind, index) != nullptr)
        m_pads[index].StopForceEffect(effect);
}

bool InputManager::IsForceEffectRunning(int32_t kind, int32_t index, VIForceEffect effect) const
{
    const PadDevice* pad = AttachedPad(kind, index);
    return pad != nullptr && pad->IsForceEffectRunning(effect);
}

void InputManager::StopAllForceEffects()
{
    // Goes over all four slots without asking whether they are attached.
    for (PadDevice& pad : m_pads)
        pad.StopAllRumble();
}

bool InputManager::HasForceFeedback(int32_t kind, int32_t index) const
{
    // Uses GetPad and not AttachedPad, so the pad object itself answers for an unattached slot.
    const PadDevice* pad = kind == VIDevice::Pad ? GetPad(index) : nullptr;
    return pad != nullptr && pad->HasForceFeedback();
}

bool InputManager::CapturePad(int32_t slot, int32_t& outKind, int32_t& outId, int32_t& outMask)
{
    PadDevice* pad = GetPad(slot);
    if (pad == nullptr || !pad->IsAttached())
        return false;
    uint32_t mask = 0;
    int32_t input = 0;
    for (int32_t id = VIInput::FirstPadButton; id <= VIInput::LastPadButton; ++id) {
        // The first released button becomes the input and those still down become modifiers.
        // Waiting for a release lets the user build up a combination first: holding id 5 while
        // releasing id 8 gives input 8 and mask 1 << 7 = 0x80. The loop runs on after a find so
        // that higher ids can still add their bits.
        if (input == 0 && pad->WasReleased(id))
            input = id;
        else if (pad->IsDown(id, InputModifier::Any))
            mask |= InputModifier::PadInputBit(id);
    }
    // Sticks count only when no button was released, and the left one goes first. The direction
    // joins the button bits, which reach 0x100000 at id 18 and so stay below the stick bits:
    // pushing left with id 5 held gives 0x800080.
    if (input == 0) {
        const uint32_t left =
            StickCaptureBit(*pad->GetStick(VIInput::LeftStick), InputModifier::StickLeft, InputModifier::StickRight,
                            InputModifier::StickUp, InputModifier::StickDown);
        if (left != 0) {
            mask |= left;
            input = VIInput::LeftStick;
        } else {
            const uint32_t right =
                StickCaptureBit(*pad->GetStick(VIInput::RightStick), InputModifier::StickLeft,
                                InputModifier::StickRight, InputModifier::StickUp, InputModifier::StickDown);
            if (right != 0) {
                mask |= right;
                input = VIInput::RightStick;
            }
        }
    }
    // The outputs are written only after this point, so a failed capture leaves them alone.
    if (input == 0)
        return false;
    outKind = VIDevice::Pad;
    outId = input;
    outMask = static_cast<int32_t>(mask);
    return true;
}

bool InputManager::CaptureKeyboardOrMouse(int32_t& outKind, int32_t& outId, int32_t& outMask)
{
    uint32_t mask = 0;
    if (m_keyboard.IsAttached()) {
        const uint32_t modifiers = m_keyboard.GetModifiers();
        // Either side is stored as the left bit: right shift (0x8) gives 0x4, so both shift keys
        // produce the same binding.
        if (modifiers & InputModifier::Shift)
            mask |= InputModifier::LeftShift;
        if (modifiers & InputModifier::Control)
            mask |= InputModifier::LeftControl;
        if (modifiers & InputModifier::Alt)
            mask |= InputModifier::LeftAlt;
        for (int32_t id = VIInput::FirstKey; id <= VIInput::LastKey; ++id) {
            // These ids are passed over, so pressing one does not end the capture.
            if ((id >= 89 && id <= 94) || id == 98 || id == 103)
                continue;
            // Keys are taken when pressed, unlike pad buttons, and the lowest id wins when several
            // go down in one frame.
            if (m_keyboard.WasPressed(id, InputModifier::Any)) {
                outKind = VIDevice::Keyboard;
                outId = id;
                outMask = static_cast<int32_t>(mask);
                return true;
            }
        }
    }
    if (!m_mouse.IsAttached())
        return false;
    for (int32_t id = VIInput::FirstMouseButton; id <= VIInput::LastMouseButton; ++id) {
        // The mask still holds the keyboard's modifiers, so wheel up with a control key held gives
        // id 28 and mask 0x10.
        if (m_mouse.WasPressed(id, InputModifier::Any)) {
            outKind = VIDevice::Mouse;
            outId = id;
            outMask = static_cast<int32_t>(mask);
            return true;
        }
    }
    // Motion comes last, so a click made while moving is captured as the button. With shift held,
    // moving up gives 0x4 | 0x100 = 0x104 on the pointer id.
    const uint32_t motion =
        StickCaptureBit(m_mouse.GetMotion(), InputModifier::PointerLeft, InputModifier::PointerRight,
                        InputModifier::PointerUp, InputModifier::PointerDown);
    if (motion == 0)
        return false;
    outKind = VIDevice::Mouse;
    outId = VIInput::Pointer;
    outMask = static_cast<int32_t>(mask | motion);
    return true;
}

bool InputManager::CaptureInput(int32_t& outKind, int32_t& outId, int32_t& outMask, int32_t index)
{
    if (index == -1) {
        // The keyboard and mouse are tried right after slot 0, so a key press wins over a button
        // released on slots 1 to 3 in the same frame.
        for (int32_t slot = 0; slot < PadSlotCount; ++slot)
            if (CapturePad(slot, outKind, outId, outMask) || CaptureKeyboardOrMouse(outKind, outId, outMask))
                return true;
        return false;
    }
    // An index outside the slots fails in CapturePad and leaves the keyboard and mouse to be
    // tried.
    return CapturePad(index, outKind, outId, outMask) || CaptureKeyboardOrMouse(outKind, outId, outMask);
}

InputManager& InputManager::Instance()
{
    return ServiceOf(&ServiceTable::m_inputManager, []() -> InputManager& {
        // Built when this factory first runs and kept until exit, so references to it stay valid
        // while the program runs.
        static InputManager manager;
        return manager;
    });
}
