#include "bench/BenchClock.h"
#include "core/NamedHeapManager.h"
#include "script/Lua.h"
#include "script/LuaObject.h"
#include "script/ScriptManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace {

// The method both sides call: it reads and writes the instance, so every call does the work.
constexpr const char* MoverSource = "Mover = {} Mover.__index = Mover\n"
                                    "function Mover:New() return setmetatable({t = 0}, self) end\n"
                                    "function Mover:Tick(dt) self.t = self.t + dt end\n";

// One instance of "Mover" in the manager's state, as an object script makes it.
struct Fixture
{
    ScriptManager& scripts = ScriptManager::Instance();
    LuaObject object;
    char className[16] = "Mover";

    Fixture()
    {
        NamedHeapManager::Instance().CreateGameHeaps();
        scripts.Initialize();
        if (!scripts.LoadScript(className, MoverSource, static_cast<uint32_t>(std::strlen(MoverSource))))
            std::abort();
        object.Create(className);
    }
    ~Fixture()
    {
        object.Release();
        scripts.Shutdown();
    }

    // The instance's accumulated time, read back so neither loop can be dropped.
    double Total()
    {
        lua_State* state = scripts.GetState();
        lua_getglobal(state, object.GetName());
        lua_getfield(state, -1, "t");
        const double total = lua_tonumber(state, -1);
        lua_settop(state, 0);
        return total;
    }
};

void BM_CallObjectFunction(benchmark::State& state)
{
    Fixture f;
    double dt = 1.0 / 64.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dt);
        if (!f.scripts.CallObjectFunction(&f.object, "Tick", "d", dt))
            state.SkipWithError("the call failed");
    }
    benchmark::DoNotOptimize(f.Total());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallObjectFunction);

// The same method on the same instance, both held in the Lua registry: push the function,
// self and dt, and one lua_pcall.
void BM_BarePcall(benchmark::State& state)
{
    Fixture f;
    lua_State* L = f.scripts.GetState();
    lua_getglobal(L, f.object.GetName());
    lua_getfield(L, -1, "Tick");
    const int method = luaL_ref(L, LUA_REGISTRYINDEX);
    const int self = luaL_ref(L, LUA_REGISTRYINDEX);
    double dt = 1.0 / 64.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dt);
        lua_rawgeti(L, LUA_REGISTRYINDEX, method);
        lua_rawgeti(L, LUA_REGISTRYINDEX, self);
        lua_pushnumber(L, static_cast<lua_Number>(dt));
        if (lua_pcall(L, 2, 0, 0) != 0)
            state.SkipWithError("the call failed");
    }
    luaL_unref(L, LUA_REGISTRYINDEX, method);
    luaL_unref(L, LUA_REGISTRYINDEX, self);
    benchmark::DoNotOptimize(f.Total());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BarePcall);

// Both in each iteration, a batch of CallsPerBatch calls each, taking turns at going first:
// the manager's call on the instance against the bare pcall of the same method.
constexpr int CallsPerBatch = 1000;

void BM_CallObjectFunctionBesideBarePcall(benchmark::State& state)
{
    Fixture f;
    lua_State* L = f.scripts.GetState();
    lua_getglobal(L, f.object.GetName());
    lua_getfield(L, -1, "Tick");
    const int method = luaL_ref(L, LUA_REGISTRYINDEX);
    const int self = luaL_ref(L, LUA_REGISTRYINDEX);
    double dt = 1.0 / 64.0;
    bool failed = false;
    TimeBeside(
        state, CallsPerBatch,
        [&] {
            for (int i = 0; i < CallsPerBatch; ++i) {
                benchmark::DoNotOptimize(dt);
                failed |= !f.scripts.CallObjectFunction(&f.object, "Tick", "d", dt);
            }
        },
        [&] {
            for (int i = 0; i < CallsPerBatch; ++i) {
                benchmark::DoNotOptimize(dt);
                lua_rawgeti(L, LUA_REGISTRYINDEX, method);
                lua_rawgeti(L, LUA_REGISTRYINDEX, self);
                lua_pushnumber(L, static_cast<lua_Number>(dt));
                failed |= lua_pcall(L, 2, 0, 0) != 0;
            }
        });
    if (failed)
        state.SkipWithError("a call failed");
    luaL_unref(L, LUA_REGISTRYINDEX, method);
    luaL_unref(L, LUA_REGISTRYINDEX, self);
    benchmark::DoNotOptimize(f.Total());
}
BENCHMARK(BM_CallObjectFunctionBesideBarePcall);

} // namespace
