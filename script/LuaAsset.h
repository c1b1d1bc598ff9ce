#pragma once

#include "engine/database/AssetTypeTable.h"

#include <cstddef>
#include <cstdint>

// The CPU data of a "Lua" asset: this header, then m_sourceLength bytes of source text. The
// run-time word stays as read; the source address lives in the asset's record.
struct LuaAssetHeader
{
    static constexpr uint32_t NameSize = 64;

    char m_name[NameSize]; // not always terminated
    uint32_t m_sourceLength;
    uint32_t m_sourceWord; // run time: the source's address
};
static_assert(sizeof(LuaAssetHeader) == 72);
static_assert(offsetof(LuaAssetHeader, m_sourceLength) == 64);
static_assert(offsetof(LuaAssetHeader, m_sourceWord) == 68);

// "Lua" assets: the source goes to the script manager at load, and one reference of the
// script is released (under the script lock) at unload.
class LuaAsset {
public:
    // A source that runs past the asset's data leaves it empty.
    static void Load(const AssetData& data);
    static void Unload(const AssetData& data);

    // The loaded asset's script name (cut at its field's end) and source; null when none.
    static const char* GetName(const void* asset);
    static const char* GetSource(const void* asset, uint32_t* outLength);
};
