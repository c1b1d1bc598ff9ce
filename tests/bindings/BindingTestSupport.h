#pragma once

#include "bindings/EngineModule.h"
#include "bindings/ModuleTables.h"
#include "engine/app/Engine.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/events/EventSystem.h"
#include "engine/scene/SceneManager.h"
#include "engine/services/ScriptServices.h"
#include "script/Lua.h"
#include "script/LuaObject.h"
#include "script/ScriptManager.h"
#include "support/ServiceSlots.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// Runs a chunk; "" when it succeeds, else the error message it raised.
inline std::string LuaError(lua_State* L, const std::string& code)
{
    if (luaL_loadbuffer(L, code.data(), code.size(), "test") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
        std::string message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(no message)";
        lua_pop(L, 1);
        return message;
    }
    return "";
}

// Runs "return <expression>" and joins the results' text forms with " " (nil as "nil",
// booleans as "true" and "false"); a failure gives "error: <message>".
inline std::string LuaEval(lua_State* L, const std::string& expression, const std::string& prelude = "")
{
    const std::string code = prelude + "\nreturn " + expression;
    const int top = lua_gettop(L);
    if (luaL_loadbuffer(L, code.data(), code.size(), "test") != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        std::string message = "error: " + std::string(lua_isstring(L, -1) ? lua_tostring(L, -1) : "?");
        lua_settop(L, top);
        return message;
    }
    std::string joined;
    for (int i = top + 1; i <= lua_gettop(L); ++i) {
        std::string text;
        switch (lua_type(L, i)) {
        case LUA_TNIL:
            text = "nil";
            break;
        case LUA_TBOOLEAN:
            text = lua_toboolean(L, i) ? "true" : "false";
            break;
        case LUA_TNUMBER:
        case LUA_TSTRING:
            text = lua_tostring(L, i);
            break;
        default:
            text = lua_typename(L, lua_type(L, i));
            break;
        }
        joined += (i == top + 1 ? "" : " ") + text;
    }
    lua_settop(L, top);
    return joined;
}

// What a bad-value sweep counted: its calls, the calls that raised, and the members it went
// through.
struct SweepCounts
{
    int m_calls = 0;
    int m_errors = 0;
    int m_members = 0;
};

// Runs a bad-value sweep: the body, after the counters `calls` and `errors` and the function
// `try(f, first, make)`, which calls f with first (left out when nil) and then 0 to `most`
// values made by make(), or with first alone when make is nil. Each call counts in `calls`, and
// in `errors` when it raises; an error without a message text stops the sweep. The body ends
// with "return calls, errors, <members>". False, with the failure added, when the sweep
// stopped or did not answer its three counts.
inline bool RunBadValueSweep(lua_State* L, int most, const std::string& body, SweepCounts& counts)
{
    const std::string chunk = "local most = " + std::to_string(most) + R"(
local calls, errors = 0, 0
local function try(f, first, make)
    for count = 0, most do
        local list, n = {}, 0
        if first ~= nil then n = 1 list[1] = first end
        for i = 1, count do list[n + i] = make() end
        local ok, message = pcall(f, unpack(list, 1, n + count))
        calls = calls + 1
        if not ok then
            if type(message) ~= 'string' or message == '' then error('no message from a call') end
            errors = errors + 1
        end
        if make == nil then break end
    end
end
)" + body;
    const std::string result = LuaEval(L, "(function() " + chunk + " end)()");
    if (result.find("error") != std::string::npos ||
        std::sscanf(result.c_str(), "%d %d %d", &counts.m_calls, &counts.m_errors, &counts.m_members) != 3) {
        ADD_FAILURE() << "the sweep gave: " << result;
        return false;
    }
    return true;
}

// A fresh Lua state with the real module "Engine" per test, and ways to run snippets in it.
class BindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SceneManager::ResetForTests();
        EventSystem::ResetForTests();
        EntityClassChannel::ForgetAllForTests();
        LuaObject::ResetInstanceCounterForTests();
        InstallServices();
        Scripts().SetModuleOpener(&luaopen_Engine);
        Scripts().Initialize();
        ASSERT_NE(L(), nullptr);
    }

    void TearDown() override
    {
        while (Scripts().GetCurrentObjectScript() != nullptr)
            Scripts().PopContext();
        Scripts().Shutdown();
        Scripts().SetModuleOpener(nullptr);
        m_slots.Restore();
    }

    // Puts in the services the test's engine has; the script manager alone by default.
    virtual void InstallServices() { m_slots.Install(&ServiceTable::m_scriptService, &Scripts()); }

    static ScriptManager& Scripts() { return ScriptManager::Instance(); }
    static lua_State* L() { return Scripts().GetState(); }

    static std::string Error(const std::string& code) { return LuaError(L(), code); }
    static std::string Eval(const std::string& expression, const std::string& prelude = "")
    {
        return LuaEval(L(), expression, prelude);
    }

    // Stores an engine object in a global as a pointer value of the type ("Entity *").
    static void SetGlobalObject(const char* name, void* object, const char* typeText)
    {
        ASSERT_TRUE(PushEngineObject(L(), object, typeText)) << typeText;
        lua_setglobal(L(), name);
    }
    ServiceSlots m_slots;
};

// One snippet and the text it must give: Eval's result, or Error's message.
struct SnippetCase
{
    const char* m_code;
    const char* m_expected;
};
