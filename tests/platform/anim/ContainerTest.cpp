/*
 * Writes packs in memory with AnimPackfileWriter, loads them through the packfile loader and
 * checks the AnimationContainer made from them. ArmPack supplies one valid base pack of two
 * skeletons, an animation, a binding and a mapper. The first test reads each of those objects
 * back; the second adds one faulty chunk at a time to the same base, so that chunk alone can be
 * the reason for a refusal. Both compare live counts from before and after, so objects left behind
 * show up as a failure.
 */
#include "platform/anim/Container.h"
#include "platform/anim/Animation.h"
#include "platform/anim/Format.h"
#include "platform/anim/Mapper.h"
#include "platform/anim/Skeleton.h"
#include "platform/os/Packfile.h"
#include "support/AnimPackfileWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace platform::anim;
using platform::PackfileLoader;
using platform::PackfileResource;
using platform::PackfileStreamReader;

// Loads the bytes as a packfile and makes a container of it; null when either fails.
AnimationContainer* Load(const std::vector<uint8_t>& bytes, bool* packfileLoaded = nullptr)
{
    PackfileLoader* loader = PackfileLoader::Create();
    PackfileStreamReader stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    PackfileResource* resource = loader->Load(stream);
    // Reported apart from the return value, so that a caller getting null can tell a refused
    // packfile from a refused container.
    if (packfileLoaded != nullptr)
        *packfileLoaded = resource != nullptr;
    AnimationContainer* container = resource != nullptr ? AnimationContainer::Create(*resource) : nullptr;
    // Dropped on both the good and the failed path, and only after the container is made. The
    // container goes to the caller, who deletes it.
    loader->RemoveReference();
    return container;
}

AnimPackfileWriter::Skeleton Arm()
{
    // Three bones named arm0 to arm2, each 2 units from its parent. The lock and the float slot
    // differ from the plain chain, so the reading test can see that they came through.
    AnimPackfileWriter::Skeleton skeleton = AnimPackfileWriter::Chain("arm", 3, 2.0f);
    skeleton.m_bones[1].m_lockTranslation = true;
    skeleton.m_floatSlots.push_back({"blink", 0.5f});
    return skeleton;
}

// Key 3 is the last of four (two frames by two tracks), so track 1 rises from y 0 to 4 over the
// 1.5 seconds. The float track goes from 0 to 1 and the motion from x 0 to 6 in the same time.
AnimPackfileWriter::Animation Wave()
{
    AnimPackfileWriter::Animation animation = AnimPackfileWriter::Still(1.5f, 2, 2);
    animation.m_keys[3].m_translation = {0.0f, 4.0f, 0.0f, 0.0f};
    animation.m_floatTrackCount = 1;
    animation.m_floatKeys = {0.0f, 1.0f};
    animation.m_motion.resize(2);
    animation.m_motion[1].m_translation = {6.0f, 0.0f, 0.0f, 0.0f};
    return animation;
}

std::vector<uint8_t> ArmPack(const std::function<void(AnimPackfileWriter&)>& extra = {})
{
    AnimPackfileWriter pack;
    pack.AddSkeleton(Arm());
    pack.AddSkeleton(AnimPackfileWriter::Chain("ragdoll", 2, 2.0f));
    pack.AddAnimation(Wave());
    // Animation 0 on skeleton 0 with blend hint 1, read back as Additive. Track 0 drives bone 2,
    // track 1 drives no bone (-1), and float track 0 drives slot 0.
    pack.AddBinding({0, 0, 1, {2, -1}, {0}});
    SimpleMapping mapping;
    mapping.m_boneA = 2;
    mapping.m_boneB = 1;
    pack.AddMapper({0, 1, {mapping}});
    // Runs after the valid objects are added, so an extra binding or mapper can refer to skeletons
    // 0 and 1 and animation 0. The test for an empty function is needed because calling one
    // throws.
    if (extra)
        extra(pack);
    return pack.Write();
}

