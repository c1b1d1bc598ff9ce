#pragma once

// What the engine calls on the scripting runtime.

class ScriptManagerService {
public:
    virtual ~ScriptManagerService() = default;
    // Opens the Lua state with its libraries and the module "Engine".
    virtual void Initialize() = 0;
    // One garbage-collection step under the script lock.
    virtual void CollectGarbage() = 0;
    virtual void Shutdown() = 0;
};

class VScriptService {
public:
    virtual ~VScriptService() = default;
    // Sets the visual-script runtime up.
    virtual void InitializeSystem() = 0;
};
