#pragma once

#include "engine/database/AssetTypeTable.h"

#include <cstdint>

// "Localize" assets: {u32 entry count; entries}. An entry is a key text (8-bit,
// terminated), padding to the next even offset from the asset's start, then its text in UTF-16 ending with a
// 16-bit 0. The count word stays as read; the string map lives in the asset's record.
class LocalizeAsset {
public:
    // Under heap "UI": maps every key to its text (a later equal key wins) and hands the
    // asset to the localisation tables. Nothing happens for 0 entries; entries that run
    // past the asset's data leave it empty.
    static void Load(const AssetData& data);
    static void Unload(const AssetData& data);

    // The text of the key (compared without regard to case), or null.
    static const char16_t* Find(const void* asset, const char* key);
    // The number of keys in the asset's map (0 when it has none).
    static int32_t GetCount(const void* asset);
};
