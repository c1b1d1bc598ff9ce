#pragma once

#include "core/Array.h"
#include "engine/database/AssetTypeTable.h"

#include <cstddef>
#include <cstdint>

class ReadStream;

namespace platform {
class PackfileResource;
}

// The CPU data of an "Anim" asset: this header, then m_dataSize bytes. The two run-time
// words stay as read; the binding and track set live in the asset's record.
struct AnimAssetHeader
{
    uint32_t m_bindingWord; // run time: the animated-skeleton binding (kind 0)
    uint32_t m_trackSetWord; // run time: the track set (other kinds)
    uint32_t m_kind; // 0: an animation packfile; else a track set of that kind
    uint32_t m_dataSize;
    uint32_t m_cacheKey;
};
static_assert(sizeof(AnimAssetHeader) == 20);
static_assert(offsetof(AnimAssetHeader, m_kind) == 8);
static_assert(offsetof(AnimAssetHeader, m_dataSize) == 12);
static_assert(offsetof(AnimAssetHeader, m_cacheKey) == 16);

// An animation packfile bound for playing: the resource (one reference held) and the
// skeleton and default control the animation subsystem made from it.
struct AnimBinding
{
    platform::PackfileResource* m_resource = nullptr;
    void* m_skeleton = nullptr;
    void* m_control = nullptr;
};

// The channel tracks of a track-set "Anim" asset, read by the animation subsystem.
struct AnimTrackSet
{
    static constexpr int32_t InitialCapacity = 8;

    int32_t m_kind = 0;
    Array<void*> m_tracks;
};

// What "Anim" assets ask of the animation subsystem, which registers itself at start-up.
class AnimAssetServices {
public:
    virtual ~AnimAssetServices() = default;
    // Makes the binding's animated skeleton and default control from the resource.
    virtual void CreateAnimatedSkeleton(AnimBinding& binding, platform::PackfileResource& resource) = 0;
    virtual void DestroyAnimatedSkeleton(AnimBinding& binding) = 0;
    // Reads size bytes of tracks of the kind from the stream into the set; FreeTracks frees
    // what it read.
    virtual void ReadTracks(int32_t kind, AnimTrackSet& set, ReadStream& stream, uint32_t size) = 0;
    virtual void FreeTracks(AnimTrackSet& set) = 0;
};

// "Anim" assets: kind 0 shares its packfile through the animation packfile cache by cache
// key and binds it; other kinds hold a track set.
class AnimAsset {
public:
    // Registers the animation subsystem (null: none); returns the one it replaces.
    static AnimAssetServices* SetServices(AnimAssetServices* services);

    // Under heap "Havok"; a damaged asset stays empty.
    static void Load(const AssetData& data);
    static void Unload(const AssetData& data);

    // The asset's binding (kind 0) or track set (other kinds), or null.
    static const AnimBinding* GetBinding(const void* asset);
    static const AnimTrackSet* GetTrackSet(const void* asset);
};
