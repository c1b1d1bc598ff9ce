/*
 * Turns the bindings of a named action into answers about presses, axis values, directions,
 * gestures, pointer data and motion. An action keeps one binding slot per user and device, holding
 * an input id and a mask that carries both modifiers and direction flags. A public query walks the
 * devices picked by its device mask in a fixed order and calls the matching Device form for each,
 * then takes the first useful answer or combines the answers. The Device form looks up the bound
 * slot and puts the question to the shared InputActionDevices, which is reached through the
 * registry. Actions add themselves to that registry when constructed, and the per-player forms
 * find them there by name.
 */
#include "input/InputAction.h"

#include "core/Memory.h"
#include "input/InputActionDevices.h"
#include "input/InputActionRegistry.h"
#include "input/InputButton.h"
#include "input/InputPointer.h"
#include "input/InputStick.h"
#include "input/VIMotionSensorState.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

using Order = int32_t[InputAction::DeviceCount];
// The order counts for queries that stop at the first device with an answer: button, stick and
// motion queries ask the pad first, pointer queries the mouse.
constexpr Order PadFirst = {InputAction::PadIndex, InputAction::KeyboardIndex, InputAction::MouseIndex};
constexpr Order MouseFirst = {InputAction::MouseIndex, InputAction::PadIndex, InputAction::KeyboardIndex};

// Pad input ids of the two sticks. They are the only pad ids for which a stick element may be
// requested, and the only ones on which pad direction flags have a meaning.
constexpr int32_t LeftStickId = 1;
constexpr int32_t RightStickId = 2;
// The mouse input id on which the mouse direction flags count. On another mouse id DirectionAxis
// finds no direction.
constexpr int32_t PointerId = 19;

bool IsStickId(int32_t id)
{
    return id == LeftStickId || id == RightStickId;
}

// The direction flags of one binding layout.
struct DirectionFlags
{
    // Each field is a bit within a binding's m_modifierMask, so pad and mouse bindings can go
    // through the same filters with their own bits.
    int32_t m_up;
    int32_t m_down;
    int32_t m_left;
    int32_t m_right;

    // Tests whether a binding names a direction at all. Without one, the direction code must skip
    // FilterDirection, which would clear every bit.
    int32_t All() const { return m_up | m_down | m_left | m_right; }
};

constexpr DirectionFlags PadFlags = {InputAction::PadUp, InputAction::PadDown, InputAction::PadLeft,
                                     InputAction::PadRight};
constexpr DirectionFlags MouseFlags = {InputAction::MouseUp, InputAction::MouseDown, InputAction::MouseLeft,
                                       InputAction::MouseRight};

// Cuts an axis value down to the side its binding names; the other side becomes 0. Left and down
// are negative, right and up positive. With the right flag, -0.6 on axis 0 gives 0 and 0.6 stays
// 0.6.
float FilterAxis(float v, int32_t axis, int32_t mask, const DirectionFlags& f)
{
    // Axis 0 is horizontal and any other value is taken as vertical. Flags of the other axis are
    // not looked at, so a binding with only the up flag returns axis 0 whole.
    if (axis == 0) {
        // When both sides are flagged, the first test wins: left before right here, and down
        // before up below.
        if ((mask & f.m_left) != 0)
            return std::min(v, 0.0f);
        if ((mask & f.m_right) != 0)
            return std::max(v, 0.0f);
        return v;
    }
    if ((mask & f.m_down) != 0)
        return std::min(v, 0.0f);
    if ((mask & f.m_up) != 0)
        return std::max(v, 0.0f);
    return v;
}

// Keeps only those direction bits whose flag is in the mask: 1 left, 2 right, 4 up, 8 down. A
// stick pushed up and left gives 5; with only the up flag set, 4 remains.
int32_t FilterDirection(int32_t code, int32_t mask, const DirectionFlags& f)
{
    if ((mask & f.m_left) == 0)
        code &= ~1;
    if ((mask & f.m_right) == 0)
        code &= ~2;
    if ((mask & f.m_up) == 0)
        code &= ~4;
    if ((mask & f.m_down) == 0)
        code &= ~8;
    return code;
}

// Only "ls" and "rs" have a stick element among the pad inputs.
bool HasStick(int32_t device, const InputBinding& b)
{
    // Keyboard and mouse pass with any id. For the pad this must be checked before GetStickElement
    // is called, since a pad button can be bound to the same action.
    return device != InputAction::PadIndex || IsStickId(b.m_inputId);
}

} // namespace

