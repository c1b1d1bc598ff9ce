/*
 * Plays small hand-made clips through the skeletal animation player and compares bone positions,
 * motion, weights and speeds with values worked out by hand. A clip description is written to
 * packfile bytes, loaded, and turned into a runtime pair of control and animated skeleton, on
 * which players are built. A player does not copy the pair, so players on one clip share its
 * control, and tests read weights and speeds straight from there. Update has to run before a
 * player's pose or motion is read. Layers and fades act during Update or while a pose is copied
 * into the target, depending on the kind of transition.
 */
#include "support/AssetTestSupport.h"

#include "anim/AnimAsset.h"
#include "anim/PlayerTransition.h"
#include "anim/SkeletalAnimationPlayer.h"
#include "platform/anim/AnimatedSkeleton.h"
#include "platform/anim/Container.h"
#include "platform/anim/Control.h"
#include "platform/anim/Pose.h"
#include "platform/anim/Skeleton.h"
#include "platform/os/Packfile.h"
#include "support/AnimPackfileWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

namespace kit = platform::anim;

// A clip on the three-bone chain "bone0".."bone2": every bound track at x = m_x[frame], the
// extracted motion (when given) at x = m_motionX[frame], keys spread over the duration.
struct SkeletalAnimationPlayerClipSpec
{
    // In seconds; the first key lies at zero and the last at this time.
    float m_duration = 1.0f;
    // Its length sets the number of frames, so two values make a clip with one straight segment.
    std::vector<float> m_x = {0.0f, 10.0f};
    // Entry t is the bone that track t drives, and the length is the track count: {2} makes a
    // one-track clip for the last bone.
    std::vector<int16_t> m_bones = {0, 1, 2};
    // Left empty, the clip carries no extracted motion. Otherwise one value per frame is expected.
    std::vector<float> m_motionX;
    uint32_t m_blendHint = 0;
};

// Turns the description into packfile bytes with one skeleton, one animation and one binding. It
// starts from a still animation of the right size and overwrites only the x translations.
std::vector<uint8_t> ClipPack(const SkeletalAnimationPlayerClipSpec& spec)
{
    AnimPackfileWriter pack;
    pack.AddSkeleton(AnimPackfileWriter::Chain("bone", 3, 1.0f));
    const auto frames = static_cast<uint32_t>(spec.m_x.size());
    const auto tracks = static_cast<uint32_t>(spec.m_bones.size());
    AnimPackfileWriter::Animation animation = AnimPackfileWriter::Still(spec.m_duration, frames, tracks);
    // Keys are stored frame by frame. With three tracks, frame 1 of track 2 is at index 1 * 3 + 2
    // = 5.
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t t = 0; t < tracks; ++t)
            animation.m_keys[f * tracks + t].m_translation.x = spec.m_x[f];
    for (float x : spec.m_motionX) {
        animation.m_motion.emplace_back();
        animation.m_motion.back().m_translation.x = x;
    }
    pack.AddAnimation(animation);
    pack.AddBinding({0, 0, spec.m_blendHint, spec.m_bones, {}});
    return pack.Write();
}

// The runtime pair of one clip, as an "Anim" asset's load makes it.
class Clip {
public:
    // The byte vector dies with the constructor; what the tests use afterwards is the resource
    // that the loader made from it.
    explicit Clip(const SkeletalAnimationPlayerClipSpec& spec = {})
    {
        const std::vector<uint8_t> bytes = ClipPack(spec);
        m_loader = platform::PackfileLoader::Create();
        platform::PackfileStreamReader stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
        m_pair.m_resource = m_loader->Load(stream);
        // The null check comes first because the second operand dereferences the resource. Tests
        // assert m_ready before they rely on the pair.
        m_ready =
            m_pair.m_resource != nullptr && SkeletalAnimationPlayer::CreateAnimationRuntime(m_pair, *m_pair.m_resource);
    }
    // Undoes the constructor in reverse: the runtime built on the resource goes first, then the
    // reference to the loader that supplied it.
    ~Clip()
    {
        SkeletalAnimationPlayer::DestroyAnimationRuntime(m_pair);
        m_loader->RemoveReference();
    }
    // A copy would destroy the same runtime pair and release the same loader reference a second
    // time.
    Clip(const Clip&) = delete;
    Clip& operator=(const Clip&) = delete;

