/*
 * Computes scalar and vector helpers in float: the roots and trigonometry run in double and are
 * rounded back, while the clamps and selections rest on a >= b comparisons.
 */
#include "core/MathUtil.h"

#include <cmath>

float SquareRoot(float v)
{
    return static_cast<float>(std::sqrt(static_cast<double>(v)));
}

float Sine(float angle)
{
    return static_cast<float>(std::sin(static_cast<double>(angle)));
}

float Cosine(float angle)
{
    return static_cast<float>(std::cos(static_cast<double>(angle)));
}

float ArcTangent2(float y, float x)
{
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

float AbsoluteValue(float v)
{
    return std::fabs(v);
}

float MaxFloat(float a, float b)
{
    return a >= b ? a : b;
}

float MinFloat(float a, float b)
{
    return a >= b ? b : a;
}

float SelectFloat(float a, float b, float c, float d)
{
    return a >= b ? c : d;
}

// With NaN for v both comparisons are false, so MinFloat passes the NaN on and MaxFloat then
// returns lo; SafeAcos of NaN is therefore acos(-1).
float ClampFloat(float v, float lo, float hi)
{
    return MaxFloat(MinFloat(v, hi), lo);
}

float SafeAcos(float v)
{
    return static_cast<float>(std::acos(static_cast<double>(ClampFloat(v, -1.0f, 1.0f))));
}

float WrapAngle(float angle)
{
    // fmod keeps the sign and leaves less than a full turn, so one step is enough: 4.0 becomes 4.0
    // - 6.2831855, about -2.283.
    const float r = std::fmod(angle, kTwoPi);
    if (r > kPi)
        return r - kTwoPi;
    if (r < -kPi)
        return r + kTwoPi;
    return r;
}

Vector NearestPointOnSegment(const Vector& p, const Vector& a, const Vector& b)
{
    if (Vector::IsApproximatelyEqualTo(a, b, 1e-7f))
        return a;
    const Vector ab = Vector::Subtract(b, a);
    const Vector direction = Vector::Normalize(ab);
    // The projection of p as a fraction of the segment's length: 0 is a, 1 is b.
    const float t = Vector::Dot(Vector::Subtract(p, a), direction) / ab.Length();
    return Vector::Lerp(a, b, ClampFloat(t, 0.0f, 1.0f));
}

Segment Segment::FromPoints(const Vector& from, const Vector& to)
{
    return Segment{Vector(from.x, from.y, from.z, 1.0f), Vector(to.x - from.x, to.y - from.y, to.z - from.z, 0.0f)};
}
