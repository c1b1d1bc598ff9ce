#include "script/Lua.h"

#include <gtest/gtest.h>

namespace {

struct LuaState
{
    lua_State* L = luaL_newstate();
    ~LuaState() { lua_close(L); }
};

TEST(LuaNumber, IsSinglePrecisionFloat)
{
    LuaState lua;
    EXPECT_EQ(sizeof(lua_Number), 4u);

    lua_pushnumber(lua.L, 16777217.0f);
    EXPECT_EQ(lua_tonumber(lua.L, -1), 16777216.0f);
    lua_pop(lua.L, 1);

    // Parsed and computed in float: the sum rounds to the same float as 0.3.
    ASSERT_EQ(luaL_dostring(lua.L, "return 0.1 + 0.2 == 0.3, 16777217"), 0);
    EXPECT_TRUE(lua_toboolean(lua.L, -2));
    EXPECT_EQ(lua_tonumber(lua.L, -1), 16777216.0f);
}

TEST(LuaNumber, FormatsWithFloatPrecision)
{
    LuaState lua;
    lua_pushcfunction(lua.L, luaopen_base);
    lua_call(lua.L, 0, 0);
    ASSERT_EQ(luaL_dostring(lua.L, "return tostring(0.1)"), 0);
    EXPECT_STREQ(lua_tostring(lua.L, -1), "0.1");
}

} // namespace
