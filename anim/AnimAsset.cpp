/*
 * Turns the stored bytes of an "Anim" asset into run-time objects and keeps them in a side table
 * keyed by the address of the asset's CPU data. Load checks the header, then binds a shared
 * packfile or reads a track set, and adds a record once that object exists. Unload works from the
 * record alone and undoes the same steps in an order that keeps the resource alive longest. The
 * skeleton and track work goes through the replaceable services, so this code handles just sizes,
 * ownership and cache counts.
 */
#include "anim/AnimAsset.h"

#include "anim/SkeletalAnimationPlayer.h"
#include "core/HeapScope.h"
#include "core/MemoryReadStream.h"
#include "engine/database/AssetDatabase.h"
#include "engine/database/AssetPackfileCache.h"
#include "engine/database/AssetSideTable.h"
#include "engine/services/ServiceTable.h"
#include "platform/os/Packfile.h"

#include <cstring>
#include <new>

namespace {

// Load sets one of the two pointers and leaves the other null; the cache key has a meaning only
// beside a binding.
struct AnimAssetRecord
{
    AnimBinding* m_binding = nullptr;
    AnimTrackSet* m_trackSet = nullptr;
    uint32_t m_cacheKey = 0;
};

// The animation code itself.
class PlayerServices final : public AnimAssetServices {
public:
    void CreateAnimatedSkeleton(AnimBinding& binding, platform::PackfileResource& resource) override
    {
        // A failure is reported but not returned, so Load still records the binding and Unload
        // later gives back its resource and cache count.
        if (!SkeletalAnimationPlayer::CreateAnimationRuntime(binding, resource))
            AssetDatabase::ReportLoadFailure("its packfile holds no usable skeleton and animation");
    }
    void DestroyAnimatedSkeleton(AnimBinding& binding) override
    {
        SkeletalAnimationPlayer::DestroyAnimationRuntime(binding);
    }
    bool ReadTracks(int32_t channelCount, AnimTrackSet& set, ReadStream& stream, uint32_t size) override
    {
        return AnimTrackSet::Read(channelCount, set, stream, size);
    }
    void FreeTracks(AnimTrackSet& set) override { AnimTrackSet::Free(set); }
};

AssetSideTable<AnimAssetRecord> g_records;

} // namespace

AnimAssetServices& AnimAsset::GetDefaultServices()
{
    static PlayerServices s_services;
    return s_services;
}

AnimAssetServices& AnimAssetServices::Instance()
{
    return ServiceOf(&ServiceTable::m_animAssets, AnimAsset::GetDefaultServices);
}

void AnimAsset::Load(const AssetData& data)
{
    // A second load at the same address first drops the old objects; otherwise their cache count
    // and reference would be lost with the record.
    if (g_records.Find(data.m_cpu) != nullptr)
        Unload(data);
    if (data.m_cpu == nullptr)
        return;
    // This test must come before the next one, whose subtraction would wrap below the header size.
    // With 100 bytes of data and a header of 20, m_dataSize may be at most 80.
    if (data.m_cpuSize < sizeof(AnimAssetHeader)) {
        AssetDatabase::ReportLoadFailure("it is shorter than an animation header");
        return;
    }
    AnimAssetHeader header;
    std::memcpy(&header, data.m_cpu, sizeof(header));
    if (header.m_dataSize > data.m_cpuSize - sizeof(AnimAssetHeader)) {
        AssetDatabase::ReportLoadFailure("its animation data runs past its data");
        return;
    }
    const uint8_t* bytes = data.m_cpu + sizeof(AnimAssetHeader);

    HeapScope scope("Havok", "AnimAsset");
    if (header.m_channelCount == 0) {
        platform::PackfileResource* resource =
            AssetPackfileCache::Animation().Acquire(header.m_cacheKey, bytes, header.m_dataSize);
        if (resource == nullptr) {
            AssetDatabase::ReportLoadFailure("its packfile is malformed");
            return;
        }
        auto* binding = new (std::nothrow) AnimBinding();
        if (binding == nullptr) {
            // No record will exist for Unload to find, so the count taken by Acquire is given back
            // here.
            AssetPackfileCache::Animation().Release(header.m_cacheKey);
            return;
        }
        binding->m_resource = resource;
        // The binding's own reference, apart from the cache's count; Unload drops both.
        resource->AddReference();
        AnimAssetServices::Instance().CreateAnimatedSkeleton(*binding, *resource);
        AnimAssetRecord& record = g_records.Add(data.m_cpu);
        record.m_binding = binding;
        record.m_cacheKey = header.m_cacheKey;
        return;
    }

    auto* set = new (std::nothrow) AnimTrackSet();
    if (set == nullptr)
        return;
    AnimAssetArray::Init(set->m_channels);
    MemoryReadStream stream(bytes, header.m_dataSize);
    // A count above the int32_t range turns negative here, and AnimTrackSet::Read refuses negative
    // counts.
    const auto count = static_cast<int32_t>(header.m_channelCount);
    if (!AnimAssetServices::Instance().ReadTracks(count, *set, stream, header.m_dataSize)) {
        AssetDatabase::ReportLoadFailure("its tracks are malformed");
        // A failed read empties the list but keeps its storage, so that is freed before the set
        // goes.
        set->m_channels.Free();
        delete set;
        return;
    }
    g_records.Add(data.m_cpu).m_trackSet = set;
}

void AnimAsset::Unload(const AssetData& data)
{
    AnimAssetRecord* record = g_records.Find(data.m_cpu);
    if (record == nullptr)
        return;
    HeapScope scope("Havok", "AnimAsset");
    if (AnimBinding* binding = record->m_binding) {
        // The skeleton is built from the packfile resource, so it goes first, then the reference,
        // and the cache count last.
        AnimAssetServices::Instance().DestroyAnimatedSkeleton(*binding);
        binding->m_resource->RemoveReference();
        delete binding;
        // Only a bound asset counted itself in the cache.
        AssetPackfileCache::Animation().Release(record->m_cacheKey);
    }
    if (AnimTrackSet* set = record->m_trackSet) {
        AnimAssetServices::Instance().FreeTracks(*set);
        set->m_channels.Free();
        delete set;
    }
    // Removed last, because the steps above still read through the record pointer.
    g_records.Remove(data.m_cpu);
}

const AnimBinding* AnimAsset::GetBinding(const void* asset)
{
    const AnimAssetRecord* record = g_records.Find(asset);
    return record != nullptr ? record->m_binding : nullptr;
}

const AnimTrackSet* AnimAsset::GetTrackSet(const void* asset)
{
    const AnimAssetRecord* record = g_records.Find(asset);
    return record != nullptr ? record->m_trackSet : nullptr;
}
