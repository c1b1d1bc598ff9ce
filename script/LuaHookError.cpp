#include "script/LuaHookError.h"

// Lua's own state, read and written here only.
extern "C" {
#include "lstate.h"
}

#include <cstdlib>

void LuaRaiseFromHook(lua_State* L)
{
    // The protected call the error ends in restores the flag as it was at its start.
    L->allowhook = 1;
    lua_error(L);
    std::abort();
}
