/*
 * Reads the channels of a track set into memory and samples them by time. Read puts the records
 * first and the key arrays behind them in a single block, so one free releases both and the
 * channel list merely points into it. The samplers share one path: reject a channel without keys,
 * find the segment, work out the fraction along it and interpolate. Sizes are summed in 64 bits
 * and checked against the data size before each read.
 */
#include "anim/AnimTrackSet.h"

#include "core/Memory.h"
#include "core/ReadStream.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// Rounds up to a multiple of four: 5 gives 8, and 8 stays 8.
uint64_t PaddedFloats(int64_t n)
{
    return static_cast<uint64_t>((n + 3) & ~int64_t{3});
}

// Bytes of the arrays after a header of this kind and key count.
uint64_t ArrayBytes(int32_t kind, int32_t n)
{
    // Five keys take 32 bytes of times; the values add 32 for floats, 80 for vectors and 160 for
    // transforms.
    const uint64_t times = PaddedFloats(n) * 4;
    switch (kind) {
    case AnimChannel::KindFloat:
        return times + PaddedFloats(n) * 4;
    case AnimChannel::KindVector:
    case AnimChannel::KindVector2:
        return times + static_cast<uint64_t>(n) * 16;
    case AnimChannel::KindTransform:
        return times + static_cast<uint64_t>(n) * 32;
    default:
        return 0;
    }
}

bool HasArrays(int32_t kind)
{
    return kind >= AnimChannel::KindFloat && kind <= AnimChannel::KindTransform;
}

// Index of the key that ends the segment holding the time (0: before the second key).
int32_t FindKey(const AnimChannel& channel, float time)
{
    // The last key is never compared, so a later time falls to it. With times 0, 1 and 2, a time
    // of -1 gives key 0, 0.5 gives 1, and 1 or 5 gives 2.
    const int32_t last = channel.m_keyCount - 1;
    for (int32_t i = 0; i < last; ++i)
        if (channel.m_times[i] > time)
            return i;
    return last;
}

float SegmentFraction(const AnimChannel& channel, int32_t key, float time)
{
    // Needs a key of at least 1, so the samplers deal with key 0 first. Past the last key the
    // fraction exceeds 1: times 1 and 2 with a time of 3 give 2, which extends the segment.
    const float start = channel.m_times[key - 1];
    const float span = channel.m_times[key] - start;
    // Two keys at one time: take the later one rather than divide by zero.
    return span != 0.0f ? (time - start) / span : 1.0f;
}

// Kinds without arrays keep null pointers and are turned away here, whatever their key count says.
bool HasKeys(const AnimChannel* channel)
{
    return channel != nullptr && channel->m_keyCount > 0 && channel->m_times != nullptr && channel->m_values != nullptr;
}

Vector LoadVector(const float* f)
{
    return Vector(f[0], f[1], f[2], f[3]);
}

} // namespace

float AnimChannel::SampleFloat(const AnimChannel* channel, float time)
{
    if (!HasKeys(channel))
        return 0.0f;
    const int32_t key = FindKey(*channel, time);
    const float* v = channel->m_values;
    if (key == 0)
        return v[0];
    const float f = SegmentFraction(*channel, key, time);
    return v[key - 1] + f * (v[key] - v[key - 1]);
}

Vector AnimChannel::SampleVector(const AnimChannel* channel, float time)
{
    if (!HasKeys(channel))
        return Vector::ZeroVector;
    const int32_t key = FindKey(*channel, time);
    const float* v = channel->m_values;
    if (key == 0)
        return LoadVector(v);
    const float f = SegmentFraction(*channel, key, time);
    return Vector::Lerp(LoadVector(v + (key - 1) * 4), LoadVector(v + key * 4), f);
}