TEST(AnimKitContainerTest, ReadsEveryObjectOfTheWriter)
{
    // Compared as a difference at the end, so skeletons that other code keeps alive do not matter.
    const int32_t skeletons = Skeleton::GetLiveCount();
    AnimationContainer* container = Load(ArmPack());
    ASSERT_NE(container, nullptr);
    ASSERT_EQ(container->GetSkeletonCount(), 2);
    const Skeleton& arm = *container->GetSkeleton(0);
    EXPECT_STREQ(arm.GetName(), "arm");
    ASSERT_EQ(arm.GetBoneCount(), 3);
    EXPECT_STREQ(arm.GetBoneName(2), "arm2");
    EXPECT_EQ(arm.GetParent(2), 1);
    EXPECT_TRUE(arm.IsTranslationLocked(1));
    // Relative to the parent: in model space bone 2 would stand at x 4.
    EXPECT_FLOAT_EQ(arm.GetReferencePose(2).m_translation.x, 2.0f);
    EXPECT_STREQ(arm.GetFloatSlotName(0), "blink");
    EXPECT_FLOAT_EQ(arm.GetReferenceFloat(0), 0.5f);
    EXPECT_EQ(arm.FindBoneByName("arm1"), 1);
    EXPECT_EQ(arm.FindBoneByName("ARM1"), -1) << "names match exactly";

    ASSERT_EQ(container->GetAnimationCount(), 1);
    const Animation& wave = *container->GetAnimation(0);
    EXPECT_FLOAT_EQ(wave.GetDuration(), 1.5f);
    QsTransform tracks[2];
    float slot = 0.0f;
    // 0.75 is halfway through 1.5 seconds, so linear blending gives 0.5 * 4 = 2 for the
    // translation and 0.5 for the slot.
    wave.SampleTracks(0.75f, tracks, &slot);
    EXPECT_FLOAT_EQ(tracks[1].m_translation.y, 2.0f);
    EXPECT_FLOAT_EQ(slot, 0.5f);
    EXPECT_FLOAT_EQ(wave.GetReferenceFrame(1.5f).m_translation.x, 6.0f);

    ASSERT_EQ(container->GetBindingCount(), 1);
    const AnimationBinding& binding = *container->GetBinding(0);
    // Compares addresses: the binding must point at the container's own animation, not at an equal
    // copy.
    EXPECT_EQ(binding.GetAnimation(), &wave);
    EXPECT_EQ(binding.GetBlendHint(), BlendHint::Additive);
    EXPECT_EQ(binding.GetTransformTrackBone(0), 2);
    EXPECT_EQ(binding.GetTransformTrackBone(1), -1);
    EXPECT_EQ(binding.GetFloatTrackSlot(0), 0);
    EXPECT_EQ(container->GetBindingSkeleton(0), container->GetSkeleton(0));

    ASSERT_EQ(container->GetMapperCount(), 1);
    EXPECT_EQ(&container->GetMapper(0)->GetSkeletonB(), container->GetSkeleton(1));
    // The mapper refers to both skeletons too, so the count comes back to its start only if its
    // hold on them ends with the container.
    delete container;
    EXPECT_EQ(Skeleton::GetLiveCount(), skeletons);
}

// Overwrites the first four bytes, where the chunks keep their version. The chunk is taken by
// value, so the caller's bytes stay good for the other cases; it must hold at least four bytes.
std::vector<uint8_t> WithVersion(std::vector<uint8_t> chunk, uint32_t version)
{
    std::memcpy(chunk.data(), &version, 4);
    return chunk;
}

