/*
 * Holds a constant table of registry settings, each with key path, name, type and default, and a
 * parallel array of handles bound from it. The first call that needs a handle binds the whole
 * table, so callers need no set-up call. A search by name scans the table and turns the row index
 * into the handle at the same index. The named accessors run that search once each and keep the
 * reference. A reset hook registered at start-up binds the same handles to their defaults again.
 */
#include "engine/entity/StaticConfig.h"
#include "core/TestReset.h"

#include <cstring>

namespace {

// Row order is the index that GetDefinition and Get take: "Debug", "ShowInfo" is 0, "Engine",
// "FPSLock" is 47 and the last row is 86, so inserting a row shifts the later ones. Keep
// ValueCount equal to the number of rows: an extra row does not compile, but a missing one leaves
// null names at the end, which Find would hand to strcmp. Value names repeat, as "RenderHelpers"
// does under four key paths; only the pair is unique.
const StaticConfig::Definition g_definitions[StaticConfig::ValueCount] = {
    {"Debug", "ShowInfo", StaticConfig::TypeBool, {.m_bool = false}},
    {"Debug", "ShowMemoryInfo", StaticConfig::TypeBool, {.m_bool = false}},
    {"Debug\\UI", "ShowScreenSafeArea", StaticConfig::TypeBool, {.m_bool = false}},
    {"Debug\\UI", "Show Hotspots", StaticConfig::TypeBool, {.m_bool = false}},
    {"Startup", "Database", StaticConfig::TypeString, {.m_text = "Voidrunners"}},
    {"Startup", "IsGame", StaticConfig::TypeBool, {.m_bool = true}},
    {"Startup", "Level", StaticConfig::TypeString, {.m_text = "FrontEnd"}},
    {"Startup", "Checkpoint", StaticConfig::TypeString, {.m_text = "Checkpoint"}},
    {"Character", "RenderCharacterEntitySearch", StaticConfig::TypeBool, {.m_bool = false}},
    {"Character", "RenderNearbyEntities", StaticConfig::TypeBool, {.m_bool = false}},
    {"Character", "RenderEnemyInfo", StaticConfig::TypeBool, {.m_bool = false}},
    {"Character", "RenderCharacterMatrix", StaticConfig::TypeBool, {.m_bool = false}},
    {"Character", "RenderHotPoint", StaticConfig::TypeBool, {.m_bool = false}},
    {"Character", "RenderBoundingBox", StaticConfig::TypeBool, {.m_bool = false}},
    {"Character", "RenderRayCast", StaticConfig::TypeBool, {.m_bool = false}},
    {"Character", "RenderCharacterName", StaticConfig::TypeBool, {.m_bool = false}},
    {"Character", "OutputAnimTreeMessages", StaticConfig::TypeBool, {.m_bool = false}},
    {"Character", "RenderCharacterNameScale", StaticConfig::TypeFloat, {.m_float = 0.1f}},
    {"Character", "InteractionRange", StaticConfig::TypeFloat, {.m_float = 3.0f}},
    {"Character", "RenderActivationDistance", StaticConfig::TypeBool, {.m_bool = false}},
    {"Character", "RenderAlignmentBox", StaticConfig::TypeBool, {.m_bool = false}},
    {"Character", "RenderIKHitSpheres", StaticConfig::TypeBool, {.m_bool = false}},
    {"Character", "RenderIKInfo", StaticConfig::TypeBool, {.m_bool = false}},
    {"Character", "RenderTraversableRays", StaticConfig::TypeBool, {.m_bool = false}},
    {"AnimatedModelEntity", "RenderMatrix", StaticConfig::TypeBool, {.m_bool = false}},
    {"AnimatedModelEntity", "RenderBoundingBox", StaticConfig::TypeBool, {.m_bool = false}},
    {"Renderer", "ScreenShot", StaticConfig::TypeBool, {.m_bool = false}},
    {"Renderer", "DrawBoundingBox", StaticConfig::TypeBool, {.m_bool = false}},
    {"Renderer", "ZPrePass", StaticConfig::TypeBool, {.m_bool = false}},
    {"Shared_Game_Data\\Options", "ScreenWidth", StaticConfig::TypeInt, {.m_int = 640}},
    {"Shared_Game_Data\\Options", "ScreenHeight", StaticConfig::TypeInt, {.m_int = 480}},
    {"Shared_Game_Data\\Options", "RefreshRate", StaticConfig::TypeInt, {.m_int = 60}},
    {"Shared_Game_Data\\Options", "AnisotropicFiltering", StaticConfig::TypeInt, {.m_int = 1}},
    {"Shared_Game_Data\\Options", "AntiAliasing", StaticConfig::TypeInt, {.m_int = 0}},
    {"Shared_Game_Data\\Options", "ShadowQuality", StaticConfig::TypeInt, {.m_int = 2}},
    {"Shared_Game_Data\\Options", "Brightness", StaticConfig::TypeFloat, {.m_float = 0.4f}},
    {"Shared_Game_Data\\Options", "Gamma", StaticConfig::TypeFloat, {.m_float = 0.2f}},
    {"Shared_Game_Data\\Options", "InvertYAxis", StaticConfig::TypeBool, {.m_bool = false}},
    {"Shared_Game_Data\\Options", "ControllerConfig", StaticConfig::TypeInt, {.m_int = 1}},
    {"Shared_Game_Data\\Options", "PointerSensitivity", StaticConfig::TypeFloat, {.m_float = 0.5f}},
    {"Shared_Game_Data\\Options", "SoundVolume", StaticConfig::TypeFloat, {.m_float = 0.8f}},
    {"Shared_Game_Data\\Options", "UIVolume", StaticConfig::TypeFloat, {.m_float = 0.8f}},
    {"Shared_Game_Data\\Options", "MusicVolume", StaticConfig::TypeFloat, {.m_float = 0.8f}},
    {"SceneManager", "Paused", StaticConfig::TypeBool, {.m_bool = false}},
    {"SceneManager", "RenderRaycasting", StaticConfig::TypeBool, {.m_bool = false}},
    {"SceneManager", "GlobalTimeScale", StaticConfig::TypeFloat, {.m_float = 1.0f}},
    {"SceneManager", "MaxOccluders", StaticConfig::TypeInt, {.m_int = 8}},
    {"Engine", "FPSLock", StaticConfig::TypeFloat, {.m_float = 30.0f}},
    {"Engine", "DeltaSecondsClamp", StaticConfig::TypeFloat, {.m_float = 0.1f}},
    {"LuaVM", "RequestFullCollection", StaticConfig::TypeBool, {.m_bool = false}},
    {"LuaVM", "StepCount", StaticConfig::TypeInt, {.m_int = 1}},
    {"LuaVM", "StepSize", StaticConfig::TypeInt, {.m_int = 50}},
    {"Entity\\Checkpoint", "RenderHelpers", StaticConfig::TypeBool, {.m_bool = false}},
    {"Camera", "CollideFadeDistance", StaticConfig::TypeFloat, {.m_float = 1.5f}},
    {"Camera", "CollideFadeTime", StaticConfig::TypeFloat, {.m_float = 0.5f}},
    {"Camera", "RenderRegionBoxes", StaticConfig::TypeBool, {.m_bool = false}},
    {"Debug\\Collision", "RenderCollisionMaxDistance", StaticConfig::TypeFloat, {.m_float = 300.0f}},
    {"Debug\\Collision", "RenderEnvironmentFixed", StaticConfig::TypeBool, {.m_bool = false}},
    {"Debug\\Collision", "RenderEnvironmentCritical", StaticConfig::TypeBool, {.m_bool = false}},
    {"Debug\\Collision", "RenderEnvironmentMovable", StaticConfig::TypeBool, {.m_bool = false}},
    {"Debug\\Collision", "RenderEnvironmentDebris", StaticConfig::TypeBool, {.m_bool = false}},
    {"Debug\\Collision", "RenderTrigger", StaticConfig::TypeBool, {.m_bool = false}},
    {"Debug\\Collision", "RenderCharacterRagdoll", StaticConfig::TypeBool, {.m_bool = false}},
    {"Debug\\Collision", "RenderCharacterProxy", StaticConfig::TypeBool, {.m_bool = false}},
    {"Debug\\Collision", "RenderEnvironmentRaycast", StaticConfig::TypeBool, {.m_bool = false}},
    {"Debug\\Collision", "RenderFoliage", StaticConfig::TypeBool, {.m_bool = false}},
    {"Debug\\Collision", "RenderUserRaycast", StaticConfig::TypeBool, {.m_bool = false}},
    {"Debug\\Collision", "RenderSearchPhantoms", StaticConfig::TypeBool, {.m_bool = false}},
    {"Debug\\Collision", "RenderProjectiles", StaticConfig::TypeBool, {.m_bool = false}},
    {"Debug\\Collision", "RenderCameraOnly", StaticConfig::TypeBool, {.m_bool = false}},
    {"Debug\\Collision", "RenderAnimatedHierarchy", StaticConfig::TypeBool, {.m_bool = false}},
    {"Debug\\Collision", "RenderAux1", StaticConfig::TypeBool, {.m_bool = false}},
    {"Debug\\Collision", "RenderAux2", StaticConfig::TypeBool, {.m_bool = false}},
    {"Debug\\Collision", "RenderCollisionVolumeLayer", StaticConfig::TypeBool, {.m_bool = false}},
    {"Debug\\Collision", "RenderContactPoints", StaticConfig::TypeBool, {.m_bool = false}},
    {"Debug\\Collision", "RenderCollision", StaticConfig::TypeBool, {.m_bool = false}},
    {"Entity\\PhysicsComponent\\RigidBodyHierarchy", "HierarchyPose", StaticConfig::TypeBool, {.m_bool = false}},
    {"Entity\\PhysicsComponent\\PhantomHierarchy", "HierarchyPose", StaticConfig::TypeBool, {.m_bool = false}},
    {"Debug\\CameraProxy", "RenderCameraProxy", StaticConfig::TypeBool, {.m_bool = false}},
    {"Cameras", "RenderCameraSplines", StaticConfig::TypeBool, {.m_bool = false}},
    {"Entity\\Trigger", "RenderHelpers", StaticConfig::TypeBool, {.m_bool = false}},
    {"Projectiles", "RenderDebugSphere", StaticConfig::TypeBool, {.m_bool = false}},
    {"Projectiles", "RenderDebugMatrix", StaticConfig::TypeBool, {.m_bool = false}},
    {"Projectiles", "RenderDebugRays", StaticConfig::TypeBool, {.m_bool = false}},
    {"Entity\\AI Path", "RenderHelpers", StaticConfig::TypeBool, {.m_bool = false}},
    {"Entity\\AI Path", "RenderAIPathDistance", StaticConfig::TypeBool, {.m_bool = false}},
    {"Entity\\Gate", "RenderHelpers", StaticConfig::TypeBool, {.m_bool = false}},
};

// m_type says which union member the row has set, so each case must read just that member. A new
// value type needs a case here, or its rows bind nothing. The "FPSLock" row becomes
// BindFloat("Engine", "FPSLock", 30.0f).
void Bind(RegistryHandle& handle, const StaticConfig::Definition& d)
{
    switch (d.m_type) {
    case StaticConfig::TypeBool:
        handle.BindBool(d.m_keyPath, d.m_valueName, d.m_default.m_bool);
        break;
    case StaticConfig::TypeFloat:
        handle.BindFloat(d.m_keyPath, d.m_valueName, d.m_default.m_float);
        break;
    case StaticConfig::TypeInt:
        handle.BindInt(d.m_keyPath, d.m_valueName, d.m_default.m_int);
        break;
    case StaticConfig::TypeString:
        handle.BindString(d.m_keyPath, d.m_valueName, d.m_default.m_text);
        break;
    }
}

// m_handles[i] belongs to g_definitions[i]; Get and Find rely on the two arrays sharing one index.
// The table consists of constants, so its rows can be read even while static initialisers are
// still running.
struct Handles
{
    RegistryHandle m_handles[StaticConfig::ValueCount];

