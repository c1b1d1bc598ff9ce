/*
 * Checks key sampling, looping playback, root motion and weighted mixing on animations small
 * enough to work out by hand. An animation holds the keys, a binding maps its tracks to bones, a
 * control adds time, speed and weight, and an AnimatedSkeleton mixes its controls into a Pose.
 * Each stage is built from a reference or pointer to the one before, so the tests declare them in
 * that order and they are destroyed in reverse.
 */
#include "platform/anim/Animation.h"
#include "platform/anim/AnimatedSkeleton.h"
#include "platform/anim/Control.h"
#include "platform/anim/Pose.h"
#include "platform/anim/Skeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace platform::anim;

Vector4 V(float x, float y, float z)
{
    return {x, y, z, 0.0f};
}

QsTransform At(float x, float y = 0.0f, float z = 0.0f)
{
    QsTransform t;
    t.m_translation = V(x, y, z);
    return t;
}

struct AnimationDeleter
{
    void operator()(Animation* a) const { delete a; }
};
using AnimationPtr = std::unique_ptr<Animation, AnimationDeleter>;

struct BindingDeleter
{
    void operator()(AnimationBinding* b) const { delete b; }
};
using BindingPtr = std::unique_ptr<AnimationBinding, BindingDeleter>;

// One track moving along x: key i at x = values[i], evenly over duration.
AnimationPtr Slide(float duration, std::initializer_list<float> values, bool motion = false)
{
    // The counts are keys, bone tracks and float tracks. With n keys, key i falls at i * duration
    // / (n - 1), so three keys over 2 seconds lie at 0, 1 and 2.
    AnimationPtr animation(Animation::Create(duration, static_cast<int32_t>(values.size()), 1, 1, motion));
    int32_t frame = 0;
    for (float x : values) {
        // The same number goes into the bone track, the float track and, with motion, the
        // reference frame, so one list gives the expected value for all three.
        animation->AccessTransformKeys(frame)[0] = At(x);
        animation->AccessFloatKeys(frame)[0] = x;
        if (motion)
            animation->SetReferenceFrameKey(frame, At(x));
        ++frame;
    }
    return animation;
}

BindingPtr Bind(const Animation& animation, std::initializer_list<int16_t> bones, BlendHint hint = BlendHint::Normal)
{
    // Tracks are numbered in the order of the list: {0} ties track 0 to bone 0. Float tracks are
    // not mapped here; a test that wants one sets its slot itself.
    BindingPtr binding(AnimationBinding::Create(&animation, hint));
    int32_t track = 0;
    for (int16_t bone : bones)
        binding->SetTransformTrackBone(track++, bone);
    return binding;
}

TEST(AnimKitAnimationTest, SamplesBetweenKeysAndClampsOutside)
{
    AnimationPtr animation = Slide(2.0f, {0.0f, 10.0f, 30.0f});
    struct Case
    {
        float time;
        float x;
    };
    // Keys lie at 0, 1 and 2 seconds, so 1.5 is halfway from 10 to 30 and gives 20. Times before
    // the first key or after the last take that key's value.
    const Case cases[] = {{0.0f, 0.0f},  {0.5f, 5.0f},  {1.0f, 10.0f}, {1.5f, 20.0f},
                          {2.0f, 30.0f}, {3.0f, 30.0f}, {-1.0f, 0.0f}};
    for (const Case& c : cases) {
        QsTransform sample;
        // Starts at a value that no case expects, so a sample that was never written fails.
        float value = -1.0f;
        animation->SampleTracks(c.time, &sample, &value);
        EXPECT_NEAR(sample.m_translation.x, c.x, 1e-5f) << "time " << c.time;
        EXPECT_NEAR(value, c.x, 1e-5f) << "time " << c.time;
    }
}

TEST(AnimKitAnimationTest, ZeroLengthAnimationsSampleTheirFirstKey)
{
    // Both keys share time 0. Dividing by the length to find the key would give NaN, which the
    // last check rules out.
    AnimationPtr animation = Slide(0.0f, {7.0f, 9.0f});
    BindingPtr binding = Bind(*animation, {0});
    AnimationControl control(*binding);
    control.Update(0.5f);
    EXPECT_EQ(control.GetLocalTime(), 0.0f);
    QsTransform sample;
    animation->SampleTracks(control.GetLocalTime(), &sample, nullptr);
    EXPECT_EQ(sample.m_translation.x, 7.0f);
    EXPECT_FALSE(std::isnan(sample.m_translation.x));
}

