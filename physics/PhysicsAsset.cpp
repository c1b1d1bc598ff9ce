#include "physics/PhysicsAsset.h"

#include "core/HeapScope.h"
#include "engine/database/AssetPackfileCache.h"
#include "engine/database/AssetSideTable.h"

#include <cstring>

namespace {

struct PhysicsAssetRecord
{
    platform::PackfileResource* m_resource = nullptr;
    uint32_t m_cacheKey = 0;
};

AssetSideTable<PhysicsAssetRecord> g_records;

} // namespace

void PhysicsAsset::Load(const AssetData& data)
{
    if (g_records.Find(data.m_cpu) != nullptr)
        Unload(data);
    if (data.m_cpu == nullptr || data.m_cpuSize < sizeof(PhysicsAssetHeader))
        return;
    PhysicsAssetHeader header;
    std::memcpy(&header, data.m_cpu, sizeof(header));
    if (header.m_dataSize > data.m_cpuSize - sizeof(PhysicsAssetHeader))
        return;
    HeapScope scope("Havok", "PhysicsAsset");
    platform::PackfileResource* resource = AssetPackfileCache::Physics().Acquire(
        header.m_cacheKey, data.m_cpu + sizeof(PhysicsAssetHeader), header.m_dataSize);
    if (resource == nullptr)
        return;
    PhysicsAssetRecord& record = g_records.Add(data.m_cpu);
    record.m_resource = resource;
    record.m_cacheKey = header.m_cacheKey;
}

void PhysicsAsset::Unload(const AssetData& data)
{
    PhysicsAssetRecord* record = g_records.Find(data.m_cpu);
    if (record == nullptr)
        return;
    HeapScope scope("Havok", "PhysicsAsset");
    AssetPackfileCache::Physics().Release(record->m_cacheKey);
    g_records.Remove(data.m_cpu);
}

platform::PackfileResource* PhysicsAsset::GetResource(const void* asset)
{
    const PhysicsAssetRecord* record = g_records.Find(asset);
    return record != nullptr ? record->m_resource : nullptr;
}
