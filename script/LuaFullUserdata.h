#pragma once

#include "script/Lua.h"

// The block of the full userdata at a positive stack index, or null for anything else (a light
// userdata too): what lua_type and lua_touserdata tell together, in one call.
void* LuaFullUserdataAt(lua_State* L, int index);
