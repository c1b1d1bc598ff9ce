#pragma once

#include <cmath>
#include <cstdint>

// Four-float vector. Unless noted, operations work on x, y, z and leave w to the rules
// given per operation. The record is 16 bytes with float alignment, so it can be copied
// into packed blocks as is.
struct Vector
{
    float x, y, z, w;

    // Leaves the contents as they are.
    Vector() = default;
    constexpr Vector(float vx, float vy, float vz, float vw) : x(vx), y(vy), z(vz), w(vw) { }

    // (x, y, z, 0).
    void Set(float vx, float vy, float vz);
    void SetXYZW(float vx, float vy, float vz, float vw);
    // Copies all four components; returns a copy of the result.
    Vector Assign(const Vector& v);
    void Copy(const Vector& v);
    // Clears all four components.
    void Zero();

    float GetX() const { return x; }
    float GetY() const { return y; }
    float GetZ() const { return z; }
    void GetXYZ(float& outX, float& outY, float& outZ) const;
    void SetY(float v) { y = v; }
    void SetW(float v) { w = v; }

    // Four components.
    static Vector Sum(const Vector& a, const Vector& b);
    // this += b (four components); returns a copy of the result.
    Vector AddAssign(const Vector& b);
    static Vector Subtract(const Vector& a, const Vector& b);
    static Vector Negate(const Vector& v);
    static Vector Scale(const Vector& v, float s);
    // a (1 - t) + b t over four components.
    static Vector Lerp(const Vector& a, const Vector& b, float t);
    static Vector Min(const Vector& a, const Vector& b);
    static Vector Max(const Vector& a, const Vector& b);

    // Three components.
    static float Dot(const Vector& a, const Vector& b);
    float LengthSquared() const;
    float Length() const;
    // w is a's w.
    static Vector Cross(const Vector& a, const Vector& b);
    // Unit length with w 0; the zero vector for a zero (x, y, z).
    static Vector Normalize(const Vector& v);
    // True when |a - b|² <= tolerance².
    static bool IsApproximatelyEqualTo(const Vector& a, const Vector& b, float tolerance);
    float GetMaxComponent() const;
    // (R, G, B, A) of a packed A8R8G8B8 colour, each x intensity / 255.
    static Vector FromColor(uint32_t packed, float intensity);

    static const Vector ZeroVector;
    static const Vector UnitX;
    static const Vector UnitY;
    static const Vector UnitZ;
    static const Vector UnitW;
};

static_assert(sizeof(Vector) == 16);

inline constexpr Vector Vector::ZeroVector{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Vector Vector::UnitX{1.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Vector Vector::UnitY{0.0f, 1.0f, 0.0f, 0.0f};
inline constexpr Vector Vector::UnitZ{0.0f, 0.0f, 1.0f, 0.0f};
inline constexpr Vector Vector::UnitW{0.0f, 0.0f, 0.0f, 1.0f};

// The small arithmetic is inline: it sits in every hot loop.
inline Vector Vector::Sum(const Vector& a, const Vector& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}

inline Vector Vector::Subtract(const Vector& a, const Vector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}

inline Vector Vector::Negate(const Vector& v)
{
    return {-v.x, -v.y, -v.z, -v.w};
}

inline Vector Vector::Scale(const Vector& v, float s)
{
    return {v.x * s, v.y * s, v.z * s, v.w * s};
}

inline Vector Vector::Lerp(const Vector& a, const Vector& b, float t)
{
    const float u = 1.0f - t;
    return {a.x * u + b.x * t, a.y * u + b.y * t, a.z * u + b.z * t, a.w * u + b.w * t};
}

inline float Vector::Dot(const Vector& a, const Vector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline float Vector::LengthSquared() const
{
    return x * x + y * y + z * z;
}

inline float Vector::Length() const
{
    return std::sqrt(LengthSquared());
}

inline Vector Vector::Cross(const Vector& a, const Vector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, a.w};
}

inline Vector Vector::Normalize(const Vector& v)
{
    const float lengthSquared = v.LengthSquared();
    if (lengthSquared == 0.0f)
        return ZeroVector;
    const float inverse = 1.0f / std::sqrt(lengthSquared);
    return {v.x * inverse, v.y * inverse, v.z * inverse, 0.0f};
}

// (x, y, z, 0).
Vector MakeVector(float x, float y, float z);