    bool m_ready = false;
    // Players refer to this very object, as the clone test shows by comparing addresses, so a Clip
    // has to outlive its players.
    AnimBinding m_pair;
    platform::PackfileLoader* m_loader = nullptr;
};

// Reads the translation relative to the parent bone, so offsets do not add up along the chain and
// every driven bone shows the key's own x. The player must have a pose; one built on an empty pair
// has none.
float SkeletalAnimationPlayerBoneX(SkeletalAnimationPlayer& player, int32_t bone)
{
    return player.GetPose()->GetBoneLocalSpace(bone).m_translation.x;
}

TEST(SkeletalAnimationPlayerTest, WrapsTheLocalTimeBeforeSamplingAndIsRightAtTheSeam)
{
    // Out and back: x = 20 t up to half way, then back to 0 at the end.
    SkeletalAnimationPlayerClipSpec spec;
    spec.m_x = {0.0f, 10.0f, 0.0f};
    Clip clip(spec);
    ASSERT_TRUE(clip.m_ready);
    struct Case
    {
        float localTime;
        float dt;
        float x;
    };
    // Worked through the curve: 3.25 wraps to 0.25 and gives 20 * 0.25 = 5; 0.98 is on the way
    // back and gives 20 * 0.02 = 0.4; 1.01 wraps to 0.01 and gives 0.2; -0.25 wraps upwards to
    // 0.75 and gives 5. Time 1.02 shows the order: sampled unwrapped, it would lie past the last
    // key.
    const Case cases[] = {
        {2.5f, 0.0f, 10.0f}, // a 1-second clip at 2.5 samples 0.5
        {3.25f, 0.0f, 5.0f}, {0.98f, 0.0f, 0.4f}, {0.98f, 0.04f, 0.4f}, // 1.02 wraps to 0.02
        {1.0f, 0.0f, 0.0f},  {1.0f, 0.01f, 0.2f}, {-0.25f, 0.0f, 5.0f},
    };
    for (const Case& c : cases) {
        SkeletalAnimationPlayer player(clip.m_pair);
        // The control is shared by the players of all cases, so the time is set explicitly and not
        // inherited from the previous case.
        player.SetLocalTime(c.localTime);
        player.Update(c.dt);
        EXPECT_NEAR(SkeletalAnimationPlayerBoneX(player, 1), c.x, 1e-4f)
            << "local time " << c.localTime << " dt " << c.dt;
        // Wrapping applies to the sampling time alone. The stored time keeps running past the end,
        // so 0.98 + 0.04 is reported as 1.02.
        EXPECT_FLOAT_EQ(player.GetLocalTime(), c.localTime + c.dt);
    }
}

TEST(SkeletalAnimationPlayerTest, AZeroLengthClipSamplesAtTimeZero)
{
    SkeletalAnimationPlayerClipSpec spec;
    spec.m_duration = 0.0f;
    // The two keys differ so that the result tells which was sampled: 7 belongs to the first.
    spec.m_x = {7.0f, 9.0f};
    Clip clip(spec);
    ASSERT_TRUE(clip.m_ready);
    SkeletalAnimationPlayer player(clip.m_pair);
    EXPECT_EQ(player.GetDuration(), 0.0f);
    for (float time : {0.0f, 2.5f}) {
        player.SetLocalTime(time);
        player.Update(0.1f);
        EXPECT_EQ(SkeletalAnimationPlayerBoneX(player, 0), 7.0f);
    }
    // A remainder by a zero duration would be NaN, so this case has to be answered with zero.
    EXPECT_EQ(SkeletalAnimationPlayer::WrapTime(5.0f, 0.0f), 0.0f);
}