// The name must be a non-null, terminated string. It is copied, so the caller's buffer need not
// outlive the action.
InputAction::InputAction(const char* name)
{
    const size_t length = std::strlen(name);
    m_name = static_cast<char*>(MemAlloc(length + 1));
    if (m_name != nullptr)
        std::memcpy(m_name, name, length + 1);
    // Only m_bound equal to 1 counts as bound, so every slot starts unbound whatever its id and
    // mask hold.
    for (InputBinding& binding : m_bindings)
        binding.m_bound = 0;
    // Registration comes last, so the registry receives an action whose name and slots are already
    // set up.
    InputActionRegistry::Instance().AddAction(this);
}

InputAction::~InputAction()
{
    // The name came from MemAlloc and belongs to this action alone, so it goes back through
    // MemFree.
    MemFree(m_name);
    m_name = nullptr;
}

// Asks the registry on every call instead of keeping a reference, so an action holds no device
// state of its own.
InputActionDevices& InputAction::Devices()
{
    return InputActionRegistry::Instance().GetDevices();
}

// Gives the slot whether bound or not, or null when user or device is out of range. Callers that
// need a live binding use GetBoundBinding.
InputBinding* InputAction::GetBinding(int32_t user, int32_t device)
{
    if (user < 0 || user >= UserCount || device < 0 || device >= DeviceCount)
        return nullptr;
    // The slots lie user by user in one flat array: user 0 fills the first DeviceCount entries and
    // user 1 starts at index DeviceCount.
    return &m_bindings[user * DeviceCount + device];
}

const InputBinding* InputAction::GetBinding(int32_t user, int32_t device) const
{
    // Casting const away is harmless here because the other overload only computes an address and
    // writes nothing.
    return const_cast<InputAction*>(this)->GetBinding(user, device);
}

// Folds a bad index and an unbound slot into one null, so the Device forms need a single check
// before they read the id and mask.
const InputBinding* InputAction::GetBoundBinding(int32_t user, int32_t device) const
{
    const InputBinding* binding = GetBinding(user, device);
    return binding != nullptr && binding->m_bound == 1 ? binding : nullptr;
}

// Replaces whatever the slot held, so an action has at most one input per user and device. An
// index out of range is ignored.
void InputAction::SetBinding(int32_t user, int32_t device, int32_t inputId, int32_t modifierMask)
{
    if (InputBinding* binding = GetBinding(user, device)) {
        binding->m_inputId = inputId;
        binding->m_modifierMask = modifierMask;
        binding->m_bound = 1;
    }
}

// Bit 1 of deviceFlags clears the pad, 2 the keyboard and 4 the mouse, so 5 clears pad and mouse
// and leaves the keyboard. AllUsers covers every user. Only m_bound changes; the old id and mask
// stay in the slot.
void InputAction::ClearBindings(int32_t deviceFlags, int32_t user)
{
    for (int32_t u = 0; u < UserCount; ++u) {
        if (user != AllUsers && user != u)
            continue;
        if ((deviceFlags & 1) != 0)
            GetBinding(u, PadIndex)->m_bound = 0;
        // A keyboard slot holding GraveAccentId survives every clear. It can still be replaced
        // through SetBinding.
        if ((deviceFlags & 2) != 0 && GetBinding(u, KeyboardIndex)->m_inputId != GraveAccentId)
            GetBinding(u, KeyboardIndex)->m_bound = 0;
        if ((deviceFlags & 4) != 0)
            GetBinding(u, MouseIndex)->m_bound = 0;
    }
}

// Gives the axis of the bound slot's direction, or -1 when the slot is unbound or names no
// direction.
int32_t InputAction::BoundDirectionAxis(int32_t device, int32_t user) const
{
    const InputBinding* b = GetBoundBinding(user, device);
    return b != nullptr ? DirectionAxis(*b, device) : -1;
}

// Tells which axis a binding's direction flags select: 1 for up or down, 0 for left or right, -1
// for none. Flags count only on a pad stick or on the mouse input PointerId, so keyboard bindings
// give -1.
int32_t InputAction::DirectionAxis(const InputBinding& b, int32_t device) const
{
    const DirectionFlags* flags = nullptr;
    if (device == PadIndex && IsStickId(b.m_inputId))
        flags = &PadFlags;
    else if (device == MouseIndex && b.m_inputId == PointerId)
        flags = &MouseFlags;
    if (flags == nullptr)
        return -1;
    // Vertical flags are tested first, so a binding flagged both up and left is read on axis 1.
    if ((b.m_modifierMask & (flags->m_up | flags->m_down)) != 0)
        return 1;
    if ((b.m_modifierMask & (flags->m_left | flags->m_right)) != 0)
        return 0;
    return -1;
}

// ---- queries ----

