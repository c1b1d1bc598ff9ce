#pragma once

#include "engine/services/ServiceTable.h"
#include <cstdint>

// What the engine calls on the scripting runtime.

class ScriptManagerService {
public:
    // The one in the service table, or null.
    static ScriptManagerService* Instance() { return ServicesOf<ServiceTable>().m_scriptService; }

    virtual ~ScriptManagerService() = default;
    // Opens the Lua state with its libraries and the module "Engine".
    virtual void Initialize() = 0;
    // One garbage-collection step under the script lock.
    virtual void CollectGarbage() = 0;
    virtual void Shutdown() = 0;
    // Runs a "Lua" asset's chunk (locked); false when it does not compile or run.
    virtual bool LoadScript(const char* name, const char* source, uint32_t length)
    {
        (void)name;
        (void)source;
        (void)length;
        return false;
    }
    // Drops one reference of a script (and of its dependencies at 0); the caller holds the lock.
    virtual void ReleaseScriptReference(const char* name) { (void)name; }
    // The manager's re-entrant lock.
    virtual void Lock() { }
    virtual void Unlock() { }
};

class VScriptService {
public:
    // The one in the service table, or null.
    static VScriptService* Instance() { return ServicesOf<ServiceTable>().m_vscriptService; }

    virtual ~VScriptService() = default;
    // Sets the visual-script runtime up.
    virtual void InitializeSystem() = 0;
};