TEST(SkeletalAnimationPlayerTest, RootMotionOverOnePassSumsToTheExtractedMotion)
{
    SkeletalAnimationPlayerClipSpec spec;
    spec.m_duration = 1.2f;
    spec.m_x = {0.0f, 0.0f, 0.0f};
    // The motion is deliberately uneven, 1 in the first half and 5 in the second, so a wrong split
    // at the loop seam changes the sum.
    spec.m_motionX = {0.0f, 1.0f, 6.0f};
    Clip clip(spec);
    ASSERT_TRUE(clip.m_ready);
    // Starting at 0.5, one pass crosses the seam. The motion at 0.5 is 0.5 / 0.6 = 0.833, so 5.167
    // remains up to the end and 0.833 follows after the wrap, again 6 in total.
    for (float phase : {0.0f, 0.5f}) {
        SkeletalAnimationPlayer player(clip.m_pair);
        player.SetLocalTime(phase);
        kit::QsTransform sum;
        const int32_t steps = 36;
        for (int32_t i = 0; i < steps; ++i) {
            player.Update(spec.m_duration / steps);
            // GetMotion returns the movement of the latest update, not a running total, so the
            // steps have to be composed here.
            sum = kit::QsTransform::Multiply(sum, player.GetMotion());
        }
        EXPECT_NEAR(sum.m_translation.x, 6.0f, 1e-3f) << "from phase " << phase;
        EXPECT_NEAR(sum.m_translation.y, 0.0f, 1e-5f);
    }
}

TEST(SkeletalAnimationPlayerTest, ReportsItsClipAndTheNullPlayerItsDefaults)
{
    SkeletalAnimationPlayerClipSpec spec;
    spec.m_duration = 2.0f;
    spec.m_blendHint = 1;
    Clip clip(spec);
    ASSERT_TRUE(clip.m_ready);
    SkeletalAnimationPlayer player(clip.m_pair);
    EXPECT_EQ(player.GetPlayerKind(), AnimationPlayer::KindSkeletal);
    EXPECT_EQ(player.GetDuration(), 2.0f);
    EXPECT_EQ(player.GetBlendHint(), 1);
    EXPECT_EQ(player.FindBone("bone2"), 2);
    // Bone names are matched with regard to case, and a miss gives -1.
    EXPECT_EQ(player.FindBone("Bone2"), -1);
    EXPECT_EQ(clip.m_pair.m_animatedSkeleton->GetReferencePoseWeightThreshold(), 0.05f);
    EXPECT_EQ(clip.m_pair.m_animatedSkeleton->GetNumAnimationControls(), 1);
    // The clone is a new object that the caller deletes, but it refers to the same runtime pair.
    // Deleting it must leave that pair intact for the first player.
    AnimationPlayer* clone = player.Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetPlayerKind(), AnimationPlayer::KindSkeletal);
    EXPECT_EQ(&static_cast<SkeletalAnimationPlayer*>(clone)->GetRuntimePair(), &clip.m_pair);
    delete clone;
    EXPECT_EQ(clip.m_pair.m_animatedSkeleton->GetNumAnimationControls(), 1) << "the base control is added once";

    AnimationPlayer& null = AnimationPlayer::GetNullPlayer();
    EXPECT_EQ(null.GetPlayerKind(), AnimationPlayer::KindNull);
    // Zero rather than the -1 of a real player, so the index alone does not reveal that there is
    // no skeleton.
    EXPECT_EQ(null.FindBone("anything"), 0);
    // The null player hands out itself as its clone, so this result must not be deleted like the
    // one above.
    EXPECT_EQ(null.Clone(), &null);
    EXPECT_EQ(null.GetDuration(), 0.0f);
    null.Update(1.0f);
}