bool InputAction::IsPressed(bool repeat, int32_t deviceMask, int32_t user)
{
    // The repeat flag goes to each device form, so a held input on one device can repeat while the
    // others are at rest.
    return AnyBound(PadFirst, deviceMask, user, [&](int32_t d) { return DeviceIsPressed(repeat, d, user); });
}

bool InputAction::IsReleased(int32_t deviceMask, int32_t user)
{
    return AnyBound(PadFirst, deviceMask, user, [&](int32_t d) { return DeviceIsReleased(d, user); });
}

bool InputAction::IsDown(int32_t deviceMask, int32_t user)
{
    return AnyBound(PadFirst, deviceMask, user, [&](int32_t d) { return DeviceIsDown(d, user); });
}

bool InputAction::IsUp(int32_t deviceMask, int32_t user)
{
    // One device that reports up is enough. IsUp and IsDown can therefore both be true, for
    // example with the key held and the pad button at rest.
    return AnyBound(PadFirst, deviceMask, user, [&](int32_t d) { return DeviceIsUp(d, user); });
}

bool InputAction::IsHeld(int32_t deviceMask, int32_t user)
{
    return AnyBound(PadFirst, deviceMask, user, [&](int32_t d) { return DeviceIsHeld(d, user); });
}

// Gives the longest time among the devices: 0.2 on the pad and 1.5 on the keyboard give 1.5.
float InputAction::GetDownTime(int32_t deviceMask, int32_t user)
{
    float result = 0.0f;
    AnyBound(PadFirst, deviceMask, user, [&](int32_t d) {
        result = std::max(result, DeviceGetDownTime(d, user));
        // Returning false keeps the walk going, since the maximum needs every device and not just
        // the first.
        return false;
    });
    return result;
}

// Gives the shortest time among the devices, so the input released most recently decides. When no
// device contributes a time the result stays FLT_MAX, which callers must expect.
float InputAction::GetUpTime(int32_t deviceMask, int32_t user)
{
    float result = FLT_MAX;
    AnyBound(PadFirst, deviceMask, user, [&](int32_t d) {
        result = std::min(result, DeviceGetUpTime(d, user));
        return false;
    });
    return std::max(result, 0.0f);
}

bool InputAction::CopyEventHistoryWindow(InputEventEntry* out, int32_t maxCount, float window, int32_t deviceMask,
                                         int32_t user)
{
    // Each device asked receives the same out buffer, so the histories of two devices are not
    // merged. The arguments after user must keep the order of the device form's parameters, which
    // ends with device and user.
    return AnyBoundAsk(PadFirst, &InputAction::DeviceCopyEventHistoryWindow, deviceMask, user, out, maxCount, window);
}

bool InputAction::CopyEventHistory(InputEventEntry* out, int32_t maxCount, int32_t count, int32_t deviceMask,
                                   int32_t user)
{
    return AnyBoundAsk(PadFirst, &InputAction::DeviceCopyEventHistory, deviceMask, user, out, maxCount, count);
}

// Gives the value furthest from zero with its sign kept. The two sides are gathered apart and not
// summed, so opposite inputs do not cancel: -0.8 and 0.5 give -0.8.
float InputAction::GetAxisValue(int32_t axis, int32_t deviceMask, int32_t user)
{
    float negative = 0.0f;
    float positive = 0.0f;
    AnyBound(PadFirst, deviceMask, user, [&](int32_t d) {
        const float v = DeviceGetAxisValue(axis, d, user);
        if (v < 0.0f)
            negative = std::min(negative, v);
        else
            positive = std::max(positive, v);
        return false;
    });
    // The comparison is strict, so an exact tie such as -0.5 and 0.5 goes to the positive side.
    return std::fabs(negative) > positive ? negative : positive;
}

float InputAction::GetAnalogValue(int32_t deviceMask, int32_t user)
{
    float result = 0.0f;
    AnyBound(PadFirst, deviceMask, user, [&](int32_t d) {
        // A direction binding for left or down yields negative values. The absolute value lets
        // -0.8 count as a strength of 0.8, so the result has no sign.
        result = std::max(result, std::fabs(DeviceGetAnalogValue(d, user)));
        return false;
    });
    return result;
}

bool InputAction::CopyAxisHistoryWindow(InputValueEntry* out, int32_t maxCount, float window, int32_t axis,
                                        int32_t deviceMask, int32_t user)
{
    return AnyBoundAsk(PadFirst, &InputAction::DeviceCopyAxisHistoryWindow, deviceMask, user, out, maxCount, window,
                       axis);
}

