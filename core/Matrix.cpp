/*
 * Builds, combines, inverts and applies 4 x 4 transforms for row vectors, so in Multiply the left
 * matrix acts first. The row setters go through SetRow, which also fixes the fourth column, and
 * SetOrientation rebuilds three perpendicular unit rows from up and look. Of the inverses,
 * InvertRigid needs a pure rotation and translation, InvertAffine allows scale and shear, and
 * Inverse takes a full 4 x 4 matrix. Functions with an out parameter fill a local first, as
 * writing straight to out could change source elements still to be read.
 */
#include "core/Matrix.h"

#include "core/MathUtil.h"

#include <cmath>

namespace {
void SetRow(Matrix& matrix, int row, const Vector& v, float w)
{
    matrix.m[row][0] = v.x;
    matrix.m[row][1] = v.y;
    matrix.m[row][2] = v.z;
    matrix.m[row][3] = w;
}
} // namespace

Matrix::Matrix(const Vector& right, const Vector& up, const Vector& look, const Vector& translation)
{
    SetRow(*this, 0, right, 0.0f);
    SetRow(*this, 1, up, 0.0f);
    SetRow(*this, 2, look, 0.0f);
    SetRow(*this, 3, translation, 1.0f);
}

void Matrix::SetRight(const Vector& v)
{
    SetRow(*this, 0, v, 0.0f);
}

void Matrix::SetUp(const Vector& v)
{
    SetRow(*this, 1, v, 0.0f);
}

void Matrix::SetLook(const Vector& v)
{
    SetRow(*this, 2, v, 0.0f);
}

void Matrix::SetTranslationFromVector(const Vector& v)
{
    SetRow(*this, 3, v, 1.0f);
}

Matrix Matrix::Assign(const Matrix& other)
{
    *this = other;
    return *this;
}

void Matrix::SetIdentity()
{
    *this = Identity;
}

void Matrix::Multiply(Matrix& out, const Matrix& a, const Matrix& b)
{
    Matrix result;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            result.m[r][c] =
                a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
        }
    }
    out = result;
}

Matrix::Matrix(const Vector& up, const Vector& look)
{
    SetOrientation(up, look);
    m[0][3] = m[1][3] = m[2][3] = 0.0f;
    // SetOrientation writes rows 0 to 2 only, so row 3 holds no defined values until this point.
    m[3][0] = m[3][1] = m[3][2] = 0.0f;
    m[3][3] = 1.0f;
}

void Matrix::Transpose(Matrix& out, const Matrix& m)
{
    Matrix result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result.m[r][c] = m.m[c][r];
    out = result;
}

Matrix Inverse(const Matrix& m)
{
    // Element a[4 * r + c] is m[r][c]. Each inv entry is a signed 3 x 3 cofactor stored at its
    // transposed place, so no transpose follows.
    const float* a = &m.m[0][0];
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
        a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
        a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
        a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
        a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
        a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
        a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
        a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
        a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
        a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
        a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
        a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
        a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
        a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
        a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
        a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] -
        a[8] * a[2] * a[5];
    // Expansion along row 0, whose four cofactors sit in column 0 of inv: 0, 4, 8 and 12.
    const float determinant = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    const float scale = 1.0f / determinant;
    Matrix result;
    for (int i = 0; i < 16; ++i)
        (&result.m[0][0])[i] = inv[i] * scale;
    return result;
}

// For perpendicular unit rows the transpose is the inverse, and the translation is undone by
// projecting it on each old axis. Scale breaks this: a uniform scale of 2 would come out as 2
// instead of 0.5. Without rotation, translation (5, 0, 0) becomes (-5, 0, 0).
void Matrix::InvertRigid(Matrix& out, const Matrix& m)
{
    const Vector right = m.GetRight();
    const Vector up = m.GetUp();
    const Vector look = m.GetLook();
    const Vector t = m.GetTranslation();
    Matrix result;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            result.m[r][c] = m.m[c][r];
        result.m[r][3] = 0.0f;
    }
    result.m[3][0] = -Vector::Dot(t, right);
    result.m[3][1] = -Vector::Dot(t, up);
    result.m[3][2] = -Vector::Dot(t, look);
    result.m[3][3] = 1.0f;
    out = result;
}

Matrix Matrix::InvertAffine(const Matrix& m)
{
    const float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
    const float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
    const float g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
    // The cofactors of the first row serve both the determinant and the first column of the
    // inverse.
    const float c00 = e * i - f * h;
    const float c01 = f * g - d * i;
    const float c02 = d * h - e * g;
    const float inverseDeterminant = 1.0f / (a * c00 + b * c01 + c * c02);

    Matrix r;
    r.m[0][0] = c00 * inverseDeterminant;
    r.m[0][1] = (c * h - b * i) * inverseDeterminant;
    r.m[0][2] = (b * f - c * e) * inverseDeterminant;
    r.m[1][0] = c01 * inverseDeterminant;
    r.m[1][1] = (a * i - c * g) * inverseDeterminant;
    r.m[1][2] = (c * d - a * f) * inverseDeterminant;
    r.m[2][0] = c02 * inverseDeterminant;
    r.m[2][1] = (b * g - a * h) * inverseDeterminant;
    r.m[2][2] = (a * e - b * d) * inverseDeterminant;
    // From p' = p x A + t follows p = p' x A^-1 - t x A^-1, so the inverse 3 x 3 must be complete
    // here. Scale 2 on x with translation 6 gives 0.5 and -3.
    const float tx = m.m[3][0], ty = m.m[3][1], tz = m.m[3][2];
    for (int col = 0; col < 3; ++col)
        r.m[3][col] = -(tx * r.m[0][col] + ty * r.m[1][col] + tz * r.m[2][col]);
    r.m[0][3] = r.m[1][3] = r.m[2][3] = 0.0f;
    r.m[3][3] = 1.0f;
    return r;
}

