/*
 * Turns the chunks of a packfile into skeletons, animations, bindings and mappers that belong to
 * one container. Create runs the four readers in a fixed order, because bindings refer to
 * animations and skeletons by index and mappers refer to skeletons. Each reader counts its chunks,
 * makes a table of null slots, then checks a chunk's header and sizes before it reads the records
 * behind it. An object goes into its slot as soon as it exists, so when a reader fails, deleting
 * the container releases what was loaded up to then.
 */
#include "platform/anim/Container.h"

#include "platform/anim/Animation.h"
#include "platform/anim/Format.h"
#include "platform/anim/Mapper.h"
#include "platform/anim/Skeleton.h"
#include "platform/os/Packfile.h"

#include <atomic>
#include <cstring>
#include <new>

namespace platform::anim {

namespace {

// Raised in the constructor and lowered in the destructor, so a failed load leaves it balanced. It
// is atomic so that containers can come and go on different threads without losing a count.
std::atomic<int32_t> g_liveContainers{0};

// The readers copy transforms as raw bytes and work out chunk sizes from sizeof(QsTransform), so
// padding or an added member must stop the build here.
static_assert(sizeof(QsTransform) == StoredTransformFloats * sizeof(float), "transforms are stored as they lie");

// Chunks with one tag are asked for by a running index from 0, and the first index without a chunk
// gives the count.
int32_t CountChunks(const PackfileResource& resource, uint32_t tag)
{
    int32_t count = 0;
    while (resource.FindChunk(tag, nullptr, static_cast<uint32_t>(count)) != nullptr)
        ++count;
    return count;
}

QsTransform ReadTransform(const float* stored)
{
    QsTransform t;
    std::memcpy(static_cast<void*>(&t), stored, sizeof(t));
    return t;
}

// A text at offset inside the chunk that ends before the chunk does; null when not.
const char* FindName(const uint8_t* chunk, uint32_t size, uint64_t textStart, uint32_t offset)
{
    // Offsets below textStart would point into the header or the records, so they are refused as
    // well as those past the end.
    if (offset < textStart || offset >= size)
        return nullptr;
    // The search stops at the chunk's end, so a text without a terminator gives null instead of
    // being read beyond the chunk.
    const void* end = std::memchr(chunk + offset, 0, size - offset);
    return end != nullptr ? reinterpret_cast<const char*>(chunk + offset) : nullptr;
}

// Copies the record out instead of casting the pointer, so the bytes in the chunk need no
// particular alignment. The caller must have checked that sizeof(T) bytes are there.
template <typename T> T ReadRecord(const uint8_t* bytes)
{
    T record;
    std::memcpy(static_cast<void*>(&record), bytes, sizeof(record));
    return record;
}

// Makes a table whose slots start as null or 0, which lets the destructor run over a table that is
// only partly filled. A count of 0 still allocates one slot, so null means that memory ran out.
// Callers set their count member only after this succeeds, so the count never runs ahead of the
// table.
template <typename T> bool AllocateSlots(T*& slots, int32_t count)
{
    slots = new (std::nothrow) T[count > 0 ? count : 1]();
    return slots != nullptr;
}

} // namespace

AnimationContainer::AnimationContainer()
{
    ++g_liveContainers;
}

// Users go before what they use: mappers before skeletons, bindings before the animations they
// point at. Skeletons and mappers are reference counted, so the container only gives up its own
// reference, and another holder can keep them alive. After a failed load some slots are still
// null.
AnimationContainer::~AnimationContainer()
{
    for (int32_t i = 0; i < m_mapperCount; ++i)
        if (m_mappers[i] != nullptr)
            m_mappers[i]->RemoveReference();
    for (int32_t i = 0; i < m_bindingCount; ++i)
        delete m_bindings[i];
    for (int32_t i = 0; i < m_animationCount; ++i)
        delete m_animations[i];
    for (int32_t i = 0; i < m_skeletonCount; ++i)
        if (m_skeletons[i] != nullptr)
            m_skeletons[i]->RemoveReference();
    delete[] m_mappers;
    delete[] m_bindings;
    delete[] m_bindingSkeletons;
    delete[] m_animations;
    delete[] m_skeletons;
    --g_liveContainers;
}

int32_t AnimationContainer::GetLiveCount()
{
    return g_liveContainers.load();
}

AnimationContainer* AnimationContainer::Create(const PackfileResource& resource)
{
    auto* container = new (std::nothrow) AnimationContainer();
    if (container == nullptr)
        return nullptr;
    // The order is needed: ReadBindings and ReadMappers check indices against counts, and follow
    // pointers, that the earlier readers set. The first failure skips the remaining readers.
    if (!container->ReadSkeletons(resource) || !container->ReadAnimations(resource) ||
        !container->ReadBindings(resource) || !container->ReadMappers(resource)) {
        delete container;
        return nullptr;
    }
    return container;
}

bool AnimationContainer::ReadSkeletons(const PackfileResource& resource)
{
    const int32_t count = CountChunks(resource, SkeletonChunkTag);
    if (!AllocateSlots(m_skeletons, count))
        return false;
    m_skeletonCount = count;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t size = 0;
        const uint8_t* chunk = resource.FindChunk(SkeletonChunkTag, &size, static_cast<uint32_t>(i));
        // Covers a chunk too short to hold its header; nothing may be read from it before this
        // check.
        if (size < sizeof(SkeletonChunk))
            return false;
        const auto header = ReadRecord<SkeletonChunk>(chunk);
        // The texts begin after the bone and slot records. The sum is done in 64 bits so that
        // large counts in the header cannot wrap to a small size and pass the check against the
        // chunk.
        const uint64_t textStart = sizeof(SkeletonChunk) + uint64_t{header.m_boneCount} * sizeof(BoneRecord) +
            uint64_t{header.m_floatSlotCount} * sizeof(FloatSlotRecord);
        // The limits on the counts also make the casts to int32_t below lossless.
        if (header.m_version != SkeletonChunkVersion || header.m_boneCount > Skeleton::MaxBones ||
            header.m_floatSlotCount > Skeleton::MaxBones || textStart > size)
            return false;
        const char* name = FindName(chunk, size, textStart, header.m_nameOffset);
        Skeleton* skeleton = name != nullptr
            ? Skeleton::Create(static_cast<int32_t>(header.m_boneCount), static_cast<int32_t>(header.m_floatSlotCount))
            : nullptr;
        if (skeleton == nullptr)
            return false;
        // Stored before the records are read, so the failures below can simply return and leave
        // the release to the container's destructor.
        m_skeletons[i] = skeleton;
        skeleton->SetName(name);
        const uint8_t* records = chunk + sizeof(SkeletonChunk);
        for (uint32_t b = 0; b < header.m_boneCount; ++b) {
            const auto bone = ReadRecord<BoneRecord>(records + b * sizeof(BoneRecord));
            const char* boneName = FindName(chunk, size, textStart, bone.m_nameOffset);
            // A parent that SetParent refuses fails the whole load, just as a bad name does.
            if (boneName == nullptr || !skeleton->SetParent(static_cast<int32_t>(b), bone.m_parent))
                return false;
            skeleton->SetBoneName(static_cast<int32_t>(b), boneName);
            skeleton->SetTranslationLocked(static_cast<int32_t>(b), bone.m_lockTranslation != 0);
            skeleton->SetReferencePose(static_cast<int32_t>(b), ReadTransform(bone.m_referencePose));
        }
        // Slot records follow directly after the last bone record; the textStart check above has
        // already shown that both blocks fit in the chunk.
        const uint8_t* slots = records + header.m_boneCount * sizeof(BoneRecord);
        for (uint32_t s = 0; s < header.m_floatSlotCount; ++s) {
            const auto slot = ReadRecord<FloatSlotRecord>(slots + s * sizeof(FloatSlotRecord));
            const char* slotName = FindName(chunk, size, textStart, slot.m_nameOffset);
            if (slotName == nullptr)
                return false;
            skeleton->SetFloatSlotName(static_cast<int32_t>(s), slotName);
            skeleton->SetReferenceFloat(static_cast<int32_t>(s), slot.m_referenceValue);
        }
    }
    return true;
}

