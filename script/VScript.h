#pragma once

#include "engine/ScriptServices.h"

// The visual-script runtime; no graphs run yet.
class VScript : public VScriptService {
public:
    void InitializeSystem() override {}
};
