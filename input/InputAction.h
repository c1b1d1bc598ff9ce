#pragma once

#include "input/InputHistory.h"

#include <cstdint>

class InputActionDevices;

// One binding of an action for one user and device: an input of that device kind and its
// modifier and direction flags. Only a bound record is used; unbinding keeps the fields.
struct InputBinding
{
    int32_t m_inputId = 0;
    int32_t m_modifierMask = 0;
    int32_t m_bound = 0;
};

// The five words of a motion sensor state.
struct InputMotionState
{
    int32_t m_words[5] = {};
};

// A named action with one binding per user (4) and device index (0 pad, 1 keyboard,
// 2 mouse). Queries select device kinds by a mask (1 pad, 2 keyboard, 4 mouse, 7 all),
// visit the bound inputs of the selected kinds and combine the answers; the per-device
// forms (Device...) answer for one device index. Constructing an action registers it
// with the global InputActionRegistry.
class InputAction {
public:
    static constexpr int32_t UserCount = 4;
    static constexpr int32_t DeviceCount = 3;
    static constexpr int32_t PadIndex = 0;
    static constexpr int32_t KeyboardIndex = 1;
    static constexpr int32_t MouseIndex = 2;
    static constexpr int32_t AllDevices = 7;
    static constexpr int32_t AllUsers = -1;
    static constexpr int32_t GraveAccentId = 66;

    // Direction flags of pad bindings ("ls", "rs") and of mouse "ptr" bindings.
    static constexpr int32_t PadUp = 0x200000;
    static constexpr int32_t PadDown = 0x400000;
    static constexpr int32_t PadLeft = 0x800000;
    static constexpr int32_t PadRight = 0x1000000;
    static constexpr int32_t MouseUp = 0x100;
    static constexpr int32_t MouseDown = 0x200;
    static constexpr int32_t MouseLeft = 0x400;
    static constexpr int32_t MouseRight = 0x800;

    explicit InputAction(const char* name);
    virtual ~InputAction();
    InputAction(const InputAction&) = delete;
    InputAction& operator=(const InputAction&) = delete;

    const char* GetName() const { return m_name; }

    // Queries. The yes/no ones answer true at the first device that does; the history
    // copies answer what the element's copy answers.
    virtual bool IsPressed(bool repeat, int32_t deviceMask, int32_t user);
    virtual bool IsReleased(int32_t deviceMask, int32_t user);
    virtual bool IsDown(int32_t deviceMask, int32_t user);
    virtual bool IsUp(int32_t deviceMask, int32_t user);
    virtual bool IsHeld(int32_t deviceMask, int32_t user);
    // Longest held time, 0 when nothing is bound.
    virtual float GetDownTime(int32_t deviceMask, int32_t user);
    // Shortest time since release, FLT_MAX when nothing is bound.
    virtual float GetUpTime(int32_t deviceMask, int32_t user);
    virtual bool CopyEventHistoryWindow(InputEventEntry* out, int32_t maxCount, float window, int32_t deviceMask,
                                        int32_t user);
    virtual bool CopyEventHistory(InputEventEntry* out, int32_t maxCount, int32_t count, int32_t deviceMask,
                                  int32_t user);
    // The strongest signed half-axis value; a tie gives the positive one.
    virtual float GetAxisValue(int32_t axis, int32_t deviceMask, int32_t user);
    virtual float GetAnalogValue(int32_t deviceMask, int32_t user);
    virtual bool CopyAxisHistoryWindow(InputValueEntry* out, int32_t maxCount, float window, int32_t axis,
                                       int32_t deviceMask, int32_t user);
    virtual bool CopyValueHistoryWindow(InputValueEntry* out, int32_t maxCount, float window, int32_t deviceMask,
                                        int32_t user);
    virtual bool CopyAxisHistory(InputValueEntry* out, int32_t maxCount, int32_t count, int32_t axis,
                                 int32_t deviceMask, int32_t user);
    virtual bool CopyValueHistory(InputValueEntry* out, int32_t maxCount, int32_t count, int32_t deviceMask,
                                  int32_t user);
    // First non-zero direction code (1 left, 2 right, 4 up, 8 down), -1 when none.
    virtual int32_t GetDirection(int32_t deviceMask, int32_t user);
    virtual bool CopyDirectionHistoryWindow(InputDirectionEntry* out, int32_t maxCount, float window,
                                            int32_t deviceMask, int32_t user);
    virtual bool CopyDirectionHistory(InputDirectionEntry* out, int32_t maxCount, int32_t count, int32_t deviceMask,
                                      int32_t user);
    virtual bool WasGesturePerformed(const char* pattern, float window, bool exact, int32_t minCount,
                                     int32_t deviceMask, int32_t user);
    virtual bool CopyMotionHistory(InputMotionEntry* out, int32_t maxCount, int32_t count, int32_t deviceMask,
                                   int32_t user);
    // The first bound device's state; the empty state when none.
    virtual void GetMotionState(InputMotionState& out, int32_t deviceMask, int32_t user);
    virtual bool CopyMotionHistoryWindow(InputMotionEntry* out, int32_t maxCount, float window, int32_t deviceMask,
                                         int32_t user);
    // The first bound device only, in the order mouse, pad, keyboard.
    virtual bool CopyPositionHistory(InputPositionEntry* out, int32_t maxCount, int32_t count, int32_t deviceMask,
                                     int32_t user);
    virtual bool GetPointerPosition(float& x, float& y, int32_t deviceMask, int32_t user);
    virtual bool CopyPositionHistoryWindow(InputPositionEntry* out, int32_t maxCount, float window, int32_t deviceMask,
                                           int32_t user);
    virtual bool GetPointerSecondPair(float& x, float& y, int32_t deviceMask, int32_t user);
    virtual bool CopySecondHistoryWindow(InputPositionEntry* out, int32_t maxCount, float window, int32_t deviceMask,
                                         int32_t user);
    virtual bool CopySecondHistory(InputPositionEntry* out, int32_t maxCount, int32_t count, int32_t deviceMask,
                                   int32_t user);
    // Average over the bound devices (a device failing its modifiers counts as 0).
    virtual float GetPointerScalar(int32_t deviceMask, int32_t user);
    virtual bool CopyScalarHistoryWindow(InputValueEntry* out, int32_t maxCount, float window, int32_t deviceMask,
                                         int32_t user);
    virtual bool CopyScalarHistory(InputValueEntry* out, int32_t maxCount, int32_t count, int32_t deviceMask,
                                   int32_t user);

