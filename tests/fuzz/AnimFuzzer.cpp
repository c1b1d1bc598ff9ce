// Loads arbitrary bytes as an "Anim" asset: a packfile bound to the animation runtime, or
// channel tracks. Every channel of a track set samples at any time inside its keys, and an
// unload leaves no packfile in the cache.
#include "anim/AnimAsset.h"
#include "anim/AnimTrackSet.h"
#include "engine/database/AssetTypeTable.h"
#include "platform/os/Packfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The asset's bytes in a block of their own, so that a read past them is seen.
    std::vector<uint8_t> bytes(data, data + size);
    AssetData asset;
    asset.m_cpu = bytes.data();
    asset.m_cpuSize = static_cast<uint32_t>(bytes.size());
    AnimAsset::Load(asset);
    if (const AnimTrackSet* set = AnimAsset::GetTrackSet(asset.m_cpu)) {
        for (int32_t i = 0; i < set->m_channels.GetSize(); ++i) {
            const AnimChannel* channel = set->m_channels[i];
            // Each kind is sampled as its readers sample it.
            for (const float time : {-1.0f, 0.0f, 0.5f, 1.0e6f}) {
                if (channel->m_kind == AnimChannel::KindFloat)
                    static_cast<void>(AnimChannel::SampleFloat(channel, time));
                else if (channel->m_kind == AnimChannel::KindTransform)
                    static_cast<void>(AnimChannel::SampleMatrix(channel, time));
                else
                    static_cast<void>(AnimChannel::SampleVector(channel, time));
            }
        }
    }
    AnimAsset::Unload(asset);
    if (AnimAsset::GetTrackSet(asset.m_cpu) != nullptr || AnimAsset::GetBinding(asset.m_cpu) != nullptr ||
        platform::PackfileResource::GetLiveCount() != 0)
        std::abort();
    return 0;
}
