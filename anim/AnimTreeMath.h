#pragma once

#include "core/Matrix.h"
#include "core/Vector.h"
#include "platform/anim/Math.h"

#include <cstring>

// Conversions between the engine's math types and the animation kit's, shared by the tree
// nodes and the players.
namespace anim_math {

inline platform::anim::Vector4 ToKit(const Vector& v)
{
    return {v.x, v.y, v.z, v.w};
}

inline Vector FromKit(const platform::anim::Vector4& v)
{
    return Vector(v.x, v.y, v.z, v.w);
}

inline Matrix ToMatrix(const platform::anim::QsTransform& t)
{
    const platform::anim::Matrix4 kit = t.ToMatrix();
    Matrix out;
    std::memcpy(out.m, kit.m, sizeof(out.m));
    return out;
}

platform::anim::QsTransform FromMatrix(const Matrix& m);

// The inverse of an affine matrix: the 3 x 3 part by cofactors over the determinant, the
// translation -(t x that inverse), column 3 (0, 0, 0, 1). A singular matrix gives the
// identity.
Matrix InvertAffine(const Matrix& m);

} // namespace anim_math
