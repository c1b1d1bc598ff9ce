#pragma once

#include "core/Quaternion.h"
#include "core/Vector.h"

// 4 x 4 row-major matrix: row 0 right, row 1 up, row 2 look, row 3 translation.
// Points are row vectors: p' = p x M.
struct Matrix
{
    float m[4][4];

    // Leaves the contents as they are.
    Matrix() = default;
    // Rows from the vectors: w 0 for rows 0 to 2, w 1 for row 3.
    Matrix(const Vector& right, const Vector& up, const Vector& look, const Vector& translation);
    // The orientation of SetOrientation (up, look) with translation (0, 0, 0, 1).
    Matrix(const Vector& up, const Vector& look);

    // Each sets its row to (v.x, v.y, v.z, 0).
    void SetRight(const Vector& v);
    void SetUp(const Vector& v);
    void SetLook(const Vector& v);
    // Row 3 = (v.x, v.y, v.z, 1).
    void SetTranslationFromVector(const Vector& v);

    // Rows, all four floats (inline: muzzles, shots and cameras read them in their loops).
    Vector GetRight() const { return Vector(m[0][0], m[0][1], m[0][2], m[0][3]); }
    Vector GetUp() const { return Vector(m[1][0], m[1][1], m[1][2], m[1][3]); }
    Vector GetLook() const { return Vector(m[2][0], m[2][1], m[2][2], m[2][3]); }
    Vector GetTranslation() const { return Vector(m[3][0], m[3][1], m[3][2], m[3][3]); }

    // Copies all 64 bytes; returns a copy of the result.
    Matrix Assign(const Matrix& other);
    void SetIdentity();

    // out = a x b; out may be a or b.
    static void Multiply(Matrix& out, const Matrix& a, const Matrix& b);
    // Rows and columns swapped; out may be m.
    static void Transpose(Matrix& out, const Matrix& m);
    // Inverse of a rotation plus translation; out may be m.
    static void InvertRigid(Matrix& out, const Matrix& m);
    // Inverse of any invertible rotation, scale and shear plus translation; column 3 of the
    // result is (0, 0, 0, 1).
    static Matrix InvertAffine(const Matrix& m);
    // (v.x, v.y, v.z, 1) x m for x, y, z; w is v's w.
    static Vector TransformPoint(const Matrix& m, const Vector& v);
    // v (four components) x m, divided by the resulting w unless it is 0 (w becomes 1).
    static Vector TransformProjected(const Matrix& m, const Vector& v);

    // Look row = normalize(look), right = normalize(up x look), up = look x right;
    // the translation stays.
    void SetOrientation(const Vector& up, const Vector& look);
    // SetOrientation from the matrix's own up and look rows.
    void SetOrthonormalize();
    // Rotation rows from the quaternion, orthonormalised, then the translation row.
    void SetFromQuaternion(const Vector& translation, float x, float y, float z, float w);
    // The rotation of rows 0 to 2 as a quaternion.
    Quaternion GetQuaternion() const;

    static Matrix MakeRotationY(float angle);
    static Matrix MakeRotationAxis(const Vector& axis, float angle);

    static const Matrix Identity;
};

static_assert(sizeof(Matrix) == 64);

// The general 4 x 4 inverse by cofactors; a singular matrix gives non-finite values.
Matrix Inverse(const Matrix& m);

inline constexpr Matrix Matrix::Identity = [] {
    Matrix r{};
    r.m[0][0] = r.m[1][1] = r.m[2][2] = r.m[3][3] = 1.0f;
    return r;
}();