bool InputAction::CopyValueHistoryWindow(InputValueEntry* out, int32_t maxCount, float window, int32_t deviceMask,
                                         int32_t user)
{
    return AnyBoundAsk(PadFirst, &InputAction::DeviceCopyValueHistoryWindow, deviceMask, user, out, maxCount, window);
}

bool InputAction::CopyAxisHistory(InputValueEntry* out, int32_t maxCount, int32_t count, int32_t axis,
                                  int32_t deviceMask, int32_t user)
{
    return AnyBoundAsk(PadFirst, &InputAction::DeviceCopyAxisHistory, deviceMask, user, out, maxCount, count, axis);
}

bool InputAction::CopyValueHistory(InputValueEntry* out, int32_t maxCount, int32_t count, int32_t deviceMask,
                                   int32_t user)
{
    return AnyBoundAsk(PadFirst, &InputAction::DeviceCopyValueHistory, deviceMask, user, out, maxCount, count);
}

// Gives the direction bits of the first device that has any, or -1 when none does. The device form
// reports no direction as 0, so callers of this form must test for -1.
int32_t InputAction::GetDirection(int32_t deviceMask, int32_t user)
{
    int32_t code = -1;
    AnyBound(PadFirst, deviceMask, user, [&](int32_t d) {
        const int32_t c = DeviceGetDirection(d, user);
        if (c != 0)
            code = c;
        // A device at rest returns false here and lets the next one answer, so a centred stick
        // does not hide the keyboard.
        return c != 0;
    });
    return code;
}

bool InputAction::CopyDirectionHistoryWindow(InputDirectionEntry* out, int32_t maxCount, float window,
                                             int32_t deviceMask, int32_t user)
{
    return AnyBoundAsk(PadFirst, &InputAction::DeviceCopyDirectionHistoryWindow, deviceMask, user, out, maxCount,
                       window);
}

bool InputAction::CopyDirectionHistory(InputDirectionEntry* out, int32_t maxCount, int32_t count, int32_t deviceMask,
                                       int32_t user)
{
    return AnyBoundAsk(PadFirst, &InputAction::DeviceCopyDirectionHistory, deviceMask, user, out, maxCount, count);
}

bool InputAction::WasGesturePerformed(const char* pattern, float window, bool exact, int32_t minCount,
                                      int32_t deviceMask, int32_t user)
{
    return AnyBoundAsk(PadFirst, &InputAction::DeviceWasGesturePerformed, deviceMask, user, pattern, window, exact,
                       minCount);
}

bool InputAction::CopyMotionHistory(InputMotionEntry* out, int32_t maxCount, int32_t count, int32_t deviceMask,
                                    int32_t user)
{
    return AnyBoundAsk(PadFirst, &InputAction::DeviceCopyMotionHistory, deviceMask, user, out, maxCount, count);
}

void InputAction::GetMotionState(InputMotionState& out, int32_t deviceMask, int32_t user)
{
    // Cleared before the walk, so out holds the default state even when no device is visited.
    out = InputMotionState();
    AnyBound(PadFirst, deviceMask, user, [&](int32_t d) {
        DeviceGetMotionState(out, d, user);
        // The first device visited ends the walk, even when its modifiers are not held and it left
        // the default state.
        return true;
    });
}

bool InputAction::CopyMotionHistoryWindow(InputMotionEntry* out, int32_t maxCount, float window, int32_t deviceMask,
                                          int32_t user)
{
    return AnyBoundAsk(PadFirst, &InputAction::DeviceCopyMotionHistoryWindow, deviceMask, user, out, maxCount, window);
}

bool InputAction::CopyPositionHistory(InputPositionEntry* out, int32_t maxCount, int32_t count, int32_t deviceMask,
                                      int32_t user)
{
    bool copied = false;
    AnyBound(MouseFirst, deviceMask, user, [&](int32_t d) {
        copied = DeviceCopyPositionHistory(out, maxCount, count, d, user);
        // Stops at the first device whether or not it copied anything, so a failed copy is not
        // retried on the next device. That is why the result is kept in copied.
        return true;
    });
    return copied;
}

bool InputAction::GetPointerPosition(float& x, float& y, int32_t deviceMask, int32_t user)
{
    // A device that is unbound or lacks its modifiers returns false before touching x and y, so
    // read them only when the result is true.
    return AnyBound(MouseFirst, deviceMask, user, [&](int32_t d) { return DeviceGetPointerPosition(x, y, d, user); });
}

bool InputAction::CopyPositionHistoryWindow(InputPositionEntry* out, int32_t maxCount, float window, int32_t deviceMask,
                                            int32_t user)
{
    return AnyBoundAsk(MouseFirst, &InputAction::DeviceCopyPositionHistoryWindow, deviceMask, user, out, maxCount,
                       window);
}

