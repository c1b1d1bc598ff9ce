// A bound call from Lua against a bare lua_CFunction doing the same work: a Vector method,
// an Entity method called on an AnimatedModelEntity (two classes down), the global
// Transform(out, v, m), the two-argument form of the overloaded GetRegistryInt, the
// four-argument FireProjectile of a hitscan type, a read of Projectile.m_adjustedDamage, the
// seven-argument PlaySound on the null sound layer and VRLevelStats:GetXPEarned, a counter read
// of the statistics table; and SteerToEngageTargetEntity on 100 AI craft of a headless scene
// against the same steps called from C++, and GetInputAngles (three results) against a bare
// function.
#include "anim/AnimatedModelEntity.h"
#include "anim/ModelEntityData.h"
#include "audio/SoundManager.h"
#include "audio/SoundScriptServices.h"
#include "bench/BenchClock.h"
#include "bench/binding/BareCalls.h"
#include "bench/scene/OwnedScene.h"
#include "bindings/EngineModule.h"
#include "bindings/ModuleTables.h"
#include "characters/CharacterEntityData.h"
#include "characters/CharacterTuningEntityData.h"
#include "characters/FlightCharacterEntity.h"
#include "characters/FlightCharacterTuningEntity.h"
#include "core/DynamicEntityID.h"
#include "core/Matrix.h"
#include "core/NamedHeapManager.h"
#include "core/Registry.h"
#include "core/RegistryValue.h"
#include "core/Vector.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "engine/services/ServiceTable.h"
#include "game/StatsManager.h"
#include "game/VRLevelStats.h"
#include "gameplay/Projectile.h"
#include "gameplay/ProjectileManagerEntity.h"
#include "gameplay/ProjectileTypeDesc.h"
#include "physics/CollisionLayers.h"
#include "physics/PhysicsAsset.h"
#include "physics/PhysicsWorldManager.h"
#include "render/ModelRenderInstance.h"
#include "script/Lua.h"
#include "script/ScriptWorldServices.h"
#include "support/FlightCraftPhysics.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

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
    template <typename T> void SetBare(T* object, const BareType& type, const char* method, lua_CFunction function)
    {
        auto* value = static_cast<BareValue*>(lua_newuserdata(m_state, sizeof(BareValue)));
        *value = {&type, 0, BareTokenOf(object), object};
        lua_newtable(m_state);
        lua_newtable(m_state);
        lua_pushcfunction(m_state, function);
        lua_setfield(m_state, -2, method);
        lua_setfield(m_state, -2, "__index");
        lua_setmetatable(m_state, -2);
        lua_setglobal(m_state, "object");
    }
    // Engine.<name> becomes the bare function (the module's own is left alone otherwise).
    void SetBareCommand(const char* name, lua_CFunction function)
    {
        lua_getglobal(m_state, "Engine");
        lua_pushcfunction(m_state, function);
        lua_setfield(m_state, -2, name);
        lua_pop(m_state, 1);
    }
    // The globals "out", "v" and "m": two vectors and a matrix, bound values or bare ones.
    void SetTransformArguments(Vector* out, Vector* v, Matrix* m, bool bare)
    {
        void* objects[] = {out, v, m};
        const char* names[] = {"out", "v", "m"};
        for (int i = 0; i < 3; ++i) {
            if (bare) {
                auto* value = static_cast<BareValue*>(lua_newuserdata(m_state, sizeof(BareValue)));
                *value = {i == 2 ? &BareMatrixType : &BareVectorType, 0, 0, objects[i]};
            } else {
                PushEngineObject(m_state, objects[i], i == 2 ? "Matrix *" : "Vector *");
            }
            lua_setglobal(m_state, names[i]);
        }
    }
    // The global name as a bound value of its type, or as a bare one of the bare type.
    template <typename T> void SetGlobal(const char* name, T* object, const char* typeText, const BareType* bare)
    {
        if (bare != nullptr) {
            auto* value = static_cast<BareValue*>(lua_newuserdata(m_state, sizeof(BareValue)));
            *value = {bare, 0, BareTokenOf(object), object};
        } else {
            PushEngineObject(m_state, object, typeText);
        }
        lua_setglobal(m_state, name);
    }
    // Gives the bare value in the global the metatable whose "__index" is the function, or
    // whose "__index" table holds the function under the method's name.
    void SetBareMetatable(const char* name, const char* method, lua_CFunction function)
    {
        lua_getglobal(m_state, name);
        lua_newtable(m_state);
        if (method != nullptr) {
            lua_newtable(m_state);
            lua_pushcfunction(m_state, function);
            lua_setfield(m_state, -2, method);
        } else {
            lua_pushcfunction(m_state, function);
        }
        lua_setfield(m_state, -2, "__index");
        lua_setmetatable(m_state, -2);
        lua_pop(m_state, 1);
    }
    // Gives the bare value in the global the metatable whose "__index" is the function, with
    // upvalue 1 a table of every member name of the bound class (its methods and attributes,
    // each false but the member, true), so that the bare function finds the key among as many
    // names as the bound class's index does.
    void SetBareMemberIndex(const char* name, void* object, const char* typeText, const char* member,
                            lua_CFunction function)
    {
        lua_getglobal(m_state, name);
        lua_newtable(m_state);
        lua_newtable(m_state);
        const int members = lua_gettop(m_state);
        PushEngineObject(m_state, object, typeText);
        if (!lua_getmetatable(m_state, -1))
            std::abort();
        for (const char* part : {".fn", ".get"}) {
            lua_getfield(m_state, -1, part);
            if (!lua_istable(m_state, -1))
                std::abort();
            lua_pushnil(m_state);
            while (lua_next(m_state, -2) != 0) {
                lua_pop(m_state, 1);
                lua_pushvalue(m_state, -1);
                lua_pushboolean(m_state, 0);
                lua_rawset(m_state, members);
            }
            lua_pop(m_state, 1);
        }
        lua_pop(m_state, 2);
        lua_pushboolean(m_state, 1);
        lua_setfield(m_state, members, member);
        lua_pushcclosure(m_state, function, 1);
        lua_setfield(m_state, -2, "__index");
        lua_setmetatable(m_state, -2);
        lua_pop(m_state, 1);
    }
    // A loop of the given statement compiled as the global function "run".
    void CompileLoop(const char* statement)
    {
        const std::string code =
            "function run(n) local E = Engine for i = 1, n do " + std::string(statement) + " end end";
        if (luaL_dostring(m_state, code.c_str()) != 0)
            std::abort();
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

Matrix* MakeMatrix()
{
    static Matrix m = Matrix::Identity;
    m.SetTranslationFromVector(Vector(1.0f, 2.0f, 3.0f, 1.0f));
    benchmark::DoNotOptimize(&m);
    return &m;
}

// The calls' loop, CallsPerRun calls an iteration.
void RunCalls(benchmark::State& state, LuaCalls& calls)
{
    for (auto _ : state)
        calls.Run();
    state.SetItemsProcessed(state.iterations() * CallsPerRun);
}

Vector g_transformed;

void SetUpTransform(LuaCalls& calls, bool bare)
{
    if (bare)
        calls.SetBareCommand("Transform", &BareTransform);
    calls.SetTransformArguments(&g_transformed, MakeVector(), MakeMatrix(), bare);
    calls.CompileLoop("E.Transform(out, v, m)");
}

void TransformCalls(benchmark::State& state, bool bare)
{
    LuaCalls calls;
    SetUpTransform(calls, bare);
    RunCalls(state, calls);
    benchmark::DoNotOptimize(&g_transformed);
}

void BM_BoundTransform(benchmark::State& state)
{
    TransformCalls(state, false);
}
BENCHMARK(BM_BoundTransform);

void BM_BareTransform(benchmark::State& state)
{
    TransformCalls(state, true);
}
BENCHMARK(BM_BareTransform);

// The value exists, so both read the Registry's integer.
void SetUpRegistry(LuaCalls& calls, bool bare)
{
    GetRegistry().FindOrCreateValue("Bench\\Binding", "Count")->SetInt(5);
    if (bare)
        calls.SetBareCommand("GetRegistryInt", &BareGetRegistryInt);
    calls.CompileLoop("local x = E.GetRegistryInt('Bench\\\\Binding\\\\Count', 7)");
}

void RegistryCalls(benchmark::State& state, bool bare)
{
    LuaCalls calls;
    SetUpRegistry(calls, bare);
    RunCalls(state, calls);
}

void BM_BoundGetRegistryInt(benchmark::State& state)
{
    RegistryCalls(state, false);
}
BENCHMARK(BM_BoundGetRegistryInt);

void BM_BareGetRegistryInt(benchmark::State& state)
{
    RegistryCalls(state, true);
}
BENCHMARK(BM_BareGetRegistryInt);

// A manager of one hitscan type of no effects and sounds; its shots find nothing to hit.
ProjectileManagerEntity* MakeManager()
{
    static ProjectileManagerEntity* manager = [] {
        ProjectileManagerEntityData data;
        ProjectileTypeDesc* type = data.m_types.AddSlot();
        std::strcpy(type->m_Name, "Ray");
        type->m_numInstances = 1;
        type->m_simulationType = ProjectileSimulationType_Hitscan;
        type->m_MaxTravelDistance = 10.0f;
        auto* made = new ProjectileManagerEntity();
        made->Initialize(data);
        return made;
    }();
    benchmark::DoNotOptimize(manager);
    return manager;
}

// The fire loop on the manager, bound or bare. Its shots are cast into no physics world: the
// benchmarks that make one remove it when they end, and a world left over is an error here.
void SetUpFire(LuaCalls& calls, bool bare)
{
    calls.SetGlobal("mgr", MakeManager(), "ProjectileManagerEntity *", bare ? &BareProjectileManagerType : nullptr);
    calls.SetGlobal("muzzle", MakeMatrix(), "Matrix *", bare ? &BareMatrixType : nullptr);
    if (bare)
        calls.SetBareMetatable("mgr", "FireProjectile", &BareFireProjectile);
    calls.CompileLoop("local ok = mgr:FireProjectile('Ray', muzzle, 0)");
}

bool NoWorld(benchmark::State& state)
{
    if (!GetPhysicsWorldManager()->HasWorld())
        return true;
    state.SkipWithError("a physics world is left from another benchmark");
    return false;
}

void FireCalls(benchmark::State& state, bool bare)
{
    LuaCalls calls;
    SetUpFire(calls, bare);
    if (!NoWorld(state))
        return;
    for (auto _ : state)
        calls.Run();
    state.SetItemsProcessed(state.iterations() * CallsPerRun);
}

void BM_BoundFireProjectileHitscan(benchmark::State& state)
{
    FireCalls(state, false);
}
BENCHMARK(BM_BoundFireProjectileHitscan);

void BM_BareFireProjectileHitscan(benchmark::State& state)
{
    FireCalls(state, true);
}
BENCHMARK(BM_BareFireProjectileHitscan);

Projectile* MakeProjectile()
{
    static Projectile projectile;
    projectile.m_adjustedDamage = 12.5f;
    // Scripts reach a projectile with its shot's token, as the manager hands it out.
    projectile.GetToken();
    benchmark::DoNotOptimize(&projectile);
    return &projectile;
}

void DamageReads(benchmark::State& state, bool bare)
{
    LuaCalls calls;
    Projectile* projectile = MakeProjectile();
    calls.SetGlobal("shot", projectile, "Projectile *", bare ? &BareProjectileType : nullptr);
    if (bare)
        calls.SetBareMemberIndex("shot", projectile, "Projectile *", "m_adjustedDamage", &BareProjectileIndex);
    calls.CompileLoop("local d = shot.m_adjustedDamage");
    for (auto _ : state)
        calls.Run();
    state.SetItemsProcessed(state.iterations() * CallsPerRun);
}

void BM_BoundProjectileAdjustedDamage(benchmark::State& state)
{
    DamageReads(state, false);
}
BENCHMARK(BM_BoundProjectileAdjustedDamage);

void BM_BareProjectileAdjustedDamage(benchmark::State& state)
{
    DamageReads(state, true);
}
BENCHMARK(BM_BareProjectileAdjustedDamage);

// The 7-argument form whose third argument passes the number test, on the null sound layer:
// no asset of the name is loaded, so both sides ask the manager and play nothing.
// The script sound services installed while it lives.
struct SoundServices
{
    SoundServices()
    {
        InstallService(&ServiceTable::m_scriptGame, &m_sounds);
        SoundManager::Instance().Initialize();
    }
    ~SoundServices() { InstallService(&ServiceTable::m_scriptGame, nullptr); }
    SoundScriptServices m_sounds;
};

void SetUpPlaySound(LuaCalls& calls, bool bare)
{
    if (bare)
        calls.SetBareCommand("PlaySound", &BarePlaySound);
    calls.CompileLoop("local h = E.PlaySound('Hit', nil, 2, 1, 10, 100, 1)");
}

void PlaySoundCalls(benchmark::State& state, bool bare)
{
    SoundServices services;
    LuaCalls calls;
    SetUpPlaySound(calls, bare);
    RunCalls(state, calls);
}

void BM_BoundPlaySoundIterations(benchmark::State& state)
{
    PlaySoundCalls(state, false);
}
BENCHMARK(BM_BoundPlaySoundIterations);

void BM_BarePlaySoundIterations(benchmark::State& state)
{
    PlaySoundCalls(state, true);
}
BENCHMARK(BM_BarePlaySoundIterations);

// The live statistics of the statistics manager, as a mission script reaches them.
VRLevelStats* MakeLevelStats()
{
    StatsManager& manager = StatsManager::Instance();
    if (manager.GetCurrentLevelStats() == nullptr)
        manager.CreateCurrentLevelStats("Mission");
    VRLevelStats* stats = manager.GetCurrentLevelStats();
    stats->SetCounter(VRLevelStats::XPEarned, 250);
    benchmark::DoNotOptimize(stats);
    return stats;
}

void SetUpXPEarned(LuaCalls& calls, bool bare)
{
    if (bare)
        calls.SetBare(MakeLevelStats(), BareVRLevelStatsType, "GetXPEarned", &BareVRLevelStatsGetXPEarned);
    else
        calls.SetBound(MakeLevelStats(), "VRLevelStats *");
    calls.Compile("GetXPEarned");
}

void BM_BoundVRLevelStatsGetXPEarned(benchmark::State& state)
{
    LuaCalls calls;
    SetUpXPEarned(calls, false);
    RunCalls(state, calls);
}
BENCHMARK(BM_BoundVRLevelStatsGetXPEarned);

void BM_BareVRLevelStatsGetXPEarned(benchmark::State& state)
{
    LuaCalls calls;
    SetUpXPEarned(calls, true);
    RunCalls(state, calls);
}
BENCHMARK(BM_BareVRLevelStatsGetXPEarned);

// A flight character as the casts hand it out; its slot 3 holds no tree, so both sides read
// the value the character gives for it.
FlightCharacterEntity* MakeCraft()
{
    static FlightCharacterEntity* craft = new FlightCharacterEntity();
    benchmark::DoNotOptimize(craft);
    return craft;
}

// A character method two classes above the value's own: GetAnimTreeFloat(slot, name).
void SetUpAnimTreeFloat(LuaCalls& calls, bool bare)
{
    calls.SetGlobal("craft", MakeCraft(), "FlightCharacterEntity *", bare ? &BareFlightCharacterEntityType : nullptr);
    if (bare)
        calls.SetBareMetatable("craft", "GetAnimTreeFloat", &BareGetAnimTreeFloat);
    calls.CompileLoop("local x = craft:GetAnimTreeFloat(3, 'speed')");
}

void AnimTreeFloatCalls(benchmark::State& state, bool bare)
{
    LuaCalls calls;
    SetUpAnimTreeFloat(calls, bare);
    RunCalls(state, calls);
}

void BM_BoundGetAnimTreeFloatOnFlightCharacter(benchmark::State& state)
{
    AnimTreeFloatCalls(state, false);
}
BENCHMARK(BM_BoundGetAnimTreeFloatOnFlightCharacter);

void BM_BareGetAnimTreeFloat(benchmark::State& state)
{
    AnimTreeFloatCalls(state, true);
}
BENCHMARK(BM_BareGetAnimTreeFloat);

// GetBoneMatrix(name): a new script-owned matrix per call on both sides, collected by Lua.
void SetUpBoneMatrix(LuaCalls& calls, bool bare)
{
    calls.SetGlobal("craft", MakeCraft(), "FlightCharacterEntity *", bare ? &BareFlightCharacterEntityType : nullptr);
    if (bare)
        calls.SetBareMetatable("craft", "GetBoneMatrix", &BareGetBoneMatrix);
    calls.CompileLoop("local m = craft:GetBoneMatrix('Hardpoint_L')");
}

void BoneMatrixCalls(benchmark::State& state, bool bare)
{
    LuaCalls calls;
    SetUpBoneMatrix(calls, bare);
    RunCalls(state, calls);
}

void BM_BoundGetBoneMatrix(benchmark::State& state)
{
    BoneMatrixCalls(state, false);
}
BENCHMARK(BM_BoundGetBoneMatrix);

void BM_BareGetBoneMatrix(benchmark::State& state)
{
    BoneMatrixCalls(state, true);
}
BENCHMARK(BM_BareGetBoneMatrix);

constexpr int AICraftCount = 100;
constexpr float FlightStep = 1.0f / 30.0f;

// A headless scene with a physics world, one flight tuning, the target craft and 100 AI
// craft on a grid in front of it, each with its bounds and a weightless sphere body, engaging
// the target (InitSteerToEngageTargetEntity). Each benchmark that flies the craft makes one
// for both of its sides; the world goes with it.
struct EngageScene : OwnedScene
{
    uint8_t* physicsBytes = nullptr;
    std::vector<FlightCharacterEntity*> craft;
    // The craft's handles, in the same order: how C++ code that does not own the craft holds
    // them (a handle reads null once its entity has left the scene).
    std::vector<EntityHandle*> handles;
    FlightCharacterEntity* target = nullptr;

    EngageScene()
    {
        NamedHeapManager::Instance().CreateGameHeaps();
        InstallService(&ServiceTable::m_physicsService, GetPhysicsWorldManager());
        static const bool sceneReady = [] {
            SceneManager::Instance().Initialize();
            return true;
        }();
        benchmark::DoNotOptimize(sceneReady);
        GetPhysicsWorldManager()->Initialize();
        GetPhysicsWorldManager()->CreateWorld();
        physicsBytes = LoadPhysics(FlightCraftPhysicsAsset(6.0f));

        FlightCharacterTuningEntityData tuning;
        DynamicEntityID::MakeDynamic(tuning.m_id);
        std::snprintf(tuning.m_name, sizeof(tuning.m_name), "Tuning");
        tuning.m_characteristics.m_IdleSpeed = 10.0f;
        tuning.m_characteristics.m_TopSpeed = 100.0f;
        tuning.m_characteristics.m_AccelRate = 90.0f;
        tuning.m_characteristics.m_BrakeRate = 60.0f;
        tuning.m_characteristics.m_DecelRate = 15.0f;
        tuning.m_characteristics.m_TurnRate = Vector(90.0f, 90.0f, 90.0f, 0.0f);
        auto tuningEntity = std::make_unique<FlightCharacterTuningEntity>();
        tuningEntity->Initialize(tuning);
        EntityHandle::Register(tuningEntity.get(), tuning.m_id);
        entities.push_back(std::move(tuningEntity));

        target = AddCraft("Target", Vector(0.0f, 0.0f, 2000.0f, 1.0f), tuning.m_id);
        EntityHandle* targetHandle = EntityHandle::Get(target->GetEntityID());
        for (int i = 0; i < AICraftCount; ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), "Raider%d", i);
            FlightCharacterEntity* c = AddCraft(
                name, Vector(static_cast<float>(i % 10) * 300.0f, static_cast<float>(i / 10) * 300.0f, 0.0f, 1.0f),
                tuning.m_id);
            c->InitSteerToEngageTargetEntity(targetHandle);
            craft.push_back(c);
            handles.push_back(EntityHandle::Get(c->GetEntityID()));
        }
    }

    FlightCharacterEntity* AddCraft(const char* name, const Vector& position, const EntityID& tuning)
    {
        FlightCharacterEntityData data;
        DynamicEntityID::MakeDynamic(data.m_id);
        std::snprintf(data.m_name, sizeof(data.m_name), "%s", name);
        data.m_worldMatrix.SetTranslationFromVector(position);
        data.m_physicsAsset = physicsBytes;
        data.m_collisionLayer = CollisionLayers::CharacterProxy;
        data.m_tuningObject = tuning;
        data.m_activationDistance = 0.0f;
        auto entity = std::make_unique<FlightCharacterEntity>();
        entity->Initialize(data);
        SceneManager::Instance().AddEntity(EntityHandle::Register(entity.get(), data.m_id));
        entity->PostInitialize(&data);
        entity->GetRenderInstance()->m_localBounds.m_halfExtents = Vector(5.0f, 2.0f, 8.0f, 0.0f);
        FlightCharacterEntity* made = entity.get();
        entities.push_back(std::move(entity));
        return made;
    }
};