    Handles()
    {
        for (int32_t i = 0; i < StaticConfig::ValueCount; ++i)
            Bind(m_handles[i], g_definitions[i]);
    }
};

// Released at exit; the global Registry outlives them.
Handles& GetHandles()
{
    // Built on the first call; threads that arrive together wait until the constructor has
    // finished.
    static Handles handles;
    return handles;
}

// The pair must be in the table with exactly this spelling and case, since the result of Find is
// dereferenced here.
const RegistryHandle& Named(const char* keyPath, const char* valueName)
{
    return *StaticConfig::Find(keyPath, valueName);
}

} // namespace

// Called for its side effect: the first use runs the Handles constructor, and later calls bind
// nothing. The result is the table size, 87, either way, not the number of values this call bound.
int32_t StaticConfig::BindAll()
{
    GetHandles();
    return ValueCount;
}

namespace {
// Initialising this constant performs the registration; nothing reads its value, hence
// maybe_unused.
[[maybe_unused]] const bool g_staticConfigTestResetRegistered =
    RegisterTestReset(TestResetRank::SettingDefaults, &StaticConfig::BindDefaults);
} // namespace

// Rebinds the existing handle objects in place, so references held by the named accessors stay
// valid. If this is the first use, GetHandles binds the table once and the loop binds it a second
// time.
void StaticConfig::BindDefaults()
{
    Handles& handles = GetHandles();
    for (int32_t i = 0; i < ValueCount; ++i)
        Bind(handles.m_handles[i], g_definitions[i]);
}

