#pragma once

#include "core/Registry.h"

// The Registry values the engine frame and the entry read. Each is bound with its
// default on first use, and the engine touches them all when it is constructed.
class EngineSettings {
public:
    // "Engine": frame cap in frames per second (0 or less: no cap), and the largest dt.
    static const RegistryHandle& FPSLock();
    static const RegistryHandle& DeltaSecondsClamp();
    // "Shared_Game_Data\Options": the display mode the device is made with.
    static const RegistryHandle& ScreenWidth();
    static const RegistryHandle& ScreenHeight();
    static const RegistryHandle& RefreshRate();
    // "Startup": true when the game runs from its game database.
    static const RegistryHandle& IsGame();

    // Writes every default again (a binding always writes its default).
    static void BindDefaults();

    static constexpr const char* EngineKey = "Engine";
    static constexpr const char* OptionsKey = "Shared_Game_Data\\Options";
    static constexpr const char* StartupKey = "Startup";
};