// A state with the module and the craft of its scene as the bound values of the global table
// "craft".
class CraftCalls {
public:
    CraftCalls() : m_state(lua_newstate(&Allocate, nullptr))
    {
        lua_pushcfunction(m_state, luaopen_base);
        lua_call(m_state, 0, 0);
        luaopen_Engine(m_state);
        lua_newtable(m_state);
        const std::vector<FlightCharacterEntity*>& craft = m_scene.craft;
        for (size_t i = 0; i < craft.size(); ++i) {
            PushEngineObject(m_state, craft[i], "FlightCharacterEntity *");
            lua_rawseti(m_state, -2, static_cast<int>(i + 1));
        }
        lua_setglobal(m_state, "craft");
    }
    ~CraftCalls() { lua_close(m_state); }

    // The global "object": the first craft as a bare value whose metatable holds the function.
    void SetBareFirst(const char* method, lua_CFunction function)
    {
        auto* value = static_cast<BareValue*>(lua_newuserdata(m_state, sizeof(BareValue)));
        *value = {&BareFlightCharacterEntityType, 0, BareTokenOf(m_scene.craft[0]), m_scene.craft[0]};
        lua_newtable(m_state);
        lua_newtable(m_state);
        lua_pushcfunction(m_state, function);
        lua_setfield(m_state, -2, method);
        lua_setfield(m_state, -2, "__index");
        lua_setmetatable(m_state, -2);
        lua_setglobal(m_state, "object");
    }
    // The global "object": the first craft as its bound value.
    void SetBoundFirst()
    {
        PushEngineObject(m_state, m_scene.craft[0], "FlightCharacterEntity *");
        lua_setglobal(m_state, "object");
    }
    void Compile(const char* code)
    {
        if (luaL_dostring(m_state, code) != 0)
            std::abort();
    }
    // run(argument): a count of calls or the frame time.
    void Run(lua_Number argument) { Run("run", argument); }
    // The global function of the name, with the argument.
    void Run(const char* function, lua_Number argument)
    {
        lua_getglobal(m_state, function);
        lua_pushnumber(m_state, argument);
        if (lua_pcall(m_state, 1, 0, 0) != 0)
            std::abort();
    }

