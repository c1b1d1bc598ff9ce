#pragma once
// The one way into Lua: the headers of our float build, with a guard against the stock ones.
extern "C" {
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

static_assert(sizeof(lua_Number) == 4, "Lua must be built with float numbers (see cmake/Lua51.cmake)");
