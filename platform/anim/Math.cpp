/*
 * Builds, blends and inverts rotations and the translation, rotation and scale transforms made
 * from them. Degenerate input is caught before a division: nearly equal rotations, opposite or
 * zero directions and zero scales each take their own path. Rotations passed in are expected to
 * have unit length, as the conjugate is used as the inverse.
 */
#include "platform/anim/Math.h"

namespace platform::anim {

Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t)
{
    float cosine = Dot(a, b);
    Quaternion to = b;
    // A quaternion and its negative are the same rotation; flipping b when the cosine is negative
    // takes the shorter way round.
    if (cosine < 0.0f) {
        cosine = -cosine;
        to = {-b.x, -b.y, -b.z, -b.w};
    }
    // Close to 1 the sine below nears zero and the division loses precision, while a normalized
    // linear blend hardly differs over so small an arc.
    if (cosine > 0.9995f)
        return Nlerp(a, to, t);
    const float angle = std::acos(cosine);
    const float inverseSine = 1.0f / std::sin(angle);
    const float u = std::sin((1.0f - t) * angle) * inverseSine;
    const float v = std::sin(t * angle) * inverseSine;
    return {a.x * u + to.x * v, a.y * u + to.y * v, a.z * u + to.z * v, a.w * u + to.w * v};
}

// The axis must have unit length, or the result is no unit quaternion. Half the angle is used: a
// half turn about z gives (0, 0, 1, 0).
Quaternion FromAxisAngle(const Vector4& axis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}

Quaternion RotationBetween(const Vector4& from, const Vector4& to)
{
    const Vector4 a = Normalize3(from);
    const Vector4 b = Normalize3(to);
    if (Dot3(a, a) == 0.0f || Dot3(b, b) == 0.0f)
        return {};
    const float cosine = Dot3(a, b);
    // For opposite directions both the cross product and 1 + cosine vanish, leaving nothing to
    // normalize.
    if (cosine < -0.99999f) {
        // Any axis perpendicular to a serves for a half turn.
        Vector4 axis = Cross3(Vector4{1.0f, 0.0f, 0.0f, 0.0f}, a);
        if (Dot3(axis, axis) < 1e-6f)
            axis = Cross3(Vector4{0.0f, 1.0f, 0.0f, 0.0f}, a);
        axis = Normalize3(axis);
        return {axis.x, axis.y, axis.z, 0.0f};
    }
    const Vector4 axis = Cross3(a, b);
    // The cross product has length sin and w is 1 + cos, which stand in the ratio of the half
    // angle's sine to its cosine. At 90 degrees both are 1, and normalizing gives 0.707 each, as
    // for 45 degrees.
    return Normalize({axis.x, axis.y, axis.z, 1.0f + cosine});
}

namespace {

// Zero maps to zero, so a flattened axis stays flat instead of spreading infinities.
float Reciprocal(float v)
{
    return v != 0.0f ? 1.0f / v : 0.0f;
}

} // namespace

QsTransform QsTransform::Inverse(const QsTransform& t)
{
    QsTransform out;
    out.m_rotation = Conjugate(t.m_rotation);
    out.m_scale = {Reciprocal(t.m_scale.x), Reciprocal(t.m_scale.y), Reciprocal(t.m_scale.z), Reciprocal(t.m_scale.w)};
    const Vector4 back = Rotate(out.m_rotation, t.m_translation);
    // Undoes the translation after rotation and scale: with scale 2, translation (4,0,0) and no
    // rotation, the inverse has scale 0.5 and translation (-2,0,0), so x = 1 goes to 6 and back to
    // 1.
    out.m_translation = {-back.x * out.m_scale.x, -back.y * out.m_scale.y, -back.z * out.m_scale.z, 0.0f};
    return out;
}

QsTransform QsTransform::MultiplyInverseLeft(const QsTransform& a, const QsTransform& b)
{
    return Multiply(Inverse(a), b);
}

Vector4 QsTransform::TransformPoint(const Vector4& p) const
{
    // Scale acts first, along the unrotated axes, then rotation, then translation.
    const Vector4 scaled{p.x * m_scale.x, p.y * m_scale.y, p.z * m_scale.z, 0.0f};
    Vector4 out = Add3(Rotate(m_rotation, scaled), m_translation);
    out.w = p.w;
    return out;
}

QsTransform QsTransform::FromMatrix(const Matrix4& m)
{
    QsTransform out;
    float r[3][3];
    float scale[3];
    for (int i = 0; i < 3; ++i) {
        // The length of each row is that axis's scale; dividing it out leaves the pure rotation.
        scale[i] = std::sqrt(m.m[i][0] * m.m[i][0] + m.m[i][1] * m.m[i][1] + m.m[i][2] * m.m[i][2]);
        const float inverse = Reciprocal(scale[i]);
        for (int j = 0; j < 3; ++j)
            r[i][j] = m.m[i][j] * inverse;
    }
    // Row i is the image of axis i, so r[i][j] is element (j, i) of the column-vector matrix.
    const float trace = r[0][0] + r[1][1] + r[2][2];
    Quaternion q;
    // Each branch divides by four times one quaternion component, chosen to be well away from
    // zero. The identity has trace 3, so s = 4 and w = 1; a half turn about z has trace -1 and
    // takes the last branch, with s = 4 and z = 1.
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(r[1][2] - r[2][1]) / s, (r[2][0] - r[0][2]) / s, (r[0][1] - r[1][0]) / s, 0.25f * s};
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        const float s = std::sqrt(1.0f + r[0][0] - r[1][1] - r[2][2]) * 2.0f;
        q = {0.25f * s, (r[1][0] + r[0][1]) / s, (r[2][0] + r[0][2]) / s, (r[1][2] - r[2][1]) / s};
    } else if (r[1][1] > r[2][2]) {
        const float s = std::sqrt(1.0f + r[1][1] - r[0][0] - r[2][2]) * 2.0f;
        q = {(r[1][0] + r[0][1]) / s, 0.25f * s, (r[2][1] + r[1][2]) / s, (r[2][0] - r[0][2]) / s};
    } else {
        const float s = std::sqrt(1.0f + r[2][2] - r[0][0] - r[1][1]) * 2.0f;
        q = {(r[2][0] + r[0][2]) / s, (r[2][1] + r[1][2]) / s, 0.25f * s, (r[0][1] - r[1][0]) / s};
    }
    out.m_rotation = Normalize(q);
    out.m_translation = {m.m[3][0], m.m[3][1], m.m[3][2], 0.0f};
    out.m_scale = {scale[0], scale[1], scale[2], 1.0f};
    return out;
}

} // namespace platform::anim