// The index must be from 0 to ValueCount - 1. Reading a definition does not touch the handles, so
// it triggers no binding.
const StaticConfig::Definition& StaticConfig::GetDefinition(int32_t index)
{
    return g_definitions[index];
}

// Takes the same index range as GetDefinition. The first use binds the whole table, not just the
// value asked for.
const RegistryHandle& StaticConfig::Get(int32_t index)
{
    return GetHandles().m_handles[index];
}

// Linear, case-sensitive search on both strings. Only a match reaches Get, so a failed search
// binds nothing. The pointer leads into the static array and stays valid until the handles are
// destroyed at exit.
const RegistryHandle* StaticConfig::Find(const char* keyPath, const char* valueName)
{
    // strcmp needs two real strings, so a null argument counts as not found.
    if (keyPath == nullptr || valueName == nullptr)
        return nullptr;
    for (int32_t i = 0; i < ValueCount; ++i)
        if (std::strcmp(g_definitions[i].m_keyPath, keyPath) == 0 &&
            std::strcmp(g_definitions[i].m_valueName, valueName) == 0)
            return &Get(i);
    return nullptr;
}

// The static caches the reference, not the value, so the search runs on the first call only. The
// key matches rows 47 and 48, and the name picks 47.
const RegistryHandle& StaticConfig::FPSLock()
{
    static const RegistryHandle& handle = Named(EngineKey, "FPSLock");
    return handle;
}