bool AnimationContainer::ReadAnimations(const PackfileResource& resource)
{
    const int32_t count = CountChunks(resource, AnimationChunkTag);
    if (!AllocateSlots(m_animations, count))
        return false;
    m_animationCount = count;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t size = 0;
        const uint8_t* chunk = resource.FindChunk(AnimationChunkTag, &size, static_cast<uint32_t>(i));
        if (size < sizeof(AnimationChunk))
            return false;
        const auto header = ReadRecord<AnimationChunk>(chunk);
        const bool motion = (header.m_flags & AnimationHasExtractedMotion) != 0;
        const uint64_t frames = header.m_frameCount;
        // A chunk holds the transform keys of the frames first, then the float keys, then one
        // reference frame per frame if there is extracted motion.
        const uint64_t transformBytes = frames * header.m_transformTrackCount * sizeof(QsTransform);
        const uint64_t floatBytes = frames * header.m_floatTrackCount * sizeof(float);
        const uint64_t motionBytes = motion ? frames * sizeof(QsTransform) : 0;
        // The size must match exactly, so neither missing nor surplus bytes are accepted. That
        // comparison stands last, after frames and tracks are known to be within limits, because
        // unlimited counts could make the products wrap. Unknown flag bits are refused too, as
        // they could mean data that this reader does not handle.
        if (header.m_version != AnimationChunkVersion || (header.m_flags & ~AnimationHasExtractedMotion) != 0 ||
            header.m_transformTrackCount > Animation::MaxTracks || header.m_floatTrackCount > Animation::MaxTracks ||
            frames > 0x100000 || sizeof(AnimationChunk) + transformBytes + floatBytes + motionBytes != size)
            return false;
        Animation* animation = Animation::Create(header.m_duration, static_cast<int32_t>(header.m_frameCount),
                                                 static_cast<int32_t>(header.m_transformTrackCount),
                                                 static_cast<int32_t>(header.m_floatTrackCount), motion);
        // Create also turns down what the checks above let through, such as a frame count of 0 or
        // a negative duration.
        if (animation == nullptr)
            return false;
        m_animations[i] = animation;
        const uint8_t* keys = chunk + sizeof(AnimationChunk);
        const size_t frameTransformBytes = header.m_transformTrackCount * sizeof(QsTransform);
        const size_t frameFloatBytes = header.m_floatTrackCount * sizeof(float);
        // Each block is stored frame by frame, as the animation keeps it, so a frame's tracks are
        // copied in one go. With 2 float tracks a frame takes 8 bytes, and frame 2 starts 16 bytes
        // into the float block.
        for (uint32_t f = 0; f < header.m_frameCount; ++f) {
            std::memcpy(static_cast<void*>(animation->AccessTransformKeys(static_cast<int32_t>(f))),
                        keys + f * frameTransformBytes, frameTransformBytes);
            std::memcpy(animation->AccessFloatKeys(static_cast<int32_t>(f)),
                        keys + transformBytes + f * frameFloatBytes, frameFloatBytes);
        }
        const uint8_t* reference = keys + transformBytes + floatBytes;
        // Without extracted motion the loop must not run: the chunk ends at this point and the
        // animation has no array for the motion keys.
        for (uint32_t f = 0; motion && f < header.m_frameCount; ++f) {
            animation->SetReferenceFrameKey(static_cast<int32_t>(f),
                                            ReadRecord<QsTransform>(reference + f * sizeof(QsTransform)));
        }
    }
    return true;
}

