/*
 * Holds the shared handles for the engine's Registry values and binds them as one group. Whichever
 * getter runs first binds them all, and later getters only return the handle. BindDefaults is the
 * one way to bind them again.
 */
#include "engine/EngineSettings.h"

namespace {

RegistryHandle g_fpsLock;
RegistryHandle g_deltaSecondsClamp;
RegistryHandle g_screenWidth;
RegistryHandle g_screenHeight;
RegistryHandle g_refreshRate;
RegistryHandle g_isGame;

void BindAll()
{
    g_fpsLock.BindFloat(EngineSettings::EngineKey, "FPSLock", 30.0f);
    g_deltaSecondsClamp.BindFloat(EngineSettings::EngineKey, "DeltaSecondsClamp", 0.1f);
    g_screenWidth.BindInt(EngineSettings::OptionsKey, "ScreenWidth", 640);
    g_screenHeight.BindInt(EngineSettings::OptionsKey, "ScreenHeight", 480);
    g_refreshRate.BindInt(EngineSettings::OptionsKey, "RefreshRate", 60);
    g_isGame.BindBool(EngineSettings::StartupKey, "IsGame", true);
}

// Binds on the first read of any of the values, so each exists with its default
// whenever it is first read.
void EnsureBound()
{
    // The comma expression turns the void call into an initialiser for a local static, which C++
    // runs once even when several threads arrive together.
    static const bool bound = (BindAll(), true);
    (void)bound;
}

} // namespace

const RegistryHandle& EngineSettings::FPSLock()
{
    EnsureBound();
    return g_fpsLock;
}

const RegistryHandle& EngineSettings::DeltaSecondsClamp()
{
    EnsureBound();
    return g_deltaSecondsClamp;
}

const RegistryHandle& EngineSettings::ScreenWidth()
{
    EnsureBound();
    return g_screenWidth;
}

const RegistryHandle& EngineSettings::ScreenHeight()
{
    EnsureBound();
    return g_screenHeight;
}

const RegistryHandle& EngineSettings::RefreshRate()
{
    EnsureBound();
    return g_refreshRate;
}

const RegistryHandle& EngineSettings::IsGame()
{
    EnsureBound();
    return g_isGame;
}

void EngineSettings::BindDefaults()
{
    // Uses up the one-time binding first. Otherwise the first getter called afterwards would bind
    // again and overwrite values changed since with their defaults.
    EnsureBound();
    BindAll();
}
