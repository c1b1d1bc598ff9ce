#pragma once

// Registers the load and unload routines of the asset types of physics.
class PhysicsAssetTypes {
public:
    // Safe to call again.
    static void Register();
};
