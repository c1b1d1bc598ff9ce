#pragma once

#include "script/Lua.h"

// Raises the error on top of the stack from inside a hook. Lua runs a hook with hooks off and
// would run a script's message handler (xpcall's) that way too, out of every bound; this one
// lets the handler be hooked again first.
[[noreturn]] void LuaRaiseFromHook(lua_State* L);