TEST(AnimKitContainerTest, RefusesMalformedChunks)
{
    using Writer = AnimPackfileWriter;
    auto raw = [](uint32_t tag, std::vector<uint8_t> bytes) {
        // Captured by copy, because the function runs later inside ArmPack, when the parameters of
        // raw are gone.
        return [tag, bytes](Writer& pack) { pack.AddRawChunk(tag, bytes); };
    };
    std::vector<uint8_t> skeleton = Writer::SkeletonBytes(Arm());
    std::vector<uint8_t> unterminated = skeleton;
    ASSERT_FALSE(unterminated.empty());
    // The last byte ends the last string of the chunk; without its zero the name would run past
    // the chunk's end. Calling back() on an empty vector is undefined, hence the assertion before
    // it.
    unterminated.back() = 'x';
    std::vector<uint8_t> badParent = skeleton;
    const int16_t parent = 2;
    // Skips the header and the record of bone 0 to reach the parent of bone 1. A parent must have
    // a lower index than its child, and 2 is not below 1.
    std::memcpy(badParent.data() + sizeof(SkeletonChunk) + sizeof(BoneRecord), &parent, 2);
    std::vector<uint8_t> nameInRecords = skeleton;
    const uint32_t offset = 4;
    // So small an offset points in front of the strings. It tests the lower bound of a name's
    // place, as the unterminated name tests the upper one.
    std::memcpy(nameInRecords.data() + 12, &offset, 4);
    std::vector<uint8_t> hugeSkeleton = skeleton;
    // Times a record size of 16 this is exactly 2^32, which wraps to 0 in 32 bits, so a size check
    // has to hold for large counts as well.
    const uint32_t bones = 0x10000000;
    std::memcpy(hugeSkeleton.data() + 4, &bones, 4);
    std::vector<uint8_t> animation = Writer::AnimationBytes(Wave());
    std::vector<uint8_t> longAnimation = animation;
    // One spare byte: the chunk size must match exactly, not merely be large enough.
    longAnimation.push_back(0);
    std::vector<uint8_t> negativeDuration = animation;
    const float minus = -1.0f;
    std::memcpy(negativeDuration.data() + 4, &minus, 4);
    std::vector<uint8_t> noFrames = Writer::AnimationBytes(Writer::Still(1.0f, 0, 1));

    struct Case
    {
        const char* what;
        std::function<void(Writer&)> extra;
    };
    const Case cases[] = {
        {"skeleton version", raw(SkeletonChunkTag, WithVersion(skeleton, 2))},
        {"short skeleton", raw(SkeletonChunkTag, {1, 0, 0})},
        {"unterminated name", raw(SkeletonChunkTag, unterminated)},
        {"parent not below", raw(SkeletonChunkTag, badParent)},
        {"name inside the records", raw(SkeletonChunkTag, nameInRecords)},
        {"bone count past the chunk", raw(SkeletonChunkTag, hugeSkeleton)},
        {"animation version", raw(AnimationChunkTag, WithVersion(animation, 0))},
        {"animation size", raw(AnimationChunkTag, longAnimation)},
        {"negative duration", raw(AnimationChunkTag, negativeDuration)},
        {"no frames", raw(AnimationChunkTag, noFrames)},
        {"binding of a missing animation",
         [](Writer& pack) {
             // The binding cases each change one value of {0, 0, 0, {0, 1}, {-1}}, whose two
             // transform tracks and one float track agree with Wave.
             pack.AddBinding({5, 0, 0, {0, 1}, {-1}});
         }},
        {"binding of a missing skeleton",
         [](Writer& pack) {
             pack.AddBinding({0, 9, 0, {0, 1}, {-1}});
         }},
        {"binding track count",
         [](Writer& pack) {
             pack.AddBinding({0, 0, 0, {0}, {-1}});
         }},
        {"binding bone outside",
         [](Writer& pack) {
             // Arm has bones 0 to 2, so 3 is the first index outside.
             pack.AddBinding({0, 0, 0, {0, 3}, {-1}});
         }},
        {"binding slot outside",
         [](Writer& pack) {
             pack.AddBinding({0, 0, 0, {0, 1}, {1}});
         }},
        {"binding blend hint",
         [](Writer& pack) {
             pack.AddBinding({0, 0, 2, {0, 1}, {-1}});
         }},
        {"mapper skeleton",
         [](Writer& pack) {
             // The pack holds skeletons 0 and 1. The mapping list is empty, so only the skeleton
             // index can be at fault.
             pack.AddMapper({0, 2, {}});
         }},
        {"mapper bone",
         [](Writer& pack) {
             SimpleMapping mapping;
             mapping.m_boneA = 3;
             mapping.m_boneB = 0;
             pack.AddMapper({0, 1, {mapping}});
         }},
        {"mapper version", raw(MapperChunkTag, WithVersion(Writer::MapperBytes({0, 1, {}}), 7))},
    };
    const int32_t containers = AnimationContainer::GetLiveCount();
    const int32_t skeletons = Skeleton::GetLiveCount();
    for (const Case& c : cases) {
        bool packfileLoaded = false;
        EXPECT_EQ(Load(ArmPack(c.extra), &packfileLoaded), nullptr) << c.what;
        // Shows that the packfile itself was accepted, so the null came from
        // AnimationContainer::Create.
        EXPECT_TRUE(packfileLoaded) << c.what;
    }
    // The base pack's valid skeletons may already exist when the bad chunk is met; equal counts
    // show that a refusal frees them.
    EXPECT_EQ(AnimationContainer::GetLiveCount(), containers);
    EXPECT_EQ(Skeleton::GetLiveCount(), skeletons);

    // A pack without chunks is valid: it gives an empty container, not null.
    AnimationContainer* empty = Load(AnimPackfileWriter().Write());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetSkeletonCount(), 0);
    delete empty;
}

} // namespace
