#pragma once

#include "core/RegistryHandle.h"
#include "input/ControlActions.h"

#include <cstdint>
#include <string>

// Every control binding option's kept handle bound again to its default text in the current
// Registry: after a Registry reset, or after a test released or changed an option.
inline void BindControlOptionDefaults()
{
    for (int32_t i = 0; i < ControlBindingOptionCount; ++i)
        for (int32_t slot = 1; slot <= ControlBindingSlotCount; ++slot) {
            const ControlBindingOption& option = GetControlBindingOption(i);
            const std::string name = std::string(option.m_action) + "Control" + std::to_string(slot);
            GetControlBindingOptionHandle(i, slot).BindString("Shared_Game_Data\\Options", name.c_str(),
                                                              option.m_defaults[slot - 1]);
        }
}