    // Per-device forms, for a bound binding of the device index (callers skip unbound ones).
    virtual bool DeviceIsPressed(bool repeat, int32_t device, int32_t user);
    virtual bool DeviceIsReleased(int32_t device, int32_t user);
    virtual bool DeviceIsDown(int32_t device, int32_t user);
    virtual bool DeviceIsUp(int32_t device, int32_t user);
    virtual bool DeviceIsHeld(int32_t device, int32_t user);
    virtual float DeviceGetDownTime(int32_t device, int32_t user);
    virtual float DeviceGetUpTime(int32_t device, int32_t user);
    virtual bool DeviceCopyEventHistoryWindow(InputEventEntry* out, int32_t maxCount, float window, int32_t device,
                                              int32_t user);
    virtual bool DeviceCopyEventHistory(InputEventEntry* out, int32_t maxCount, int32_t count, int32_t device,
                                        int32_t user);
    virtual float DeviceGetAxisValue(int32_t axis, int32_t device, int32_t user);
    virtual float DeviceGetAnalogValue(int32_t device, int32_t user);
    virtual bool DeviceCopyAxisHistoryWindow(InputValueEntry* out, int32_t maxCount, float window, int32_t axis,
                                             int32_t device, int32_t user);
    virtual bool DeviceCopyValueHistoryWindow(InputValueEntry* out, int32_t maxCount, float window, int32_t device,
                                              int32_t user);
    virtual bool DeviceCopyAxisHistory(InputValueEntry* out, int32_t maxCount, int32_t count, int32_t axis,
                                       int32_t device, int32_t user);
    virtual bool DeviceCopyValueHistory(InputValueEntry* out, int32_t maxCount, int32_t count, int32_t device,
                                        int32_t user);
    virtual int32_t DeviceGetDirection(int32_t device, int32_t user);
    virtual bool DeviceCopyDirectionHistoryWindow(InputDirectionEntry* out, int32_t maxCount, float window,
                                                  int32_t device, int32_t user);
    virtual bool DeviceCopyDirectionHistory(InputDirectionEntry* out, int32_t maxCount, int32_t count, int32_t device,
                                            int32_t user);
    virtual bool DeviceWasGesturePerformed(const char* pattern, float window, bool exact, int32_t minCount,
                                           int32_t device, int32_t user);
    virtual bool DeviceCopyMotionHistory(InputMotionEntry* out, int32_t maxCount, int32_t count, int32_t device,
                                         int32_t user);
    virtual void DeviceGetMotionState(InputMotionState& out, int32_t device, int32_t user);
    virtual bool DeviceCopyMotionHistoryWindow(InputMotionEntry* out, int32_t maxCount, float window, int32_t device,
                                               int32_t user);
    virtual bool DeviceCopyPositionHistory(InputPositionEntry* out, int32_t maxCount, int32_t count, int32_t device,
                                           int32_t user);
    virtual bool DeviceGetPointerPosition(float& x, float& y, int32_t device, int32_t user);
    virtual bool DeviceCopyPositionHistoryWindow(InputPositionEntry* out, int32_t maxCount, float window,
                                                 int32_t device, int32_t user);
    virtual bool DeviceGetPointerSecondPair(float& x, float& y, int32_t device, int32_t user);
    virtual bool DeviceCopySecondHistoryWindow(InputPositionEntry* out, int32_t maxCount, float window, int32_t device,
                                               int32_t user);
    virtual bool DeviceCopySecondHistory(InputPositionEntry* out, int32_t maxCount, int32_t count, int32_t device,
                                         int32_t user);
    virtual float DeviceGetPointerScalar(int32_t device, int32_t user);
    virtual bool DeviceCopyScalarHistoryWindow(InputValueEntry* out, int32_t maxCount, float window, int32_t device,
                                               int32_t user);
    virtual bool DeviceCopyScalarHistory(InputValueEntry* out, int32_t maxCount, int32_t count, int32_t device,
                                         int32_t user);

