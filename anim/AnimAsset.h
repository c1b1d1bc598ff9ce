#pragma once

#include "anim/AnimTrackSet.h"
#include "engine/database/AssetTypeTable.h"

#include <cstddef>
#include <cstdint>

class ReadStream;

namespace platform {
class PackfileResource;
}

namespace platform::anim {
class AnimatedSkeleton;
class AnimationContainer;
class AnimationControl;
} // namespace platform::anim

// The CPU data of an "Anim" asset: this header, then m_dataSize bytes. The two run-time
// words stay as read; the runtime pair and track set live in the asset's record.
struct AnimAssetHeader
{
    uint32_t m_bindingWord; // run time: the runtime pair (a skeletal animation)
    uint32_t m_trackSetWord; // run time: the track set (channel tracks)
    uint32_t m_channelCount; // 0: an animation packfile; else the number of channel tracks
    uint32_t m_dataSize;
    uint32_t m_cacheKey;
};
static_assert(sizeof(AnimAssetHeader) == 20);
static_assert(offsetof(AnimAssetHeader, m_channelCount) == 8);
static_assert(offsetof(AnimAssetHeader, m_dataSize) == 12);
static_assert(offsetof(AnimAssetHeader, m_cacheKey) == 16);

// The runtime pair of a skeletal animation asset: the packfile resource (one reference
// held), the animation kit objects read from it, the animated skeleton shared by the
// asset's players and the asset's default control. The last three are null when the
// packfile holds no skeleton and binding.
struct AnimBinding
{
    platform::PackfileResource* m_resource = nullptr;
    platform::anim::AnimationContainer* m_container = nullptr;
    platform::anim::AnimatedSkeleton* m_animatedSkeleton = nullptr;
    platform::anim::AnimationControl* m_control = nullptr;
};

// What "Anim" assets ask of the animation code. The animation code's own services serve
// unless a test puts others in the service table.
class AnimAssetServices {
public:
    virtual ~AnimAssetServices() = default;

    // The services in the service table, else the animation code's own.
    static AnimAssetServices& Instance();
    // Fills the runtime pair from the resource (SkeletalAnimationPlayer::CreateAnimationRuntime).
    virtual void CreateAnimatedSkeleton(AnimBinding& binding, platform::PackfileResource& resource) = 0;
    virtual void DestroyAnimatedSkeleton(AnimBinding& binding) = 0;
    // Reads the channel tracks from the stream (AnimTrackSet::Read); false when they are
    // refused. FreeTracks frees what it read.
    virtual bool ReadTracks(int32_t channelCount, AnimTrackSet& set, ReadStream& stream, uint32_t size) = 0;
    virtual void FreeTracks(AnimTrackSet& set) = 0;
};

// "Anim" assets: a channel count of 0 shares its packfile through the animation packfile
// cache by cache key and binds it; other counts hold a track set.
class AnimAsset {
public:
    // The animation code's own services.
    static AnimAssetServices& GetDefaultServices();

    // Under heap "Havok"; a damaged asset stays empty (track channels that are refused leave
    // no track set).
    static void Load(const AssetData& data);
    static void Unload(const AssetData& data);

    // The asset's runtime pair (a skeletal animation) or track set (channel tracks), or null.
    static const AnimBinding* GetBinding(const void* asset);
    static const AnimTrackSet* GetTrackSet(const void* asset);
};