TEST(AnimKitAnimationTest, ControlWrapsAtTheSeamAndHonoursCycles)
{
    AnimationPtr animation = Slide(1.0f, {0.0f, 10.0f});
    BindingPtr binding = Bind(*animation, {0});
    struct Step
    {
        float dt;
        float time;
        int32_t overflows;
    };
    AnimationControl endless(*binding);
    // Reaching the end exactly already wraps: 0.25 + 0.75 gives time 0 and a second overflow. One
    // step may also cross the end more than once: 0 + 2.5 leaves 0.5 and adds two.
    const Step steps[] = {{0.75f, 0.75f, 0}, {0.5f, 0.25f, 1}, {0.75f, 0.0f, 2}, {2.5f, 0.5f, 4}};
    for (const Step& s : steps) {
        endless.Update(s.dt);
        EXPECT_NEAR(endless.GetLocalTime(), s.time, 1e-5f);
        EXPECT_EQ(endless.GetOverflowCount(), s.overflows);
    }

    AnimationControl twice(*binding);
    twice.SetMaxCycles(2);
    twice.SetPlaybackSpeed(2.0f);
    // At double speed 0.75 s advances 1.5, which is 0.5 into the second and last pass. The next
    // step would reach 1.5, so it stops at 1.0 instead of wrapping to 0, and further updates leave
    // it there.
    twice.Update(0.75f);
    EXPECT_NEAR(twice.GetLocalTime(), 0.5f, 1e-5f);
    twice.Update(0.5f);
    EXPECT_EQ(twice.GetLocalTime(), 1.0f) << "the second pass ends on the last key";
    twice.Update(0.5f);
    EXPECT_EQ(twice.GetLocalTime(), 1.0f);

    AnimationControl backwards(*binding);
    backwards.SetPlaybackSpeed(-1.0f);
    // Running backwards from 0 wraps to the end, 1 - 0.25 = 0.75, and is counted as an underflow.
    backwards.Update(0.25f);
    EXPECT_NEAR(backwards.GetLocalTime(), 0.75f, 1e-5f);
    EXPECT_EQ(backwards.GetUnderflowCount(), 1);
}

TEST(AnimKitAnimationTest, RootMotionOverOnePassSumsToTheExtractedMotion)
{
    // Forward 4 units with a quarter turn over the pass, unevenly keyed.
    AnimationPtr animation(Animation::Create(1.0f, 3, 1, 0, true));
    // The middle key lies off the straight line and has turned only 0.3 of about 1.57 radians, so
    // the motion is uneven and its parts cannot be found by scaling the total.
    QsTransform middle = At(1.0f, 0.0f, 0.5f);
    middle.m_rotation = FromAxisAngle(V(0, 1, 0), 0.3f);
    QsTransform last = At(4.0f);
    last.m_rotation = FromAxisAngle(V(0, 1, 0), 1.5707964f);
    animation->SetReferenceFrameKey(0, At(0.0f));
    animation->SetReferenceFrameKey(1, middle);
    animation->SetReferenceFrameKey(2, last);
    BindingPtr binding = Bind(*animation, {0});

    for (float start : {0.0f, 0.3f}) {
        AnimationControl control(*binding);
        control.SetLocalTime(start);
        QsTransform sum;
        // Thirty steps of 1/30 s make one whole pass. Starting at 0.3, the steps cross the end of
        // the animation on the way.
        const float dt = 1.0f / 30.0f;
        for (int i = 0; i < 30; ++i) {
            // The delta looks ahead from the control's present time, so it must be read before
            // Update moves that time. Each delta is relative to the frame reached so far and is
            // therefore multiplied on the right.
            sum = QsTransform::Multiply(sum, control.GetFutureDeltaReferenceFrame(dt));
            control.Update(dt);
        }
        // One whole pass from any phase moves as far as the pass does.
        const QsTransform expected =
            QsTransform::Multiply(QsTransform::MultiplyInverseLeft(animation->GetReferenceFrame(start), last),
                                  animation->GetReferenceFrame(start));
        // The expected motion is the rest of the pass, from start to the last key, followed by the
        // part from the first key to start. For start 0 this is just the last key.
        EXPECT_NEAR(sum.m_translation.x, expected.m_translation.x, 1e-3f) << "start " << start;
        EXPECT_NEAR(sum.m_translation.z, expected.m_translation.z, 1e-3f) << "start " << start;
        // A quaternion and its negative are the same rotation, so the absolute value of the dot
        // product is compared.
        EXPECT_NEAR(std::fabs(Dot(sum.m_rotation, expected.m_rotation)), 1.0f, 1e-4f);
        if (start == 0.0f) {
            EXPECT_NEAR(sum.m_translation.x, 4.0f, 1e-3f);
            EXPECT_NEAR(std::fabs(Dot(sum.m_rotation, last.m_rotation)), 1.0f, 1e-5f);
        }
    }
}

