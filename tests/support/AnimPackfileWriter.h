#pragma once

#include "platform/anim/Mapper.h"
#include "platform/anim/Math.h"

#include <cstdint>
#include <string>
#include <vector>

// Animation-kit packfiles (skeletons, animations, bindings, skeleton mappers), byte for byte:
//
//     AnimPackfileWriter pack;
//     const uint32_t skeleton = pack.AddSkeleton(AnimPackfileWriter::Chain("arm", 3, 1.0f));
//     const uint32_t walk = pack.AddAnimation(AnimPackfileWriter::Still(1.0f, 2, 3));
//     pack.AddBinding({walk, skeleton, 0, {0, 1, 2}, {}});
//     std::vector<uint8_t> bytes = pack.Write();
class AnimPackfileWriter {
public:
    using Transform = platform::anim::QsTransform;

    struct Bone
    {
        std::string m_name;
        int16_t m_parent = -1;
        bool m_lockTranslation = false;
        Transform m_reference;
    };
    struct FloatSlot
    {
        std::string m_name;
        float m_reference = 0.0f;
    };
    struct Skeleton
    {
        std::string m_name;
        std::vector<Bone> m_bones;
        std::vector<FloatSlot> m_floatSlots;
    };
    struct Animation
    {
        float m_duration = 0.0f;
        uint32_t m_frameCount = 1;
        uint32_t m_transformTrackCount = 0;
        uint32_t m_floatTrackCount = 0;
        std::vector<Transform> m_keys; // frame by frame, a key per track
        std::vector<float> m_floatKeys;
        std::vector<Transform> m_motion; // one per frame, or empty for none
    };
    struct Binding
    {
        uint32_t m_animation = 0;
        uint32_t m_skeleton = 0;
        uint32_t m_blendHint = 0;
        std::vector<int16_t> m_trackBones;
        std::vector<int16_t> m_floatSlots;
    };
    struct Mapper
    {
        uint32_t m_skeletonA = 0;
        uint32_t m_skeletonB = 0;
        std::vector<platform::anim::SimpleMapping> m_mappings;
    };

    // Each returns the index among the chunks of its kind.
    uint32_t AddSkeleton(const Skeleton& skeleton);
    uint32_t AddAnimation(const Animation& animation);
    uint32_t AddBinding(const Binding& binding);
    uint32_t AddMapper(const Mapper& mapper);
    // Any chunk as given (damaged fixtures).
    void AddRawChunk(uint32_t tag, const std::vector<uint8_t>& bytes);

    // The chunk bytes of one object, as AddSkeleton and the others store them.
    static std::vector<uint8_t> SkeletonBytes(const Skeleton& skeleton);
    static std::vector<uint8_t> AnimationBytes(const Animation& animation);
    static std::vector<uint8_t> BindingBytes(const Binding& binding);
    static std::vector<uint8_t> MapperBytes(const Mapper& mapper);

    // A chain of count bones named name0, name1, ... each a child of the one before, the
    // reference pose of every bone but the first length along +x.
    static Skeleton Chain(const std::string& name, int32_t count, float length);
    // frames keys of identity for tracks tracks over duration seconds.
    static Animation Still(float duration, uint32_t frames, uint32_t tracks);

    std::vector<uint8_t> Write() const;

private:
    struct Chunk
    {
        uint32_t m_tag;
        std::vector<uint8_t> m_bytes;
    };
    std::vector<Chunk> m_chunks;
    uint32_t m_counts[4] = {};
};
