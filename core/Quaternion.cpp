/*
 * Builds, blends and converts quaternions. Both Euler conversions go through UnpackOrder, which
 * turns an order code into axis indices and flags; ToEulerXYZ first forms a rotation matrix, from
 * which MatrixToEuler reads the angles. The two directions share one sign and swap convention, so
 * they must be changed together.
 */
#include "core/Quaternion.h"

#include "core/MathUtil.h"

#include <cfloat>
#include <cmath>

namespace {
// The order code packs frame (bit 0), repetition (bit 1), parity (bit 2) and the inner
// axis (bits 3-4).
struct EulerOrder
{
    int i, j, k;
    bool oddParity;
    bool repeated;
    bool rotatingFrame;
};

// Code 21 is binary 10101: rotating frame, no repetition, odd parity, inner axis 2. That gives i =
// 2, j = kNext[3] = 1 and k = kNext[2] = 0, so the axes run Z, Y, X.
EulerOrder UnpackOrder(int32_t code)
{
    // The two-bit value 3 maps to axis 0, and the fourth entry of kNext covers an index of 3, so
    // neither lookup leaves its table.
    static constexpr int kSafe[4] = {0, 1, 2, 0};
    static constexpr int kNext[4] = {1, 2, 0, 1};
    EulerOrder order;
    order.rotatingFrame = (code & 1) != 0;
    order.repeated = ((code >> 1) & 1) != 0;
    order.oddParity = ((code >> 2) & 1) != 0;
    order.i = kSafe[(code >> 3) & 3];
    const int n = order.oddParity ? 1 : 0;
    order.j = kNext[order.i + n];
    order.k = kNext[order.i + 1 - n];
    return order;
}

// Takes radians. With code 21 the swap puts the X angle in a2, so a quarter turn about X alone
// gives cc = cs = 0.707 and sc = ss = 0, and the result is (0.707, 0, 0, 0.707).
Quaternion EulerToQuaternion(EulerAngles angles)
{
    const EulerOrder order = UnpackOrder(angles.order);
    double a0 = angles.x;
    double a1 = angles.y;
    double a2 = angles.z;
    if (order.rotatingFrame) {
        const double t = a0;
        a0 = a2;
        a2 = t;
    }
    if (order.oddParity)
        a1 = -a1;
    const double ci = std::cos(a0 * 0.5), cj = std::cos(a1 * 0.5), ch = std::cos(a2 * 0.5);
    const double si = std::sin(a0 * 0.5), sj = std::sin(a1 * 0.5), sh = std::sin(a2 * 0.5);
    const double cc = ci * ch, cs = ci * sh, sc = si * ch, ss = si * sh;
    double a[3];
    double w;
    if (order.repeated) {
        a[order.i] = cj * (cs + sc);
        a[order.j] = sj * (cc + ss);
        a[order.k] = sj * (cs - sc);
        w = cj * (cc - ss);
    } else {
        a[order.i] = cj * sc - sj * cs;
        a[order.j] = cj * ss + sj * cc;
        a[order.k] = cj * cs - sj * sc;
        w = cj * cc + sj * ss;
    }
    if (order.oddParity)
        a[order.j] = -a[order.j];
    return {static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2]), static_cast<float>(w)};
}

// Angles from a rotation matrix laid out for column vectors (m[row][column]).
EulerAngles MatrixToEuler(const float m[3][3], int32_t code)
{
    const EulerOrder order = UnpackOrder(code);
    const int i = order.i, j = order.j, k = order.k;
    constexpr double kSingular = 16.0 * FLT_EPSILON;
    EulerAngles angles;
    if (order.repeated) {
        const double sy = std::sqrt(static_cast<double>(m[i][j]) * m[i][j] + static_cast<double>(m[i][k]) * m[i][k]);
        const float syf = static_cast<float>(sy);
        if (sy > kSingular) {
            angles.x = ArcTangent2(m[i][j], m[i][k]);
            angles.y = ArcTangent2(syf, m[i][i]);
            angles.z = ArcTangent2(m[j][i], -m[k][i]);
        } else {
            angles.x = ArcTangent2(-m[j][k], m[j][j]);
            angles.y = ArcTangent2(syf, m[i][i]);
            angles.z = 0.0f;
        }
    } else {
        // cy is the size of the middle angle's cosine. Near 0 the two outer axes line up and only
        // their combined turn is defined, so the fallback puts it all in x and sets z to 0; for a
        // rotating frame the swap below then moves it to z.
        const double cy = std::sqrt(static_cast<double>(m[i][i]) * m[i][i] + static_cast<double>(m[j][i]) * m[j][i]);
        const float cyf = static_cast<float>(cy);
        if (cy > kSingular) {
            angles.x = ArcTangent2(m[k][j], m[k][k]);
            angles.y = ArcTangent2(-m[k][i], cyf);
            angles.z = ArcTangent2(m[j][i], m[i][i]);
        } else {
            angles.x = ArcTangent2(-m[j][k], m[j][j]);
            angles.y = ArcTangent2(-m[k][i], cyf);
            angles.z = 0.0f;
        }
    }
    if (order.oddParity) {
        angles.x = -angles.x;
        angles.y = -angles.y;
        angles.z = -angles.z;
    }
    if (order.rotatingFrame) {
        const float t = angles.x;
        angles.x = angles.z;
        angles.z = t;
    }
    angles.order = code;
    return angles;
}
} // namespace

