#include "script/EngineModule.h"

#include "script/Lua.h"

int luaopen_Engine(lua_State* state)
{
    lua_newtable(state);
    lua_setglobal(state, "Engine");
    return 0;
}
