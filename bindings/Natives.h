#pragma once

#include "script/Lua.h"

// The hand-written functions of the module "Engine": they return several values at once and
// check neither the count nor the types of their arguments (a missing number reads as 0, a
// missing string as no string).
int BindingGetNaturalInputJoint(lua_State* state);
int BindingGetControllerAnalogValueXY(lua_State* state);
int BindingGetPlayerAnalogValueXY(lua_State* state);
int BindingGetBackBufferRect(lua_State* state);
int BindingGetBackBufferSafeRect(lua_State* state);
int BindingGetMissionInfo(lua_State* state);
int BindingGetLastMissionInfo(lua_State* state);
int BindingGetNumDisplayModes(lua_State* state);
int BindingGetDisplayModeInfo(lua_State* state);
int BindingGetMaxAnisotropy(lua_State* state);
int BindingGetMsaaModes(lua_State* state);
int BindingGetMousePointerPosition(lua_State* state);

// The pointer conversion of argument index against the type entry "Player *": true with the
// player (null for nil), or false with the entry's display text ("void*" when the module has
// no such entry). Defined with the generated wrappers.
bool BindingConvertPlayer(lua_State* state, int index, void** outPlayer, const char** outTypeText);
