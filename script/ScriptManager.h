#pragma once

#include "engine/ScriptServices.h"

// The Lua runtime's manager; no state is opened yet.
class ScriptManager : public ScriptManagerService {
public:
    void Initialize() override {}
    void CollectGarbage() override {}
    void Shutdown() override {}
};
