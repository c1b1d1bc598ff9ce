#include "script/Lua.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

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

// The number's text as "%.7g" writes it, whichever way the state writes it.
std::string Expected(float number)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.7g", static_cast<double>(number));
    return text;
}

TEST(LuaNumber, TextIsThatOfTheFormatForEveryKindOfNumber)
{
    LuaState lua;
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float cases[] = {0.0f,        -0.0f,       1.0f,         -1.0f,       7.0f,      10.0f,      -10.0f,
                           99.0f,       100.0f,      123456.0f,    -654321.0f,  999999.0f, 1000000.0f, 9999999.0f,
                           -9999999.0f, 10000000.0f, -10000000.0f, 16777216.0f, 1e20f,     -1e30f,     0.5f,
                           -0.5f,       0.1f,        1.5f,         -2.25f,      123456.5f, 9999998.5f, 1e-5f,
                           inf,         -inf,        std::nanf("")};
    for (float number : cases) {
        lua_pushnumber(lua.L, number);
        EXPECT_EQ(lua_tostring(lua.L, -1), Expected(number)) << "number " << Expected(number);
        lua_pop(lua.L, 1);
    }
    // Every whole number of a wide band, and the concatenation scripts write.
    for (int whole = -20000; whole <= 20000; whole += 7) {
        lua_pushnumber(lua.L, static_cast<lua_Number>(whole));
        ASSERT_EQ(lua_tostring(lua.L, -1), Expected(static_cast<float>(whole)));
        lua_pop(lua.L, 1);
    }
    lua_pushcfunction(lua.L, luaopen_base);
    lua_call(lua.L, 0, 0);
    ASSERT_EQ(luaL_dostring(lua.L, "return 'Score ' .. (4000 + 321), 'T' .. (1 / 4)"), 0);
    EXPECT_STREQ(lua_tostring(lua.L, -2), "Score 4321");
    EXPECT_STREQ(lua_tostring(lua.L, -1), "T0.25");
}

} // namespace

// Integers at and past the ends of int as table keys, constants and operands: the library's
// own conversions run (it is built without the overflow checks of our code).
TEST(LuaNumber, IntegersPastTheEndsOfIntAreOrdinaryNumbers)
{
    LuaState lua;
    const char* script = "local t = {} t[-2147483648] = 1 t[2147483648] = 2 t[1e30] = 3 t[-1e30] = 4 "
                         "local n = -2147483648 "
                         "return t[-2147483648] + t[2147483648] + t[1e30] + t[-1e30], n * 2, #t";
    ASSERT_EQ(luaL_dostring(lua.L, script), 0) << lua_tostring(lua.L, -1);
    EXPECT_EQ(lua_tonumber(lua.L, -3), 10.0f);
    EXPECT_EQ(lua_tonumber(lua.L, -2), -4294967296.0f);
}
