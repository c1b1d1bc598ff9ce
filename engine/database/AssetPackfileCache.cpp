/*
 * Shares loaded packfiles between assets by key, in one cache for each of two asset kinds. A miss
 * in Acquire loads the bytes and stores the resource with its loader; a hit only raises the count.
 * Each successful Acquire needs one Release with the same key, since the loader's reference is
 * dropped only when the count reaches zero or the cache is destroyed.
 */
#include "engine/database/AssetPackfileCache.h"

#include "platform/os/Packfile.h"

namespace {

// Made by static initialisers in the heap current then; freed at exit.
AssetPackfileCache g_animationCache;
AssetPackfileCache g_physicsCache;

} // namespace

AssetPackfileCache& AssetPackfileCache::Animation()
{
    return g_animationCache;
}

AssetPackfileCache& AssetPackfileCache::Physics()
{
    return g_physicsCache;
}

AssetPackfileCache::AssetPackfileCache() : m_entries(BucketCount, 0)
{ }

AssetPackfileCache::~AssetPackfileCache()
{
    uint32_t key = 0;
    Entry entry;
    m_entries.ResetIterator();
    while (m_entries.Next(&key, &entry))
        entry.m_loader->RemoveReference();
}

platform::PackfileResource* AssetPackfileCache::Acquire(uint32_t key, const void* data, uint32_t size)
{
    // A hit returns the stored resource without looking at data or size.
    Entry* entry = m_entries.Find(key);
    if (entry == nullptr) {
        platform::PackfileStreamReader stream(data, data != nullptr ? size : 0);
        platform::PackfileLoader* loader = platform::PackfileLoader::Create();
        if (loader == nullptr)
            return nullptr;
        platform::PackfileResource* resource = loader->Load(stream);
        if (resource == nullptr) {
            loader->RemoveReference();
            return nullptr;
        }
        // Stored with count 0 because the increment below serves hits and misses alike: the first
        // Acquire leaves 1, the second 2.
        entry = m_entries.Set(key, Entry{0, resource, loader});
        if (entry == nullptr) {
            loader->RemoveReference();
            return nullptr;
        }
    }
    ++entry->m_referenceCount;
    return entry->m_resource;
}

void AssetPackfileCache::Release(uint32_t key)
{
    Entry* entry = m_entries.Find(key);
    if (entry == nullptr || --entry->m_referenceCount > 0)
        return;
    // Copied out first, since the entry must not be read once Remove has run.
    platform::PackfileLoader* loader = entry->m_loader;
    m_entries.Remove(key);
    loader->RemoveReference();
}
