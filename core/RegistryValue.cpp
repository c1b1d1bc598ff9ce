/*
 * Holds one value as either a 32-bit payload or a separate block or text, with the type saying
 * which. Each setter goes through SetType, which frees what the old type owned and, for a matrix
 * or vector, allocates a block, before it writes. Freeing is explicit: whoever destroys a value
 * must call FreePayload first.
 */
#include "core/RegistryValue.h"

#include "core/HeapScope.h"
#include "core/Matrix.h"
#include "core/Memory.h"
#include "core/Registry.h"
#include "core/StringTable.h"
#include "core/Vector.h"

#include <cstring>

RegistryValue::RegistryValue(InternedString* keyPath, InternedString* valueName)
    : m_keyPath(keyPath), m_valueName(valueName)
{ }

void RegistryValue::FreePayload()
{
    // The old type decides how m_pointer is freed, so the type may be changed only afterwards.
    if (m_type == TypeMatrix || m_type == TypeVector)
        MemFree(m_pointer);
    else if (m_type == TypeString)
        Registry::GetSharedStringTable().Release(static_cast<InternedString*>(m_pointer));
    m_type = TypeUnset;
    m_payload = 0;
    m_pointer = nullptr;
}

void RegistryValue::SetType(int32_t type)
{
    // Keeps the block, so repeated SetMatrix calls reuse one allocation.
    if (m_type == type)
        return;
    FreePayload();
    m_type = type;
    if (type == TypeMatrix || type == TypeVector) {
        HeapScope scope("Engine");
        m_pointer = MemAlloc(type == TypeMatrix ? MatrixBlockSize : VectorBlockSize);
    }
}

void RegistryValue::SetBool(bool value)
{
    SetType(TypeBool);
    m_payload = value ? 1u : 0u;
}

void RegistryValue::SetFloat(float value)
{
    SetType(TypeFloat);
    // Copies the bits unconverted: 1.0f is stored as 0x3F800000, which GetInt reads as 1065353216.
    std::memcpy(&m_payload, &value, sizeof(value));
}

void RegistryValue::SetInt(int32_t value)
{
    SetType(TypeInt);
    m_payload = static_cast<uint32_t>(value);
}

void RegistryValue::SetUInt(uint32_t value)
{
    SetType(TypeUInt);
    m_payload = value;
}

void RegistryValue::SetMatrix(const Matrix& value)
{
    SetType(TypeMatrix);
    // If the allocation failed, the type is set but nothing is stored, and GetMatrix gives the
    // identity.
    if (m_pointer != nullptr)
        std::memcpy(m_pointer, &value, MatrixBlockSize);
}

void RegistryValue::SetVector(const Vector& value)
{
    SetType(TypeVector);
    if (m_pointer != nullptr)
        std::memcpy(m_pointer, &value, VectorBlockSize);
}

void RegistryValue::SetString(const char* text)
{
    SetType(TypeString);
    StringTable& table = Registry::GetSharedStringTable();
    // Intern first: setting the text already held must not drop it to zero in between.
    InternedString* entry = table.Intern(text != nullptr ? text : "");
    // The pointer is null after a change of type, so Release has to accept null.
    table.Release(static_cast<InternedString*>(m_pointer));
    m_pointer = entry;
}

float RegistryValue::GetFloat() const
{
    float value;
    std::memcpy(&value, &m_payload, sizeof(value));
    return value;
}

Matrix RegistryValue::GetMatrix() const
{
    Matrix value = Matrix::Identity;
    // The type test matters because a string also uses m_pointer, and its entry must not be copied
    // as a matrix.
    if (m_type == TypeMatrix && m_pointer != nullptr)
        std::memcpy(&value, m_pointer, MatrixBlockSize);
    return value;
}

Vector RegistryValue::GetVector() const
{
    Vector value = Vector::ZeroVector;
    if (m_type == TypeVector && m_pointer != nullptr)
        std::memcpy(&value, m_pointer, VectorBlockSize);
    return value;
}

const char* RegistryValue::GetString() const
{
    if (m_type != TypeString || m_pointer == nullptr)
        return nullptr;
    return static_cast<const InternedString*>(m_pointer)->m_text;
}

const char* RegistryValue::GetKeyPath() const
{
    return m_keyPath != nullptr ? m_keyPath->m_text : "";
}

const char* RegistryValue::GetValueName() const
{
    return m_valueName != nullptr ? m_valueName->m_text : "";
}