TEST(AnimKitAnimationTest, DeltaAcrossTheEndComposesWholePasses)
{
    AnimationPtr animation = Slide(1.0f, {0.0f, 2.0f}, true);
    struct Case
    {
        float from;
        float to;
        int32_t loops;
        float x;
    };
    // The motion at time t is 2t and each loop adds 2, so the result is 2 * (to - from) + 2 *
    // loops. From 0.75 to 0.25 with 3 loops that is -1 + 6 = 5; with no loop it is simply the way
    // back, -1.
    const Case cases[] = {{0.25f, 0.75f, 0, 1.0f},
                          {0.75f, 0.25f, 1, 1.0f},
                          {0.75f, 0.25f, 3, 5.0f},
                          {0.25f, 0.75f, -1, -1.0f},
                          {0.75f, 0.25f, 0, -1.0f}};
    for (const Case& c : cases) {
        const QsTransform delta = animation->GetDeltaReferenceFrame(c.from, c.to, c.loops);
        EXPECT_NEAR(delta.m_translation.x, c.x, 1e-5f) << c.from << " to " << c.to << " loops " << c.loops;
    }
}

// Two bones, each a root; bone 1's reference pose at x = 100.
Skeleton* TwoRoots()
{
    // The caller holds a reference to the new skeleton and must give it up with RemoveReference.
    Skeleton* skeleton = Skeleton::Create(2, 1);
    skeleton->SetReferencePose(1, At(100.0f));
    skeleton->SetReferenceFloat(0, 50.0f);
    return skeleton;
}

TEST(AnimKitAnimatedSkeletonTest, MixesControlsByWeightWithTheReferencePoseBelowTheThreshold)
{
    Skeleton* skeleton = TwoRoots();
    AnimationPtr walk = Slide(1.0f, {10.0f, 10.0f});
    AnimationPtr run = Slide(1.0f, {20.0f, 20.0f});
    BindingPtr walkBinding = Bind(*walk, {0});
    // Only the walk animation feeds the float slot, so the weight of run never changes it: the
    // slot stays 10 where x becomes 15 or 17.5.
    walkBinding->SetFloatTrackSlot(0, 0);
    BindingPtr runBinding = Bind(*run, {0});
    AnimationControl walkControl(*walkBinding);
    AnimationControl runControl(*runBinding);
    {
        // This scope ends the animated skeleton and the pose before the skeleton's reference is
        // given up below.
        AnimatedSkeleton animated(*skeleton);
        animated.SetReferencePoseWeightThreshold(0.05f);
        ASSERT_TRUE(animated.AddAnimationControl(&walkControl));
        ASSERT_TRUE(animated.AddAnimationControl(&runControl));
        EXPECT_FALSE(animated.AddAnimationControl(&runControl)) << "a control is added once";
        Pose pose(*skeleton);

        struct Case
        {
            float walkWeight;
            float runWeight;
            uint8_t runTrackWeight;
            float x;
            float slot;
        };
        // Weights are divided by their sum: 0.25 * 10 + 0.75 * 20 = 17.5. A sum below the
        // threshold of 0.05 is filled up with the reference pose, so 0.02 counts for 0.4 and the
        // slot becomes 4 + 30 = 34. With no weight at all only the reference pose is left.
        const Case cases[] = {
            {1.0f, 1.0f, 255, 15.0f, 10.0f},
            {0.25f, 0.75f, 255, 17.5f, 10.0f},
            {1.0f, 1.0f, 0, 10.0f, 10.0f}, // a silenced track does not count
            {0.02f, 0.0f, 255, 10.0f * 0.4f + 0.0f * 0.6f, 10.0f * 0.4f + 50.0f * 0.6f}, // reference makes up 0.03
            {0.0f, 0.0f, 255, 0.0f, 50.0f},
        };
        for (const Case& c : cases) {
            walkControl.SetMasterWeight(c.walkWeight);
            runControl.SetMasterWeight(c.runWeight);
            runControl.SetTransformTrackWeight(0, c.runTrackWeight);
            animated.SampleAndCombineAnimations(pose);
            EXPECT_NEAR(pose.GetBoneLocalSpace(0).m_translation.x, c.x, 1e-4f) << c.walkWeight << " " << c.runWeight;
            EXPECT_NEAR(pose.GetFloatSlotValues()[0], c.slot, 1e-4f);
            EXPECT_NEAR(pose.GetBoneLocalSpace(1).m_translation.x, 100.0f, 1e-4f) << "no track: reference pose";
        }

        // A locked translation stays the reference one.
        skeleton->SetTranslationLocked(0, true);
        // The last case left both weights at 0, which gives x = 0 without any lock. With walk at
        // full weight x would be 10, so the 0 below can come only from the lock.
        walkControl.SetMasterWeight(1.0f);
        animated.SampleAndCombineAnimations(pose);
        EXPECT_EQ(pose.GetBoneLocalSpace(0).m_translation.x, 0.0f);
        skeleton->SetTranslationLocked(0, false);
    }
    skeleton->RemoveReference();
}

