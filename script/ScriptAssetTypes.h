#pragma once

// Registers the load and unload routines of the asset types of scripting.
class ScriptAssetTypes {
public:
    // Safe to call again.
    static void Register();
};
