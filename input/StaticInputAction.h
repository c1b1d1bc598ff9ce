#pragma once

#include "input/InputAction.h"

// The kind of the game's statically made control actions; it behaves as InputAction.
class StaticInputAction : public InputAction {
public:
    explicit StaticInputAction(const char* name) : InputAction(name) { }
    ~StaticInputAction() override = default;
};
