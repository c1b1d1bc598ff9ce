#pragma once

// Registers the load and unload routines of the asset types of animation.
class AnimAssetTypes {
public:
    // Safe to call again.
    static void Register();
};
