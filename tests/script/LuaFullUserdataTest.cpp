#include "script/LuaFullUserdata.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct UserdataLuaState
{
    lua_State* L = luaL_newstate();
    ~UserdataLuaState() { lua_close(L); }
};

struct Case
{
    const char* name;
    std::function<void(lua_State*)> push;
};

// Only a full userdata of the size asked for gives its block; a light userdata, which
// lua_touserdata also accepts, a full one of another size and every other value give null.
TEST(LuaFullUserdataAt, GivesTheBlockOfAFullUserdataOnly)
{
    static int lightTarget = 0;
    const Case others[] = {
        {"light userdata", [](lua_State* L) { lua_pushlightuserdata(L, &lightTarget); }},
        {"nil", [](lua_State* L) { lua_pushnil(L); }},
        {"number", [](lua_State* L) { lua_pushnumber(L, 1.0f); }},
        {"string", [](lua_State* L) { lua_pushstring(L, "userdata"); }},
        {"table", [](lua_State* L) { lua_newtable(L); }},
    };
    UserdataLuaState lua;
    for (const Case& c : others) {
        SCOPED_TRACE(c.name);
        c.push(lua.L);
        EXPECT_EQ(LuaFullUserdataAt(lua.L, 1, 24), nullptr);
        lua_settop(lua.L, 0);
    }
    lua_pushnil(lua.L);
    void* block = lua_newuserdata(lua.L, 24);
    EXPECT_EQ(LuaFullUserdataAt(lua.L, 2, 24), block);
    EXPECT_EQ(LuaFullUserdataAt(lua.L, 1, 24), nullptr);
    for (size_t size : {0, 16, 23, 25, 32})
        EXPECT_EQ(LuaFullUserdataAt(lua.L, 2, size), nullptr) << size;
}

// Indices past the top and those that are not positive read nothing, even with a full userdata
// on the stack.
TEST(LuaFullUserdataAt, ReadsNoIndexOutsideTheFrame)
{
    UserdataLuaState lua;
    lua_newuserdata(lua.L, 24);
    for (int index : {2, 3, 0, -1, LUA_REGISTRYINDEX, LUA_GLOBALSINDEX}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(LuaFullUserdataAt(lua.L, index, 24), nullptr);
    }
}

} // namespace