    // Unbinds for one user or all (-1): flag 1 the pad, 2 the keyboard (a binding to the
    // grave accent key stays), 4 the mouse.
    void ClearBindings(int32_t deviceFlags, int32_t user);

    // Null for a user or device index out of range.
    InputBinding* GetBinding(int32_t user, int32_t device);
    const InputBinding* GetBinding(int32_t user, int32_t device) const;
    // The binding only when it is bound.
    const InputBinding* GetBoundBinding(int32_t user, int32_t device) const;
    void SetBinding(int32_t user, int32_t device, int32_t inputId, int32_t modifierMask);

    // The named action pressed (with repeat) or released on any bound device of the user
    // (the player's pad index), pad first; false for an unknown name.
    static bool IsPressedByPlayer(int32_t user, const char* actionName, bool repeat);
    static bool IsReleasedByPlayer(int32_t user, const char* actionName);

protected:
    static InputActionDevices& Devices();
    static int32_t DeviceKind(int32_t device) { return 1 << device; }

    // Calls visit (device) for every selected, bound device in the order; stops at the first
    // that answers true and answers whether one did.
    template <class Visit>
    bool AnyBound(const int32_t (&order)[DeviceCount], int32_t deviceMask, int32_t user, Visit&& visit) const
    {
        for (int32_t device : order)
            if ((deviceMask & DeviceKind(device)) != 0 && GetBoundBinding(user, device) != nullptr && visit(device))
                return true;
        return false;
    }

private:
    // Asks a per-device form (device and user after its own arguments) of every selected,
    // bound device in the order; true at the first that answers true.
    template <class Query, class... Args>
    bool AnyBoundAsk(const int32_t (&order)[DeviceCount], Query query, int32_t deviceMask, int32_t user, Args... args)
    {
        return AnyBound(order, deviceMask, user, [&](int32_t device) { return (this->*query)(args..., device, user); });
    }

    // A history query of the element the bound input of one device names: element picks it
    // from the devices, copy is its query (by time window or by count) and args its arguments.
    // False when the device is unbound, or a stick query meets a binding of no stick.
    template <class Element, class... Params, class... Args>
    bool CopyBoundHistory(Element& (InputActionDevices::*element)(int32_t, int32_t, int32_t),
                          bool (Element::*copy)(Params...) const, int32_t device, int32_t user, Args... args) const;

    // A value history: the axis history of a binding's direction (axisCopy), else the button's
    // value history (valueCopy), over the same span (a time window or a count).
    template <class AxisCopy, class ValueCopy, class Span>
    bool CopyValueOrAxisHistory(AxisCopy axisCopy, ValueCopy valueCopy, InputValueEntry* out, int32_t maxCount,
                                Span span, int32_t device, int32_t user);

    // The devices' answer for the bound input of one device; the fallback when it is unbound.
    template <class Result>
    Result AskDevices(Result (InputActionDevices::*query)(int32_t, int32_t, int32_t, int32_t), int32_t device,
                      int32_t user, Result fallback) const
    {
        const InputBinding* b = GetBoundBinding(user, device);
        return b != nullptr ? (Devices().*query)(DeviceKind(device), user, b->m_inputId, b->m_modifierMask) : fallback;
    }

    static bool PassesRepeat(float seconds);
    // The axis a stick or pointer binding's direction flags select, -1 when none.
    int32_t DirectionAxis(const InputBinding& binding, int32_t device) const;
    // DirectionAxis of a device's bound binding, -1 when it is unbound.
    int32_t BoundDirectionAxis(int32_t device, int32_t user) const;

    char* m_name = nullptr;
    InputBinding m_bindings[UserCount * DeviceCount];
};
