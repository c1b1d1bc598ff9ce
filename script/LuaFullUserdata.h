#pragma once

#include "script/Lua.h"

#include <cstddef>

// The block of the full userdata at a positive stack index when it holds size bytes, or null
// for anything else (a light userdata too): what lua_type, lua_objlen and lua_touserdata tell
// together, in one call.
void* LuaFullUserdataAt(lua_State* L, int index, size_t size);
