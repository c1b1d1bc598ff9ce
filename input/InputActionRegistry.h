#pragma once

#include "engine/InputServices.h"

// The named input actions; none are bound yet.
class InputActionRegistry : public InputActionRegistryService {
public:
    void Create() override {}
    void Shutdown() override {}
    void BindMouseSelectButton(bool) override {}
};
