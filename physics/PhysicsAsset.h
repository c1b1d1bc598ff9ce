#pragma once

#include "engine/database/AssetTypeTable.h"

#include <cstddef>
#include <cstdint>

namespace platform {
class PackfileResource;
namespace anim {
class AnimationContainer;
}
namespace kit {
class PhysicsData;
class RagdollInstance;
} // namespace kit
} // namespace platform

// The CPU data of a "Physics" asset: this header, then m_dataSize bytes of a physics
// packfile. The size word stays as read; the loaded resource lives in the asset's record.
struct PhysicsAssetHeader
{
    uint32_t m_dataSize;
    uint32_t m_cacheKey;
};
static_assert(sizeof(PhysicsAssetHeader) == 8);
static_assert(offsetof(PhysicsAssetHeader, m_cacheKey) == 4);

// "Physics" assets: packfiles shared through the physics packfile cache by cache key, with the
// physics data read from them (shared as the packfile is).
class PhysicsAsset {
public:
    // Loads the packfile (or shares the key's) under heap "Havok" and reads its physics data;
    // a damaged asset stays empty, damaged physics data leaves the asset without it.
    static void Load(const AssetData& data);
    static void Unload(const AssetData& data);

    // The asset's loaded resource, or null.
    static platform::PackfileResource* GetResource(const void* asset);
    // The physics data in the asset's packfile (its root object of that kind), or null.
    static platform::kit::PhysicsData* GetPhysicsData(const void* asset);
    // The animation kit objects in the asset's packfile (its skeletons and skeleton mappers
    // among them), or null when they are malformed or the asset is not loaded.
    static platform::anim::AnimationContainer* GetAnimationContainer(const void* asset);
    // The asset's ragdoll (its bodies in the physics data), or null when it has none.
    static platform::kit::RagdollInstance* GetRagdollInstance(const void* asset);
};