Matrix AnimChannel::SampleMatrix(const AnimChannel* channel, float time)
{
    if (!HasKeys(channel))
        return Matrix::Identity;
    const int32_t key = FindKey(*channel, time);
    const float* v = channel->m_values;
    // A transform key takes eight floats, so key 2 has its rotation at float 16 and its
    // translation at float 20.
    Vector rotation = LoadVector(v + key * 8);
    Vector translation = LoadVector(v + key * 8 + 4);
    if (key > 0) {
        const float f = SegmentFraction(*channel, key, time);
        rotation = Vector::Lerp(LoadVector(v + (key - 1) * 8), rotation, f);
        translation = Vector::Lerp(LoadVector(v + (key - 1) * 8 + 4), translation, f);
    }
    // Mixing quaternions by component changes their length, so the result is scaled back to unit
    // length before it becomes a matrix. A zero quaternion is left alone to avoid dividing by
    // zero.
    const float length = std::sqrt(rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z +
                                   rotation.w * rotation.w);
    if (length > 0.0f)
        rotation = Vector::Scale(rotation, 1.0f / length);
    Matrix m;
    m.SetFromQuaternion(translation, rotation.x, rotation.y, rotation.z, rotation.w);
    return m;
}

void AnimAssetArray::Init(Array<AnimChannel*>& array)
{
    array.Init(InitialCapacity, GrowBy);
}

void AnimTrackSet::Free(AnimTrackSet& set)
{
    MemFree(set.m_block);
    set.m_block = nullptr;
    // The records lived in the block just freed, so their pointers must leave the list with it.
    set.m_channels.Clear();
}

bool AnimTrackSet::Read(int32_t channelCount, AnimTrackSet& set, ReadStream& stream, uint32_t dataSize)
{
    Free(set);
    // Refuses a count whose headers alone wouldn't fit, before memory is asked for; three channels
    // need at least 120 bytes. The product is taken in 64 bits so that a large count can't wrap.
    if (channelCount < 0 || uint64_t{static_cast<uint32_t>(channelCount)} * sizeof(AnimChannelHeader) > dataSize)
        return false;
    if (channelCount == 0)
        return true;
    const uint64_t recordBytes = uint64_t{static_cast<uint32_t>(channelCount)} * sizeof(AnimChannel);
    // dataSize also covers the headers, which aren't stored in the block, so it is more than
    // enough for the arrays.
    set.m_block = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(recordBytes + dataSize)));
    if (set.m_block == nullptr)
        return false;
    auto* records = reinterpret_cast<AnimChannel*>(set.m_block);
    uint8_t* arrays = set.m_block + recordBytes;
    uint64_t used = 0;
    for (int32_t c = 0; c < channelCount; ++c) {
        AnimChannelHeader header;
        // Counts the stored bytes consumed so far, headers and arrays alike.
        used += sizeof(header);
        if (used > dataSize || stream.Read(&header, sizeof(header)) != sizeof(header))
            break;
        AnimChannel* channel = new (records + c) AnimChannel();
        channel->m_kind = header.m_kind;
        channel->m_keyCount = header.m_keyCount;
        std::memcpy(channel->m_name, header.m_name, sizeof(channel->m_name));
        channel->m_name[AnimChannel::NameCapacity - 1] = '\0';
        channel->m_times = nullptr;
        channel->m_values = nullptr;
        if (HasArrays(header.m_kind)) {
            if (header.m_keyCount < 0)
                break;
            const uint64_t bytes = ArrayBytes(header.m_kind, header.m_keyCount);
            if (used + bytes > dataSize)
                break;
            // Taking off the headers read so far packs the arrays without gaps. If channel 0 has
            // five float keys, its arrays start at 0 and end at 64; for channel 1 used is 144,
            // less 80 for two headers, which gives 64.
            uint8_t* place = arrays + (used - uint64_t{static_cast<uint32_t>(c + 1)} * sizeof(AnimChannelHeader));
            if (stream.Read(place, static_cast<uint32_t>(bytes)) != bytes)
                break;
            channel->m_times = reinterpret_cast<const float*>(place);
            channel->m_values = reinterpret_cast<const float*>(place + PaddedFloats(header.m_keyCount) * 4);
            used += bytes;
        }
        if (!set.m_channels.Add(channel))
            break;
    }
    // Each break above leaves the list short, so this one test catches them all and frees what was
    // read.
    if (set.m_channels.GetSize() != channelCount) {
        Free(set);
        return false;
    }
    return true;
}
