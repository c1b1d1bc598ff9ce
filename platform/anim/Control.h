#pragma once

#include "platform/anim/Math.h"

#include <cstdint>

namespace platform::anim {

class AnimationBinding;

// Plays one bound animation: a local time that steps by dt x playback speed and wraps at
// the duration, a master weight, a cycle limit, and a weight per track (0 none .. 255 full).
class AnimationControl {
public:
    static constexpr int32_t UnlimitedCycles = -1;
    static constexpr uint8_t FullTrackWeight = 255;

    // Local time 0, master weight 1, speed 1, unlimited cycles, every track weight full.
    // IsValid is false when memory ran out.
    explicit AnimationControl(const AnimationBinding& binding);
    ~AnimationControl();
    AnimationControl(const AnimationControl&) = delete;
    AnimationControl& operator=(const AnimationControl&) = delete;

    bool IsValid() const { return m_trackWeights != nullptr && m_floatWeights != nullptr; }
    const AnimationBinding& GetBinding() const { return *m_binding; }
    float GetDuration() const;

    float GetLocalTime() const { return m_localTime; }
    void SetLocalTime(float time) { m_localTime = time; }
    float GetMasterWeight() const { return m_masterWeight; }
    void SetMasterWeight(float weight) { m_masterWeight = weight; }
    float GetPlaybackSpeed() const { return m_playbackSpeed; }
    void SetPlaybackSpeed(float speed) { m_playbackSpeed = speed; }
    // Passes to play (UnlimitedCycles: endless); the time stops at the end (or the start,
    // backwards) once they are done.
    int32_t GetMaxCycles() const { return m_maxCycles; }
    void SetMaxCycles(int32_t cycles) { m_maxCycles = cycles; }
    // Ends passed going forwards and starts passed going backwards.
    int32_t GetOverflowCount() const { return m_overflowCount; }
    int32_t GetUnderflowCount() const { return m_underflowCount; }

    int32_t GetTransformTrackCount() const;
    uint8_t GetTransformTrackWeight(int32_t track) const { return m_trackWeights[track]; }
    void SetTransformTrackWeight(int32_t track, uint8_t weight) { m_trackWeights[track] = weight; }
    const uint8_t* GetTransformTrackWeights() const { return m_trackWeights; }
    void SetAllTransformTrackWeights(uint8_t weight);
    uint8_t GetFloatTrackWeight(int32_t track) const { return m_floatWeights[track]; }
    void SetFloatTrackWeight(int32_t track, uint8_t weight) { m_floatWeights[track] = weight; }

    // Advances the local time by dt x playback speed. A zero-length animation stays at 0.
    void Update(float dt);
    // The extracted motion that Update(dt) would pass over, without stepping.
    QsTransform GetFutureDeltaReferenceFrame(float dt) const;

private:
    // Where a step of delta seconds from the local time lands, and the wraps on the way.
    float Advance(float delta, int32_t& overflows, int32_t& underflows) const;

    const AnimationBinding* m_binding;
    float m_localTime = 0.0f;
    float m_masterWeight = 1.0f;
    float m_playbackSpeed = 1.0f;
    int32_t m_maxCycles = UnlimitedCycles;
    int32_t m_overflowCount = 0;
    int32_t m_underflowCount = 0;
    uint8_t* m_trackWeights = nullptr;
    uint8_t* m_floatWeights = nullptr;
};

} // namespace platform::anim