    EngageScene& GetScene() { return m_scene; }

private:
    EngageScene m_scene;
    lua_State* m_state;
};

// The script's steering loop. It keeps the craft table in a local, as the C++ side keeps its
// list: a global read each step would be a lookup of the globals the C++ loop has no part of.
constexpr const char* SteerScript =
    "function run(dt) local craft = craft for i = 1, #craft do craft[i]:SteerToEngageTargetEntity(dt, 300) end end";

void BM_BoundSteerToEngageTargetEntity(benchmark::State& state)
{
    CraftCalls calls;
    calls.Compile(SteerScript);
    for (auto _ : state)
        calls.Run(FlightStep);
    state.SetItemsProcessed(state.iterations() * AICraftCount);
}
BENCHMARK(BM_BoundSteerToEngageTargetEntity);

// The same steps from C++, each craft reached through its handle: a script's value of a craft
// is checked on every call for an entity that has gone, and C++ code holding craft it does not
// own checks the same through their handles.
void SteerFromCpp(const std::vector<EntityHandle*>& handles)
{
    for (EntityHandle* handle : handles)
        if (Entity* entity = handle->GetEntity())
            static_cast<FlightCharacterEntity*>(entity)->SteerToEngageTargetEntity(FlightStep, 300.0f);
    benchmark::DoNotOptimize(handles.data());
}

