#pragma once

// Registers the load and unload routines of the asset types of sound: event projects and sounds.
class AudioAssetTypes {
public:
    // Safe to call again.
    static void Register();
};
