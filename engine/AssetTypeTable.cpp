#include "engine/AssetTypeTable.h"

#include "core/MemoryReadStream.h"
#include "core/Registry.h"

#include <cstring>

namespace {

// Document assets: {u32 document size; two run-time words; the document}.
constexpr uint32_t DocumentHeaderSize = 12;

void LoadRegistryAsset(const AssetData& data)
{
    if (data.m_cpu == nullptr || data.m_cpuSize < DocumentHeaderSize)
        return;
    uint32_t size = 0;
    std::memcpy(&size, data.m_cpu, sizeof(size));
    if (size > data.m_cpuSize - DocumentHeaderSize)
        return;
    MemoryReadStream stream(data.m_cpu + DocumentHeaderSize, size);
    GetRegistry().LoadFromDocument(&stream);
}

constexpr AssetTypeInfo BuiltTable[AssetTypeTable::TypeCount] = {
    {"None", nullptr, nullptr, 0},
    {"Anim", nullptr, nullptr, 2},
    {"AnimTree", nullptr, nullptr, 1},
    {"Database", nullptr, nullptr, 0},
    {"Designer", nullptr, nullptr, 2},
    {"Font", nullptr, nullptr, 1},
    {"Localize", nullptr, nullptr, 2},
    {"Lua", nullptr, nullptr, 1},
    {"Material", nullptr, nullptr, 0},
    {"Model", nullptr, nullptr, 5},
    {"Physics", nullptr, nullptr, 2},
    {"Registry", &LoadRegistryAsset, nullptr, 1},
    {"Scene", nullptr, nullptr, 1},
    {"Shader", nullptr, nullptr, 1},
    {"SParams", nullptr, nullptr, 2},
    {"SMachine", nullptr, nullptr, 1},
    {"Texture", nullptr, nullptr, 4},
    {"Wav", nullptr, nullptr, 5},
    {"XML", nullptr, nullptr, 1},
    {"PrtEmit", nullptr, nullptr, 1},
    {"PrtEff", nullptr, nullptr, 1},
};

AssetTypeInfo g_table[AssetTypeTable::TypeCount] = {
    BuiltTable[0],  BuiltTable[1],  BuiltTable[2],  BuiltTable[3],  BuiltTable[4],  BuiltTable[5],  BuiltTable[6],
    BuiltTable[7],  BuiltTable[8],  BuiltTable[9],  BuiltTable[10], BuiltTable[11], BuiltTable[12], BuiltTable[13],
    BuiltTable[14], BuiltTable[15], BuiltTable[16], BuiltTable[17], BuiltTable[18], BuiltTable[19], BuiltTable[20],
};

} // namespace

const AssetTypeInfo* AssetTypeTable::Get(uint32_t type)
{
    return type < TypeCount ? &g_table[type] : nullptr;
}

void AssetTypeTable::SetRoutinesForTests(uint32_t type, AssetLoadRoutine load, AssetUnloadRoutine unload)
{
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