void BM_CppSteerToEngageTargetEntity(benchmark::State& state)
{
    EngageScene scene;
    for (auto _ : state)
        SteerFromCpp(scene.handles);
    state.SetItemsProcessed(state.iterations() * AICraftCount);
}
BENCHMARK(BM_CppSteerToEngageTargetEntity);

void BM_BoundGetInputAngles(benchmark::State& state)
{
    CraftCalls calls;
    calls.GetScene().craft[0]->SetInputAngles(0.25f, -0.5f, 1.0f);
    calls.SetBoundFirst();
    calls.Compile("function run(n) local o = object for i = 1, n do local x, y, z = o:GetInputAngles() end end");
    for (auto _ : state)
        calls.Run(CallsPerRun);
    state.SetItemsProcessed(state.iterations() * CallsPerRun);
}
BENCHMARK(BM_BoundGetInputAngles);

void BM_BareGetInputAngles(benchmark::State& state)
{
    CraftCalls calls;
    calls.GetScene().craft[0]->SetInputAngles(0.25f, -0.5f, 1.0f);
    calls.SetBareFirst("GetInputAngles", &BareGetInputAngles);
    calls.Compile("function run(n) local o = object for i = 1, n do local x, y, z = o:GetInputAngles() end end");
    for (auto _ : state)
        calls.Run(CallsPerRun);
    state.SetItemsProcessed(state.iterations() * CallsPerRun);
}
BENCHMARK(BM_BareGetInputAngles);

