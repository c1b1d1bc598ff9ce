#pragma once

#include "script/ScriptWorldServices.h"

// What the script sound functions reach of the sound manager: playing by name, stopping,
// fades and no-pause assets. The game's set-up installs it (the service table's m_scriptGame); the
// other operations keep their "nothing there" answers.
class SoundScriptServices : public ScriptGameServices {
public:
    uint32_t PlaySound(const char* name, const ScriptSoundParams& params) override;
    void StopSound(uint32_t handle) override;
    void StartFadeIn(uint32_t handle, float volume, float time) override;
    void StartFadeOut(uint32_t handle, float volume, float time) override;
    void AddNoPauseAsset(void* asset, const char* eventName) override;
};
