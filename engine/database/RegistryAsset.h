#pragma once

#include "engine/database/AssetTypeTable.h"

// "Registry" assets: a document applied to the global Registry at load. Its values stay
// after the unload, which only drops the asset's record.
class RegistryAsset {
public:
    static void Load(const AssetData& data);
    static void Unload(const AssetData& data);
};