// A synced fade runs both clips at speeds that keep them in step while the weight moves from
// source to destination.
TEST(SkeletalAnimationPlayerTest, SyncCrossFadeWarpsTimeAndEndsAfterTwentyUpdates)
{
    SkeletalAnimationPlayerClipSpec longer;
    longer.m_duration = 2.0f;
    Clip shortClip;
    Clip longClip(longer);
    ASSERT_TRUE(shortClip.m_ready && longClip.m_ready);
    SkeletalAnimationPlayer source(shortClip.m_pair);
    SkeletalAnimationPlayer destination(longClip.m_pair);
    kit::AnimationControl& sourceControl = *shortClip.m_pair.m_control;
    kit::AnimationControl& destinationControl = *longClip.m_pair.m_control;

    // A destination twice as long starts at twice the speed.
    PlayerTransition synced;
    // Serves as a template. The player takes over the transitions it is given, so heap copies are
    // passed in and are not deleted here.
    synced.m_sourcePlayer = &source;
    synced.m_destinationPlayer = &destination;
    synced.m_kind = PlayerTransition::KindSyncCrossFade;
    synced.m_mode = PlayerTransition::ModeSynced;
    synced.m_sourceWeight = 1.0f;
    synced.m_destinationWeight = 0.0f;
    auto* still = new PlayerTransition(synced);
    // With a step of zero the weights stay at 1 and 0, which isolates the starting speeds: 2 * 1 +
    // 0 = 2 for the destination and 0 * 0.5 + 1 = 1 for the source.
    still->m_step = 0.0f;
    ASSERT_TRUE(destination.AddSyncCrossFade(still));
    destination.Update(0.1f);
    EXPECT_FLOAT_EQ(destinationControl.GetPlaybackSpeed(), 2.0f);
    EXPECT_FLOAT_EQ(sourceControl.GetPlaybackSpeed(), 1.0f);
    destination.ClearSyncCrossFades();
    EXPECT_EQ(destination.GetSyncCrossFades().GetSize(), 0);

    // The first fade has already moved the source on by 0.1, and the loop below expects its time
    // to start from zero.
    source.SetLocalTime(0.0f);
    ASSERT_TRUE(destination.AddSyncCrossFade(new PlayerTransition(synced)));
    // The default step moves the weight by 0.05 per update, so 20 updates complete the fade,
    // whatever time each one covers.
    for (int update = 1; update <= 20; ++update) {
        ASSERT_EQ(destination.GetSyncCrossFades().GetSize(), 1) << "update " << update;
        destination.Update(0.1f);
        const float a = sourceControl.GetMasterWeight();
        const float b = destinationControl.GetMasterWeight();
        EXPECT_NEAR(a, update < 20 ? 1.0f - 0.05f * update : 0.0f, 1e-5f);
        EXPECT_FLOAT_EQ(a + b, 1.0f);
        // Halfway, at update 10, both weights are 0.5. The destination runs at 2 * 0.5 + 0.5 = 1.5
        // and the source at 0.5 * 0.5 + 0.5 = 0.75. That is 0.75 passes per second for the
        // two-second clip and for the one-second clip alike, so they stay in phase.
        EXPECT_NEAR(destinationControl.GetPlaybackSpeed(), 2.0f * (1.0f - b) + b, 1e-5f);
        EXPECT_NEAR(sourceControl.GetPlaybackSpeed(), b * 0.5f + a, 1e-5f);
        EXPECT_NEAR(source.GetLocalTime(), 0.1f * update, 1e-5f) << "the source is updated by the fade";
    }
    EXPECT_EQ(destination.GetSyncCrossFades().GetSize(), 0);
    // With the full weight on the destination, it is back at normal speed, while the source is
    // left at the half speed that matches the longer clip.
    EXPECT_FLOAT_EQ(sourceControl.GetPlaybackSpeed(), 0.5f);
    EXPECT_FLOAT_EQ(destinationControl.GetPlaybackSpeed(), 1.0f);
    for (int32_t i = 0; i < destination.GetControlRecords().GetSize(); ++i)
        EXPECT_NE(destination.GetControlRecords()[i].m_player, &source) << "the source's control went with it";
}

// Builds a transition on the heap with the default step and ownership. By default the player owns
// what is attached and deletes it on detaching, so a stack object would not do here.
PlayerTransition* NewTransition(AnimationPlayer* source, AnimationPlayer* destination, int32_t kind, int32_t mode,
                                float sourceWeight, float destinationWeight)
{
    auto* t = new PlayerTransition();
    t->m_sourcePlayer = source;
    t->m_destinationPlayer = destination;
    t->m_kind = kind;
    t->m_mode = mode;
    t->m_sourceWeight = sourceWeight;
    t->m_destinationWeight = destinationWeight;
    return t;
}

