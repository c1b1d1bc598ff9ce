/*
 * Gives each channel of a track a slot in one zeroed block, and later finds two of those slots by
 * name. LayoutChannels sizes the block and hands out pointers into it; the player's sampling fills
 * the slots, and the two Find functions copy a value out. Slot i belongs to channel i, so the
 * track must keep its channels unchanged while it is bound.
 */
#include "anim/CameraTrack.h"

#include "anim/AnimTrackSet.h"
#include "anim/CameraTrackPlayer.h"
#include "core/Memory.h"

#include <cstring>

namespace {

// The slot of the first channel named name and its size; null when none is so named.
const void* FindNamedValue(const CameraTrackPlayer& player, const char* name, uint32_t& size)
{
    const AnimTrackSet* track = player.GetTrack();
    if (track == nullptr)
        return nullptr;
    for (int32_t i = 0; i < player.GetChannelCount(); ++i) {
        const AnimChannel* channel = track->m_channels[i];
        if (std::strcmp(channel->m_name, name) == 0) {
            size = CameraTrack::GetValueSize(channel->m_kind);
            return player.GetChannelValue(i);
        }
    }
    return nullptr;
}

} // namespace

uint32_t CameraTrack::GetValueSize(int32_t kind)
{
    switch (kind) {
    case AnimChannel::KindFloat:
        return 4;
    case AnimChannel::KindVector:
    case AnimChannel::KindVector2:
        return 16;
    case AnimChannel::KindTransform:
        return 64;
    default:
        return 0;
    }
}

void CameraTrack::LayoutChannels(const AnimTrackSet* track, CameraTrackPlayer& player)
{
    player.m_track = track;
    player.m_previousTime = 0.0f;
    // The old arrays go before the new track is looked at, so each early return leaves the player
    // with no slots and a count of 0.
    MemFree(player.m_values);
    MemFree(player.m_valueBlock);
    player.m_values = nullptr;
    player.m_valueBlock = nullptr;
    player.m_valueBlockSize = 0;
    player.m_channelCount = 0;
    if (track == nullptr || track->m_channels.GetSize() == 0)
        return;
    const int32_t count = track->m_channels.GetSize();
    uint32_t size = 0;
    for (int32_t i = 0; i < count; ++i)
        size += GetValueSize(track->m_channels[i]->m_kind);
    auto** values = static_cast<void**>(MemAlloc(static_cast<size_t>(count) * sizeof(void*)));
    // At least one byte is requested, so a null block means a failed allocation even when no
    // channel needs room.
    auto* block = static_cast<uint8_t*>(MemAlloc(size > 0 ? size : 1));
    if (values == nullptr || block == nullptr) {
        MemFree(values);
        MemFree(block);
        return;
    }
    std::memset(block, 0, size > 0 ? size : 1);
    uint32_t offset = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t bytes = GetValueSize(track->m_channels[i]->m_kind);
        // Slots are packed without padding: a float, a vector and a transform start at 0, 4 and
        // 20. Floats stay 4-byte aligned, but vectors and matrices may not be 16-byte aligned, so
        // they are copied with memcpy.
        values[i] = bytes > 0 ? block + offset : nullptr;
        offset += bytes;
    }
    // Set only after both allocations succeeded, so a count above 0 implies that both arrays
    // exist.
    player.m_values = values;
    player.m_valueBlock = block;
    player.m_valueBlockSize = size;
    player.m_channelCount = count;
}

void CameraTrack::FindFOVChannel(const CameraTrackPlayer& player, float& out)
{
    uint32_t size = 0;
    const void* value = FindNamedValue(player, FOVChannelName, size);
    if (value != nullptr && size >= sizeof(float))
        std::memcpy(&out, value, sizeof(float));
}

void CameraTrack::FindTransformChannel(const CameraTrackPlayer& player, Matrix& out)
{
    uint32_t size = 0;
    const void* value = FindNamedValue(player, TransformChannelName, size);
    if (value != nullptr && size == sizeof(Matrix))
        std::memcpy(&out, value, sizeof(Matrix));
}
