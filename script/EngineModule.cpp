/*
 * Builds an empty Lua table and pops it into a global.
 */
#include "script/EngineModule.h"

#include "script/Lua.h"

int OpenEmptyEngineModule(lua_State* state)
{
    lua_newtable(state);
    lua_setglobal(state, "Engine");
    return 0;
}
