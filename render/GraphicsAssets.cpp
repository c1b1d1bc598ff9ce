#include "render/GraphicsAssets.h"

#include "engine/database/AssetDatabase.h"

AssetHandle GraphicsAssets::FindByKey(uint32_t key)
{
    // No asset has key 0; it marks an empty index entry.
    if (key == 0)
        return nullptr;
    return AssetDatabase::Instance().FindAssetByKey(key);
}
