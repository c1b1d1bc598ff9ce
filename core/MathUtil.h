#pragma once

#include "core/Vector.h"

#include <cstdint>

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// The trigonometric helpers and the square root go through the C library in double.
float SquareRoot(float v);
float Sine(float angle);
float Cosine(float angle);
float ArcTangent2(float y, float x);
float AbsoluteValue(float v);

// a >= b ? a : b.
float MaxFloat(float a, float b);
// a >= b ? b : a.
float MinFloat(float a, float b);
// a >= b ? c : d.
float SelectFloat(float a, float b, float c, float d);
// max(min(v, hi), lo).
float ClampFloat(float v, float lo, float hi);
// acos of v clamped to [-1, 1].
float SafeAcos(float v);
// The angle brought into [-pi, pi] (one step of 2 pi after the float remainder).
float WrapAngle(float angle);

// The point of segment a-b nearest to p; a when a and b coincide.
Vector NearestPointOnSegment(const Vector& p, const Vector& a, const Vector& b);

// A number's whole part as an int: NaN gives 0, numbers past either end give that end (a plain
// cast of them is undefined).
constexpr int32_t TruncateToInt32(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The smaller of two unsigned values.
constexpr uint32_t UnsignedMin(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

// A segment as a start point (w 1) and the direction to its end (w 0).
struct Segment
{
    Vector m_point;
    Vector m_direction;

    static Segment FromPoints(const Vector& from, const Vector& to);
};

// A 64-bit value kept as two 32-bit words.
struct Int64Pair
{
    uint32_t m_low;
    uint32_t m_high;

    int64_t Get() const { return static_cast<int64_t>((static_cast<uint64_t>(m_high) << 32) | m_low); }
};

static_assert(sizeof(Int64Pair) == 8);