// Follows one transition object through its life: attached as a fade between two other players,
// rewritten in place into a layer over the attaching player, and finally detached and deleted.
TEST(SkeletalAnimationPlayerTest, AFadeInBecomesAnOverrideLayerAndDetachingRestoresTheBaseWeights)
{
    SkeletalAnimationPlayerClipSpec upper;
    upper.m_bones = {1, 2};
    SkeletalAnimationPlayerClipSpec whole;
    whole.m_bones = {0, 1, 2};
    Clip target;
    Clip from(upper);
    Clip to(whole);
    ASSERT_TRUE(target.m_ready && from.m_ready && to.m_ready);
    SkeletalAnimationPlayer player(target.m_pair);
    SkeletalAnimationPlayer fromPlayer(from.m_pair);
    SkeletalAnimationPlayer toPlayer(to.m_pair);

    PlayerTransition* t = NewTransition(&fromPlayer, &toPlayer, PlayerTransition::KindCrossFade,
                                        PlayerTransition::ModeFadeIn, 1.0f, 0.0f);
    ASSERT_TRUE(player.AttachTransition(t));
    // A refused second attach must leave the first one in force, as the next check confirms.
    EXPECT_FALSE(player.AttachTransition(t)) << "attached already";
    EXPECT_TRUE(player.IsTransitionAttached(t));
    // Attaching fills in both control pointers from the players' runtime pairs; the test has not
    // set them.
    EXPECT_EQ(t->m_sourceControl, from.m_pair.m_control);
    EXPECT_EQ(t->m_destinationControl, to.m_pair.m_control);
    // The larger side silences the bones it drives in the player's base control.
    const kit::AnimationControl& base = *target.m_pair.m_control;
    // The destination clip drives three bones and the source two, so the destination counts as the
    // larger side and all three base tracks drop to zero.
    for (int32_t track = 0; track < 3; ++track)
        EXPECT_EQ(base.GetTransformTrackWeight(track), 0);
    ASSERT_NE(player.GetOwnAnimatedSkeleton(), nullptr);
    // The player's own base control, plus one control for each side of the fade.
    EXPECT_EQ(player.GetOwnAnimatedSkeleton()->GetNumAnimationControls(), 3);

    for (int update = 1; update <= 20; ++update) {
        // The mode is read before the update, so the fade must still be running after 19 updates
        // and change over during the twentieth.
        EXPECT_EQ(t->m_mode, PlayerTransition::ModeFadeIn) << "update " << update;
        player.Update(0.05f);
    }
    EXPECT_EQ(t->m_kind, PlayerTransition::KindLayer);
    EXPECT_EQ(t->m_mode, PlayerTransition::ModeOverride);
    // The former destination is now the source, and the attaching player takes the destination's
    // place. The full source weight makes the result look the same as at the end of the fade.
    EXPECT_EQ(t->m_sourcePlayer, &toPlayer);
    EXPECT_EQ(t->m_sourceControl, to.m_pair.m_control);
    EXPECT_EQ(t->m_destinationPlayer, &player);
    EXPECT_EQ(t->m_destinationControl, target.m_pair.m_control);
    EXPECT_EQ(t->m_sourceWeight, 1.0f);
    EXPECT_EQ(t->m_destinationWeight, 0.0f);
    EXPECT_EQ(t->m_active, 1);
    EXPECT_FLOAT_EQ(to.m_pair.m_control->GetMasterWeight(), 1.0f);

    EXPECT_TRUE(player.DetachTransition(t)); // the player owns it: deleted
    EXPECT_FALSE(player.IsTransitionAttached(t));
    // 255 is the weight the tracks had before attaching; without this step the base clip would
    // stay mute on these bones.
    for (int32_t track = 0; track < 3; ++track)
        EXPECT_EQ(base.GetTransformTrackWeight(track), 255);
    EXPECT_FALSE(player.DetachTransition(t));

    // Synced fades enter through AddSyncCrossFade and have a list of their own, so
    // AttachTransition refuses this kind and does not record it.
    PlayerTransition wrongKind;
    wrongKind.m_sourcePlayer = &fromPlayer;
    wrongKind.m_destinationPlayer = &player;
    wrongKind.m_kind = PlayerTransition::KindSyncCrossFade;
    EXPECT_FALSE(player.AttachTransition(&wrongKind));
    EXPECT_FALSE(player.IsTransitionAttached(&wrongKind));

    // A tree's blend target keeps any transition in its list without mixing controls.
    SkeletalAnimationPlayer blendTarget(target.m_pair);
    blendTarget.SetDrivenByTree(true);
    PlayerTransition layer;
    layer.m_sourcePlayer = &fromPlayer;
    layer.m_destinationPlayer = &blendTarget;
    layer.m_kind = PlayerTransition::KindLayer;
    // The transition lives on the stack, so detaching must not delete it.
    layer.m_playerOwns = 0;
    EXPECT_TRUE(blendTarget.AttachTransition(&layer));
    EXPECT_EQ(blendTarget.GetControlTransitions().GetSize(), 1);
    // No controls are mixed, so the player never needs an animated skeleton of its own.
    EXPECT_EQ(blendTarget.GetOwnAnimatedSkeleton(), nullptr);
    EXPECT_TRUE(blendTarget.DetachTransition(&layer));
}

