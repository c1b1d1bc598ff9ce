#pragma once

#include "core/EntityID.h"

#include <cstdint>

// The process's serial counter of dynamic entity ids.
class DynamicEntityID {
public:
    static constexpr uint32_t FirstSerial = 100;

    // id = (counter, ~0, ~0, ~0), then the counter moves on by one.
    static void MakeDynamic(EntityID& id);
    // Starts the serials again from the first one given (the game does so when a level
    // starts, from the first serial after the objects that live for the whole run).
    static void ResetDynamicCounter(uint32_t first = FirstSerial);
    // The serial the next dynamic id takes.
    static uint32_t GetNextSerial();
};
