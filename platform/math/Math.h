#pragma once

#include <cmath>

// The value types both kits share, with the operations on them. Conventions match the
// engine's math: points are row vectors and a rotation quaternion q turns v into q v q*.
namespace platform::math {

// Four floats; positions and directions use x, y and z.
struct Vector4
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

// A rotation as x, y, z, w; the identity by default.
struct Quaternion
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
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

} // namespace platform::math
