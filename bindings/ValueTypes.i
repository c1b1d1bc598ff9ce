// EntityID, Vector and Matrix: the value records scripts make and own; Registry and the
// values it hands out.

%{
#include "core/EntityID.h"
#include "core/Matrix.h"
#include "core/Quaternion.h"
#include "core/Registry.h"
#include "core/RegistryValue.h"
#include "core/StringUtil.h"
#include "core/Vector.h"

#include <cstring>

// The script side's "RegistryHandle" is a value of the Registry itself.
#define RegistryHandle RegistryValue
%}

%nodefaultdtor Registry;
%nodefaultdtor RegistryHandle;

class EntityID {
public:
    %extend {
        EntityID() { return NewScriptValue<EntityID>(); }
        ~EntityID() { DeleteScriptValue($self); }
        // The text form; the buffer argument is accepted and left alone (a script string
        // cannot be written), the text is the result.
        const char* GetString(char* buffer)
        {
            (void)buffer;
            static char s_text[EntityID::TextSize];
            $self->GetString(s_text);
            return s_text;
        }
    }
};

class Vector {
public:
    %extend {
        Vector() { return NewScriptValue<Vector>(); }
        Vector(float x, float y, float z)
        {
            Vector* v = NewScriptValue<Vector>();
            if (v != nullptr)
                v->Set(x, y, z);
            return v;
        }
        ~Vector() { DeleteScriptValue($self); }
    }
    float GetX();
    float GetY();
    float GetZ();
    %extend {
        void SetX(float value) { $self->x = value; }
    }
    void SetY(float value);
    %extend {
        void SetZ(float value) { $self->z = value; }
    }
    void Set(float x, float y, float z);
    %extend {
        bool IsApproximatelyEqualTo(Vector other, float tolerance) const
        {
            return Vector::IsApproximatelyEqualTo(*$self, other, tolerance);
        }
    }
};

%{
namespace {

// (v.x, v.y, v.z, w).
Vector WithW(const Vector& v, float w)
{
    return Vector(v.x, v.y, v.z, w);
}

Matrix* NewMatrixFromRows(const Vector& right, const Vector& up, const Vector& look, const Vector& translation)
{
    Matrix* m = NewScriptValue<Matrix>();
    if (m != nullptr)
        *m = Matrix(WithW(right, 0.0f), WithW(up, 0.0f), WithW(look, 0.0f), WithW(translation, 1.0f));
    return m;
}

// Registry::GetHandle for a path that names a key; null for one without a backslash.
RegistryValue* BindingFindRegistryValue(Registry* registry, const char* path)
{
    char cut[Registry::MaxPathLength + 1];
    StringCopy(cut, path != nullptr ? path : "", sizeof(cut));
    return std::strchr(cut, '\\') != nullptr ? registry->GetHandle(cut) : nullptr;
}

} // namespace
%}

class Matrix {
public:
    %extend {
        Matrix() { return NewScriptValue<Matrix>(); }
        Matrix(Vector right, Vector up, Vector look)
        {
            return NewMatrixFromRows(right, up, look, Vector::ZeroVector);
        }
        Matrix(Vector translation)
        {
            return NewMatrixFromRows(Vector::UnitX, Vector::UnitY, Vector::UnitZ, translation);
        }
        Matrix(Vector up, Vector look)
        {
            Matrix* m = NewMatrixFromRows(Vector::UnitX, Vector::UnitY, Vector::UnitZ, Vector::ZeroVector);
            if (m != nullptr)
                m->SetOrientation(up, look);
            return m;
        }
        Matrix(Vector right, Vector up, Vector look, Vector translation)
        {
            return NewMatrixFromRows(right, up, look, translation);
        }
        ~Matrix() { DeleteScriptValue($self); }
    }
    void SetOrthonormalize();
    void SetOrientation(Vector up, Vector look);
    %extend {
        void SetRight(Vector v) { $self->SetRight(WithW(v, 0.0f)); }
        void SetUp(Vector v) { $self->SetUp(WithW(v, 0.0f)); }
        void SetLook(Vector v) { $self->SetLook(WithW(v, 0.0f)); }
        // Out-parameters given as nil are left alone.
        void GetRight(Vector* out) const
        {
            if (out != nullptr)
                *out = $self->GetRight();
        }
        void GetUp(Vector* out) const
        {
            if (out != nullptr)
                *out = $self->GetUp();
        }
        void GetLook(Vector* out) const
        {
            if (out != nullptr)
                *out = $self->GetLook();
        }
        void GetTranslation(Vector* out) const
        {
            if (out != nullptr)
                *out = $self->GetTranslation();
        }
        void Set(Vector up, Vector look, Vector translation)
        {
            $self->SetOrientation(up, look);
            $self->SetTranslationFromVector(WithW(translation, 1.0f));
        }
    }
    void SetIdentity();
    %extend {
        void SetTranslation(Vector t) { $self->SetTranslationFromVector(WithW(t, 1.0f)); }
        void SetTranslation(float x, float y, float z) { $self->SetTranslationFromVector(Vector(x, y, z, 1.0f)); }
        void SetRotationXYZ(float x, float y, float z)
        {
            const Quaternion q = Quaternion::FromEulerXYZ(x, y, z);
            $self->SetFromQuaternion($self->GetTranslation(), q.x, q.y, q.z, q.w);
        }
        void GetRotationXYZ(Vector* out)
        {
            if (out == nullptr)
                return;
            const Vector angles = $self->GetQuaternion().ToEulerXYZ();
            out->x = angles.x;
            out->y = angles.y;
            out->z = angles.z;
        }
    }
};

class RegistryHandle {
};

class Registry {
public:
    %extend {
        // The existing value of "key\path\value" (the path cut to 255 characters), not
        // owned; nil when it does not exist or the path holds no backslash. The flag has
        // no effect.
        RegistryHandle* GetHandle(char const* path, bool flag)
        {
            (void)flag;
            return BindingFindRegistryValue($self, path);
        }
        RegistryHandle* GetHandle(char const* path) { return BindingFindRegistryValue($self, path); }
    }
};
