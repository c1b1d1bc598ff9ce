#pragma once

#include "engine/database/AssetTypeTable.h"

#include <cstddef>
#include <cstdint>

namespace platform {
class PackfileResource;
}

// The CPU data of a "Physics" asset: this header, then m_dataSize bytes of a physics
// packfile. The size word stays as read; the loaded resource lives in the asset's record.
struct PhysicsAssetHeader
{
    uint32_t m_dataSize;
    uint32_t m_cacheKey;
};
static_assert(sizeof(PhysicsAssetHeader) == 8);
static_assert(offsetof(PhysicsAssetHeader, m_cacheKey) == 4);

// "Physics" assets: packfiles shared through the physics packfile cache by cache key.
class PhysicsAsset {
public:
    // Loads the packfile (or shares the key's) under heap "Havok"; a damaged asset stays empty.
    static void Load(const AssetData& data);
    static void Unload(const AssetData& data);

    // The asset's loaded resource, or null.
    static platform::PackfileResource* GetResource(const void* asset);
};
