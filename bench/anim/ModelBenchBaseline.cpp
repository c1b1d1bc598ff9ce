#include "bench/anim/ModelBenchBaseline.h"

namespace bench_baseline {

namespace {

// Rows: the rotated axes times the scale, then the translation.
Matrix4 ToMatrix(const Key& key)
{
    const float x = key.r[0], y = key.r[1], z = key.r[2], w = key.r[3];
    Matrix4 out;
    const float rows[3][3] = {
        {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y)},
        {2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x)},
        {2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y)},
    };
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            out.m[r][c] = rows[r][c] * key.s[r];
        out.m[r][3] = 0.0f;
    }
    for (int c = 0; c < 3; ++c)
        out.m[3][c] = key.t[c];
    out.m[3][3] = 1.0f;
    return out;
}

void Multiply(Matrix4& out, const Matrix4& a, const Matrix4& b)
{
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    out = r;
}

} // namespace

void ModelSpaceAndSkin(const Key* local, const int16_t* parents, const Matrix4* inverseBinds, int32_t boneCount,
                       Matrix4* model, Matrix4* skins, const Matrix4& rootMotion, Matrix4& world)
{
    for (int32_t b = 0; b < boneCount; ++b) {
        const Matrix4 own = ToMatrix(local[b]);
        if (parents[b] < 0)
            model[b] = own;
        else
            Multiply(model[b], own, model[parents[b]]);
        Multiply(skins[b], inverseBinds[b], model[b]);
    }
    Multiply(world, rootMotion, world);
}

} // namespace bench_baseline