// The layer holds at full weight while its clip is still running, then gives the bone back to the
// base pose in steps of 0.05.
TEST(SkeletalAnimationPlayerTest, LayerUntilTheSourceEndsOverridesThenFadesOverTwentyUpdates)
{
    SkeletalAnimationPlayerClipSpec hand;
    // Equal keys keep the layer at x = 100 at any time, so a change in the result can come only
    // from its weight.
    hand.m_x = {100.0f, 100.0f};
    hand.m_bones = {2};
    Clip body;
    Clip layerClip(hand);
    Clip targetClip; // its own base control, which the layer silences on bone 2
    ASSERT_TRUE(body.m_ready && layerClip.m_ready && targetClip.m_ready);
    SkeletalAnimationPlayer base(body.m_pair);
    SkeletalAnimationPlayer source(layerClip.m_pair);
    // Created on the heap so that it can be deleted at a chosen point, after the layer is detached
    // and while the layer object still exists.
    auto* target = new SkeletalAnimationPlayer(targetClip.m_pair);

    PlayerTransition layer;
    layer.m_sourcePlayer = &source;
    layer.m_destinationPlayer = target;
    layer.m_kind = PlayerTransition::KindLayer;
    layer.m_mode = PlayerTransition::ModeOverrideUntilSourceEnds;
    layer.m_sourceWeight = 1.0f;
    layer.m_destinationWeight = 0.0f;
    layer.m_playerOwns = 0;
    ASSERT_TRUE(target->AttachTransition(&layer));
    EXPECT_EQ(target->GetPoseLayers().GetSize(), 1);

    // The base pose stands still at x = 0: only the layer moves bone 2.
    auto step = [&] {
        // The body clip moves from 0 to 10, so its time is put back before every step. The copy
        // comes last because it applies the layers to the freshly updated poses.
        base.SetLocalTime(0.0f);
        base.Update(0.0f);
        source.Update(0.25f);
        SkeletalAnimationPlayer::CopyPoseInto(*target, base);
    };
    // Three steps of 0.25 bring the one-second source to 0.75, short of its end. The fourth, the
    // first in the loop below, reaches 1.0 and already shows the first reduction to 95.
    for (int i = 0; i < 3; ++i) {
        step();
        EXPECT_NEAR(SkeletalAnimationPlayerBoneX(*target, 2), 100.0f, 1e-4f) << "the source has not ended";
        EXPECT_NEAR(SkeletalAnimationPlayerBoneX(*target, 1), 0.0f, 1e-4f) << "bones the layer lacks are the base's";
    }
    int fading = 0;
    // The limit of 25 keeps the test finite if the fade should fail to end.
    for (int update = 1; update <= 25 && layer.m_active != 0; ++update) {
        step();
        if (layer.m_active != 0) {
            ++fading;
            EXPECT_NEAR(SkeletalAnimationPlayerBoneX(*target, 2), 100.0f * (1.0f - 0.05f * update), 1e-3f)
                << "update " << update;
        }
    }
    EXPECT_EQ(layer.m_active, 0);
    EXPECT_EQ(fading, 19) << "the twentieth update ends the fade";
    // One more step after the end shows that the bone now follows the base pose and that the
    // finished layer adds nothing.
    step();
    EXPECT_NEAR(SkeletalAnimationPlayerBoneX(*target, 2), 0.0f, 1e-4f);
    // The layer is inactive but still attached, so the target's own track stays silenced. The
    // body's control was only a source for the copied pose and keeps its full weight.
    EXPECT_EQ(targetClip.m_pair.m_control->GetTransformTrackWeight(2), 0);
    EXPECT_EQ(body.m_pair.m_control->GetTransformTrackWeight(2), 255);
    // Detach first, so that the target does not go away with the layer still in its lists.
    target->DetachAllTransitions();
    delete target;
}

