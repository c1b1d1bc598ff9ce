// Global functions: vector and matrix arithmetic on script-made values. An out-parameter
// given as nil is not written.

%{
#include "core/Matrix.h"
#include "core/Vector.h"
#include "script/ScriptGlobalsMath.h"

#include <algorithm>
#include <cmath>

namespace EngineCommands {

float DotProduct(Vector const& a, Vector const& b)
{
    return Vector::Dot(a, b);
}

void Add(Vector* out, Vector const& a, Vector const& b)
{
    if (out != nullptr)
        ScriptGlobals::Add(*out, a, b);
}

void Subtract(Vector* out, Vector const& a, Vector const& b)
{
    if (out != nullptr)
        *out = Vector(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}

void Multiply(Matrix* out, Matrix const& a, Matrix const& b)
{
    if (out != nullptr)
        Matrix::Multiply(*out, a, b);
}

void Inverse(Matrix* out, Matrix const& m)
{
    if (out != nullptr)
        *out = ::Inverse(m);
}

void Transform(Vector* out, Vector const& v, Matrix const& m)
{
    if (out != nullptr)
        ScriptGlobals::Transform(*out, v, m);
}

void RotationX(Matrix* out, float angle)
{
    if (out != nullptr)
        ScriptGlobals::RotationX(*out, angle);
}

void RotationY(Matrix* out, float angle)
{
    if (out != nullptr)
        ScriptGlobals::RotationY(*out, angle);
}

void RotationZ(Matrix* out, float angle)
{
    if (out != nullptr)
        ScriptGlobals::RotationZ(*out, angle);
}

void Rotate(Vector* out, Vector const& v, Matrix const& m)
{
    if (out != nullptr)
        ScriptGlobals::Rotate(*out, v, m);
}

// v (x, y, z) turned about the unit axis by the angle, through the quaternion of the half
// angle: v + 2w (q x v) + 2 q x (q x v).
Vector TurnedAbout(const Vector& v, const Vector& unitAxis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    const float w = std::cos(angle * 0.5f);
    const Vector q(unitAxis.x * s, unitAxis.y * s, unitAxis.z * s, 0.0f);
    const Vector t = Vector::Cross(q, v);
    const Vector u = Vector::Cross(q, t);
    return Vector(v.x + 2.0f * (w * t.x + u.x), v.y + 2.0f * (w * t.y + u.y), v.z + 2.0f * (w * t.z + u.z), v.w);
}

void Rotate(Vector* out, Vector const& v, Vector const& axis, float angle)
{
    if (out != nullptr)
        *out = TurnedAbout(v, Vector::Normalize(axis), angle);
}

// The rotation turning the direction from onto the direction to.
void RotateFromTo(Matrix* out, Vector const& from, Vector const& to)
{
    if (out == nullptr)
        return;
    const Vector a = Vector::Normalize(from);
    const Vector b = Vector::Normalize(to);
    const Vector axis = Vector::Cross(a, b);
    const float length = axis.Length();
    if (!(length >= 1.1920929e-7f)) {
        out->SetIdentity();
        return;
    }
    const float angle = std::atan2(length, Vector::Dot(a, b));
    const Vector unit = Vector::Normalize(axis);
    *out = Matrix(TurnedAbout(Vector::UnitX, unit, angle), TurnedAbout(Vector::UnitY, unit, angle),
                  TurnedAbout(Vector::UnitZ, unit, angle), Vector(0.0f, 0.0f, 0.0f, 1.0f));
}

void Normalize(Vector* out, Vector const& v)
{
    if (out != nullptr)
        *out = Vector::Normalize(v);
}

void CrossProduct(Vector* out, Vector const& a, Vector const& b)
{
    if (out != nullptr)
        ScriptGlobals::CrossProduct(*out, a, b);
}

float Magnitude(Vector const& v)
{
    return v.Length();
}

float Distance(Vector const& a, Vector const& b)
{
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f).Length();
}

float DistanceSquared(Vector const& a, Vector const& b)
{
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f).LengthSquared();
}

void Scale(Vector* out, Vector const& v, float s)
{
    if (out != nullptr)
        *out = Vector(v.x * s, v.y * s, v.z * s, v.w * s);
}

void Unproject(Vector* out, Vector const& point, int viewport)
{
    if (out != nullptr)
        ScriptGlobals::Unproject(*out, point, viewport);
}

void UnprojectScreenCoords(Vector* out, float x, float y, int viewport)
{
    if (out != nullptr)
        ScriptGlobals::UnprojectScreenCoords(*out, x, y, viewport);
}

void ProjectToScreenCoords(Vector* out, Vector const& point, int viewport)
{
    if (out != nullptr)
        ScriptGlobals::ProjectToScreenCoords(*out, point, viewport);
}

void SlerpMatrices(Matrix* out, Matrix const& a, Matrix const& b, float t)
{
    if (out != nullptr)
        ScriptGlobals::SlerpMatrices(*out, a, b, t);
}

void CopyVector(Vector* out, Vector const& v)
{
    if (out != nullptr)
        *out = v;
}

void CopyMatrix(Matrix* out, Matrix const& m)
{
    if (out != nullptr)
        *out = m;
}

} // namespace EngineCommands
%}

namespace EngineCommands {
float DotProduct(Vector const& a, Vector const& b);
void Add(Vector* out, Vector const& a, Vector const& b);
void Subtract(Vector* out, Vector const& a, Vector const& b);
void Multiply(Matrix* out, Matrix const& a, Matrix const& b);
void Inverse(Matrix* out, Matrix const& m);
void Transform(Vector* out, Vector const& v, Matrix const& m);
void RotationX(Matrix* out, float angle);
void RotationY(Matrix* out, float angle);
void RotationZ(Matrix* out, float angle);
void Rotate(Vector* out, Vector const& v, Matrix const& m);
void Rotate(Vector* out, Vector const& v, Vector const& axis, float angle);
void RotateFromTo(Matrix* out, Vector const& from, Vector const& to);
void Normalize(Vector* out, Vector const& v);
void CrossProduct(Vector* out, Vector const& a, Vector const& b);
float Magnitude(Vector const& v);
float Distance(Vector const& a, Vector const& b);
float DistanceSquared(Vector const& a, Vector const& b);
void Scale(Vector* out, Vector const& v, float s);
void Unproject(Vector* out, Vector const& point, int viewport);
void UnprojectScreenCoords(Vector* out, float x, float y, int viewport);
void ProjectToScreenCoords(Vector* out, Vector const& point, int viewport);
void SlerpMatrices(Matrix* out, Matrix const& a, Matrix const& b, float t);
void CopyVector(Vector* out, Vector const& v);
void CopyMatrix(Matrix* out, Matrix const& m);
}
