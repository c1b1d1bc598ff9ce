#pragma once

#include "platform/math/Math.h"

// The animation kit's value types: the shared vectors and quaternions, and a 4 x 4 matrix with
// the images of the x, y and z axes in rows 0 to 2 and the translation in row 3.
namespace platform::anim {

using math::Add3;
using math::Conjugate;
using math::Cross3;
using math::Dot;
using math::Dot3;
using math::Length3;
using math::Lerp4;
using math::Multiply;
using math::Nlerp;
using math::Normalize;
using math::Normalize3;
using math::Quaternion;
using math::Rotate;
using math::Scale3;
using math::Subtract3;
using math::Vector4;

struct Matrix4
{
    float m[4][4];
};

// Spherical interpolation along the shorter arc; Nlerp when the two are close.
Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);

// The rotation of angle radians about a unit axis.
Quaternion FromAxisAngle(const Vector4& axis, float angle);

// The shortest rotation that turns direction from into direction to (any length); the
// identity when either is zero, a half turn about a perpendicular axis when they oppose.
Quaternion RotationBetween(const Vector4& from, const Vector4& to);

// The squared lengths whose square roots lie within 0.001 of 1: the least and the greatest
// float d with |sqrt(d) - 1| <= 0.001 in float arithmetic (the floats between them all pass).
inline constexpr float ValidQuaternionLeastSquare = 0x1.fef9fcp-1f;
inline constexpr float ValidQuaternionGreatestSquare = 0x1.008322p+0f;

// True when the four components are finite and the length is 1 within 0.001, found from the
// squared length (the skinning asks it of every bone of every model each frame).
inline bool IsValidQuaternion(const Quaternion& q)
{
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
        return false;
    const float square = Dot(q, q);
    return square >= ValidQuaternionLeastSquare && square <= ValidQuaternionGreatestSquare;
}

// A translation, a rotation and a per-axis scale; applied to a point as scale, then
// rotation, then translation.
struct QsTransform
{
    Vector4 m_translation{0.0f, 0.0f, 0.0f, 0.0f};
    Quaternion m_rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vector4 m_scale{1.0f, 1.0f, 1.0f, 1.0f};

    static QsTransform Identity() { return {}; }
    // Every component 0, rotation included: the start of a weighted sum.
    static QsTransform Zero();

    // a b: the transform by b, then by a (a parent's model-space transform times a child's
    // local one gives the child's model-space transform).
    static QsTransform Multiply(const QsTransform& a, const QsTransform& b);
    static QsTransform Inverse(const QsTransform& t);
    // Inverse(a) b.
    static QsTransform MultiplyInverseLeft(const QsTransform& a, const QsTransform& b);

    // The point (x, y, z) moved by this transform; w is kept.
    Vector4 TransformPoint(const Vector4& p) const;

    // this += weight x t for translation and scale; the rotation adds weight x t's rotation,
    // weight negated when the sum so far and t's rotation point apart (dot product < 0).
    void AddWeighted(const QsTransform& t, float weight);
    // Rotation to unit length (a zero rotation stays zero).
    void NormalizeRotation() { m_rotation = platform::anim::Normalize(m_rotation); }

    // Translation and scale lerped, rotation Nlerp: 0 gives a, 1 gives b.
    static QsTransform Blend(const QsTransform& a, const QsTransform& b, float weight);

    // Rows 0 to 2: the rotated axes times the scale (w 0); row 3: the translation (w 1).
    Matrix4 ToMatrix() const;
    // Scale from the row lengths, rotation from the normalised rows, translation from row 3.
    static QsTransform FromMatrix(const Matrix4& m);
};

inline void QsTransform::AddWeighted(const QsTransform& t, float weight)
{
    m_translation.x += t.m_translation.x * weight;
    m_translation.y += t.m_translation.y * weight;
    m_translation.z += t.m_translation.z * weight;
    m_scale.x += t.m_scale.x * weight;
    m_scale.y += t.m_scale.y * weight;
    m_scale.z += t.m_scale.z * weight;
    m_scale.w += t.m_scale.w * weight;
    const float w = Dot(m_rotation, t.m_rotation) < 0.0f ? -weight : weight;
    m_rotation.x += t.m_rotation.x * w;
    m_rotation.y += t.m_rotation.y * w;
    m_rotation.z += t.m_rotation.z * w;
    m_rotation.w += t.m_rotation.w * w;
}

inline QsTransform QsTransform::Blend(const QsTransform& a, const QsTransform& b, float weight)
{
    QsTransform out;
    out.m_translation = Lerp4(a.m_translation, b.m_translation, weight);
    out.m_rotation = Nlerp(a.m_rotation, b.m_rotation, weight);
    out.m_scale = Lerp4(a.m_scale, b.m_scale, weight);
    return out;
}

// Inline: the pose's model-space sync and the skinning run these for every bone of every
// model each frame.
inline QsTransform QsTransform::Zero()
{
    QsTransform t;
    t.m_rotation = {0.0f, 0.0f, 0.0f, 0.0f};
    t.m_scale = {0.0f, 0.0f, 0.0f, 0.0f};
    return t;
}

inline QsTransform QsTransform::Multiply(const QsTransform& a, const QsTransform& b)
{
    QsTransform out;
    const Vector4 scaled{a.m_scale.x * b.m_translation.x, a.m_scale.y * b.m_translation.y,
                         a.m_scale.z * b.m_translation.z, 0.0f};
    out.m_translation = Add3(a.m_translation, Rotate(a.m_rotation, scaled));
    out.m_rotation = platform::anim::Multiply(a.m_rotation, b.m_rotation);
    out.m_scale = {a.m_scale.x * b.m_scale.x, a.m_scale.y * b.m_scale.y, a.m_scale.z * b.m_scale.z,
                   a.m_scale.w * b.m_scale.w};
    return out;
}

inline Matrix4 QsTransform::ToMatrix() const
{
    const Quaternion& q = m_rotation;
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Matrix4 out;
    const float rows[3][3] = {{1.0f - 2.0f * (yy + zz), 2.0f * (xy + wz), 2.0f * (xz - wy)},
                              {2.0f * (xy - wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz + wx)},
                              {2.0f * (xz + wy), 2.0f * (yz - wx), 1.0f - 2.0f * (xx + yy)}};
    const float scale[3] = {m_scale.x, m_scale.y, m_scale.z};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = rows[i][j] * scale[i];
        out.m[i][3] = 0.0f;
    }
    out.m[3][0] = m_translation.x;
    out.m[3][1] = m_translation.y;
    out.m[3][2] = m_translation.z;
    out.m[3][3] = 1.0f;
    return out;
}

} // namespace platform::anim
