/*
 * Stores keyframes in flat arrays, one frame's tracks after another, and reads them back by
 * blending the two keys around a time. FindKeys turns a time into a key pair and a fraction, and
 * track sampling and the extracted motion both rely on it. Root motion over a step is built from
 * such reference frames, with whole passes composed in when playback wrapped. A binding adds a
 * table from tracks to bones and slots and points at an animation that it does not own.
 */
#include "platform/anim/Animation.h"

#include <new>

namespace platform::anim {

namespace {

// Whole passes composed one by one; more than this many in one step are not told apart.
constexpr int32_t MaxComposedLoops = 64;

} // namespace

Animation* Animation::Create(float duration, int32_t frameCount, int32_t transformTrackCount, int32_t floatTrackCount,
                             bool hasExtractedMotion)
{
    // Written as a negation so that a duration that is not a number fails too; the upper limit
    // shuts out infinity. The limits on frames and tracks keep the array sizes computed below
    // within 64 bits, though they can exceed 32.
    if (!(duration >= 0.0f) || duration > 3.0e38f || frameCount < 1 || frameCount > 0x100000 ||
        transformTrackCount < 0 || transformTrackCount > MaxTracks || floatTrackCount < 0 ||
        floatTrackCount > MaxTracks)
        return nullptr;
    auto* animation = new (std::nothrow) Animation();
    if (animation == nullptr)
        return nullptr;
    animation->m_duration = duration;
    animation->m_frameCount = frameCount;
    animation->m_transformTrackCount = transformTrackCount;
    animation->m_floatTrackCount = floatTrackCount;
    const int64_t transforms = Offset(frameCount, transformTrackCount);
    const int64_t floats = Offset(frameCount, floatTrackCount);
    // An empty array still gets one element, so a null pointer below can only mean that memory ran
    // out.
    animation->m_transformKeys = new (std::nothrow) QsTransform[transforms > 0 ? transforms : 1];
    animation->m_floatKeys = new (std::nothrow) float[floats > 0 ? floats : 1]();
    if (hasExtractedMotion)
        animation->m_motion = new (std::nothrow) QsTransform[frameCount];
    if (animation->m_transformKeys == nullptr || animation->m_floatKeys == nullptr ||
        (hasExtractedMotion && animation->m_motion == nullptr)) {
        // The members start as null, so the destructor can free an animation that was only partly
        // built.
        delete animation;
        return nullptr;
    }
    return animation;
}

Animation::~Animation()
{
    delete[] m_transformKeys;
    delete[] m_floatKeys;
    delete[] m_motion;
}

// Keys sit at equal distances, the first at 0 and the last at the duration. With 5 frames over 2
// seconds, time 1.25 gives position 2.5: keys 2 and 3 with fraction 0.5.
void Animation::FindKeys(float time, int32_t& first, int32_t& second, float& fraction) const
{
    first = second = 0;
    fraction = 0.0f;
    // With a single key or no duration there is nothing to blend, and the division below would
    // fail at duration 0.
    if (m_frameCount < 2 || !(m_duration > 0.0f))
        return;
    const float clamped = time < 0.0f ? 0.0f : (time > m_duration ? m_duration : time);
    const float position = clamped / m_duration * static_cast<float>(m_frameCount - 1);
    int32_t key = static_cast<int32_t>(position);
    // At the very end the position is the last key itself, which has no successor. In the example,
    // time 2 gives position 4, so keys 3 and 4 are used with fraction 1.
    if (key > m_frameCount - 2)
        key = m_frameCount - 2;
    first = key;
    second = key + 1;
    fraction = position - static_cast<float>(key);
    if (fraction > 1.0f)
        fraction = 1.0f;
}

void Animation::SampleTracks(float time, QsTransform* transformsOut, float* floatsOut) const
{
    int32_t first = 0;
    int32_t second = 0;
    float fraction = 0.0f;
    FindKeys(time, first, second, fraction);
    if (transformsOut != nullptr) {
        const QsTransform* a = m_transformKeys + Offset(first, m_transformTrackCount);
        const QsTransform* b = m_transformKeys + Offset(second, m_transformTrackCount);
        for (int32_t i = 0; i < m_transformTrackCount; ++i)
            transformsOut[i] = QsTransform::Blend(a[i], b[i], fraction);
    }
    if (floatsOut != nullptr) {
        const float* a = m_floatKeys + Offset(first, m_floatTrackCount);
        const float* b = m_floatKeys + Offset(second, m_floatTrackCount);
        for (int32_t i = 0; i < m_floatTrackCount; ++i)
            floatsOut[i] = a[i] + (b[i] - a[i]) * fraction;
    }
}

QsTransform Animation::GetReferenceFrame(float time) const
{
    if (m_motion == nullptr)
        return QsTransform::Identity();
    int32_t first = 0;
    int32_t second = 0;
    float fraction = 0.0f;
    FindKeys(time, first, second, fraction);
    return QsTransform::Blend(m_motion[first], m_motion[second], fraction);
}

// Deltas chain by multiplying on the right, since each one is relative to the frame where the one
// before ended.
QsTransform Animation::GetDeltaReferenceFrame(float time, float nextTime, int32_t loops) const
{
    if (m_motion == nullptr)
        return QsTransform::Identity();
    const QsTransform start = GetReferenceFrame(time);
    const QsTransform end = GetReferenceFrame(nextTime);
    if (loops == 0)
        return QsTransform::MultiplyInverseLeft(start, end);
    const QsTransform first = GetReferenceFrame(0.0f);
    const QsTransform last = GetReferenceFrame(m_duration);
    const QsTransform pass = QsTransform::MultiplyInverseLeft(first, last);
    // The limit bounds the work for a huge step, and it also keeps the negation of loops further
    // down from overflowing.
    if (loops > MaxComposedLoops)
        loops = MaxComposedLoops;
    if (loops < -MaxComposedLoops)
        loops = -MaxComposedLoops;
    // A forward wrap is the rest of the current pass, loops - 1 whole passes, then the part from
    // the start to nextTime. For a duration of 1, going from 0.8 to 0.3 with 2 loops covers 0.2, 1
    // and 0.3.
    if (loops > 0) {
        QsTransform delta = QsTransform::MultiplyInverseLeft(start, last);
        for (int32_t i = 1; i < loops; ++i)
            delta = QsTransform::Multiply(delta, pass);
        return QsTransform::Multiply(delta, QsTransform::MultiplyInverseLeft(first, end));
    }
    // Backwards the path mirrors this: down to the start, whole passes inverted, then from the end
    // down to nextTime.
    const QsTransform backPass = QsTransform::Inverse(pass);
    QsTransform delta = QsTransform::MultiplyInverseLeft(start, first);
    for (int32_t i = 1; i < -loops; ++i)
        delta = QsTransform::Multiply(delta, backPass);
    return QsTransform::Multiply(delta, QsTransform::MultiplyInverseLeft(last, end));
}

// The animation is only pointed at, so it must outlive the binding. The tables are sized by its
// track counts, which stay fixed after creation.
AnimationBinding* AnimationBinding::Create(const Animation* animation, BlendHint blendHint)
{
    if (animation == nullptr)
        return nullptr;
    auto* binding = new (std::nothrow) AnimationBinding();
    if (binding == nullptr)
        return nullptr;
    binding->m_animation = animation;
    binding->m_blendHint = blendHint;
    const int32_t tracks = animation->GetTransformTrackCount();
    const int32_t floats = animation->GetFloatTrackCount();
    binding->m_trackToBone = new (std::nothrow) int16_t[tracks > 0 ? tracks : 1];
    binding->m_floatTrackToSlot = new (std::nothrow) int16_t[floats > 0 ? floats : 1];
    if (binding->m_trackToBone == nullptr || binding->m_floatTrackToSlot == nullptr) {
        delete binding;
        return nullptr;
    }
    // new leaves these entries unset, so they are marked as unbound before the binding is handed
    // out.
    for (int32_t i = 0; i < tracks; ++i)
        binding->m_trackToBone[i] = -1;
    for (int32_t i = 0; i < floats; ++i)
        binding->m_floatTrackToSlot[i] = -1;
    return binding;
}

AnimationBinding::~AnimationBinding()
{
    delete[] m_trackToBone;
    delete[] m_floatTrackToSlot;
}

int32_t AnimationBinding::FindTrackForBone(int32_t bone) const
{
    // A linear search, so callers that need many bones do better to walk the track table once.
    for (int32_t i = 0; i < GetTransformTrackCount(); ++i)
        if (m_trackToBone[i] == bone)
            return i;
    return -1;
}

} // namespace platform::anim
