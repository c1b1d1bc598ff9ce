/*
 * Turns local bone keys into model-space and skin matrices, and motion keys into the matrix of one
 * step's movement. Vectors are rows here, so in Multiply(out, a, b) a acts first and b second.
 * MotionBetween samples, inverts and chains in key form and makes a matrix only at the end;
 * ModelSpaceAndSkin takes the root motion as such a matrix.
 */
#include "bench/anim/ModelBenchBaseline.h"

#include <cmath>

namespace bench_baseline {

namespace {

// Rows: the rotated axes times the scale, then the translation.
Matrix4 ToMatrix(const Key& key)
{
    const float x = key.r[0], y = key.r[1], z = key.r[2], w = key.r[3];
    Matrix4 out;
    // Holds for unit quaternions only. A quarter turn about z, (0, 0, 0.7071, 0.7071), makes row 0
    // (0, 1, 0), so x turns to y.
    const float rows[3][3] = {
        {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y)},
        {2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x)},
        {2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y)},
    };
    for (int r = 0; r < 3; ++r) {
        // Scaling whole rows applies the scale before the rotation, along the key's own axes.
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
    // Built aside because out may be one of the factors, as it is for world in ModelSpaceAndSkin.
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    out = r;
}

// Translation and scale lerped, rotation along the shorter arc and normalised.
Key Sample(const Key* keys, int32_t frameCount, float duration, float time)
{
    const float clamped = time < 0.0f ? 0.0f : (time > duration ? duration : time);
    const float position = clamped / duration * static_cast<float>(frameCount - 1);
    int32_t frame = static_cast<int32_t>(position);
    // At the end of the clip position is the last index; stepping back one gives f = 1 and keeps
    // keys[frame + 1] inside the array. There must be at least two keys and a duration above zero.
    if (frame > frameCount - 2)
        frame = frameCount - 2;
    const float f = position - static_cast<float>(frame);
    const Key& a = keys[frame];
    const Key& b = keys[frame + 1];
    const float dot = a.r[0] * b.r[0] + a.r[1] * b.r[1] + a.r[2] * b.r[2] + a.r[3] * b.r[3];
    const float s = dot < 0.0f ? -f : f;
    Key out;
    float length = 0.0f;
    for (int k = 0; k < 4; ++k) {
        out.t[k] = a.t[k] + (b.t[k] - a.t[k]) * f;
        out.s[k] = a.s[k] + (b.s[k] - a.s[k]) * f;
        out.r[k] = a.r[k] * (1.0f - f) + b.r[k] * s;
        length += out.r[k] * out.r[k];
    }
    const float inverse = length > 0.0f ? 1.0f / std::sqrt(length) : 0.0f;
    for (float& r : out.r)
        r *= inverse;
    return out;
}

// The rotation by b, then by a.
void QuaternionProduct(const float* a, const float* b, float* out)
{
    // out must not overlap a or b, whose components are still read after out[0] is written.
    out[0] = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
    out[1] = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
    out[2] = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
    out[3] = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
}

// (x, y, z) turned by the unit quaternion q.
void Turn(const float* q, const float* v, float* out)
{
    const float t[3] = {2.0f * (q[1] * v[2] - q[2] * v[1]), 2.0f * (q[2] * v[0] - q[0] * v[2]),
                        2.0f * (q[0] * v[1] - q[1] * v[0])};
    out[0] = v[0] + q[3] * t[0] + (q[1] * t[2] - q[2] * t[1]);
    out[1] = v[1] + q[3] * t[1] + (q[2] * t[0] - q[0] * t[2]);
    out[2] = v[2] + q[3] * t[2] + (q[0] * t[1] - q[1] * t[0]);
}

// From a to b: a's inverse, then b.
Key Between(const Key& a, const Key& b)
{
    // Negating x, y and z inverts the rotation only while it has unit length.
    const float back[4] = {-a.r[0], -a.r[1], -a.r[2], a.r[3]};
    Key out{};
    QuaternionProduct(back, b.r, out.r);
    const float moved[3] = {b.t[0] - a.t[0], b.t[1] - a.t[1], b.t[2] - a.t[2]};
    float turned[3];
    Turn(back, moved, turned);
    // Takes a's scale out after its rotation, the reverse of Then. Unrotated, a at 2 with scale 2
    // and b at 6 give 4 / 2 = 2, and Then leads back to 2 + 2 * 2 = 6. A zero scale yields 0
    // instead of a division by zero.
    for (int k = 0; k < 3; ++k)
        out.t[k] = a.s[k] != 0.0f ? turned[k] / a.s[k] : 0.0f;
    for (int k = 0; k < 4; ++k)
        out.s[k] = a.s[k] != 0.0f ? b.s[k] / a.s[k] : 0.0f;
    return out;
}

// a, then b in a's frame.
Key Then(const Key& a, const Key& b)
{
    Key out{};
    const float scaled[3] = {a.s[0] * b.t[0], a.s[1] * b.t[1], a.s[2] * b.t[2]};
    float turned[3];
    Turn(a.r, scaled, turned);
    for (int k = 0; k < 3; ++k)
        out.t[k] = a.t[k] + turned[k];
    QuaternionProduct(a.r, b.r, out.r);
    for (int k = 0; k < 4; ++k)
        out.s[k] = a.s[k] * b.s[k];
    return out;
}

} // namespace

Matrix4 MotionBetween(const Key* motion, int32_t frameCount, float duration, float from, float to)
{
    const Key start = Sample(motion, frameCount, duration, from);
    const Key end = Sample(motion, frameCount, duration, to);
    if (to >= from)
        return ToMatrix(Between(start, end));
    // to lies before from, so the step wrapped and is made of two moves. If x runs evenly from 0
    // to 10 over 1 s, going from 0.9 to 0.1 is 1 up to the end and 1 from the start: 2 in all, not
    // -8.
    const Key first = Sample(motion, frameCount, duration, 0.0f);
    const Key last = Sample(motion, frameCount, duration, duration);
    return ToMatrix(Then(Between(start, last), Between(first, end)));
}

void ModelSpaceAndSkin(const Key* local, const int16_t* parents, const Matrix4* inverseBinds, int32_t boneCount,
                       Matrix4* model, Matrix4* skins, const Matrix4& rootMotion, Matrix4& world)
{
    for (int32_t b = 0; b < boneCount; ++b) {
        const Matrix4 own = ToMatrix(local[b]);
        // The parent's matrix is read back from model, so an earlier turn of this loop must have
        // written it.
        if (parents[b] < 0)
            model[b] = own;
        else
            Multiply(model[b], own, model[parents[b]]);
        Multiply(skins[b], inverseBinds[b], model[b]);
    }
    // The step is put ahead of the old world matrix, so it moves the model along its own axes.
    Multiply(world, rootMotion, world);
}

} // namespace bench_baseline