bool AnimationContainer::ReadBindings(const PackfileResource& resource)
{
    const int32_t count = CountChunks(resource, BindingChunkTag);
    // The count is set only when both tables exist, as they are indexed together.
    if (!AllocateSlots(m_bindings, count) || !AllocateSlots(m_bindingSkeletons, count))
        return false;
    m_bindingCount = count;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t size = 0;
        const uint8_t* chunk = resource.FindChunk(BindingChunkTag, &size, static_cast<uint32_t>(i));
        if (size < sizeof(BindingChunk))
            return false;
        const auto header = ReadRecord<BindingChunk>(chunk);
        // The indices are compared as unsigned values, so with no animations or skeletons loaded
        // every index fails. Limiting the blend hint to 0 and 1 keeps the later cast within the
        // enum's named values.
        if (header.m_version != BindingChunkVersion || header.m_animationIndex >= uint32_t(m_animationCount) ||
            header.m_skeletonIndex >= uint32_t(m_skeletonCount) || header.m_blendHint > 1)
            return false;
        const Animation* animation = m_animations[header.m_animationIndex];
        const Skeleton& skeleton = *m_skeletons[header.m_skeletonIndex];
        // The binding's tables are sized by the animation's track counts and its setters do not
        // check the index, so the chunk has to list exactly as many tracks. At 2 bytes an entry, 3
        // transform and 2 float tracks need 10 bytes after the header.
        if (header.m_transformTrackCount != uint32_t(animation->GetTransformTrackCount()) ||
            header.m_floatTrackCount != uint32_t(animation->GetFloatTrackCount()) ||
            sizeof(BindingChunk) + (uint64_t{header.m_transformTrackCount} + header.m_floatTrackCount) * 2 != size)
            return false;
        AnimationBinding* binding = AnimationBinding::Create(animation, static_cast<BlendHint>(header.m_blendHint));
        if (binding == nullptr)
            return false;
        m_bindings[i] = binding;
        // The binding itself does not know its skeleton, so the index is kept beside it under the
        // same position.
        m_bindingSkeletons[i] = static_cast<int32_t>(header.m_skeletonIndex);
        const uint8_t* entries = chunk + sizeof(BindingChunk);
        for (uint32_t t = 0; t < header.m_transformTrackCount; ++t) {
            const auto bone = ReadRecord<int16_t>(entries + t * 2);
            // -1 is a valid entry and leaves the track unbound; anything else must name a bone of
            // the binding's skeleton.
            if (bone < -1 || bone >= skeleton.GetBoneCount())
                return false;
            binding->SetTransformTrackBone(static_cast<int32_t>(t), bone);
        }
        // Steps over the bone entries to the slot entries: with 3 transform tracks the first slot
        // lies 6 bytes in.
        entries += header.m_transformTrackCount * 2;
        for (uint32_t t = 0; t < header.m_floatTrackCount; ++t) {
            const auto slot = ReadRecord<int16_t>(entries + t * 2);
            if (slot < -1 || slot >= skeleton.GetFloatSlotCount())
                return false;
            binding->SetFloatTrackSlot(static_cast<int32_t>(t), slot);
        }
    }
    return true;
}