// The pairs again, ours and the baseline timed beside each other in each iteration (TimeBeside).
void BM_VectorGetXBesideBare(benchmark::State& state)
{
    LuaCalls bound;
    bound.SetBound(MakeVector(), "Vector *");
    bound.Compile("GetX");
    LuaCalls bare;
    bare.SetBare(MakeVector(), BareVectorType, "GetX", &BareVectorGetX);
    bare.Compile("GetX");
    TimeBeside(
        state, CallsPerRun, [&] { bound.Run(); }, [&] { bare.Run(); });
}
BENCHMARK(BM_VectorGetXBesideBare);

void BM_EntityGetTickOrderBesideBare(benchmark::State& state)
{
    LuaCalls bound;
    bound.SetBound(MakeEntity(), "AnimatedModelEntity *");
    bound.Compile("GetTickOrder");
    LuaCalls bare;
    bare.SetBare(MakeEntity(), BareAnimatedModelEntityType, "GetTickOrder", &BareEntityGetTickOrder);
    bare.Compile("GetTickOrder");
    TimeBeside(
        state, CallsPerRun, [&] { bound.Run(); }, [&] { bare.Run(); });
}
BENCHMARK(BM_EntityGetTickOrderBesideBare);

void BM_ProjectileAdjustedDamageBesideBare(benchmark::State& state)
{
    LuaCalls bound;
    bound.SetGlobal("shot", MakeProjectile(), "Projectile *", nullptr);
    bound.CompileLoop("local d = shot.m_adjustedDamage");
    LuaCalls bare;
    Projectile* projectile = MakeProjectile();
    bare.SetGlobal("shot", projectile, "Projectile *", &BareProjectileType);
    bare.SetBareMemberIndex("shot", projectile, "Projectile *", "m_adjustedDamage", &BareProjectileIndex);
    bare.CompileLoop("local d = shot.m_adjustedDamage");
    TimeBeside(
        state, CallsPerRun, [&] { bound.Run(); }, [&] { bare.Run(); });
}
BENCHMARK(BM_ProjectileAdjustedDamageBesideBare);

