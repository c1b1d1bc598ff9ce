#pragma once

#include "audio/SoundScriptServices.h"

// What the script functions reach of the user interface, over the sound functions: the soft
// lock of the HUD reticle.
class UIScriptServices : public SoundScriptServices {
public:
    void EnableSoftLock(bool enable, const char* managerName, const char* typeName) override;
};
