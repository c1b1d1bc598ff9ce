#pragma once

#include <cstdint>

// An asset's bytes as its load and unload routines see them: its CPU data (used in place for
// the sector's life) and its GPU data (staged only until registration ends), with their sizes.
struct AssetData
{
    uint8_t* m_cpu = nullptr;
    uint32_t m_cpuSize = 0;
    uint8_t* m_gpu = nullptr;
    uint32_t m_gpuSize = 0;
};

using AssetLoadRoutine = void (*)(const AssetData& data);
using AssetUnloadRoutine = void (*)(const AssetData& data);

struct AssetTypeInfo
{
    const char* m_name;
    AssetLoadRoutine m_load;
    AssetUnloadRoutine m_unload;
    // An asset record must carry this version to be found at all.
    uint32_t m_version;
};

// The asset types by id: name, load and unload routines and format version. The names and
// versions are fixed here; each subsystem registers the routines of its own types at set-up,
// and a type nobody registered has none (its assets are placed but never loaded).
class AssetTypeTable {
public:
    static constexpr uint32_t TypeCount = 21;
    // The ids of the types that have routines.
    static constexpr uint32_t TypeAnim = 1;
    static constexpr uint32_t TypeAnimTree = 2;
    static constexpr uint32_t TypeDesigner = 4;
    static constexpr uint32_t TypeFont = 5;
    static constexpr uint32_t TypeLocalize = 6;
    static constexpr uint32_t TypeLua = 7;
    static constexpr uint32_t TypeModel = 9;
    static constexpr uint32_t TypePhysics = 10;
    static constexpr uint32_t TypeRegistry = 11;
    static constexpr uint32_t TypeScene = 12;
    static constexpr uint32_t TypeShader = 13;
    static constexpr uint32_t TypeSParams = 14;
    static constexpr uint32_t TypeSMachine = 15;
    static constexpr uint32_t TypeTexture = 16;
    static constexpr uint32_t TypeWav = 17;
    static constexpr uint32_t TypeXML = 18;
    static constexpr uint32_t TypePrtEmit = 19;
    static constexpr uint32_t TypePrtEff = 20;

    // The type's entry, or null for an id past the table.
    static const AssetTypeInfo* Get(uint32_t type);
    // Sets the type's routines; false (nothing changed) for an id past the table or a
    // version other than the table's.
    static bool Register(uint32_t type, AssetLoadRoutine load, AssetUnloadRoutine unload, uint32_t version);

    // Tests only: replace a type's routines, and put every entry back as registered.
    static void SetRoutinesForTests(uint32_t type, AssetLoadRoutine load, AssetUnloadRoutine unload);
    static void ResetForTests();
};
