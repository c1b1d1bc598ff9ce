/*
 * Holds the vector operations that are not inline: setters, copies, component-wise limits,
 * comparison and colour unpacking.
 */
#include "core/Vector.h"

#include <cmath>

void Vector::Set(float vx, float vy, float vz)
{
    x = vx;
    y = vy;
    z = vz;
    w = 0.0f;
}

void Vector::SetXYZW(float vx, float vy, float vz, float vw)
{
    x = vx;
    y = vy;
    z = vz;
    w = vw;
}

Vector Vector::Assign(const Vector& v)
{
    *this = v;
    return *this;
}

void Vector::Copy(const Vector& v)
{
    *this = v;
}

void Vector::Zero()
{
    *this = ZeroVector;
}

void Vector::GetXYZ(float& outX, float& outY, float& outZ) const
{
    outX = x;
    outY = y;
    outZ = z;
}

Vector Vector::AddAssign(const Vector& b)
{
    *this = Sum(*this, b);
    return *this;
}

Vector Vector::Min(const Vector& a, const Vector& b)
{
    // fmin returns the other operand when one is NaN, so a NaN component does not spread unless
    // both have it.
    return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z), std::fmin(a.w, b.w)};
}

Vector Vector::Max(const Vector& a, const Vector& b)
{
    return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z), std::fmax(a.w, b.w)};
}

bool Vector::IsApproximatelyEqualTo(const Vector& a, const Vector& b, float tolerance)
{
    // Compares squares to save the root: a tolerance of 0.1 allows a squared distance of 0.01. A
    // difference in w is ignored.
    return Subtract(a, b).LengthSquared() <= tolerance * tolerance;
}

float Vector::GetMaxComponent() const
{
    // Compares signed values, not magnitudes, and leaves w out: (-5, 1, 2) gives 2.
    const float yz = y >= z ? y : z;
    return x >= yz ? x : yz;
}

Vector MakeVector(float x, float y, float z)
{
    return {x, y, z, 0.0f};
}

Vector Vector::FromColor(uint32_t packed, float intensity)
{
    // Alpha is scaled by the intensity too. At intensity 1, 0x80FF4000 gives about (1, 0.251, 0,
    // 0.502).
    const auto channel = [&](int shift) { return static_cast<float>((packed >> shift) & 0xFFu) * intensity / 255.0f; };
    return {channel(16), channel(8), channel(0), channel(24)};
}
