/*
 * Maps an asset type id to its name, routines and version. The built entries are constant, and
 * lookups go to a writable copy of them, so tests can swap routines and later restore the
 * originals. Both tables are constant-initialised, so a lookup already works while other static
 * objects are being constructed.
 */
#include "engine/AssetTypeTable.h"

#include "engine/AnimAsset.h"
#include "engine/DocumentAsset.h"
#include "engine/FmodEventAsset.h"
#include "engine/FontAsset.h"
#include "engine/LocalizeAsset.h"
#include "engine/LuaAsset.h"
#include "engine/MaterialAsset.h"
#include "engine/ModelAsset.h"
#include "engine/ParticleAssets.h"
#include "engine/PhysicsAsset.h"
#include "engine/RegistryAsset.h"
#include "engine/SceneAsset.h"
#include "engine/Shader.h"
#include "engine/TextureAsset.h"
#include "engine/WavAsset.h"

namespace {

// The row's position is the type id, so rows must not be reordered: "Registry" has to stay at
// index 11 to match TypeRegistry. Names need not match the class that does the work; "SMachine"
// and "XML" share the DocumentAsset routines.
constexpr AssetTypeInfo BuiltTable[AssetTypeTable::TypeCount] = {
    {"None", nullptr, nullptr, 0},
    {"Anim", &AnimAsset::Load, &AnimAsset::Unload, 2},
    {"AnimTree", nullptr, nullptr, 1},
    {"Database", nullptr, nullptr, 0},
    {"Designer", &FmodEventAsset::Load, &FmodEventAsset::Unload, 2},
    {"Font", &FontAsset::Load, &FontAsset::Unload, 1},
    {"Localize", &LocalizeAsset::Load, &LocalizeAsset::Unload, 2},
    {"Lua", &LuaAsset::Load, &LuaAsset::Unload, 1},
    {"Material", nullptr, nullptr, 0},
    {"Model", &ModelAsset::Load, &ModelAsset::Unload, 5},
    {"Physics", &PhysicsAsset::Load, &PhysicsAsset::Unload, 2},
    {"Registry", &RegistryAsset::Load, &RegistryAsset::Unload, 1},
    {"Scene", &SceneAsset::Load, &SceneAsset::Unload, 1},
    {"Shader", &Shader::Load, &Shader::Unload, 1},
    {"SParams", &MaterialAsset::Load, &MaterialAsset::Unload, 2},
    {"SMachine", &DocumentAsset::LoadPlain, &DocumentAsset::UnloadPlain, 1},
    {"Texture", &TextureAsset::Load, &TextureAsset::Unload, 4},
    {"Wav", &SoundAsset::Load, &SoundAsset::Unload, 5},
    {"XML", &DocumentAsset::LoadPlain, &DocumentAsset::UnloadPlain, 1},
    {"PrtEmit", &ParticleEmitterAsset::Load, &ParticleEmitterAsset::Unload, 1},
    {"PrtEff", &ParticleSystemAsset::Load, &ParticleSystemAsset::Unload, 1},
};

// An array cannot be initialised from another array, so each element is copied by name. A new type
// needs an entry here as well as a row above.
AssetTypeInfo g_table[AssetTypeTable::TypeCount] = {
    BuiltTable[0],  BuiltTable[1],  BuiltTable[2],  BuiltTable[3],  BuiltTable[4],  BuiltTable[5],  BuiltTable[6],
    BuiltTable[7],  BuiltTable[8],  BuiltTable[9],  BuiltTable[10], BuiltTable[11], BuiltTable[12], BuiltTable[13],
    BuiltTable[14], BuiltTable[15], BuiltTable[16], BuiltTable[17], BuiltTable[18], BuiltTable[19], BuiltTable[20],
};

} // namespace

const AssetTypeInfo* AssetTypeTable::Get(uint32_t type)
{
    // Id 20 gives the last entry and 21 gives null. The pointer refers to the live table, so a
    // routine swapped later shows through pointers already handed out.
    return type < TypeCount ? &g_table[type] : nullptr;
}

void AssetTypeTable::SetRoutinesForTests(uint32_t type, AssetLoadRoutine load, AssetUnloadRoutine unload)
{
    // An id past the table is ignored. Name and version stay as they were.
    if (type < TypeCount) {
        g_table[type].m_load = load;
        g_table[type].m_unload = unload;
    }
}

void AssetTypeTable::ResetForTests()
{
    for (uint32_t i = 0; i < TypeCount; ++i)
        g_table[i] = BuiltTable[i];
}
