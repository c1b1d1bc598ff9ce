/*
 * Turns skeletons, animations, bindings and mappers into packfile chunks. Each typed Add method
 * serialises its object at once through the matching Bytes method, stores the result under its tag
 * and returns an index; Write hands the stored chunks to a PackfileWriter in the order they were
 * added. Later changes to the caller's object therefore do not reach the pack. Records are copied
 * as they lie in memory, so their layout is that of the format structs.
 */
#include "support/AnimPackfileWriter.h"

#include "platform/anim/Format.h"
#include "support/PackfileWriter.h"

#include <cstring>

namespace {

using namespace platform::anim;

// Appends the object's raw bytes, padding included, so T must be trivially copyable. The memcpy
// keeps this valid at unaligned offsets, such as after an odd number of 16-bit values.
template <typename T> void Put(std::vector<uint8_t>& out, const T& value)
{
    const size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

// Written float by float in the order translation, rotation, scale, so the stored form does not
// depend on how QsTransform is laid out in memory.
void PutTransform(std::vector<uint8_t>& out, const QsTransform& t)
{
    const float floats[StoredTransformFloats] = {
        t.m_translation.x, t.m_translation.y, t.m_translation.z, t.m_translation.w, t.m_rotation.x, t.m_rotation.y,
        t.m_rotation.z,    t.m_rotation.w,    t.m_scale.x,       t.m_scale.y,       t.m_scale.z,    t.m_scale.w};
    for (float f : floats)
        Put(out, f);
}

// The size of out is not passed: it must have room for StoredTransformFloats floats.
void StoreTransform(float* out, const QsTransform& t)
{
    std::vector<uint8_t> bytes;
    PutTransform(bytes, t);
    std::memcpy(out, bytes.data(), bytes.size());
}

// Names after the records: each text and its zero, in the order asked for.
class NameTable {
public:
    // start is where the first name will lie, counted from the beginning of the chunk. With start
    // 100, adding "arm" returns 100 and the next name gets 104, as the terminating zero counts
    // too.
    explicit NameTable(uint32_t start) : m_next(start) { }
    uint32_t Add(const std::string& name)
    {
        const uint32_t offset = m_next;
        m_bytes.insert(m_bytes.end(), name.begin(), name.end());
        m_bytes.push_back(0);
        m_next += static_cast<uint32_t>(name.size() + 1);
        return offset;
    }
    const std::vector<uint8_t>& GetBytes() const { return m_bytes; }

private:
    uint32_t m_next;
    std::vector<uint8_t> m_bytes;
};

// The values index m_counts, so a new kind also needs a larger array there.
enum ChunkKind { SkeletonKind, AnimationKind, BindingKind, MapperKind };

} // namespace

std::vector<uint8_t> AnimPackfileWriter::SkeletonBytes(const Skeleton& skeleton)
{
    const auto bones = static_cast<uint32_t>(skeleton.m_bones.size());
    const auto slots = static_cast<uint32_t>(skeleton.m_floatSlots.size());
    // Names follow all the records, so their start is known from the counts before anything is
    // written. The records put out below must add up to exactly this size, or every name offset
    // would be wrong.
    NameTable names(
        static_cast<uint32_t>(sizeof(SkeletonChunk) + bones * sizeof(BoneRecord) + slots * sizeof(FloatSlotRecord)));
    std::vector<uint8_t> out;
    Put(out, SkeletonChunk{SkeletonChunkVersion, bones, slots, names.Add(skeleton.m_name)});
    for (const Bone& bone : skeleton.m_bones) {
        // Zeroed first, so a field that is not set below is written as zero.
        BoneRecord record{};
        record.m_parent = bone.m_parent;
        record.m_lockTranslation = bone.m_lockTranslation ? 1 : 0;
        record.m_nameOffset = names.Add(bone.m_name);
        StoreTransform(record.m_referencePose, bone.m_reference);
        Put(out, record);
    }
    for (const FloatSlot& slot : skeleton.m_floatSlots)
        Put(out, FloatSlotRecord{names.Add(slot.m_name), slot.m_reference});
    // The names go in last, once every Add has been made, which puts them at the offsets already
    // stored in the records.
    out.insert(out.end(), names.GetBytes().begin(), names.GetBytes().end());
    return out;
}

std::vector<uint8_t> AnimPackfileWriter::AnimationBytes(const Animation& animation)
{
    std::vector<uint8_t> out;
    // The header takes frame and track counts from the fields, not from the vector sizes, so the
    // caller has to keep the two in step. Only the motion flag follows from its vector: an empty
    // one gives 0.
    Put(out,
        AnimationChunk{AnimationChunkVersion, animation.m_duration, animation.m_frameCount,
                       animation.m_transformTrackCount, animation.m_floatTrackCount,
                       animation.m_motion.empty() ? 0u : AnimationHasExtractedMotion});
    for (const Transform& key : animation.m_keys)
        PutTransform(out, key);
    for (float key : animation.m_floatKeys)
        Put(out, key);
    for (const Transform& frame : animation.m_motion)
        PutTransform(out, frame);
    return out;
}

std::vector<uint8_t> AnimPackfileWriter::BindingBytes(const Binding& binding)
{
    std::vector<uint8_t> out;
    // Here the counts come from the vectors themselves and so match what follows. The 16-bit
    // entries are packed without padding: three track bones take six bytes and the float slots
    // start right after them.
    Put(out,
        BindingChunk{BindingChunkVersion, binding.m_animation, binding.m_skeleton, binding.m_blendHint,
                     static_cast<uint32_t>(binding.m_trackBones.size()),
                     static_cast<uint32_t>(binding.m_floatSlots.size())});
    for (int16_t bone : binding.m_trackBones)
        Put(out, bone);
    for (int16_t slot : binding.m_floatSlots)
        Put(out, slot);
    return out;
}

std::vector<uint8_t> AnimPackfileWriter::MapperBytes(const Mapper& mapper)
{
    std::vector<uint8_t> out;
    Put(out,
        MapperChunk{MapperChunkVersion, mapper.m_skeletonA, mapper.m_skeletonB,
                    static_cast<uint32_t>(mapper.m_mappings.size())});
    for (const SimpleMapping& mapping : mapper.m_mappings) {
        MappingRecord record{};
        record.m_boneA = mapping.m_boneA;
        record.m_boneB = mapping.m_boneB;
        StoreTransform(record.m_aFromBTransform, mapping.m_aFromBTransform);
        Put(out, record);
    }
    return out;
}

uint32_t AnimPackfileWriter::AddSkeleton(const Skeleton& skeleton)
{
    m_chunks.push_back({SkeletonChunkTag, SkeletonBytes(skeleton)});
    // Returns the count before the increment. Each kind counts by itself, so the first skeleton
    // and the first animation both get 0, whatever order they are added in.
    return m_counts[SkeletonKind]++;
}

uint32_t AnimPackfileWriter::AddAnimation(const Animation& animation)
{
    m_chunks.push_back({AnimationChunkTag, AnimationBytes(animation)});
    return m_counts[AnimationKind]++;
}

uint32_t AnimPackfileWriter::AddBinding(const Binding& binding)
{
    m_chunks.push_back({BindingChunkTag, BindingBytes(binding)});
    return m_counts[BindingKind]++;
}

uint32_t AnimPackfileWriter::AddMapper(const Mapper& mapper)
{
    m_chunks.push_back({MapperChunkTag, MapperBytes(mapper)});
    return m_counts[MapperKind]++;
}

void AnimPackfileWriter::AddRawChunk(uint32_t tag, const std::vector<uint8_t>& bytes)
{
    // Leaves the counters alone even for a known tag, so indexes returned by the other Add methods
    // do not take raw chunks into account.
    m_chunks.push_back({tag, bytes});
}

AnimPackfileWriter::Skeleton AnimPackfileWriter::Chain(const std::string& name, int32_t count, float length)
{
    Skeleton skeleton;
    skeleton.m_name = name;
    for (int32_t i = 0; i < count; ++i) {
        Bone bone;
        bone.m_name = name + std::to_string(i);
        // Bone 0 gets -1, the default for no parent, and bone 2 gets 1. The cast holds for counts
        // up to 32768.
        bone.m_parent = static_cast<int16_t>(i - 1);
        if (i > 0)
            bone.m_reference.m_translation = {length, 0.0f, 0.0f, 0.0f};
        skeleton.m_bones.push_back(bone);
    }
    return skeleton;
}

AnimPackfileWriter::Animation AnimPackfileWriter::Still(float duration, uint32_t frames, uint32_t tracks)
{
    Animation animation;
    animation.m_duration = duration;
    animation.m_frameCount = frames;
    animation.m_transformTrackCount = tracks;
    // Widened before multiplying, so that a 64-bit size_t holds the full product. Two frames of
    // three tracks give six keys; float tracks and motion stay empty.
    animation.m_keys.assign(static_cast<size_t>(frames) * tracks, Transform{});
    return animation;
}

std::vector<uint8_t> AnimPackfileWriter::Write() const
{
    // A new pack is built on each call and the stored chunks are left as they are, so Write can be
    // called again after more chunks are added.
    PackfileWriter pack(platform::PackfileKindAnimation);
    for (const Chunk& chunk : m_chunks)
        pack.AddChunk(chunk.m_tag, chunk.m_bytes);
    return pack.Write();
}
