#pragma once

// Registers the load and unload routines of the asset types of rendering: models, shaders, materials, textures and
// particles.
class RenderAssetTypes {
public:
    // Safe to call again.
    static void Register();
};
