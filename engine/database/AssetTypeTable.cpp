/*
 * Holds the load and unload routines of each asset type in two copies: the registered ones and the
 * current ones that Get hands out. Register writes both, the test override writes only the current
 * copy, and the reset copies registered over current, so real registrations survive a test. Names
 * and versions come from a constant table that none of these calls alters.
 */
#include "engine/database/AssetTypeTable.h"

namespace {

// An entry's position is its type id, so the order must match the Type constants: index 9 is
// "Model" with version 5.
constexpr AssetTypeInfo BuiltTable[AssetTypeTable::TypeCount] = {
    {"None", nullptr, nullptr, 0},     {"Anim", nullptr, nullptr, 2},     {"AnimTree", nullptr, nullptr, 1},
    {"Database", nullptr, nullptr, 0}, {"Designer", nullptr, nullptr, 2}, {"Font", nullptr, nullptr, 1},
    {"Localize", nullptr, nullptr, 2}, {"Lua", nullptr, nullptr, 1},      {"Material", nullptr, nullptr, 0},
    {"Model", nullptr, nullptr, 5},    {"Physics", nullptr, nullptr, 2},  {"Registry", nullptr, nullptr, 1},
    {"Scene", nullptr, nullptr, 1},    {"Shader", nullptr, nullptr, 1},   {"SParams", nullptr, nullptr, 2},
    {"SMachine", nullptr, nullptr, 1}, {"Texture", nullptr, nullptr, 4},  {"Wav", nullptr, nullptr, 5},
    {"XML", nullptr, nullptr, 1},      {"PrtEmit", nullptr, nullptr, 1},  {"PrtEff", nullptr, nullptr, 1},
};

struct Tables
{
    AssetTypeInfo m_registered[AssetTypeTable::TypeCount];
    AssetTypeInfo m_current[AssetTypeTable::TypeCount];

    Tables()
    {
        for (uint32_t i = 0; i < AssetTypeTable::TypeCount; ++i)
            m_registered[i] = m_current[i] = BuiltTable[i];
    }
};

// Built on the first call, so a registration made during static initialisation still finds the
// tables filled.
Tables& GetTables()
{
    static Tables tables;
    return tables;
}

} // namespace

const AssetTypeInfo* AssetTypeTable::Get(uint32_t type)
{
    return type < TypeCount ? &GetTables().m_current[type] : nullptr;
}

bool AssetTypeTable::Register(uint32_t type, AssetLoadRoutine load, AssetUnloadRoutine unload, uint32_t version)
{
    // Checked before either copy is touched: type 9 with version 5 is accepted, with version 4
    // refused, and both copies keep their routines.
    if (type >= TypeCount || BuiltTable[type].m_version != version)
        return false;
    Tables& t = GetTables();
    t.m_registered[type].m_load = t.m_current[type].m_load = load;
    t.m_registered[type].m_unload = t.m_current[type].m_unload = unload;
    return true;
}

void AssetTypeTable::SetRoutinesForTests(uint32_t type, AssetLoadRoutine load, AssetUnloadRoutine unload)
{
    if (type < TypeCount) {
        GetTables().m_current[type].m_load = load;
        GetTables().m_current[type].m_unload = unload;
    }
}

void AssetTypeTable::ResetForTests()
{
    for (uint32_t i = 0; i < TypeCount; ++i)
        GetTables().m_current[i] = GetTables().m_registered[i];
}
