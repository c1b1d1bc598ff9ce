/*
 * Reaches into the running function's own stack frame, where index 1 is the slot at base and top
 * ends the valid ones.
 */
#include "script/LuaFullUserdata.h"

// Lua's own stack layout, read here only.
extern "C" {
#include "lobject.h"
#include "lstate.h"
}

void* LuaFullUserdataAt(lua_State* L, int index, size_t size)
{
    if (index <= 0)
        return nullptr;
    const TValue* value = L->base + (index - 1);
    return value < L->top && ttisuserdata(value) && rawuvalue(value)->uv.len == size ? rawuvalue(value) + 1 : nullptr;
}
