#pragma once

#include "script/ScriptWorldServices.h"

// What the scripts ask of the game: times formatted by the user's conventions.
class GameScriptServices : public ScriptGameServices {
public:
    void FormatTime(int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds, int32_t format, char* out,
                    size_t size) override;
};