bool InputAction::GetPointerSecondPair(float& x, float& y, int32_t deviceMask, int32_t user)
{
    return AnyBound(MouseFirst, deviceMask, user, [&](int32_t d) { return DeviceGetPointerSecondPair(x, y, d, user); });
}

bool InputAction::CopySecondHistoryWindow(InputPositionEntry* out, int32_t maxCount, float window, int32_t deviceMask,
                                          int32_t user)
{
    return AnyBoundAsk(MouseFirst, &InputAction::DeviceCopySecondHistoryWindow, deviceMask, user, out, maxCount,
                       window);
}

bool InputAction::CopySecondHistory(InputPositionEntry* out, int32_t maxCount, int32_t count, int32_t deviceMask,
                                    int32_t user)
{
    return AnyBoundAsk(MouseFirst, &InputAction::DeviceCopySecondHistory, deviceMask, user, out, maxCount, count);
}

// Averages the scalar over the devices visited. A device whose modifiers are not held adds 0 but
// still counts, so 0.8 and 0 give 0.4.
float InputAction::GetPointerScalar(int32_t deviceMask, int32_t user)
{
    float sum = 0.0f;
    int32_t count = 0;
    AnyBound(MouseFirst, deviceMask, user, [&](int32_t d) {
        sum += DeviceGetPointerScalar(d, user);
        ++count;
        return false;
    });
    // The count guards the division when no device was visited.
    return count > 0 ? sum / static_cast<float>(count) : 0.0f;
}

bool InputAction::CopyScalarHistoryWindow(InputValueEntry* out, int32_t maxCount, float window, int32_t deviceMask,
                                          int32_t user)
{
    return AnyBoundAsk(MouseFirst, &InputAction::DeviceCopyScalarHistoryWindow, deviceMask, user, out, maxCount,
                       window);
}

bool InputAction::CopyScalarHistory(InputValueEntry* out, int32_t maxCount, int32_t count, int32_t deviceMask,
                                    int32_t user)
{
    return AnyBoundAsk(MouseFirst, &InputAction::DeviceCopyScalarHistory, deviceMask, user, out, maxCount, count);
}

// ---- per-device forms ----

template <class Element, class... Params, class... Args>
bool InputAction::CopyBoundHistory(Element& (InputActionDevices::*element)(int32_t, int32_t, int32_t),
                                   bool (Element::*copy)(Params...) const, int32_t device, int32_t user,
                                   Args... args) const
{
    const InputBinding* b = GetBoundBinding(user, device);
    if (b == nullptr)
        return false;
    // Compiled only for stick elements. A pad button binding must turn back here, before
    // GetStickElement is called with an id that has no stick.
    if constexpr (std::is_same_v<Element, InputStick>)
        if (!HasStick(device, *b))
            return false;
    return ((Devices().*element)(DeviceKind(device), user, b->m_inputId).*copy)(args...);
}

// Picks the source of a value history. A binding with a direction, such as the left stick with
// PadUp, reads the stick's axis 1; others read the button's own values. Only the axis is passed
// on, so FilterAxis is not applied to the copied entries.
template <class AxisCopy, class ValueCopy, class Span>
bool InputAction::CopyValueOrAxisHistory(AxisCopy axisCopy, ValueCopy valueCopy, InputValueEntry* out, int32_t maxCount,
                                         Span span, int32_t device, int32_t user)
{
    if (const int32_t axis = BoundDirectionAxis(device, user); axis >= 0)
        return (this->*axisCopy)(out, maxCount, span, axis, device, user);
    return CopyBoundHistory(&InputActionDevices::GetInputElement, valueCopy, device, user, out, maxCount, span);
}

// Times the auto-repeat from the hold time alone, without stored state. It passes from 334 ms on,
// in the first 33 ms of each 100 ms: 334 fails because its remainder is 34, 400 to 432 pass, 433
// to 499 fail, 500 passes again. Each poll inside a window passes, so two quick polls can both
// count.
bool InputAction::PassesRepeat(float seconds)
{
    const int32_t ms = static_cast<int32_t>(static_cast<double>(seconds) * 1000.0);
    return ms >= 334 && ms % 100 <= 32;
}

