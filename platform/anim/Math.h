#pragma once

#include <cmath>

// The animation kit's value types. Conventions match the engine's math: points are row
// vectors, a rotation quaternion q turns v into q v q*, and a 4 x 4 matrix has the images of
// the x, y and z axes in rows 0 to 2 and the translation in row 3.
namespace platform::anim {

struct Vector4
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

struct Quaternion
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

struct Matrix4
{
    float m[4][4];
};

// Vector operations on x, y and z; w is 0 in the results unless noted.
inline Vector4 Add3(const Vector4& a, const Vector4& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, 0.0f};
}

inline Vector4 Subtract3(const Vector4& a, const Vector4& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
}

inline Vector4 Scale3(const Vector4& v, float s)
{
    return {v.x * s, v.y * s, v.z * s, 0.0f};
}

inline float Dot3(const Vector4& a, const Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline Vector4 Cross3(const Vector4& a, const Vector4& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

inline float Length3(const Vector4& v)
{
    return std::sqrt(Dot3(v, v));
}

// Unit length; the zero vector stays zero.
inline Vector4 Normalize3(const Vector4& v)
{
    const float length = Length3(v);
    return length > 0.0f ? Scale3(v, 1.0f / length) : Vector4{};
}

// All four components.
inline Vector4 Lerp4(const Vector4& a, const Vector4& b, float t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

inline float Dot(const Quaternion& a, const Quaternion& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

// a b: the rotation by b, then by a.
inline Quaternion Multiply(const Quaternion& a, const Quaternion& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

inline Quaternion Conjugate(const Quaternion& q)
{
    return {-q.x, -q.y, -q.z, q.w};
}

// Unit length; a zero quaternion stays zero.
inline Quaternion Normalize(const Quaternion& q)
{
    const float length = std::sqrt(Dot(q, q));
    if (!(length > 0.0f))
        return {0.0f, 0.0f, 0.0f, 0.0f};
    const float inverse = 1.0f / length;
    return {q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse};
}

// v (x, y, z) turned by the unit quaternion q.
inline Vector4 Rotate(const Quaternion& q, const Vector4& v)
{
    const Vector4 axis{q.x, q.y, q.z, 0.0f};
    const Vector4 t = Scale3(Cross3(axis, v), 2.0f);
    return Add3(Add3(v, Scale3(t, q.w)), Cross3(axis, t));
}

// Normalised linear interpolation along the shorter arc (b's sign flipped when needed).
inline Quaternion Nlerp(const Quaternion& a, const Quaternion& b, float t)
{
    const float s = Dot(a, b) < 0.0f ? -t : t;
    const float u = 1.0f - t;
    return Normalize({a.x * u + b.x * s, a.y * u + b.y * s, a.z * u + b.z * s, a.w * u + b.w * s});
}

// Spherical interpolation along the shorter arc; Nlerp when the two are close.
Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);

// The rotation of angle radians about a unit axis.
Quaternion FromAxisAngle(const Vector4& axis, float angle);

// The shortest rotation that turns direction from into direction to (any length); the
// identity when either is zero, a half turn about a perpendicular axis when they oppose.
Quaternion RotationBetween(const Vector4& from, const Vector4& to);

// True when the four components are finite and the length is 1 within 0.001.
bool IsValidQuaternion(const Quaternion& q);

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

} // namespace platform::anim
