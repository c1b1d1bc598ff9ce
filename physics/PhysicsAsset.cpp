/*
 * Loads physics packfiles and answers lookups for what they contain. Load checks the header, takes
 * the packfile from the cache, files a record under the asset's CPU address and registers a user
 * of the shared data; Unload undoes these steps. The getters go from asset address to record, and
 * from the record's resource to the shared objects, so assets with the same packfile get the same
 * pointers.
 */
#include "physics/PhysicsAsset.h"

#include "core/HeapScope.h"
#include "engine/database/AssetDatabase.h"
#include "engine/database/AssetPackfileCache.h"
#include "engine/database/AssetSideTable.h"
#include "platform/anim/Container.h"
#include "platform/physics/Data.h"
#include "platform/physics/Ragdoll.h"
#include "platform/physics/System.h"

#include <cstring>
#include <unordered_map>

namespace {

struct PhysicsAssetRecord
{
    platform::PackfileResource* m_resource = nullptr;
    uint32_t m_cacheKey = 0;
};

// The physics data, animation objects and ragdoll of each loaded packfile, read once and
// kept while any asset shares it.
struct SharedPhysicsData
{
    platform::kit::PhysicsData* m_data = nullptr;
    platform::anim::AnimationContainer* m_container = nullptr;
    platform::kit::RagdollInstance* m_ragdoll = nullptr;
    int32_t m_users = 0;
};

// Keyed by the asset's CPU data address, one record for each loaded asset.
AssetSideTable<PhysicsAssetRecord> g_records;
// Keyed by packfile resource, so several records can lead to one entry.
std::unordered_map<const platform::PackfileResource*, SharedPhysicsData> g_physicsData;

// What of the packfile could not be read on its first use, or null.
const char* AddPhysicsDataUser(const platform::PackfileResource* resource)
{
    SharedPhysicsData& shared = g_physicsData[resource];
    // Only the first user reads the packfile. Later users raise the count and get null, even if
    // that first read failed.
    if (shared.m_users++ != 0)
        return nullptr;
    shared.m_data = platform::kit::LoadPhysicsData(*resource);
    shared.m_container = platform::anim::AnimationContainer::Create(*resource);
    // The ragdoll is built from both other objects, so it is tried only when both were read.
    if (shared.m_data != nullptr && shared.m_container != nullptr)
        shared.m_ragdoll = platform::kit::LoadRagdollInstance(*resource, *shared.m_data, *shared.m_container);
    // Missing physics data is an error only if the packfile claims to have some; a packfile with
    // animation data alone passes.
    if (shared.m_data == nullptr && platform::kit::HasPhysicsData(*resource))
        return "its physics data is malformed";
    return shared.m_container == nullptr ? "its animation data is malformed" : nullptr;
}

void RemovePhysicsDataUser(const platform::PackfileResource* resource)
{
    auto it = g_physicsData.find(resource);
    // With two users the first removal leaves 1 and returns; the second reaches 0 and releases the
    // objects.
    if (it == g_physicsData.end() || --it->second.m_users > 0)
        return;
    // Released in the reverse of the order they were made, since the ragdoll was built from the
    // container and the data.
    if (it->second.m_ragdoll != nullptr)
        it->second.m_ragdoll->RemoveReference();
    delete it->second.m_container;
    if (it->second.m_data != nullptr)
        it->second.m_data->RemoveReference();
    g_physicsData.erase(it);
}

} // namespace

void PhysicsAsset::Load(const AssetData& data)
{
    // A second load at the same address first gives up the old record, keeping the user count and
    // cache balanced.
    if (g_records.Find(data.m_cpu) != nullptr)
        Unload(data);
    if (data.m_cpu == nullptr)
        return;
    // This check must come first: it keeps the subtraction below from wrapping around. With 108
    // bytes in all, the packfile may take up to 100.
    if (data.m_cpuSize < sizeof(PhysicsAssetHeader)) {
        AssetDatabase::ReportLoadFailure("it is shorter than a physics header");
        return;
    }
    PhysicsAssetHeader header;
    std::memcpy(&header, data.m_cpu, sizeof(header));
    if (header.m_dataSize > data.m_cpuSize - sizeof(PhysicsAssetHeader)) {
        AssetDatabase::ReportLoadFailure("its packfile runs past its data");
        return;
    }
    HeapScope scope("Havok", "PhysicsAsset");
    platform::PackfileResource* resource = AssetPackfileCache::Physics().Acquire(
        header.m_cacheKey, data.m_cpu + sizeof(PhysicsAssetHeader), header.m_dataSize);
    if (resource == nullptr) {
        AssetDatabase::ReportLoadFailure("its packfile is malformed");
        return;
    }
    PhysicsAssetRecord& record = g_records.Add(data.m_cpu);
    record.m_resource = resource;
    record.m_cacheKey = header.m_cacheKey;
    // The record stays even when the contents could not be read, so Unload still balances both the
    // user count and the cache.
    if (const char* unread = AddPhysicsDataUser(resource))
        AssetDatabase::ReportLoadFailure(unread);
}

void PhysicsAsset::Unload(const AssetData& data)
{
    PhysicsAssetRecord* record = g_records.Find(data.m_cpu);
    if (record == nullptr)
        return;
    HeapScope scope("Havok", "PhysicsAsset");
    // The shared objects go before the packfile they were read from is released.
    RemovePhysicsDataUser(record->m_resource);
    AssetPackfileCache::Physics().Release(record->m_cacheKey);
    g_records.Remove(data.m_cpu);
}

platform::PackfileResource* PhysicsAsset::GetResource(const void* asset)
{
    const PhysicsAssetRecord* record = g_records.Find(asset);
    return record != nullptr ? record->m_resource : nullptr;
}

namespace {

const SharedPhysicsData* FindShared(const void* asset)
{
    const PhysicsAssetRecord* record = g_records.Find(asset);
    if (record == nullptr)
        return nullptr;
    auto it = g_physicsData.find(record->m_resource);
    // The address of an unordered_map element survives later insertions, so it holds until the
    // entry is erased.
    return it != g_physicsData.end() ? &it->second : nullptr;
}

} // namespace

platform::kit::PhysicsData* PhysicsAsset::GetPhysicsData(const void* asset)
{
    const SharedPhysicsData* shared = FindShared(asset);
    return shared != nullptr ? shared->m_data : nullptr;
}

platform::anim::AnimationContainer* PhysicsAsset::GetAnimationContainer(const void* asset)
{
    const SharedPhysicsData* shared = FindShared(asset);
    return shared != nullptr ? shared->m_container : nullptr;
}

platform::kit::RagdollInstance* PhysicsAsset::GetRagdollInstance(const void* asset)
{
    const SharedPhysicsData* shared = FindShared(asset);
    return shared != nullptr ? shared->m_ragdoll : nullptr;
}