// A fresh press counts with or without repeat. With repeat on, a held button, a newly entered
// stick direction and a held stick direction are tried in turn, so menus can scroll from either
// kind of input.
bool InputAction::DeviceIsPressed(bool repeat, int32_t device, int32_t user)
{
    const InputBinding* b = GetBoundBinding(user, device);
    if (b == nullptr)
        return false;
    const int32_t kind = DeviceKind(device);
    InputActionDevices& d = Devices();
    if (d.WasInputPressed(kind, user, b->m_inputId, b->m_modifierMask))
        return true;
    if (!repeat)
        return false;
    if (PassesRepeat(d.GetInputDownTime(kind, user, b->m_inputId, b->m_modifierMask)))
        return true;
    // Entering a direction counts at once, while the hold time below is still too short for
    // PassesRepeat.
    if (d.WasStickDirectionEntered(kind, user, b->m_inputId, b->m_modifierMask))
        return true;
    return PassesRepeat(d.GetStickDirectionTime(kind, user, b->m_inputId, b->m_modifierMask));
}

bool InputAction::DeviceIsReleased(int32_t device, int32_t user)
{
    // The last argument is the answer for an unbound slot. Here and in the next three forms it is
    // false, so an unbound device reports neither down nor up.
    return AskDevices(&InputActionDevices::WasInputReleased, device, user, false);
}

bool InputAction::DeviceIsDown(int32_t device, int32_t user)
{
    return AskDevices(&InputActionDevices::IsInputDown, device, user, false);
}

bool InputAction::DeviceIsUp(int32_t device, int32_t user)
{
    return AskDevices(&InputActionDevices::IsInputUp, device, user, false);
}

bool InputAction::DeviceIsHeld(int32_t device, int32_t user)
{
    return AskDevices(&InputActionDevices::IsInputHeld, device, user, false);
}

float InputAction::DeviceGetDownTime(int32_t device, int32_t user)
{
    // An unbound device gives 0, which cannot raise the maximum taken in GetDownTime.
    return AskDevices(&InputActionDevices::GetInputDownTime, device, user, 0.0f);
}

float InputAction::DeviceGetUpTime(int32_t device, int32_t user)
{
    // FLT_MAX for an unbound device keeps it from winning the minimum in GetUpTime; 0 would look
    // like an input released just now.
    return AskDevices(&InputActionDevices::GetInputUpTime, device, user, FLT_MAX);
}

bool InputAction::DeviceCopyEventHistoryWindow(InputEventEntry* out, int32_t maxCount, float window, int32_t device,
                                               int32_t user)
{
    return CopyBoundHistory(&InputActionDevices::GetInputElement, &InputButton::CopyEventHistoryWindow, device, user,
                            out, maxCount, window);
}

bool InputAction::DeviceCopyEventHistory(InputEventEntry* out, int32_t maxCount, int32_t count, int32_t device,
                                         int32_t user)
{
    return CopyBoundHistory(&InputActionDevices::GetInputElement, &InputButton::CopyEventHistory, device, user, out,
                            maxCount, count);
}

// Gives 0 when the slot is unbound, its modifiers are not held, or a pad button is bound instead
// of a stick.
float InputAction::DeviceGetAxisValue(int32_t axis, int32_t device, int32_t user)
{
    const InputBinding* b = GetBoundBinding(user, device);
    if (b == nullptr)
        return 0.0f;
    const int32_t kind = DeviceKind(device);
    InputActionDevices& d = Devices();
    if (!d.AreModifiersHeld(kind, user, b->m_modifierMask) || !HasStick(device, *b))
        return 0.0f;
    const float v = d.GetStickElement(kind, user, b->m_inputId).GetAxis(axis);
    // Pad and mouse use different flag bits in the same mask, so each needs its own set. Keyboard
    // values are returned unfiltered.
    if (device == PadIndex)
        return FilterAxis(v, axis, b->m_modifierMask, PadFlags);
    if (device == MouseIndex)
        return FilterAxis(v, axis, b->m_modifierMask, MouseFlags);
    return v;
}

float InputAction::DeviceGetAnalogValue(int32_t device, int32_t user)
{
    const InputBinding* b = GetBoundBinding(user, device);
    if (b == nullptr)
        return 0.0f;
    const int32_t kind = DeviceKind(device);
    InputActionDevices& d = Devices();
    if (!d.AreModifiersHeld(kind, user, b->m_modifierMask))
        return 0.0f;
    // A direction binding takes its value from the stick, already cut to the named side. With
    // PadDown, a stick at -0.7 gives -0.7 and at 0.7 gives 0.
    if (const int32_t axis = DirectionAxis(*b, device); axis >= 0)
        return DeviceGetAxisValue(axis, device, user);
    // A stick without a direction has no button value.
    if (device == PadIndex && IsStickId(b->m_inputId))
        return 0.0f;
    return d.GetInputElement(kind, user, b->m_inputId).GetValue();
}

