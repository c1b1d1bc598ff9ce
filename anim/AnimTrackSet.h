#pragma once

#include "core/Array.h"
#include "core/Matrix.h"
#include "core/Vector.h"

#include <cstddef>
#include <cstdint>

class ReadStream;

// The stored header of one channel; the key times and values follow it in the asset:
//
//     times     ((n + 3) and not 3) floats, seconds, ascending
//     kind 0    ((n + 3) and not 3) floats
//     kind 1, 2 n vectors (x, y, z, w)
//     kind 3    n keys of a rotation quaternion (x, y, z, w) and a translation (x, y, z, w)
//
// A channel of any other kind is its header alone.
struct AnimChannelHeader
{
    int32_t m_kind;
    int32_t m_keyCount;
    char m_name[32];
};
static_assert(sizeof(AnimChannelHeader) == 40);
static_assert(offsetof(AnimChannelHeader, m_name) == 8);

// One channel in memory: the header's fields and its arrays (null for other kinds).
struct AnimChannel
{
    enum Kind : int32_t {
        KindFloat = 0,
        KindVector = 1,
        KindVector2 = 2,
        KindTransform = 3,
    };
    static constexpr int32_t NameCapacity = 32;

    int32_t m_kind;
    int32_t m_keyCount;
    char m_name[NameCapacity];
    const float* m_times;
    const float* m_values;

    // The value at the time: the first key before the second key's time, else interpolated
    // along the segment that holds the time (past the last key, along the last segment).
    // A channel without keys gives 0, the zero vector and the identity.
    static float SampleFloat(const AnimChannel* channel, float time);
    static Vector SampleVector(const AnimChannel* channel, float time);
    // Translation lerped, quaternion lerped component-wise, as a matrix.
    static Matrix SampleMatrix(const AnimChannel* channel, float time);
};
static_assert(offsetof(AnimChannel, m_name) == 8);

// The channels of a track-set "Anim" asset: one block with every channel record followed by
// the arrays, and the records in stored order.
struct AnimTrackSet
{
    uint8_t* m_block = nullptr;
    Array<AnimChannel*> m_channels;

    // Reads channelCount channels of the stored form from the stream, which holds dataSize
    // bytes of them. False, the set left empty, when a count is negative, the channels need
    // more than dataSize bytes, the stream ends early or memory runs out.
    static bool Read(int32_t channelCount, AnimTrackSet& set, ReadStream& stream, uint32_t dataSize);
    // Frees the block and forgets the channels (the list keeps its storage).
    static void Free(AnimTrackSet& set);
};

// The channel list of a track set.
class AnimAssetArray {
public:
    static constexpr int32_t InitialCapacity = 8;
    static constexpr int32_t GrowBy = 8;

    // Room for 8, growing by 8, under the current heap.
    static void Init(Array<AnimChannel*>& array);
};
