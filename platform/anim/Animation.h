#pragma once

#include "platform/anim/Math.h"

#include <cstdint>

namespace platform::anim {

// An uncompressed animation: frameCount keys per track spread evenly over the duration,
// transform tracks and float tracks, and optionally the extracted motion (the root's
// reference frame per frame, from which each update's root motion is taken).
class Animation {
public:
    static constexpr int32_t MaxTracks = 0x7FFF;

    // Keys start as identities (transforms) and 0 (floats). Null when a count is out of
    // range, the duration is negative or not finite, or memory runs out.
    static Animation* Create(float duration, int32_t frameCount, int32_t transformTrackCount, int32_t floatTrackCount,
                             bool hasExtractedMotion);
    ~Animation();
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    float GetDuration() const { return m_duration; }
    int32_t GetFrameCount() const { return m_frameCount; }
    int32_t GetTransformTrackCount() const { return m_transformTrackCount; }
    int32_t GetFloatTrackCount() const { return m_floatTrackCount; }
    bool HasExtractedMotion() const { return m_motion != nullptr; }

    // The keys of one frame: one per track.
    QsTransform* AccessTransformKeys(int32_t frame) { return m_transformKeys + Offset(frame, m_transformTrackCount); }
    float* AccessFloatKeys(int32_t frame) { return m_floatKeys + Offset(frame, m_floatTrackCount); }
    // The extracted motion's reference frame at a key (none without extracted motion).
    void SetReferenceFrameKey(int32_t frame, const QsTransform& t) { m_motion[frame] = t; }

    // Every track at the time, clamped to [0, duration]: translations and scales lerped,
    // rotations Nlerp between the two nearest keys. Null outputs are skipped.
    void SampleTracks(float time, QsTransform* transformsOut, float* floatsOut) const;

    // The extracted motion's reference frame at the time (clamped); identity without motion.
    QsTransform GetReferenceFrame(float time) const;
    // The root motion from time to nextTime, both inside [0, duration], passing the end
    // loops times (negative: the start, playing backwards) in between: the transform D with
    // frame(nextTime) = frame(time) D when loops is 0.
    QsTransform GetDeltaReferenceFrame(float time, float nextTime, int32_t loops) const;

private:
    Animation() = default;
    static int64_t Offset(int32_t frame, int32_t tracks) { return static_cast<int64_t>(frame) * tracks; }
    // The key pair around the time and the fraction between them.
    void FindKeys(float time, int32_t& first, int32_t& second, float& fraction) const;

    float m_duration = 0.0f;
    int32_t m_frameCount = 0;
    int32_t m_transformTrackCount = 0;
    int32_t m_floatTrackCount = 0;
    QsTransform* m_transformKeys = nullptr;
    float* m_floatKeys = nullptr;
    QsTransform* m_motion = nullptr;
};

// How a binding's animation combines with others.
enum class BlendHint : int32_t {
    Normal = 0,
    Additive = 1, // the tracks hold changes that are applied on top of the other controls
};

// An animation bound to a skeleton: per transform track the bone it drives and per float
// track the slot it drives (-1: none).
class AnimationBinding {
public:
    // All tracks unbound. Null when memory runs out.
    static AnimationBinding* Create(const Animation* animation, BlendHint blendHint);
    ~AnimationBinding();
    AnimationBinding(const AnimationBinding&) = delete;
    AnimationBinding& operator=(const AnimationBinding&) = delete;

    const Animation* GetAnimation() const { return m_animation; }
    BlendHint GetBlendHint() const { return m_blendHint; }
    int32_t GetTransformTrackCount() const { return m_animation->GetTransformTrackCount(); }
    int32_t GetFloatTrackCount() const { return m_animation->GetFloatTrackCount(); }
    int16_t GetTransformTrackBone(int32_t track) const { return m_trackToBone[track]; }
    const int16_t* GetTransformTrackBones() const { return m_trackToBone; }
    void SetTransformTrackBone(int32_t track, int16_t bone) { m_trackToBone[track] = bone; }
    int16_t GetFloatTrackSlot(int32_t track) const { return m_floatTrackToSlot[track]; }
    void SetFloatTrackSlot(int32_t track, int16_t slot) { m_floatTrackToSlot[track] = slot; }
    // The first transform track that drives the bone, -1 when none does.
    int32_t FindTrackForBone(int32_t bone) const;

private:
    AnimationBinding() = default;

    const Animation* m_animation = nullptr;
    BlendHint m_blendHint = BlendHint::Normal;
    int16_t* m_trackToBone = nullptr;
    int16_t* m_floatTrackToSlot = nullptr;
};

} // namespace platform::anim