void BM_FireProjectileHitscanBesideBare(benchmark::State& state)
{
    LuaCalls bound;
    SetUpFire(bound, false);
    LuaCalls bare;
    SetUpFire(bare, true);
    if (!NoWorld(state))
        return;
    TimeBeside(
        state, CallsPerRun, [&] { bound.Run(); }, [&] { bare.Run(); });
}
BENCHMARK(BM_FireProjectileHitscanBesideBare);

void BM_SteerToEngageTargetEntityBesideCpp(benchmark::State& state)
{
    CraftCalls calls;
    calls.Compile(SteerScript);
    const std::vector<EntityHandle*>& handles = calls.GetScene().handles;
    TimeBeside(
        state, AICraftCount, [&] { calls.Run(FlightStep); }, [&] { SteerFromCpp(handles); });
}
BENCHMARK(BM_SteerToEngageTargetEntityBesideCpp);

// The bound call and its bare baseline, each in a state of its own set up alike.
template <typename SetUp> void BoundBesideBare(benchmark::State& state, SetUp setUp)
{
    LuaCalls bound;
    setUp(bound, false);
    LuaCalls bare;
    setUp(bare, true);
    TimeBeside(
        state, CallsPerRun, [&] { bound.Run(); }, [&] { bare.Run(); });
}

