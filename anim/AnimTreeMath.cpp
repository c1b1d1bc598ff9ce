/*
 * Copies matrix values straight into the kit's type to build a transform, and guards the affine
 * inverse against a zero determinant.
 */
#include "anim/AnimTreeMath.h"

#include <cstring>

namespace anim_math {

platform::anim::QsTransform FromMatrix(const Matrix& m)
{
    platform::anim::Matrix4 kit;
    std::memcpy(kit.m, m.m, sizeof(kit.m));
    return platform::anim::QsTransform::FromMatrix(kit);
}

Matrix InvertAffine(const Matrix& m)
{
    const float determinant = m.m[0][0] * (m.m[1][1] * m.m[2][2] - m.m[1][2] * m.m[2][1]) +
        m.m[0][1] * (m.m[1][2] * m.m[2][0] - m.m[1][0] * m.m[2][2]) +
        m.m[0][2] * (m.m[1][0] * m.m[2][1] - m.m[1][1] * m.m[2][0]);
    // Only an exact zero counts as singular; a tiny determinant still goes through the full
    // inverse.
    return determinant == 0.0f ? Matrix::Identity : Matrix::InvertAffine(m);
}

} // namespace anim_math
