/*
 * Plays one animation asset as a leaf of the animation tree. Instantiate chooses the player by
 * what the asset holds, and Update moves it and counts the finished passes. The player's local
 * time runs on across passes, so the time within a pass is worked out from it and m_loopsDone;
 * code that changes one has to keep the other in step. Parameters come in as frames or seconds,
 * and the float calls fall back on the integer ones.
 */
#include "anim/AnimNode.h"

#include "anim/AnimAsset.h"
#include "anim/CameraTrackPlayer.h"
#include "anim/SkeletalAnimationPlayer.h"
#include "core/FieldReader.h"
#include "core/MathUtil.h"
#include "platform/anim/Animation.h"
#include "platform/anim/Control.h"

#include <algorithm>
#include <cstring>
#include <new>

void AnimNode::Read(FieldReader& reader, AnimTreeReadContext&)
{
    m_animation = reader.ReadAssetReference("Animation");
    reader.ReadInt("LoopCount", m_loopCount, 0);
}

void AnimNode::Instantiate(const AnimTreeInstantiationContext&)
{
    m_justReset = 1;
    m_clampAtEnd = 1;
    m_player = nullptr;
    // An asset has a binding or a track set, not both. With neither, or when memory runs out, the
    // player stays null and the duration is 0.
    if (const AnimBinding* binding = AnimAsset::GetBinding(m_animation))
        m_player = new (std::nothrow) SkeletalAnimationPlayer(*binding);
    else if (const AnimTrackSet* track = AnimAsset::GetTrackSet(m_animation))
        m_player = new (std::nothrow) CameraTrackPlayer(track);
    m_startTime = 0.0f;
    m_endTime = GetPlayerDuration();
    m_loopsDone = 0;
}

void AnimNode::Release()
{
    delete m_player;
    m_player = nullptr;
}

AnimationPlayer* AnimNode::GetPlayer()
{
    return m_player != nullptr ? m_player : &AnimationPlayer::GetNullPlayer();
}

float AnimNode::GetPlayerDuration() const
{
    return m_player != nullptr ? m_player->GetDuration() : 0.0f;
}

void AnimNode::Reset()
{
    m_justReset = 1;
    SetPlayerLocalTime(m_player, m_startTime);
    m_loopsDone = 0;
}

void AnimNode::Loop()
{
    // The time within the pass is read while m_loopsDone still counts; clearing the count first
    // would give the running total. Afterwards the current time is unchanged but the passes start
    // again from 0.
    SetPlayerLocalTime(m_player, GetCurrentTime());
    m_loopsDone = 0;
}

float AnimNode::GetCurrentTime()
{
    const float local = m_player != nullptr ? m_player->GetLocalTime() : 0.0f;
    // Takes the finished passes off the running local time. With a start of 1 s and an end of 3 s,
    // a local time of 3.5 s after one pass gives 1.5 s.
    return local - GetDuration() * static_cast<float>(m_loopsDone);
}

void AnimNode::OnAssetReloaded(const void* asset)
{
    if (asset == m_animation)
        m_loopsDone = 0;
}

bool AnimNode::SetInt(const char* name, int32_t value)
{
    if (IsParameter(name, "%startFrame")) {
        m_startTime = static_cast<float>(value) * AnimTreeFrameSeconds;
        return true;
    }
    if (IsParameter(name, "%endFrame")) {
        // The end can't lie past the player's duration; without a player that limit is 0.
        m_endTime = std::min(static_cast<float>(value) * AnimTreeFrameSeconds, GetPlayerDuration());
        return true;
    }
    if (IsParameter(name, "%clampAtEnd")) {
        m_clampAtEnd = static_cast<uint8_t>(value);
        return true;
    }
    return false;
}

bool AnimNode::SetFloat(const char* name, float value)
{
    if (IsParameter(name, "%startTime")) {
        m_startTime = value;
        return true;
    }
    if (IsParameter(name, "%endTime")) {
        m_endTime = std::min(value, GetPlayerDuration());
        return true;
    }
    // Other names go on as whole numbers, so 12.7 given to "%startFrame" sets frame 12.
    return SetInt(name, TruncateToInt32(value));
}

bool AnimNode::GetInt(const char* name, int32_t& out)
{
    if (IsParameter(name, "%startFrame")) {
        out = TruncateToInt32(m_startTime * AnimTreeFramesPerSecond);
        return true;
    }
    if (IsParameter(name, "%endFrame")) {
        out = TruncateToInt32(m_endTime * AnimTreeFramesPerSecond);
        return true;
    }
    return false;
}

bool AnimNode::GetFloat(const char* name, float& out)
{
    if (IsParameter(name, "%startTime")) {
        out = m_startTime;
        return true;
    }
    if (IsParameter(name, "%endTime")) {
        out = m_endTime;
        return true;
    }
    // An integer answer lands in the float's bits as it is.
    int32_t value = 0;
    if (!GetInt(name, value))
        return false;
    std::memcpy(&out, &value, sizeof(out));
    return true;
}

bool AnimNode::Update(float& step, AnimationPlayer*& out)
{
    float c = GetCurrentTime();
    bool crossed;
    if (step < 0.0f) {
        // Playing backwards straight after a reset begins at the end; from the start time the
        // first step would count as a finished pass at once.
        if (m_justReset != 0) {
            SetPlayerLocalTime(m_player, m_endTime);
            c = m_endTime;
        }
        crossed = m_startTime >= c + step;
    } else {
        crossed = c + step >= m_endTime;
    }
    const bool forward = step >= 0.0f;
    // The passes were used up in an earlier update, so the player is held still and the caller
    // sees a step of 0.
    if (m_loopCount != 0 && m_loopsDone == m_loopCount) {
        step = 0.0f;
    } else if (crossed) {
        ++m_loopsDone;
        // The last pass stops exactly on its edge: at 1.9 s with the end at 2 s, a step of 0.3 is
        // cut to 0.1. Earlier passes keep the full step, so the overshoot carries into the next
        // one.
        if (m_clampAtEnd != 0 && m_loopsDone == m_loopCount)
            step = forward ? m_endTime - c : m_startTime - c;
    }
    out = GetPlayer();
    // Worked out after the count went up, so the update that completes the last pass already
    // returns false.
    const bool finished = m_loopCount != 0 && m_loopsDone == m_loopCount;
    if (m_player != nullptr)
        m_player->Update(step);
    m_justReset = 0;
    return !finished;
}

void AnimNode::GetMotionDelta(float from, float to, AnimTreeTransform& out)
{
    // The cast below depends on this kind check. For other players out stays as the caller passed
    // it.
    if (m_player == nullptr || m_player->GetPlayerKind() != AnimationPlayer::KindSkeletal)
        return;
    const platform::anim::AnimationControl* control = static_cast<SkeletalAnimationPlayer*>(m_player)->GetBaseControl();
    if (control == nullptr)
        return;
    const platform::anim::Animation* animation = control->GetBinding().GetAnimation();
    const float duration = animation->GetDuration();
    // The limits are those of the whole animation, not the node's start and end times.
    from = std::clamp(from, 0.0f, duration);
    to = std::clamp(to, 0.0f, duration);
    out = animation->GetDeltaReferenceFrame(from, to, 0);
}
