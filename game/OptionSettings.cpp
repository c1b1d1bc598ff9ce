/*
 * Carries the stored options over to the sound, renderer and input services. Nothing is cached
 * here, so the matching method has to be called again after an option changes. The volumes,
 * sensitivity and pad configuration are looked up in the static configuration on each call, while
 * the display mode and the bindings are left to the renderer and the control binding functions.
 */
#include "game/OptionSettings.h"

#include "audio/SoundManager.h"
#include "core/RegistryHandle.h"
#include "engine/app/Application.h"
#include "engine/entity/StaticConfig.h"
#include "engine/services/RenderServices.h"
#include "input/ControlActions.h"
#include "input/InputConstants.h"
#include "input/InputManager.h"

namespace {

constexpr const char* OptionsKey = "Shared_Game_Data\\Options";

struct MixGroupOption
{
    const char* option;
    const char* group;
};

constexpr MixGroupOption MixGroupOptions[] = {
    {"MusicVolume", "MUSIC"},
    {"SoundVolume", "Ingame"},
    {"UIVolume", "UI"},
};

} // namespace

void OptionSettings::ApplyMixGroupVolumes()
{
    SoundManager& sound = SoundManager::Instance();
    // Each option stands by itself: a missing one skips its group and the rest are still applied.
    for (const MixGroupOption& mix : MixGroupOptions)
        if (const RegistryHandle* volume = StaticConfig::Find(OptionsKey, mix.option))
            sound.SetMixGroupVolume(mix.group, volume->GetFloat());
}

void OptionSettings::ApplyVideoSettings()
{
    if (RendererService* renderer = RendererService::Instance())
        renderer->RequestResolutionChange();
}

void OptionSettings::ApplyInputSensitivity()
{
    const RegistryHandle* sensitivity = StaticConfig::Find(OptionsKey, "PointerSensitivity");
    if (sensitivity != nullptr)
        InputManager::Instance().SetPointerSensitivity(VIDevice::Mouse, 0, sensitivity->GetFloat());
}

void OptionSettings::ApplyControllerConfiguration()
{
    const RegistryHandle* config = StaticConfig::Find(OptionsKey, "ControllerConfig");
    // A missing option still applies configuration 1 here, rather than leaving the pad as it was.
    ApplyControllerConfigDefaults(config != nullptr ? config->GetInt() : 1);
}

void OptionSettings::ApplyMouseAndKeyboardBindings(bool reset)
{
    const platform::Window* window = GetApplicationPlatform().m_window;
    // Without a window the mouse buttons count as not swapped.
    const bool swapped = window != nullptr && window->AreMouseButtonsSwapped();
    if (reset)
        ControlBindingsResetToDefaults(swapped);
    else
        ControlBindingsApplyDefaults(swapped);
}
