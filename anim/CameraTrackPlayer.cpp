#include "anim/CameraTrackPlayer.h"

#include "anim/AnimTrackSet.h"
#include "anim/CameraTrack.h"
#include "core/Memory.h"

#include <cstring>
#include <new>

namespace {

// The inverse of an affine matrix: the 3 x 3 part by cofactors over the determinant, the
// translation -(t x that inverse), column 3 (0, 0, 0, 1). A singular matrix gives the
// identity.
Matrix InvertAffine(const Matrix& m)
{
    const float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
    const float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
    const float g = m.m[2][0], h = m.m[2][1], k = m.m[2][2];
    const float c00 = e * k - f * h, c01 = f * g - d * k, c02 = d * h - e * g;
    const float determinant = a * c00 + b * c01 + c * c02;
    if (determinant == 0.0f)
        return Matrix::Identity;
    const float s = 1.0f / determinant;
    Matrix out;
    out.m[0][0] = c00 * s;
    out.m[0][1] = (c * h - b * k) * s;
    out.m[0][2] = (b * f - c * e) * s;
    out.m[1][0] = c01 * s;
    out.m[1][1] = (a * k - c * g) * s;
    out.m[1][2] = (c * d - a * f) * s;
    out.m[2][0] = c02 * s;
    out.m[2][1] = (b * g - a * h) * s;
    out.m[2][2] = (a * e - b * d) * s;
    const float tx = m.m[3][0], ty = m.m[3][1], tz = m.m[3][2];
    for (int j = 0; j < 3; ++j)
        out.m[3][j] = -(tx * out.m[0][j] + ty * out.m[1][j] + tz * out.m[2][j]);
    out.m[0][3] = out.m[1][3] = out.m[2][3] = 0.0f;
    out.m[3][3] = 1.0f;
    return out;
}

} // namespace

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
    return new (std::nothrow) CameraTrackPlayer(m_track);
}

float CameraTrackPlayer::GetLength() const
{
    if (m_track == nullptr || m_track->m_channels.GetSize() == 0)
        return 0.0f;
    const AnimChannel* first = m_track->m_channels[0];
    if (first->m_kind < AnimChannel::KindFloat || first->m_kind > AnimChannel::KindTransform || first->m_keyCount <= 0)
        return 0.0f;
    return first->m_times[first->m_keyCount - 1] - first->m_times[0];
}

void CameraTrackPlayer::Sample(CameraTrackPlayer& player, float time)
{
    for (int32_t i = 0; i < player.m_channelCount; ++i) {
        const AnimChannel* channel = player.m_track->m_channels[i];
        void* slot = player.m_values[i];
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
            Matrix::Multiply(change, AnimChannel::SampleMatrix(channel, now),
                             InvertAffine(AnimChannel::SampleMatrix(channel, before)));
            std::memcpy(slot, &change, sizeof(change));
        } else {
            const Vector v =
                Vector::Subtract(AnimChannel::SampleVector(channel, now), AnimChannel::SampleVector(channel, before));
            std::memcpy(slot, &v, sizeof(v));
        }
    }
    m_previousTime = now;
}
