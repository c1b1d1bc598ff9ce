/*
 * Blends the animation controls attached to a skeleton into local bone transforms and float slots,
 * and averages their root motion. Controls are attached first, which also sizes the sample
 * buffers; StepDeltaTime then updates them, and SampleAndCombineAnimations reads their local
 * times. The mix runs in passes whose order matters: weighted sums of the normal controls,
 * division by the total weight, additive changes on that result, and locked translations last. The
 * sums and samples live in scratch members that are reused from call to call, so two mixes on one
 * object must not run at the same time.
 */
#include "platform/anim/AnimatedSkeleton.h"

#include "platform/anim/Animation.h"
#include "platform/anim/Control.h"
#include "platform/anim/Pose.h"
#include "platform/anim/Skeleton.h"

#include <new>

namespace platform::anim {

namespace {

// Brings a track weight of 0 to 255 to the range 0 to 1: with a master weight of 0.5, a track
// weight of 255 counts as 0.5 and one of 51 as 0.1.
constexpr float TrackWeightScale = 1.0f / 255.0f;

// Grows a scratch buffer without keeping its contents. The new array is made before the old one is
// freed, so on failure the buffer and its capacity still match. A wanted count of 0 succeeds at
// once and may leave the buffer null.
template <typename T> bool GrowTo(T*& buffer, int32_t& capacity, int32_t wanted)
{
    if (wanted <= capacity)
        return true;
    T* grown = new (std::nothrow) T[wanted];
    if (grown == nullptr)
        return false;
    delete[] buffer;
    buffer = grown;
    capacity = wanted;
    return true;
}

} // namespace

AnimatedSkeleton::AnimatedSkeleton(const Skeleton& skeleton) : m_skeleton(&skeleton)
{
    // At least one element is asked for, so a skeleton without bones or float slots still gets
    // non-null arrays and counts as valid.
    const int32_t bones = skeleton.GetBoneCount() > 0 ? skeleton.GetBoneCount() : 1;
    const int32_t slots = skeleton.GetFloatSlotCount() > 0 ? skeleton.GetFloatSlotCount() : 1;
    m_accumulators = new (std::nothrow) QsTransform[bones];
    m_weights = new (std::nothrow) float[bones];
    m_floatSums = new (std::nothrow) float[slots];
    m_floatWeights = new (std::nothrow) float[slots];
    // IsValid looks at m_accumulators alone, so a failure of one of the other arrays is recorded
    // by dropping that one. The arrays that were made stay for the destructor to free.
    if (m_weights == nullptr || m_floatSums == nullptr || m_floatWeights == nullptr) {
        delete[] m_accumulators;
        m_accumulators = nullptr;
    }
}

AnimatedSkeleton::~AnimatedSkeleton()
{
    delete[] m_accumulators;
    delete[] m_weights;
    delete[] m_floatSums;
    delete[] m_floatWeights;
    delete[] m_samples;
    delete[] m_floatSamples;
}

bool AnimatedSkeleton::AddAnimationControl(AnimationControl* control)
{
    if (control == nullptr || m_controlCount >= MaxControls)
        return false;
    for (int32_t i = 0; i < m_controlCount; ++i)
        if (m_controls[i] == control)
            return false;
    // Both buffers are shared by the controls and fit the largest binding added so far. They grow
    // before the control is recorded, so a failure leaves the list as it was. SampleTracks writes
    // one entry per track without knowing the capacity, so this is what keeps its writes in
    // bounds.
    if (!GrowTo(m_samples, m_sampleCapacity, control->GetBinding().GetTransformTrackCount()) ||
        !GrowTo(m_floatSamples, m_floatSampleCapacity, control->GetBinding().GetFloatTrackCount()))
        return false;
    m_controls[m_controlCount++] = control;
    return true;
}

bool AnimatedSkeleton::RemoveAnimationControl(AnimationControl* control)
{
    for (int32_t i = 0; i < m_controlCount; ++i) {
        if (m_controls[i] == control) {
            // The later controls move down one place instead of the last one filling the gap,
            // because the order decides how additive rotations multiply up.
            for (int32_t j = i + 1; j < m_controlCount; ++j)
                m_controls[j - 1] = m_controls[j];
            m_controls[--m_controlCount] = nullptr;
            return true;
        }
    }
    return false;
}

void AnimatedSkeleton::StepDeltaTime(float dt)
{
    for (int32_t i = 0; i < m_controlCount; ++i)
        m_controls[i]->Update(dt);
}

void AnimatedSkeleton::SampleAndCombineAnimations(Pose& pose)
{
    if (!IsValid() || !pose.IsValid())
        return;
    // The smaller count of pose and skeleton bounds the loops, so neither the pose's arrays nor
    // the scratch arrays, which are sized by the skeleton, are overrun.
    const int32_t bones =
        pose.GetBoneCount() < m_skeleton->GetBoneCount() ? pose.GetBoneCount() : m_skeleton->GetBoneCount();
    const int32_t slots = pose.GetFloatSlotCount() < m_skeleton->GetFloatSlotCount() ? pose.GetFloatSlotCount()
                                                                                     : m_skeleton->GetFloatSlotCount();
    for (int32_t b = 0; b < bones; ++b) {
        m_accumulators[b] = QsTransform::Zero();
        m_weights[b] = 0.0f;
    }
    for (int32_t s = 0; s < slots; ++s)
        m_floatSums[s] = m_floatWeights[s] = 0.0f;

    for (int32_t c = 0; c < m_controlCount; ++c) {
        const AnimationControl& control = *m_controls[c];
        const AnimationBinding& binding = control.GetBinding();
        // Additive controls wait for the pass after the averaging. The negated comparison also
        // skips a weight that is not a number, which would otherwise spread into the sums.
        if (binding.GetBlendHint() == BlendHint::Additive || !(control.GetMasterWeight() > 0.0f))
            continue;
        // This overwrites the samples of the control before, so each control's tracks must be
        // added to the sums before the next one is sampled.
        binding.GetAnimation()->SampleTracks(control.GetLocalTime(), m_samples, m_floatSamples);
        const float master = control.GetMasterWeight() * TrackWeightScale;
        for (int32_t t = 0; t < binding.GetTransformTrackCount(); ++t) {
            const int32_t bone = binding.GetTransformTrackBone(t);
            const float weight = master * static_cast<float>(control.GetTransformTrackWeight(t));
            // An unbound track has bone -1 and is dropped here.
            if (bone < 0 || bone >= bones || !(weight > 0.0f))
                continue;
            m_accumulators[bone].AddWeighted(m_samples[t], weight);
            m_weights[bone] += weight;
        }
        for (int32_t t = 0; t < binding.GetFloatTrackCount(); ++t) {
            const int32_t slot = binding.GetFloatTrackSlot(t);
            const float weight = master * static_cast<float>(control.GetFloatTrackWeight(t));
            if (slot < 0 || slot >= slots || !(weight > 0.0f))
                continue;
            m_floatSums[slot] += m_floatSamples[t] * weight;
            m_floatWeights[slot] += weight;
        }
    }

    QsTransform* local = pose.AccessUnsyncedPoseLocalSpace();
    const float threshold = m_referencePoseWeightThreshold;
    for (int32_t b = 0; b < bones; ++b) {
        QsTransform& sum = m_accumulators[b];
        float weight = m_weights[b];
        // The reference pose fills the gap up to the threshold: with a threshold of 0.5 and a
        // weight of 0.2 it is added with 0.3, and the total becomes 0.5. At the default threshold
        // of 0 nothing is added.
        if (weight < threshold) {
            sum.AddWeighted(m_skeleton->GetReferencePose(b), threshold - weight);
            weight = threshold;
        }
        // No control drives this bone and the threshold asks for no fill, so the reference pose is
        // taken whole and the division by zero is avoided.
        if (!(weight > 0.0f)) {
            local[b] = m_skeleton->GetReferencePose(b);
            continue;
        }
        // Dividing by the total makes the result an average even when the weights do not add up to
        // 1: weights of 0.6 and 0.2 give 0.8, and the sum is multiplied by 1.25.
        const float inverse = 1.0f / weight;
        local[b].m_translation = Scale3(sum.m_translation, inverse);
        local[b].m_scale = {sum.m_scale.x * inverse, sum.m_scale.y * inverse, sum.m_scale.z * inverse,
                            sum.m_scale.w * inverse};
        // The rotation needs no division, as normalising removes any positive common factor.
        local[b].m_rotation = Normalize(sum.m_rotation);
    }
    float* floats = pose.AccessFloatSlotValues();
    // Float slots follow the same rule as the bones, with the skeleton's reference value as the
    // fill and as the fallback.
    for (int32_t s = 0; s < slots; ++s) {
        float sum = m_floatSums[s];
        float weight = m_floatWeights[s];
        if (weight < threshold) {
            sum += m_skeleton->GetReferenceFloat(s) * (threshold - weight);
            weight = threshold;
        }
        floats[s] = weight > 0.0f ? sum / weight : m_skeleton->GetReferenceFloat(s);
    }

    // Additive weights are not averaged: two controls at full weight both apply in full. They
    // build on the finished pose, so this pass cannot move ahead of the division.
    for (int32_t c = 0; c < m_controlCount; ++c) {
        const AnimationControl& control = *m_controls[c];
        const AnimationBinding& binding = control.GetBinding();
        if (binding.GetBlendHint() != BlendHint::Additive || !(control.GetMasterWeight() > 0.0f))
            continue;
        binding.GetAnimation()->SampleTracks(control.GetLocalTime(), m_samples, m_floatSamples);
        const float master = control.GetMasterWeight() * TrackWeightScale;
        for (int32_t t = 0; t < binding.GetTransformTrackCount(); ++t) {
            const int32_t bone = binding.GetTransformTrackBone(t);
            const float weight = master * static_cast<float>(control.GetTransformTrackWeight(t));
            if (bone < 0 || bone >= bones || !(weight > 0.0f))
                continue;
            const QsTransform& change = m_samples[t];
            QsTransform& out = local[bone];
            out.m_translation = Add3(out.m_translation, Scale3(change.m_translation, weight));
            // The weight first shortens the change by blending from the default quaternion, then
            // the change is multiplied on the right. Quaternion products depend on their order, so
            // several additive controls on one bone apply in the order they were added.
            out.m_rotation = Normalize(Multiply(out.m_rotation, Nlerp(Quaternion{}, change.m_rotation, weight)));
            // The scale change is a factor around 1: a change of 1.2 at weight 0.5 multiplies the
            // scale by 1.1, and one of 1 leaves it alone.
            out.m_scale.x *= 1.0f + (change.m_scale.x - 1.0f) * weight;
            out.m_scale.y *= 1.0f + (change.m_scale.y - 1.0f) * weight;
            out.m_scale.z *= 1.0f + (change.m_scale.z - 1.0f) * weight;
        }
        for (int32_t t = 0; t < binding.GetFloatTrackCount(); ++t) {
            const int32_t slot = binding.GetFloatTrackSlot(t);
            const float weight = master * static_cast<float>(control.GetFloatTrackWeight(t));
            if (slot >= 0 && slot < slots && weight > 0.0f)
                floats[slot] += m_floatSamples[t] * weight;
        }
    }
    // This comes last so that neither normal nor additive controls can shift a locked bone; its
    // rotation and scale keep the mix.
    for (int32_t b = 0; b < bones; ++b)
        if (m_skeleton->IsTranslationLocked(b))
            local[b].m_translation = m_skeleton->GetReferencePose(b).m_translation;
}

QsTransform AnimatedSkeleton::GetDeltaReferenceFrame(float dt) const
{
    QsTransform sum = QsTransform::Zero();
    float total = 0.0f;
    for (int32_t c = 0; c < m_controlCount; ++c) {
        const AnimationControl& control = *m_controls[c];
        // Only the master weight counts here; track weights and the reference-pose threshold play
        // no part in root motion.
        const float weight = control.GetMasterWeight();
        if (!(weight > 0.0f) || !control.GetBinding().GetAnimation()->HasExtractedMotion())
            continue;
        sum.AddWeighted(control.GetFutureDeltaReferenceFrame(dt), weight);
        total += weight;
    }
    if (!(total > 0.0f))
        return QsTransform::Identity();
    // Controls without motion were left out of the total, so they do not dilute the result: one
    // moving control at weight 0.25 still gives its full delta.
    const float inverse = 1.0f / total;
    sum.m_translation = Scale3(sum.m_translation, inverse);
    sum.m_scale = {sum.m_scale.x * inverse, sum.m_scale.y * inverse, sum.m_scale.z * inverse, sum.m_scale.w * inverse};
    sum.NormalizeRotation();
    return sum;
}

} // namespace platform::anim