bool AnimationContainer::ReadMappers(const PackfileResource& resource)
{
    const int32_t count = CountChunks(resource, MapperChunkTag);
    if (!AllocateSlots(m_mappers, count))
        return false;
    m_mapperCount = count;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t size = 0;
        const uint8_t* chunk = resource.FindChunk(MapperChunkTag, &size, static_cast<uint32_t>(i));
        if (size < sizeof(MapperChunk))
            return false;
        const auto header = ReadRecord<MapperChunk>(chunk);
        // Both skeletons may be the same one, as only the range of each index is checked. The size
        // must again match the mapping count exactly.
        if (header.m_version != MapperChunkVersion || header.m_skeletonA >= uint32_t(m_skeletonCount) ||
            header.m_skeletonB >= uint32_t(m_skeletonCount) || header.m_mappingCount > Skeleton::MaxBones ||
            sizeof(MapperChunk) + uint64_t{header.m_mappingCount} * sizeof(MappingRecord) != size)
            return false;
        // A temporary array in the form that SkeletonMapper::Create takes, with one element at
        // least so that null still means no memory.
        SimpleMapping* mappings =
            new (std::nothrow) SimpleMapping[header.m_mappingCount > 0 ? header.m_mappingCount : 1];
        if (mappings == nullptr)
            return false;
        for (uint32_t m = 0; m < header.m_mappingCount; ++m) {
            const auto record = ReadRecord<MappingRecord>(chunk + sizeof(MapperChunk) + m * sizeof(MappingRecord));
            mappings[m].m_boneA = record.m_boneA;
            mappings[m].m_boneB = record.m_boneB;
            mappings[m].m_aFromBTransform = ReadTransform(record.m_aFromBTransform);
        }
        m_mappers[i] = SkeletonMapper::Create(*m_skeletons[header.m_skeletonA], *m_skeletons[header.m_skeletonB],
                                              mappings, static_cast<int32_t>(header.m_mappingCount));
        // Freed before the result is looked at, so the array does not leak when no mapper could be
        // made.
        delete[] mappings;
        if (m_mappers[i] == nullptr)
            return false;
    }
    return true;
}

} // namespace platform::anim
