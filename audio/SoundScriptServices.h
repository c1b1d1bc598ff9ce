#pragma once

#include "script/ScriptWorldServices.h"

// What the script sound functions reach of the sound manager: playing by name and stopping.
// The game's set-up installs it (SetScriptGameServices); the other operations keep their
// "nothing there" answers.
class SoundScriptServices : public ScriptGameServices {
public:
    uint32_t PlaySound(const char* name, const ScriptSoundParams& params) override;
    void StopSound(uint32_t handle) override;
};
