#pragma once

#include "core/Vector.h"

#include <cstdint>

class Player;

// The input operations the script input functions use, by action name (case-insensitive;
// an unknown name answers false or 0). The input subsystem's side is installed by the game;
// the default answers nothing.
class ScriptInputQueries {
public:
    // The installed queries; null restores the default.
    static ScriptInputQueries& Instance();

    virtual ~ScriptInputQueries() = default;
    virtual bool IsDown(const char* action, uint32_t deviceMask, int32_t user);
    virtual bool IsReleased(const char* action, uint32_t deviceMask, int32_t user);
    virtual bool IsPressed(const char* action, uint32_t deviceMask, int32_t user, bool repeat);
    virtual float GetAxisValue(const char* action, int32_t axis, uint32_t deviceMask, int32_t user);
    virtual float GetAnalogValue(const char* action, uint32_t deviceMask, int32_t user);
    virtual float GetDownTime(const char* action, uint32_t deviceMask, int32_t user);
    virtual float GetUpTime(const char* action, uint32_t deviceMask, int32_t user);
    // Pointer position as fractions of the client rectangle; false when there is none.
    virtual bool GetPointerPosition(const char* action, uint32_t deviceMask, int32_t user, float& x, float& y);
    // Binding text of the input the user operated this frame, or null.
    virtual const char* GetCapturedInputText(int32_t user);
};

void SetScriptInputQueries(ScriptInputQueries* queries);

namespace ScriptGlobals {

// Script input functions: every query takes all devices (mask 7) for a user 0..3 (any other
// answers false or 0); the player forms use the player's input user and answer false or 0
// without one.
constexpr uint32_t ScriptInputAllDevices = 7;

bool GetInputKeyDown(const char* action, int32_t user);
bool GetInputKeyReleased(const char* action, int32_t user);
bool GetInputKeyPressed(const char* action, int32_t user, bool repeat = false);
bool GetPlayerKeyDown(const char* action, const Player* player);
bool GetPlayerKeyReleased(const char* action, const Player* player);
bool GetPlayerKeyPressed(const char* action, const Player* player, bool repeat = false);
float GetPlayerAnalogValueX(const char* action, const Player* player);
float GetPlayerAnalogValueY(const char* action, const Player* player);
float GetPlayerKeyAnalogValue(const char* action, const Player* player);
float GetPlayerKeyDownTime(const char* action, const Player* player);
float GetPlayerKeyUpTime(const char* action, const Player* player);
// Binding text of this frame's captured input for the user, or null (nil).
const char* GetInput(int32_t user);
// The action's pointer position in client pixels (x and y); false when it has none.
bool GetScreenPointerPosition(const char* action, const Player* player, Vector& out);

} // namespace ScriptGlobals
