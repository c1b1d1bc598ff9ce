#pragma once

// Conversions between the kit's types and the rigid-body library's, for the kit's own
// sources only.

#include "platform/physics/Math.h"

#include <LinearMath/btQuaternion.h>
#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>

namespace platform::kit {

// x, y and z are numbers: a product with 0 is 0 for each of them and not a number for an
// infinity or a non-number, so one sum tests all three without a branch.
inline bool IsFinite(const Vector4& v)
{
    return v.x * 0.0f + v.y * 0.0f + v.z * 0.0f == 0.0f;
}

inline btVector3 ToBullet(const Vector4& v)
{
    return btVector3(v.x, v.y, v.z);
}

inline Vector4 FromBullet(const btVector3& v, float w = 0.0f)
{
    return {v.x(), v.y(), v.z(), w};
}

inline btQuaternion ToBullet(const Quaternion& q)
{
    return btQuaternion(q.x, q.y, q.z, q.w);
}

inline Quaternion FromBullet(const btQuaternion& q)
{
    return {q.x(), q.y(), q.z(), q.w()};
}

// The kit's rows are the images of the axes: the columns of the library's basis. The
// rotation is normalised on the way, so a scaled matrix still gives a rigid transform.
inline btTransform ToBullet(const Transform& t)
{
    Quaternion q = t.GetRotation();
    btTransform out;
    out.setRotation(ToBullet(q));
    out.setOrigin(ToBullet(t.m_translation));
    return out;
}

inline Transform FromBullet(const btTransform& t)
{
    Transform out;
    const btMatrix3x3& basis = t.getBasis();
    for (int i = 0; i < 3; ++i)
        out.m_rows[i] = {basis[0][i], basis[1][i], basis[2][i], 0.0f};
    out.m_translation = FromBullet(t.getOrigin());
    return out;
}

} // namespace platform::kit