// With the defaults, a frame at the cap of 30 per second lasts about 0.033 s, so the 0.1 limit is
// about three such frames.
const RegistryHandle& StaticConfig::DeltaSecondsClamp()
{
    static const RegistryHandle& handle = Named(EngineKey, "DeltaSecondsClamp");
    return handle;
}

// OptionsKey must match the table's key path character for character; the doubled backslash in
// both is one backslash at run time.
const RegistryHandle& StaticConfig::ScreenWidth()
{
    static const RegistryHandle& handle = Named(OptionsKey, "ScreenWidth");
    return handle;
}

const RegistryHandle& StaticConfig::ScreenHeight()
{
    static const RegistryHandle& handle = Named(OptionsKey, "ScreenHeight");
    return handle;
}

const RegistryHandle& StaticConfig::RefreshRate()
{
    static const RegistryHandle& handle = Named(OptionsKey, "RefreshRate");
    return handle;
}

const RegistryHandle& StaticConfig::AnisotropicFiltering()
{
    static const RegistryHandle& handle = Named(OptionsKey, "AnisotropicFiltering");
    return handle;
}

const RegistryHandle& StaticConfig::AntiAliasing()
{
    static const RegistryHandle& handle = Named(OptionsKey, "AntiAliasing");
    return handle;
}