// The translation is added whatever v.w holds, so a direction with w 0 is moved as well.
Vector Matrix::TransformPoint(const Matrix& m, const Vector& v)
{
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2], v.w};
}

Vector Matrix::TransformProjected(const Matrix& m, const Vector& v)
{
    float out[4];
    for (int c = 0; c < 4; ++c)
        out[c] = v.x * m.m[0][c] + v.y * m.m[1][c] + v.z * m.m[2][c] + v.w * m.m[3][c];
    // A negative w divides too and flips the signs: (2, 4, 6, -2) becomes (-1, -2, -3, 1).
    if (out[3] != 0.0f) {
        const float inverse = 1.0f / out[3];
        return {out[0] * inverse, out[1] * inverse, out[2] * inverse, 1.0f};
    }
    return {out[0], out[1], out[2], out[3]};
}

// The look direction is kept and up is bent to fit: right is perpendicular to both, then up is
// rebuilt from look and right. Up (0, 1, 0) with look (0, 0, 1) gives right (1, 0, 0). The two
// must not be parallel, since their cross product then has no direction.
void Matrix::SetOrientation(const Vector& up, const Vector& look)
{
    const Vector lookRow = Vector::Normalize(look);
    const Vector rightRow = Vector::Normalize(Vector::Cross(up, lookRow));
    SetLook(lookRow);
    SetRight(rightRow);
    SetUp(Vector::Cross(lookRow, rightRow));
}

void Matrix::SetOrthonormalize()
{
    SetOrientation(GetUp(), GetLook());
}

// Expects a quaternion of about unit length; the orthonormalising step takes out small drift. A
// quarter turn about y, (0, 0.7071, 0, 0.7071), gives right (0, 0, -1) and look (1, 0, 0), as
// MakeRotationY does.
void Matrix::SetFromQuaternion(const Vector& translation, float x, float y, float z, float w)
{
    SetRight(MakeVector(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y)));
    SetUp(MakeVector(2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x)));
    SetLook(MakeVector(2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y)));
    SetOrthonormalize();
    SetTranslationFromVector(translation);
}

Quaternion Matrix::GetQuaternion() const
{
    // For a rotation d is 4 w^2, so s is 4 w, and the differences of mirrored elements divided by
    // s give x, y and z. Identity has d 4 and s 4 and gives (0, 0, 0, 1).
    const float d = m[0][0] + m[1][1] + m[2][2] + 1.0f;
    if (d > 0.00001f) {
        const float s = 2.0f * std::sqrt(d);
        return {(m[1][2] - m[2][1]) / s, (m[2][0] - m[0][2]) / s, (m[0][1] - m[1][0]) / s, 0.25f * s};
    }
    // Near a half turn w is close to 0 and would be a poor divisor, so the largest diagonal
    // element picks the component to divide by. A half turn about x has diagonal (1, -1, -1): d is
    // 0, s is 4 and x is 1.
    if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const float s = 2.0f * std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]);
        return {0.25f * s, (m[1][0] + m[0][1]) / s, (m[0][2] + m[2][0]) / s, (m[1][2] - m[2][1]) / s};
    }
    if (m[1][1] > m[2][2]) {
        const float s = 2.0f * std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]);
        return {(m[1][0] + m[0][1]) / s, 0.25f * s, (m[2][1] + m[1][2]) / s, (m[2][0] - m[0][2]) / s};
    }
    const float s = 2.0f * std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]);
    return {(m[0][2] + m[2][0]) / s, (m[2][1] + m[1][2]) / s, 0.25f * s, (m[0][1] - m[1][0]) / s};
}

Matrix Matrix::MakeRotationY(float angle)
{
    const float c = Cosine(angle);
    const float s = Sine(angle);
    return Matrix(Vector(c, 0.0f, -s, 0.0f), Vector::UnitY, Vector(s, 0.0f, c, 0.0f), Vector::UnitW);
}

// The axis must have length 1, or the rows are no longer a rotation. The turn runs opposite to
// MakeRotationY: axis (0, 1, 0) gives right row (c, 0, s), where that one gives (c, 0, -s).
Matrix Matrix::MakeRotationAxis(const Vector& axis, float angle)
{
    const float s = Sine(angle);
    const float c = Cosine(angle);
    const float g = 1.0f - c;
    const float x = axis.x;
    const float y = axis.y;
    const float z = axis.z;
    return Matrix(MakeVector(g * x * x + c, g * x * y - s * z, g * x * z + s * y),
                  MakeVector(g * x * y + s * z, g * y * y + c, g * y * z - s * x),
                  MakeVector(g * x * z - s * y, g * y * z + s * x, g * z * z + c), Vector::UnitW);
}
