#pragma once

#include "platform/anim/Math.h"

#include <cstdint>

namespace platform::anim {

class AnimationControl;
class Pose;
class Skeleton;

// Mixes the animation controls that play on one skeleton into a pose. Per bone the normal
// controls are averaged by their weights (master weight x track weight / 255); where the
// weights add up to less than the reference-pose threshold the reference pose makes up the
// difference; additive controls are then applied on top. Bones with locked translations
// keep their reference translation.
class AnimatedSkeleton {
public:
    static constexpr int32_t MaxControls = 16;
    static constexpr float DefaultReferencePoseWeightThreshold = 0.0f;

    // The skeleton must outlive this object. IsValid is false when memory ran out.
    explicit AnimatedSkeleton(const Skeleton& skeleton);
    ~AnimatedSkeleton();
    AnimatedSkeleton(const AnimatedSkeleton&) = delete;
    AnimatedSkeleton& operator=(const AnimatedSkeleton&) = delete;

    bool IsValid() const { return m_accumulators != nullptr; }
    const Skeleton& GetSkeleton() const { return *m_skeleton; }

    // The control is not owned. False when it is there already, MaxControls are there, or
    // its sample buffer cannot grow.
    bool AddAnimationControl(AnimationControl* control);
    // False when the control is not there.
    bool RemoveAnimationControl(AnimationControl* control);
    int32_t GetNumAnimationControls() const { return m_controlCount; }
    AnimationControl* GetAnimationControl(int32_t i) const { return m_controls[i]; }

    float GetReferencePoseWeightThreshold() const { return m_referencePoseWeightThreshold; }
    void SetReferencePoseWeightThreshold(float threshold) { m_referencePoseWeightThreshold = threshold; }

    // Steps every control by dt.
    void StepDeltaTime(float dt);
    // Samples every control at its local time and writes the mix into the pose's local
    // transforms and float slots (a pose of this skeleton).
    void SampleAndCombineAnimations(Pose& pose);
    // The root motion of the next dt: the controls' extracted-motion deltas averaged by
    // their master weights (rotations with the sign rule, normalised); identity when no
    // control with extracted motion has weight.
    QsTransform GetDeltaReferenceFrame(float dt) const;

private:
    const Skeleton* m_skeleton;
    AnimationControl* m_controls[MaxControls] = {};
    int32_t m_controlCount = 0;
    float m_referencePoseWeightThreshold = DefaultReferencePoseWeightThreshold;
    // Per bone and slot sums of the normal controls.
    QsTransform* m_accumulators = nullptr;
    float* m_weights = nullptr;
    float* m_floatSums = nullptr;
    float* m_floatWeights = nullptr;
    // One control's sampled tracks.
    QsTransform* m_samples = nullptr;
    float* m_floatSamples = nullptr;
    int32_t m_sampleCapacity = 0;
    int32_t m_floatSampleCapacity = 0;
};

} // namespace platform::anim
