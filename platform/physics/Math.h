#pragma once

#include "platform/math/Math.h"

#include <cmath>

namespace platform::kit {

using math::Quaternion;
using math::Vector4;

// A rotation and a translation in the layout of the engine's matrices: three rotation rows
// (the images of the x, y and z axes) and the translation. Points are row vectors:
// p' = p x rotation + translation.
struct Transform
{
    Vector4 m_rows[3] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
    Vector4 m_translation;

    // The point moved by this transform (w is kept).
    Vector4 TransformPoint(const Vector4& p) const
    {
        return {p.x * m_rows[0].x + p.y * m_rows[1].x + p.z * m_rows[2].x + m_translation.x,
                p.x * m_rows[0].y + p.y * m_rows[1].y + p.z * m_rows[2].y + m_translation.y,
                p.x * m_rows[0].z + p.y * m_rows[1].z + p.z * m_rows[2].z + m_translation.z, p.w};
    }

    // The transform that moves a point by first, then by second.
    static Transform Compose(const Transform& first, const Transform& second)
    {
        Transform out;
        for (int i = 0; i < 3; ++i) {
            const Vector4& r = first.m_rows[i];
            out.m_rows[i] = {r.x * second.m_rows[0].x + r.y * second.m_rows[1].x + r.z * second.m_rows[2].x,
                             r.x * second.m_rows[0].y + r.y * second.m_rows[1].y + r.z * second.m_rows[2].y,
                             r.x * second.m_rows[0].z + r.y * second.m_rows[1].z + r.z * second.m_rows[2].z, 0.0f};
        }
        out.m_translation = second.TransformPoint(first.m_translation);
        out.m_translation.w = 0.0f;
        return out;
    }

    // The rotation rows of a unit quaternion, and back.
    void SetRotation(const Quaternion& q);
    Quaternion GetRotation() const;
};

inline void Transform::SetRotation(const Quaternion& q)
{
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    m_rows[0] = {1.0f - 2.0f * (yy + zz), 2.0f * (xy + wz), 2.0f * (xz - wy), 0.0f};
    m_rows[1] = {2.0f * (xy - wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz + wx), 0.0f};
    m_rows[2] = {2.0f * (xz + wy), 2.0f * (yz - wx), 1.0f - 2.0f * (xx + yy), 0.0f};
}

inline Quaternion Transform::GetRotation() const
{
    // Rows are the axis images, so element (i, j) of the column-vector matrix is row j's i-th.
    const float m00 = m_rows[0].x, m11 = m_rows[1].y, m22 = m_rows[2].z;
    const float m01 = m_rows[1].x, m10 = m_rows[0].y;
    const float m02 = m_rows[2].x, m20 = m_rows[0].z;
    const float m12 = m_rows[2].y, m21 = m_rows[1].z;
    Quaternion q;
    const float trace = m00 + m11 + m22;
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!(length > 0.0f))
        return Quaternion{};
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

} // namespace platform::kit
