#pragma once

// Registers the load and unload routines of the asset types the engine's rooms own: Registry, scene, state-machine and
// XML documents.
class EngineAssetTypes {
public:
    // Safe to call again.
    static void Register();
};
