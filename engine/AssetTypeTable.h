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

// The asset types by id: name, load and unload routines (null when the type has none) and
// format version.
class AssetTypeTable {
public:
    static constexpr uint32_t TypeCount = 21;
    static constexpr uint32_t TypeRegistry = 11;

    // The type's entry, or null for an id past the table.
    static const AssetTypeInfo* Get(uint32_t type);

    // Tests only: replace a type's routines, and put every entry back as built.
    static void SetRoutinesForTests(uint32_t type, AssetLoadRoutine load, AssetUnloadRoutine unload);
    static void ResetForTests();
};