TEST(AnimKitAnimatedSkeletonTest, AdditiveControlsApplyOnTopOfTheMix)
{
    Skeleton* skeleton = TwoRoots();
    AnimationPtr base = Slide(1.0f, {10.0f, 10.0f});
    // A single key holds the same pose at every time, so only the weight decides the result: at
    // 0.5 the 4 units become 2 and the turn of 0.5 radians becomes 0.25.
    AnimationPtr lean(Animation::Create(1.0f, 1, 1, 0, false));
    lean->AccessTransformKeys(0)[0].m_translation = V(0, 4, 0);
    lean->AccessTransformKeys(0)[0].m_rotation = FromAxisAngle(V(0, 0, 1), 0.5f);
    BindingPtr baseBinding = Bind(*base, {0});
    BindingPtr leanBinding = Bind(*lean, {0}, BlendHint::Additive);
    AnimationControl baseControl(*baseBinding);
    AnimationControl leanControl(*leanBinding);
    leanControl.SetMasterWeight(0.5f);
    {
        AnimatedSkeleton animated(*skeleton);
        // The additive control is added first, to show that it is applied on top of the mix
        // whatever the order of adding.
        animated.AddAnimationControl(&leanControl);
        animated.AddAnimationControl(&baseControl);
        Pose pose(*skeleton);
        animated.SampleAndCombineAnimations(pose);
        const QsTransform& bone = pose.GetBoneLocalSpace(0);
        EXPECT_NEAR(bone.m_translation.x, 10.0f, 1e-5f) << "the additive control takes no share of the mix";
        EXPECT_NEAR(bone.m_translation.y, 2.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(Dot(bone.m_rotation, FromAxisAngle(V(0, 0, 1), 0.25f))), 1.0f, 1e-4f);
    }
    skeleton->RemoveReference();
}

TEST(AnimKitAnimatedSkeletonTest, DeltaFrameAveragesTheControlsByMasterWeight)
{
    Skeleton* skeleton = TwoRoots();
    AnimationPtr slow = Slide(1.0f, {0.0f, 1.0f}, true);
    AnimationPtr fast = Slide(1.0f, {0.0f, 3.0f}, true);
    BindingPtr slowBinding = Bind(*slow, {0});
    BindingPtr fastBinding = Bind(*fast, {0});
    AnimationControl slowControl(*slowBinding);
    AnimationControl fastControl(*fastBinding);
    slowControl.SetMasterWeight(0.75f);
    fastControl.SetMasterWeight(0.25f);
    {
        AnimatedSkeleton animated(*skeleton);
        EXPECT_NEAR(animated.GetDeltaReferenceFrame(0.5f).m_translation.x, 0.0f, 1e-6f) << "no control: identity";
        animated.AddAnimationControl(&slowControl);
        animated.AddAnimationControl(&fastControl);
        // Half a second moves slow by 0.5 and fast by 1.5, which weighted gives 0.375 + 0.375 =
        // 0.75. Asking does not advance the controls; StepDeltaTime does that afterwards.
        EXPECT_NEAR(animated.GetDeltaReferenceFrame(0.5f).m_translation.x, 0.75f * 0.5f + 0.25f * 1.5f, 1e-5f);
        animated.StepDeltaTime(0.5f);
        EXPECT_NEAR(slowControl.GetLocalTime(), 0.5f, 1e-6f);
        EXPECT_TRUE(animated.RemoveAnimationControl(&slowControl));
        // Removing a control that is no longer there returns false and leaves the other in place.
        EXPECT_FALSE(animated.RemoveAnimationControl(&slowControl));
        EXPECT_EQ(animated.GetNumAnimationControls(), 1);
    }
    skeleton->RemoveReference();
}

} // namespace
