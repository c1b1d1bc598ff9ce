// A bound method call from Lua against a bare lua_CFunction doing the same work: a Vector
// method, and an Entity method called on an AnimatedModelEntity (two classes down).
#include "anim/AnimatedModelEntity.h"
#include "bench/binding/BareCalls.h"
#include "bindings/EngineModule.h"
#include "bindings/ModuleTables.h"
#include "core/Vector.h"
#include "script/Lua.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int CallsPerRun = 1000;

void* Allocate(void*, void* block, size_t, size_t size)
{
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, size);
}

// A state with the module, the object as the global "object", and a loop of calls of
// object:<method>() compiled as the global function "run".
class LuaCalls {
public:
    LuaCalls() : m_state(lua_newstate(&Allocate, nullptr))
    {
        lua_pushcfunction(m_state, luaopen_base);
        lua_call(m_state, 0, 0);
        luaopen_Engine(m_state);
    }
    ~LuaCalls() { lua_close(m_state); }

    // The object as a bound value of its type.
    void SetBound(void* object, const char* typeText)
    {
        PushEngineObject(m_state, object, typeText);
        lua_setglobal(m_state, "object");
    }
    // The object as a bare value of the type whose metatable holds the one method.
    void SetBare(void* object, const BareType& type, const char* method, lua_CFunction function)
    {
        auto* value = static_cast<BareValue*>(lua_newuserdata(m_state, sizeof(BareValue)));
        *value = {&type, 0, object};
        lua_newtable(m_state);
        lua_newtable(m_state);
        lua_pushcfunction(m_state, function);
        lua_setfield(m_state, -2, method);
        lua_setfield(m_state, -2, "__index");
        lua_setmetatable(m_state, -2);
        lua_setglobal(m_state, "object");
    }
    void Compile(const char* method)
    {
        const std::string code =
            "function run(n) local o = object for i = 1, n do local x = o:" + std::string(method) + "() end end";
        luaL_dostring(m_state, code.c_str());
    }
    void Run()
    {
        lua_getglobal(m_state, "run");
        lua_pushnumber(m_state, CallsPerRun);
        if (lua_pcall(m_state, 1, 0, 0) != 0)
            std::abort();
    }

private:
    lua_State* m_state;
};

Vector* MakeVector()
{
    static Vector v{1.0f, 2.0f, 3.0f, 0.0f};
    benchmark::DoNotOptimize(&v);
    return &v;
}

AnimatedModelEntity* MakeEntity()
{
    static AnimatedModelEntity* entity = new AnimatedModelEntity();
    benchmark::DoNotOptimize(entity);
    return entity;
}

void BM_BoundVectorGetX(benchmark::State& state)
{
    LuaCalls calls;
    calls.SetBound(MakeVector(), "Vector *");
    calls.Compile("GetX");
    for (auto _ : state)
        calls.Run();
    state.SetItemsProcessed(state.iterations() * CallsPerRun);
}
BENCHMARK(BM_BoundVectorGetX);

void BM_BareVectorGetX(benchmark::State& state)
{
    LuaCalls calls;
    calls.SetBare(MakeVector(), BareVectorType, "GetX", &BareVectorGetX);
    calls.Compile("GetX");
    for (auto _ : state)
        calls.Run();
    state.SetItemsProcessed(state.iterations() * CallsPerRun);
}
BENCHMARK(BM_BareVectorGetX);

void BM_BoundEntityGetTickOrderOnAnimatedModel(benchmark::State& state)
{
    LuaCalls calls;
    calls.SetBound(MakeEntity(), "AnimatedModelEntity *");
    calls.Compile("GetTickOrder");
    for (auto _ : state)
        calls.Run();
    state.SetItemsProcessed(state.iterations() * CallsPerRun);
}
BENCHMARK(BM_BoundEntityGetTickOrderOnAnimatedModel);

void BM_BareEntityGetTickOrder(benchmark::State& state)
{
    LuaCalls calls;
    calls.SetBare(MakeEntity(), BareAnimatedModelEntityType, "GetTickOrder", &BareEntityGetTickOrder);
    calls.Compile("GetTickOrder");
    for (auto _ : state)
        calls.Run();
    state.SetItemsProcessed(state.iterations() * CallsPerRun);
}
BENCHMARK(BM_BareEntityGetTickOrder);

} // namespace