bool InputAction::DeviceCopyAxisHistoryWindow(InputValueEntry* out, int32_t maxCount, float window, int32_t axis,
                                              int32_t device, int32_t user)
{
    return CopyBoundHistory(&InputActionDevices::GetStickElement, &InputStick::CopyAxisHistoryWindow, device, user, out,
                            maxCount, window, axis);
}

bool InputAction::DeviceCopyValueHistoryWindow(InputValueEntry* out, int32_t maxCount, float window, int32_t device,
                                               int32_t user)
{
    return CopyValueOrAxisHistory(&InputAction::DeviceCopyAxisHistoryWindow, &InputButton::CopyValueHistoryWindow, out,
                                  maxCount, window, device, user);
}

bool InputAction::DeviceCopyAxisHistory(InputValueEntry* out, int32_t maxCount, int32_t count, int32_t axis,
                                        int32_t device, int32_t user)
{
    return CopyBoundHistory(&InputActionDevices::GetStickElement, &InputStick::CopyAxisHistory, device, user, out,
                            maxCount, count, axis);
}

bool InputAction::DeviceCopyValueHistory(InputValueEntry* out, int32_t maxCount, int32_t count, int32_t device,
                                         int32_t user)
{
    return CopyValueOrAxisHistory(&InputAction::DeviceCopyAxisHistory, &InputButton::CopyValueHistory, out, maxCount,
                                  count, device, user);
}

// Gives the direction bits, or 0 for none, which is also the answer for an unbound slot, missing
// modifiers or a pad button.
int32_t InputAction::DeviceGetDirection(int32_t device, int32_t user)
{
    const InputBinding* b = GetBoundBinding(user, device);
    if (b == nullptr)
        return 0;
    const int32_t kind = DeviceKind(device);
    InputActionDevices& d = Devices();
    if (!d.AreModifiersHeld(kind, user, b->m_modifierMask) || !HasStick(device, *b))
        return 0;
    const int32_t code = d.GetStickElement(kind, user, b->m_inputId).GetDirection();
    const int32_t mask = b->m_modifierMask;
    // Filtering applies only when the binding names a direction. A plain stick binding has no
    // flags and must report all its directions.
    if (device == PadIndex && (mask & PadFlags.All()) != 0)
        return FilterDirection(code, mask, PadFlags);
    if (device == MouseIndex && (mask & MouseFlags.All()) != 0)
        return FilterDirection(code, mask, MouseFlags);
    return code;
}

bool InputAction::DeviceCopyDirectionHistoryWindow(InputDirectionEntry* out, int32_t maxCount, float window,
                                                   int32_t device, int32_t user)
{
    return CopyBoundHistory(&InputActionDevices::GetStickElement, &InputStick::CopyDirectionHistoryWindow, device, user,
                            out, maxCount, window);
}

bool InputAction::DeviceCopyDirectionHistory(InputDirectionEntry* out, int32_t maxCount, int32_t count, int32_t device,
                                             int32_t user)
{
    return CopyBoundHistory(&InputActionDevices::GetStickElement, &InputStick::CopyDirectionHistory, device, user, out,
                            maxCount, count);
}

bool InputAction::DeviceWasGesturePerformed(const char* pattern, float window, bool exact, int32_t minCount,
                                            int32_t device, int32_t user)
{
    const InputBinding* b = GetBoundBinding(user, device);
    if (b == nullptr)
        return false;
    const int32_t kind = DeviceKind(device);
    InputActionDevices& d = Devices();
    // The pattern is matched only while the modifiers are held at the time of the call; what they
    // were during the gesture is not asked here.
    if (!d.AreModifiersHeld(kind, user, b->m_modifierMask) || !HasStick(device, *b))
        return false;
    return d.GetStickElement(kind, user, b->m_inputId).MatchGesture(pattern, window, exact, minCount);
}

bool InputAction::DeviceCopyMotionHistory(InputMotionEntry* out, int32_t maxCount, int32_t count, int32_t device,
                                          int32_t user)
{
    return CopyBoundHistory(&InputActionDevices::GetMotionSensorState, &VIMotionSensorState::CopyStateHistory, device,
                            user, out, maxCount, count);
}

void InputAction::DeviceGetMotionState(InputMotionState& out, int32_t device, int32_t user)
{
    // Reset first, so each early way out leaves the default state and not the caller's old values.
    out = InputMotionState();
    const InputBinding* b = GetBoundBinding(user, device);
    if (b == nullptr)
        return;
    InputActionDevices& d = Devices();
    const int32_t kind = DeviceKind(device);
    if (d.AreModifiersHeld(kind, user, b->m_modifierMask))
        d.GetMotionSensorState(kind, user, b->m_inputId).GetState(out.m_words);
}

