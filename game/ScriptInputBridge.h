/*
 * Lets script input functions poll one user's input through overrides of ScriptInputQueries. The
 * class declares no fields, so a query carries its whole context: action name, device mask and
 * user, except captured text, which needs just the user. GetPointerPosition hands its coordinates
 * back through x and y beside the bool.
 */
#pragma once

#include "script/ScriptGlobalsInput.h"

// The script input functions' queries answered by the input actions and the input manager.
class ScriptInputBridge : public ScriptInputQueries {
public:
    bool IsDown(const char* action, uint32_t deviceMask, int32_t user) override;
    bool IsReleased(const char* action, uint32_t deviceMask, int32_t user) override;
    bool IsPressed(const char* action, uint32_t deviceMask, int32_t user, bool repeat) override;
    float GetAxisValue(const char* action, int32_t axis, uint32_t deviceMask, int32_t user) override;
    float GetAnalogValue(const char* action, uint32_t deviceMask, int32_t user) override;
    float GetDownTime(const char* action, uint32_t deviceMask, int32_t user) override;
    float GetUpTime(const char* action, uint32_t deviceMask, int32_t user) override;
    bool GetPointerPosition(const char* action, uint32_t deviceMask, int32_t user, float& x, float& y) override;
    const char* GetCapturedInputText(int32_t user) override;
};