// Here the fade is driven by the source player's own layer weight and by a request to fade out,
// not by its clip reaching the end.
TEST(SkeletalAnimationPlayerTest, LayerUntilTheSourceFadesOutFollowsItsLayerWeight)
{
    SkeletalAnimationPlayerClipSpec hand;
    hand.m_x = {100.0f, 100.0f};
    hand.m_bones = {2};
    Clip body;
    Clip layerClip(hand);
    Clip targetClip;
    SkeletalAnimationPlayer base(body.m_pair);
    SkeletalAnimationPlayer source(layerClip.m_pair);
    SkeletalAnimationPlayer target(targetClip.m_pair);
    source.SetLayerWeight(1.0f);
    PlayerTransition layer;
    layer.m_sourcePlayer = &source;
    layer.m_destinationPlayer = &target;
    layer.m_kind = PlayerTransition::KindLayer;
    layer.m_mode = PlayerTransition::ModeOverrideUntilSourceFadesOut;
    layer.m_sourceWeight = 1.0f;
    layer.m_destinationWeight = 0.0f;
    layer.m_playerOwns = 0;
    // Unlike in the previous test, the layer's control is dropped as soon as the fade is over.
    layer.m_removeWhenDone = 1;
    ASSERT_TRUE(target.AttachTransition(&layer));
    base.Update(0.0f);
    source.Update(0.0f);
    SkeletalAnimationPlayer::CopyPoseInto(target, base);
    EXPECT_NEAR(SkeletalAnimationPlayerBoneX(target, 2), 100.0f, 1e-4f);
    // No Update follows this request: each copy into the target lowers the weight by one step.
    // From 1 it goes to 0.95, and bone 2 lands at 0.95 * 100 + 0.05 * 0 = 95.
    source.SetFadeOutNow(true);
    SkeletalAnimationPlayer::CopyPoseInto(target, base);
    EXPECT_NEAR(source.GetLayerWeight(), 0.95f, 1e-6f);
    EXPECT_NEAR(SkeletalAnimationPlayerBoneX(target, 2), 95.0f, 1e-3f);
    // Less than one step is left. The weight must stop at exactly zero instead of going to -0.04,
    // and the layer ends in the same copy.
    source.SetLayerWeight(0.01f);
    SkeletalAnimationPlayer::CopyPoseInto(target, base);
    EXPECT_EQ(layer.m_active, 0);
    EXPECT_EQ(source.GetLayerWeight(), 0.0f);
    for (int32_t i = 0; i < target.GetControlRecords().GetSize(); ++i)
        EXPECT_NE(target.GetControlRecords()[i].m_player, &source) << "a finished layer drops its control";
    // The layer is declared after the target and is therefore destroyed before it, so it has to be
    // out of the target's lists by then.
    target.DetachAllTransitions();
}

