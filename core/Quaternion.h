#pragma once

#include "core/Vector.h"

#include <cstdint>

// Three angles and the axis-order code of the Euler conversion. The engine uses order 21
// only: X, Y, Z on rotating axes.
struct EulerAngles
{
    float x, y, z;
    int32_t order;
};

static_assert(sizeof(EulerAngles) == 16);

constexpr int32_t kEulerOrderXYZRotating = 21;

struct Quaternion
{
    float x, y, z, w;

    Quaternion() = default;
    constexpr Quaternion(float qx, float qy, float qz, float qw) : x(qx), y(qy), z(qz), w(qw) { }

    void Set(float qx, float qy, float qz, float qw);
    float GetX() const { return x; }
    float GetY() const { return y; }
    float GetZ() const { return z; }
    float GetW() const { return w; }
    void SetX(float v) { x = v; }
    void SetY(float v) { y = v; }
    void SetZ(float v) { z = v; }
    void SetW(float v) { w = v; }

    static Quaternion Sum(const Quaternion& a, const Quaternion& b);
    // The four values divided by their length.
    static Quaternion FromNormalized(float qx, float qy, float qz, float qw);
    // Spherical interpolation along the shorter arc; normalised lerp when a and b are close.
    static Quaternion Slerp(float t, const Quaternion& a, const Quaternion& b);

    // Rotation from X, Y, Z angles (order 21).
    static Quaternion FromEulerXYZ(float ax, float ay, float az);
    // The X, Y, Z angles (order 21) as (x, y, z, 0).
    Vector ToEulerXYZ() const;
};

static_assert(sizeof(Quaternion) == 16);
