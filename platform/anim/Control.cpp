/*
 * Steps the local time of one bound animation and works out the root motion such a step would
 * cover. Advance does the arithmetic without changing the control: Update stores its time and adds
 * its wraps to the running counts, while GetFutureDeltaReferenceFrame only turns them into a
 * motion. To match a step, the motion therefore has to be asked for before Update, with the same
 * dt.
 */
#include "platform/anim/Control.h"

#include "platform/anim/Animation.h"

#include <cmath>
#include <cstring>
#include <new>

namespace platform::anim {

// Keeps a pointer to the binding and takes no reference, so the binding must outlive the control.
AnimationControl::AnimationControl(const AnimationBinding& binding) : m_binding(&binding)
{
    const int32_t tracks = binding.GetTransformTrackCount();
    const int32_t floats = binding.GetFloatTrackCount();
    m_trackWeights = new (std::nothrow) uint8_t[tracks > 0 ? tracks : 1];
    m_floatWeights = new (std::nothrow) uint8_t[floats > 0 ? floats : 1];
    if (m_trackWeights != nullptr)
        std::memset(m_trackWeights, FullTrackWeight, static_cast<size_t>(tracks > 0 ? tracks : 1));
    if (m_floatWeights != nullptr)
        std::memset(m_floatWeights, FullTrackWeight, static_cast<size_t>(floats > 0 ? floats : 1));
}

AnimationControl::~AnimationControl()
{
    delete[] m_trackWeights;
    delete[] m_floatWeights;
}

float AnimationControl::GetDuration() const
{
    return m_binding->GetAnimation()->GetDuration();
}

int32_t AnimationControl::GetTransformTrackCount() const
{
    return m_binding->GetTransformTrackCount();
}

void AnimationControl::SetAllTransformTrackWeights(uint8_t weight)
{
    if (m_trackWeights != nullptr)
        std::memset(m_trackWeights, weight, static_cast<size_t>(GetTransformTrackCount()));
}

namespace {

// Whole multiples of the duration in a span, kept within int range.
int32_t WholePasses(float span, float duration)
{
    // The cap comes before the cast because converting a float beyond int range is undefined.
    const float passes = std::floor(span / duration);
    return passes > 1.0e6f ? 1000000 : static_cast<int32_t>(passes);
}

} // namespace

float AnimationControl::Advance(float delta, int32_t& overflows, int32_t& underflows) const
{
    overflows = underflows = 0;
    const float duration = GetDuration();
    // Written as a negation so that a NaN duration also stops here, before the divisions.
    if (!(duration > 0.0f))
        return 0.0f;
    float time = m_localTime + delta;
    if (time >= duration) {
        // With duration 2, local time 1.5 and delta 3, time is 4.5: two wraps, landing at 0.5.
        overflows = WholePasses(time, duration);
        if (m_maxCycles != UnlimitedCycles && m_overflowCount + overflows >= m_maxCycles) {
            // Counts only the passes still left, so the total stops at the limit. Once there,
            // further forward steps add 0 and keep returning the duration.
            overflows = m_maxCycles - m_overflowCount > 0 ? m_maxCycles - m_overflowCount : 0;
            return duration;
        }
        time -= static_cast<float>(overflows) * duration;
        if (time >= duration || time < 0.0f)
            time = 0.0f;
    } else if (time < 0.0f) {
        underflows = WholePasses(-time, duration) + 1;
        if (m_maxCycles != UnlimitedCycles && m_underflowCount + underflows >= m_maxCycles) {
            underflows = m_maxCycles - m_underflowCount > 0 ? m_maxCycles - m_underflowCount : 0;
            return 0.0f;
        }
        time += static_cast<float>(underflows) * duration;
        if (time >= duration || time < 0.0f)
            time = 0.0f;
    }
    return time;
}

void AnimationControl::Update(float dt)
{
    int32_t overflows = 0;
    int32_t underflows = 0;
    // Advance tests the cycle limit against the old counts, so they are raised only afterwards.
    m_localTime = Advance(dt * m_playbackSpeed, overflows, underflows);
    m_overflowCount += overflows;
    m_underflowCount += underflows;
}

QsTransform AnimationControl::GetFutureDeltaReferenceFrame(float dt) const
{
    const Animation& animation = *m_binding->GetAnimation();
    if (!animation.HasExtractedMotion())
        return QsTransform::Identity();
    int32_t overflows = 0;
    int32_t underflows = 0;
    const float end = Advance(dt * m_playbackSpeed, overflows, underflows);
    // A step that stops on the final end (or start) does not pass it.
    const float duration = animation.GetDuration();
    // Without the limit Advance lands below the duration, so equality means the cycle limit
    // stopped it. From 1.5 to a final end at 2, the motion is that stretch with no loop added.
    if (overflows > 0 && end == duration)
        --overflows;
    // An ordinary wrap can also land on 0, so the limit itself is tested again here.
    if (underflows > 0 && end == 0.0f && m_maxCycles != UnlimitedCycles && m_underflowCount + underflows >= m_maxCycles)
        --underflows;
    // SetLocalTime accepts any value, so the start is brought into the animation's range.
    const float start = m_localTime < 0.0f ? 0.0f : (m_localTime > duration ? duration : m_localTime);
    return animation.GetDeltaReferenceFrame(start, end, overflows - underflows);
}

} // namespace platform::anim
