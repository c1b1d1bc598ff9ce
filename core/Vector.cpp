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

Vector Vector::Sum(const Vector& a, const Vector& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}

Vector Vector::AddAssign(const Vector& b)
{
    *this = Sum(*this, b);
    return *this;
}

Vector Vector::Subtract(const Vector& a, const Vector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}

Vector Vector::Negate(const Vector& v)
{
    return {-v.x, -v.y, -v.z, -v.w};
}

Vector Vector::Scale(const Vector& v, float s)
{
    return {v.x * s, v.y * s, v.z * s, v.w * s};
}

Vector Vector::Lerp(const Vector& a, const Vector& b, float t)
{
    const float u = 1.0f - t;
    return {a.x * u + b.x * t, a.y * u + b.y * t, a.z * u + b.z * t, a.w * u + b.w * t};
}

Vector Vector::Min(const Vector& a, const Vector& b)
{
    return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z), std::fmin(a.w, b.w)};
}

Vector Vector::Max(const Vector& a, const Vector& b)
{
    return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z), std::fmax(a.w, b.w)};
}

float Vector::Dot(const Vector& a, const Vector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float Vector::LengthSquared() const
{
    return x * x + y * y + z * z;
}

float Vector::Length() const
{
    return std::sqrt(LengthSquared());
}

Vector Vector::Cross(const Vector& a, const Vector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, a.w};
}

Vector Vector::Normalize(const Vector& v)
{
    const float lengthSquared = v.LengthSquared();
    if (lengthSquared == 0.0f)
        return ZeroVector;
    const float inverse = 1.0f / std::sqrt(lengthSquared);
    return {v.x * inverse, v.y * inverse, v.z * inverse, 0.0f};
}

bool Vector::IsApproximatelyEqualTo(const Vector& a, const Vector& b, float tolerance)
{
    return Subtract(a, b).LengthSquared() <= tolerance * tolerance;
}

float Vector::GetMaxComponent() const
{
    const float yz = y >= z ? y : z;
    return x >= yz ? x : yz;
}

Vector MakeVector(float x, float y, float z)
{
    return {x, y, z, 0.0f};
}

Vector Vector::FromColor(uint32_t packed, float intensity)
{
    const auto channel = [&](int shift) { return static_cast<float>((packed >> shift) & 0xFFu) * intensity / 255.0f; };
    return {channel(16), channel(8), channel(0), channel(24)};
}