// The table has a third row under this key, "ScreenShot", which has no accessor and is reached
// through Find or Get.
const RegistryHandle& StaticConfig::ZPrePass()
{
    static const RegistryHandle& handle = Named(RendererKey, "ZPrePass");
    return handle;
}

const RegistryHandle& StaticConfig::DrawBoundingBox()
{
    static const RegistryHandle& handle = Named(RendererKey, "DrawBoundingBox");
    return handle;
}

// The only bool row whose default is true.
const RegistryHandle& StaticConfig::IsGame()
{
    static const RegistryHandle& handle = Named(StartupKey, "IsGame");
    return handle;
}

const RegistryHandle& StaticConfig::Database()
{
    static const RegistryHandle& handle = Named(StartupKey, "Database");
    return handle;
}

const RegistryHandle& StaticConfig::Level()
{
    static const RegistryHandle& handle = Named(StartupKey, "Level");
    return handle;
}

// This is the value "Checkpoint" under "Startup"; the key path "Entity\Checkpoint" is a separate
// one with its own row.
const RegistryHandle& StaticConfig::Checkpoint()
{
    static const RegistryHandle& handle = Named(StartupKey, "Checkpoint");
    return handle;
}

const RegistryHandle& StaticConfig::Paused()
{
    static const RegistryHandle& handle = Named(SceneManagerKey, "Paused");
    return handle;
}

const RegistryHandle& StaticConfig::GlobalTimeScale()
{
    static const RegistryHandle& handle = Named(SceneManagerKey, "GlobalTimeScale");
    return handle;
}

const RegistryHandle& StaticConfig::MaxOccluders()
{
    static const RegistryHandle& handle = Named(SceneManagerKey, "MaxOccluders");
    return handle;
}

// This row is a bool while StepCount and StepSize are ints, yet the accessors return the same
// handle type. Check the code that reads a handle when changing its row's m_type.
const RegistryHandle& StaticConfig::RequestFullCollection()
{
    static const RegistryHandle& handle = Named(LuaVMKey, "RequestFullCollection");
    return handle;
}

const RegistryHandle& StaticConfig::StepCount()
{
    static const RegistryHandle& handle = Named(LuaVMKey, "StepCount");
    return handle;
}

const RegistryHandle& StaticConfig::StepSize()
{
    static const RegistryHandle& handle = Named(LuaVMKey, "StepSize");
    return handle;
}

// "Camera" has no constant in the class, so the literal is repeated in CollideFadeTime. "Cameras"
// in the table is a different key path.
const RegistryHandle& StaticConfig::CollideFadeDistance()
{
    static const RegistryHandle& handle = Named("Camera", "CollideFadeDistance");
    return handle;
}

const RegistryHandle& StaticConfig::CollideFadeTime()
{
    static const RegistryHandle& handle = Named("Camera", "CollideFadeTime");
    return handle;
}
