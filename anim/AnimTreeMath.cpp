#include "anim/AnimTreeMath.h"

#include <cstring>

namespace anim_math {

Matrix ToMatrix(const platform::anim::QsTransform& t)
{
    const platform::anim::Matrix4 kit = t.ToMatrix();
    Matrix out;
    std::memcpy(out.m, kit.m, sizeof(out.m));
    return out;
}

platform::anim::QsTransform FromMatrix(const Matrix& m)
{
    platform::anim::Matrix4 kit;
    std::memcpy(kit.m, m.m, sizeof(kit.m));
    return platform::anim::QsTransform::FromMatrix(kit);
}

Matrix InvertAffine(const Matrix& m)
{
    const float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
    const float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
    const float g = m.m[2][0], h = m.m[2][1], k = m.m[2][2];
    const float c00 = e * k - f * h, c01 = f * g - d * k, c02 = d * h - e * g;
    const float determinant = a * c00 + b * c01 + c * c02;
    if (determinant == 0.0f)
        return Matrix::Identity;
    const float s = 1.0f / determinant;
    Matrix out;
    out.m[0][0] = c00 * s;
    out.m[0][1] = (c * h - b * k) * s;
    out.m[0][2] = (b * f - c * e) * s;
    out.m[1][0] = c01 * s;
    out.m[1][1] = (a * k - c * g) * s;
    out.m[1][2] = (c * d - a * f) * s;
    out.m[2][0] = c02 * s;
    out.m[2][1] = (b * g - a * h) * s;
    out.m[2][2] = (a * e - b * d) * s;
    const float tx = m.m[3][0], ty = m.m[3][1], tz = m.m[3][2];
    for (int j = 0; j < 3; ++j)
        out.m[3][j] = -(tx * out.m[0][j] + ty * out.m[1][j] + tz * out.m[2][j]);
    out.m[0][3] = out.m[1][3] = out.m[2][3] = 0.0f;
    out.m[3][3] = 1.0f;
    return out;
}

} // namespace anim_math