bool InputAction::DeviceCopyMotionHistoryWindow(InputMotionEntry* out, int32_t maxCount, float window, int32_t device,
                                                int32_t user)
{
    return CopyBoundHistory(&InputActionDevices::GetMotionSensorState, &VIMotionSensorState::CopyStateHistoryWindow,
                            device, user, out, maxCount, window);
}

bool InputAction::DeviceCopyPositionHistory(InputPositionEntry* out, int32_t maxCount, int32_t count, int32_t device,
                                            int32_t user)
{
    return CopyBoundHistory(&InputActionDevices::GetPointerElement, &InputPointer::CopyPositionHistory, device, user,
                            out, maxCount, count);
}

bool InputAction::DeviceGetPointerPosition(float& x, float& y, int32_t device, int32_t user)
{
    const InputBinding* b = GetBoundBinding(user, device);
    if (b == nullptr)
        return false;
    const int32_t kind = DeviceKind(device);
    InputActionDevices& d = Devices();
    // Modifiers must be held for the current position, whereas DeviceCopyPositionHistory reads
    // past positions without asking for them.
    if (!d.AreModifiersHeld(kind, user, b->m_modifierMask))
        return false;
    d.GetPointerElement(kind, user, b->m_inputId).GetPosition(x, y);
    return true;
}

bool InputAction::DeviceCopyPositionHistoryWindow(InputPositionEntry* out, int32_t maxCount, float window,
                                                  int32_t device, int32_t user)
{
    return CopyBoundHistory(&InputActionDevices::GetPointerElement, &InputPointer::CopyPositionHistoryWindow, device,
                            user, out, maxCount, window);
}

// Needs only a bound slot. The modifiers play no part, so it can succeed when
// DeviceGetPointerPosition returns false.
bool InputAction::DeviceGetPointerSecondPair(float& x, float& y, int32_t device, int32_t user)
{
    const InputBinding* b = GetBoundBinding(user, device);
    if (b == nullptr)
        return false;
    const int32_t kind = DeviceKind(device);
    Devices().GetPointerElement(kind, user, b->m_inputId).GetSecondPair(x, y);
    return true;
}

bool InputAction::DeviceCopySecondHistoryWindow(InputPositionEntry* out, int32_t maxCount, float window, int32_t device,
                                                int32_t user)
{
    return CopyBoundHistory(&InputActionDevices::GetPointerElement, &InputPointer::CopySecondHistoryWindow, device,
                            user, out, maxCount, window);
}

bool InputAction::DeviceCopySecondHistory(InputPositionEntry* out, int32_t maxCount, int32_t count, int32_t device,
                                          int32_t user)
{
    return CopyBoundHistory(&InputActionDevices::GetPointerElement, &InputPointer::CopySecondHistory, device, user, out,
                            maxCount, count);
}

// A result of 0 can mean an unbound slot, missing modifiers or a true reading of 0;
// GetPointerScalar treats them alike.
float InputAction::DeviceGetPointerScalar(int32_t device, int32_t user)
{
    const InputBinding* b = GetBoundBinding(user, device);
    if (b == nullptr)
        return 0.0f;
    const int32_t kind = DeviceKind(device);
    InputActionDevices& d = Devices();
    if (!d.AreModifiersHeld(kind, user, b->m_modifierMask))
        return 0.0f;
    return d.GetPointerElement(kind, user, b->m_inputId).GetScalar();
}

bool InputAction::DeviceCopyScalarHistoryWindow(InputValueEntry* out, int32_t maxCount, float window, int32_t device,
                                                int32_t user)
{
    return CopyBoundHistory(&InputActionDevices::GetPointerElement, &InputPointer::CopyScalarHistoryWindow, device,
                            user, out, maxCount, window);
}

bool InputAction::DeviceCopyScalarHistory(InputValueEntry* out, int32_t maxCount, int32_t count, int32_t device,
                                          int32_t user)
{
    return CopyBoundHistory(&InputActionDevices::GetPointerElement, &InputPointer::CopyScalarHistory, device, user, out,
                            maxCount, count);
}

// ---- per-player forms ----

bool InputAction::IsPressedByPlayer(int32_t user, const char* actionName, bool repeat)
{
    InputAction* action = InputActionRegistry::Instance().FindAction(actionName);
    return action != nullptr && action->IsPressed(repeat, AllDevices, user);
}

bool InputAction::IsReleasedByPlayer(int32_t user, const char* actionName)
{
    // The lookup runs before the query because an action may not be registered under this name;
    // the null test then ends the call with false.
    InputAction* action = InputActionRegistry::Instance().FindAction(actionName);
    return action != nullptr && action->IsReleased(AllDevices, user);
}
