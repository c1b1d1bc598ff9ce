#pragma once

#include "platform/os/Packfile.h"

#include <cstddef>
#include <cstdint>

// The animation kit's objects as packfile chunks: little-endian and pointer-free; objects
// refer to each other by their index among the chunks of their tag, in chunk order. Every
// chunk starts with its own version. Transforms are 12 floats: translation x, y, z, w;
// rotation x, y, z, w; scale x, y, z, w.
//
//     "SKEL" SkeletonChunk, boneCount x BoneRecord, floatSlotCount x FloatSlotRecord, names
//     "ANIM" AnimationChunk, frameCount x transformTrackCount transforms (frame by frame),
//            frameCount x floatTrackCount floats, frameCount transforms of extracted motion
//            when AnimationHasExtractedMotion is set
//     "BIND" BindingChunk, transformTrackCount x int16 bone, floatTrackCount x int16 slot
//     "SMAP" MapperChunk, mappingCount x MappingRecord
//
// Names are zero-terminated texts in the chunk, found by their offset from the chunk's
// first byte. The chunk's size holds its records exactly (names: up to the last text).
namespace platform::anim {

constexpr uint32_t SkeletonChunkTag = MakePackfileTag('S', 'K', 'E', 'L');
constexpr uint32_t AnimationChunkTag = MakePackfileTag('A', 'N', 'I', 'M');
constexpr uint32_t BindingChunkTag = MakePackfileTag('B', 'I', 'N', 'D');
constexpr uint32_t MapperChunkTag = MakePackfileTag('S', 'M', 'A', 'P');

constexpr uint32_t SkeletonChunkVersion = 1;
constexpr uint32_t AnimationChunkVersion = 1;
constexpr uint32_t BindingChunkVersion = 1;
constexpr uint32_t MapperChunkVersion = 1;

constexpr uint32_t StoredTransformFloats = 12;

struct SkeletonChunk
{
    uint32_t m_version;
    uint32_t m_boneCount;
    uint32_t m_floatSlotCount;
    uint32_t m_nameOffset;
};
static_assert(sizeof(SkeletonChunk) == 16);
static_assert(offsetof(SkeletonChunk, m_nameOffset) == 12);

struct BoneRecord
{
    int16_t m_parent; // -1, or a lower bone
    uint8_t m_lockTranslation;
    uint8_t m_reserved;
    uint32_t m_nameOffset;
    float m_referencePose[StoredTransformFloats];
};
static_assert(sizeof(BoneRecord) == 56);
static_assert(offsetof(BoneRecord, m_nameOffset) == 4);
static_assert(offsetof(BoneRecord, m_referencePose) == 8);

struct FloatSlotRecord
{
    uint32_t m_nameOffset;
    float m_referenceValue;
};
static_assert(sizeof(FloatSlotRecord) == 8);

constexpr uint32_t AnimationHasExtractedMotion = 1;

struct AnimationChunk
{
    uint32_t m_version;
    float m_duration;
    uint32_t m_frameCount;
    uint32_t m_transformTrackCount;
    uint32_t m_floatTrackCount;
    uint32_t m_flags;
};
static_assert(sizeof(AnimationChunk) == 24);
static_assert(offsetof(AnimationChunk, m_frameCount) == 8);
static_assert(offsetof(AnimationChunk, m_flags) == 20);

struct BindingChunk
{
    uint32_t m_version;
    uint32_t m_animationIndex;
    uint32_t m_skeletonIndex;
    uint32_t m_blendHint; // 0 normal, 1 additive
    uint32_t m_transformTrackCount; // the animation's, repeated
    uint32_t m_floatTrackCount;
};
static_assert(sizeof(BindingChunk) == 24);
static_assert(offsetof(BindingChunk, m_blendHint) == 12);
static_assert(offsetof(BindingChunk, m_floatTrackCount) == 20);

struct MapperChunk
{
    uint32_t m_version;
    uint32_t m_skeletonA;
    uint32_t m_skeletonB;
    uint32_t m_mappingCount;
};
static_assert(sizeof(MapperChunk) == 16);

struct MappingRecord
{
    int16_t m_boneA;
    int16_t m_boneB;
    float m_aFromBTransform[StoredTransformFloats];
};
static_assert(sizeof(MappingRecord) == 52);
static_assert(offsetof(MappingRecord, m_aFromBTransform) == 4);

} // namespace platform::anim
