#pragma once

struct lua_State;

// Opens the module "Engine" in the state (leaves nothing on the stack). For now the module is
// an empty table; the script bindings fill it.
int luaopen_Engine(lua_State* state);
