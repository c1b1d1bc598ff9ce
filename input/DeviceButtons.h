#pragma once

#include "input/InputButton.h"
#include "input/InputConstants.h"

#include <cstdint>

// The InputDirection bits that a mask's up, down, left and right bits (the device's own) name.
constexpr int32_t NamedDirection(uint32_t mask, uint32_t up, uint32_t down, uint32_t left, uint32_t right)
{
    return ((mask & up) != 0 ? InputDirection::Up : 0) | ((mask & down) != 0 ? InputDirection::Down : 0) |
        ((mask & left) != 0 ? InputDirection::Left : 0) | ((mask & right) != 0 ? InputDirection::Right : 0);
}

// The button queries every device answers alike, added to a device class. The device gives
// Button(id) (its button of that id, null when it has none), ButtonBit(id) (the button's bit in
// the frame's m_pressedMask and m_releasedMask, 0 when it has none) and ModifiersMatch(mask).
template <typename Device> class DeviceButtons {
public:
    bool IsDown(int32_t id, uint32_t mask) const
    {
        const InputButton* button = Self().Button(id);
        return button != nullptr && button->IsDown() && Self().ModifiersMatch(mask);
    }

    bool IsUp(int32_t id) const
    {
        const InputButton* button = Self().Button(id);
        return button != nullptr && !button->IsDown();
    }

    bool WasPressed(int32_t id, uint32_t mask) const
    {
        return (Self().m_pressedMask & Self().ButtonBit(id)) != 0 && Self().ModifiersMatch(mask);
    }

    bool WasReleased(int32_t id) const { return (Self().m_releasedMask & Self().ButtonBit(id)) != 0; }

    bool IsHeld(int32_t id, uint32_t mask) const
    {
        const InputButton* button = Self().Button(id);
        return button != nullptr && button->IsHeld() && Self().ModifiersMatch(mask);
    }

    // 0 when the device has no such button or the modifiers do not match.
    float GetDownTime(int32_t id, uint32_t mask) const
    {
        const InputButton* button = Self().Button(id);
        if (button == nullptr || !Self().ModifiersMatch(mask))
            return 0.0f;
        return button->GetHeldTime();
    }

    // 0 when the device has no such button or it is down.
    float GetUpTime(int32_t id, uint32_t) const
    {
        const InputButton* button = Self().Button(id);
        if (button == nullptr || button->IsDown())
            return 0.0f;
        return button->GetReleasedTime();
    }

protected:
    ~DeviceButtons() = default;

private:
    const Device& Self() const { return static_cast<const Device&>(*this); }
};
