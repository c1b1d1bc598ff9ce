#pragma once

// Registers the load and unload routines of the asset types of the user interface: fonts and localisation.
class UIAssetTypes {
public:
    // Safe to call again.
    static void Register();
};
