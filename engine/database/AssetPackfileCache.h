#pragma once

#include "core/HashMap.h"

#include <cstdint>

namespace platform {
class PackfileLoader;
class PackfileResource;
} // namespace platform

// Loaded packfiles of the animation and physics kit shared by cache key: the first asset of
// a key loads the packfile, later ones share it, and the last release deletes its loader.
class AssetPackfileCache {
public:
    static constexpr int32_t BucketCount = 256;

    struct Entry
    {
        int32_t m_referenceCount = 0;
        platform::PackfileResource* m_resource = nullptr;
        platform::PackfileLoader* m_loader = nullptr;
    };

    // The caches of "Anim" and of "Physics" assets.
    static AssetPackfileCache& Animation();
    static AssetPackfileCache& Physics();

    AssetPackfileCache();
    ~AssetPackfileCache();
    AssetPackfileCache(const AssetPackfileCache&) = delete;
    AssetPackfileCache& operator=(const AssetPackfileCache&) = delete;

    // The key's resource with its count raised; on a miss the packfile is loaded from the
    // data first. Null (nothing counted) when the data is not a well-formed packfile.
    platform::PackfileResource* Acquire(uint32_t key, const void* data, uint32_t size);
    // Lowers the key's count; at 0 the loader is deleted and the entry removed.
    void Release(uint32_t key);

    // The key's entry, or null.
    const Entry* Find(uint32_t key) const { return m_entries.Find(key); }
    int32_t GetCount() const { return m_entries.GetCount(); }

private:
    IntHashMap<Entry> m_entries;
};