TEST(SkeletalAnimationPlayerTest, BlendsAndCopiesPosesAndMotion)
{
    SkeletalAnimationPlayerClipSpec near;
    near.m_x = {0.0f, 0.0f};
    near.m_motionX = {0.0f, 2.0f};
    SkeletalAnimationPlayerClipSpec far;
    far.m_x = {10.0f, 10.0f};
    far.m_motionX = {0.0f, 6.0f};
    Clip a(near);
    Clip b(far);
    SkeletalAnimationPlayer first(a.m_pair);
    SkeletalAnimationPlayer second(b.m_pair);
    // Built on the same clip as the first player, so both refer to one control; their poses must
    // still be separate for the blend to be visible.
    SkeletalAnimationPlayer target(a.m_pair);
    first.Update(0.5f);
    second.Update(0.5f);
    // The target is the second argument, and the factor is the share of the other player: 0.75 * 0
    // + 0.25 * 10 = 2.5.
    SkeletalAnimationPlayer::BlendInto(first, target, second, 0.25f);
    for (int32_t bone = 0; bone < 3; ++bone)
        EXPECT_NEAR(SkeletalAnimationPlayerBoneX(target, bone), 2.5f, 1e-4f);
    // Half of each clip has been played, so the motions are 1 and 3, blended to 1.5.
    EXPECT_NEAR(target.GetMotion().m_translation.x, 0.75f * 1.0f + 0.25f * 3.0f, 1e-4f);
    EXPECT_TRUE(kit::IsValidQuaternion(target.GetMotion().m_rotation));

    // Copying takes the target as its first argument and replaces the earlier blend, motion
    // included.
    SkeletalAnimationPlayer::CopyPoseInto(target, second);
    EXPECT_NEAR(SkeletalAnimationPlayerBoneX(target, 0), 10.0f, 1e-4f);
    EXPECT_NEAR(target.GetMotion().m_translation.x, 3.0f, 1e-4f);
    target.ResetMotion();
    EXPECT_EQ(target.GetMotion().m_translation.x, 0.0f);
    EXPECT_EQ(target.GetMotion().m_rotation.w, 1.0f);

    // Track weights: a control's own, and the base control's tracks on the same bones.
    SkeletalAnimationPlayerClipSpec one;
    one.m_bones = {1};
    Clip single(one);
    // The control's single track drives bone 1. That track gets 40, while the base control's track
    // on the same bone gets 7; the tracks of bones 0 and 2 are left alone.
    target.SetTrackWeights(single.m_pair.m_control, 40, true, 7);
    EXPECT_EQ(single.m_pair.m_control->GetTransformTrackWeight(0), 40);
    const kit::AnimationControl& base = *a.m_pair.m_control;
    EXPECT_EQ(base.GetTransformTrackWeight(0), 255);
    EXPECT_EQ(base.GetTransformTrackWeight(1), 7);
    EXPECT_EQ(base.GetTransformTrackWeight(2), 255);
}

class SkeletalAssetTest : public AssetTypesTest { };

TEST_F(SkeletalAssetTest, AnimAssetsGainTheirRuntimeAndLoseItOnUnload)
{
    // Baselines taken before loading, so objects that are alive for other reasons do not disturb
    // the comparison at the end.
    const int32_t skeletons = kit::Skeleton::GetLiveCount();
    const int32_t containers = kit::AnimationContainer::GetLiveCount();
    std::vector<uint8_t> walk = asset_bytes::Anim(0, 41, ClipPack({}));
    // A valid packfile without a skeleton, animation or binding.
    std::vector<uint8_t> empty = asset_bytes::Anim(0, 42, AnimPackfileWriter().Write());
    Load(TypeAnim, walk);
    Load(TypeAnim, empty);
    const AnimBinding* pair = AnimAsset::GetBinding(walk.data());
    ASSERT_NE(pair, nullptr);
    ASSERT_NE(pair->m_control, nullptr);
    ASSERT_NE(pair->m_animatedSkeleton, nullptr);
    EXPECT_EQ(pair->m_animatedSkeleton->GetSkeleton().GetBoneCount(), 3);
    EXPECT_EQ(pair->m_control->GetMaxCycles(), kit::AnimationControl::UnlimitedCycles);
    EXPECT_EQ(pair->m_control->GetLocalTime(), 0.0f);
    {
        // The inner scope ends the player before the asset is unloaded, since the player refers to
        // the asset's pair.
        SkeletalAnimationPlayer player(*pair);
        player.Update(0.5f);
        EXPECT_NEAR(SkeletalAnimationPlayerBoneX(player, 2), 5.0f, 1e-4f);
    }
    const AnimBinding* none = AnimAsset::GetBinding(empty.data());
    ASSERT_NE(none, nullptr) << "a packfile without animation still shares the cache";
    EXPECT_EQ(none->m_control, nullptr);
    {
        // A player on an empty pair must survive Update and report defaults. Its pose is null, so
        // the bone helper cannot be used on it.
        SkeletalAnimationPlayer player(*none);
        player.Update(0.5f);
        EXPECT_EQ(player.GetPose(), nullptr);
        EXPECT_EQ(player.GetDuration(), 0.0f);
        EXPECT_EQ(player.FindBone("bone0"), -1);
    }
    Unload(TypeAnim, walk);
    Unload(TypeAnim, empty);
    // Both counts have to return to their baselines, which shows that unloading released the
    // loaded skeletons and the containers.
    EXPECT_EQ(kit::Skeleton::GetLiveCount(), skeletons);
    EXPECT_EQ(kit::AnimationContainer::GetLiveCount(), containers);
}

} // namespace