void Quaternion::Set(float qx, float qy, float qz, float qw)
{
    x = qx;
    y = qy;
    z = qz;
    w = qw;
}

Quaternion Quaternion::Sum(const Quaternion& a, const Quaternion& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}

// The values must not all be zero, since their length is the divisor.
Quaternion Quaternion::FromNormalized(float qx, float qy, float qz, float qw)
{
    const float length = SquareRoot(qx * qx + qy * qy + qz * qz + qw * qw);
    return {qx / length, qy / length, qz / length, qw / length};
}

// Expects a and b of unit length, so that their dot product is the cosine of the angle between
// them.
Quaternion Quaternion::Slerp(float t, const Quaternion& a, const Quaternion& b)
{
    Quaternion to = b;
    float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // A quaternion and its negative are the same rotation, so b can be flipped to get the nearer
    // one.
    if (dot < 0.0f) {
        to = {-b.x, -b.y, -b.z, -b.w};
        dot = -dot;
    }
    // Inputs this close leave a tiny remainder below, and normalising it would magnify rounding
    // errors.
    if (dot > 0.9995f) {
        return FromNormalized(a.x + t * (to.x - a.x), a.y + t * (to.y - a.y), a.z + t * (to.z - a.z),
                              a.w + t * (to.w - a.w));
    }
    const float theta = SafeAcos(dot) * t;
    // c is the unit part of the target at right angles to a. With dot = 0.5 and t = 0.5, theta is
    // half of 60 degrees, so a is weighted 0.866 and c 0.5.
    const Quaternion c = FromNormalized(to.x - a.x * dot, to.y - a.y * dot, to.z - a.z * dot, to.w - a.w * dot);
    const float cosTheta = Cosine(theta);
    const float sinTheta = Sine(theta);
    return {a.x * cosTheta + c.x * sinTheta, a.y * cosTheta + c.y * sinTheta, a.z * cosTheta + c.z * sinTheta,
            a.w * cosTheta + c.w * sinTheta};
}

Quaternion Quaternion::FromEulerXYZ(float ax, float ay, float az)
{
    return EulerToQuaternion({ax, ay, az, kEulerOrderXYZRotating});
}

Vector Quaternion::ToEulerXYZ() const
{
    const double norm = static_cast<double>(x) * x + static_cast<double>(y) * y + static_cast<double>(z) * z +
        static_cast<double>(w) * w;
    // Dividing by the norm lets a quaternion of other than unit length give the same rotation; an
    // all-zero one gets s = 0, hence the identity matrix and zero angles.
    const double s = norm > 0.0 ? 2.0 / norm : 0.0;
    const double xs = x * s, ys = y * s, zs = z * s;
    const double wx = w * xs, wy = w * ys, wz = w * zs;
    const double xx = x * xs, xy = x * ys, xz = x * zs;
    const double yy = y * ys, yz = y * zs, zz = z * zs;
    const float m[3][3] = {
        {static_cast<float>(1.0 - (yy + zz)), static_cast<float>(xy - wz), static_cast<float>(xz + wy)},
        {static_cast<float>(xy + wz), static_cast<float>(1.0 - (xx + zz)), static_cast<float>(yz - wx)},
        {static_cast<float>(xz - wy), static_cast<float>(yz + wx), static_cast<float>(1.0 - (xx + yy))},
    };
    const EulerAngles angles = MatrixToEuler(m, kEulerOrderXYZRotating);
    return {angles.x, angles.y, angles.z, 0.0f};
}