void BM_TransformBesideBare(benchmark::State& state)
{
    BoundBesideBare(state, &SetUpTransform);
    benchmark::DoNotOptimize(&g_transformed);
}
BENCHMARK(BM_TransformBesideBare);

void BM_GetRegistryIntBesideBare(benchmark::State& state)
{
    BoundBesideBare(state, &SetUpRegistry);
}
BENCHMARK(BM_GetRegistryIntBesideBare);

void BM_PlaySoundIterationsBesideBare(benchmark::State& state)
{
    SoundServices services;
    BoundBesideBare(state, &SetUpPlaySound);
}
BENCHMARK(BM_PlaySoundIterationsBesideBare);

void BM_VRLevelStatsGetXPEarnedBesideBare(benchmark::State& state)
{
    BoundBesideBare(state, &SetUpXPEarned);
}
BENCHMARK(BM_VRLevelStatsGetXPEarnedBesideBare);

void BM_GetAnimTreeFloatBesideBare(benchmark::State& state)
{
    BoundBesideBare(state, &SetUpAnimTreeFloat);
}
BENCHMARK(BM_GetAnimTreeFloatBesideBare);

void BM_GetBoneMatrixBesideBare(benchmark::State& state)
{
    BoundBesideBare(state, &SetUpBoneMatrix);
}
BENCHMARK(BM_GetBoneMatrixBesideBare);

// Both on the first craft of one scene: "bare" its bare value, "object" its bound one.
void BM_GetInputAnglesBesideBare(benchmark::State& state)
{
    CraftCalls calls;
    calls.GetScene().craft[0]->SetInputAngles(0.25f, -0.5f, 1.0f);
    calls.SetBareFirst("GetInputAngles", &BareGetInputAngles);
    calls.Compile("bare = object");
    calls.SetBoundFirst();
    calls.Compile("function runBound(n) local o = object for i = 1, n do local x, y, z = o:GetInputAngles() end end "
                  "function runBare(n) local o = bare for i = 1, n do local x, y, z = o:GetInputAngles() end end");
    TimeBeside(
        state, CallsPerRun, [&] { calls.Run("runBound", CallsPerRun); }, [&] { calls.Run("runBare", CallsPerRun); });
}
BENCHMARK(BM_GetInputAnglesBesideBare);

} // namespace
