/*
 * Samples a track's channels into the slots laid out by CameraTrack, either as absolute values or
 * as the change since the last update. Both ways overwrite the same slots, so what a slot means
 * depends on which ran last. Advance keeps its interval in m_previousTime and m_localTime; Sample
 * touches neither.
 */
#include "anim/CameraTrackPlayer.h"

#include "anim/AnimTrackSet.h"
#include "anim/AnimTreeMath.h"
#include "anim/CameraTrack.h"
#include "core/Memory.h"

#include <cstring>
#include <new>

CameraTrackPlayer::CameraTrackPlayer(const AnimTrackSet* track)
{
    CameraTrack::LayoutChannels(track, *this);
}

CameraTrackPlayer::~CameraTrackPlayer()
{
    MemFree(m_values);
    MemFree(m_valueBlock);
}

AnimationPlayer* CameraTrackPlayer::Clone()
{
    // The clone starts at time 0 with zeroed slots; play position, layer weight and flags are not
    // carried over.
    return new (std::nothrow) CameraTrackPlayer(m_track);
}

float CameraTrackPlayer::GetLength() const
{
    if (m_track == nullptr || m_track->m_channels.GetSize() == 0)
        return 0.0f;
    const AnimChannel* first = m_track->m_channels[0];
    if (first->m_kind < AnimChannel::KindFloat || first->m_kind > AnimChannel::KindTransform || first->m_keyCount <= 0)
        return 0.0f;
    // The first channel alone sets the length: keys from 0.5 to 2.5 seconds give 2.0.
    return first->m_times[first->m_keyCount - 1] - first->m_times[0];
}

void CameraTrackPlayer::Sample(CameraTrackPlayer& player, float time)
{
    for (int32_t i = 0; i < player.m_channelCount; ++i) {
        const AnimChannel* channel = player.m_track->m_channels[i];
        void* slot = player.m_values[i];
        // Other kinds have a null slot and stop here, so the last branch below sees only the two
        // vector kinds.
        if (slot == nullptr || channel->m_keyCount <= 0)
            continue;
        if (channel->m_kind == AnimChannel::KindFloat) {
            *static_cast<float*>(slot) = AnimChannel::SampleFloat(channel, time);
        } else if (channel->m_kind == AnimChannel::KindTransform) {
            const Matrix m = AnimChannel::SampleMatrix(channel, time);
            std::memcpy(slot, &m, sizeof(m));
        } else {
            const Vector v = AnimChannel::SampleVector(channel, time);
            std::memcpy(slot, &v, sizeof(v));
        }
    }
}

void CameraTrackPlayer::Advance(float dt)
{
    const float length = GetLength();
    float now = m_localTime + dt;
    // With a length of 2.0, a time of 1.9 plus a step of 0.3 becomes 0.2. A length of 0 takes
    // nothing off, so the time just grows.
    if (now >= length)
        now -= length;
    m_localTime = now;
    const float before = m_previousTime;
    for (int32_t i = 0; i < m_channelCount; ++i) {
        const AnimChannel* channel = m_track->m_channels[i];
        void* slot = m_values[i];
        if (slot == nullptr || channel->m_keyCount <= 0)
            continue;
        if (channel->m_kind == AnimChannel::KindFloat) {
            *static_cast<float*>(slot) =
                AnimChannel::SampleFloat(channel, now) - AnimChannel::SampleFloat(channel, before);
        } else if (channel->m_kind == AnimChannel::KindTransform) {
            Matrix change;
            // The change is new x inverse(old), so the change times the old matrix gives the new
            // one.
            Matrix::Multiply(change, AnimChannel::SampleMatrix(channel, now),
                             anim_math::InvertAffine(AnimChannel::SampleMatrix(channel, before)));
            std::memcpy(slot, &change, sizeof(change));
        } else {
            const Vector v =
                Vector::Subtract(AnimChannel::SampleVector(channel, now), AnimChannel::SampleVector(channel, before));
            std::memcpy(slot, &v, sizeof(v));
        }
    }
    // The next change starts where this one ended.
    m_previousTime = now;
}
