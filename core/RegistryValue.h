#pragma once

#include <cstdint>

struct InternedString;
struct Matrix;
struct Vector;

// One typed, reference-counted value of a Registry. Records come from the shared record
// pool and are made and recycled only by a Registry. Getters and setters take no lock.
//
// Scalar getters read the 32-bit payload as their own type whatever the value's type is (a
// float read as int gives its bit pattern). Matrix, vector and string values keep their
// block or text in a separate pointer, so a scalar get on them reads 0 and a block get on
// a value of another type never reads through a scalar.
class RegistryValue {
public:
    enum Type : int32_t {
        TypeUnset = 0,
        TypeBool = 1,
        TypeFloat = 2,
        TypeInt = 3,
        TypeUInt = 4,
        TypeMatrix = 5,
        TypeString = 6,
        TypeVector = 7,
    };

    static constexpr uint32_t MatrixBlockSize = 64;
    static constexpr uint32_t VectorBlockSize = 16;

    RegistryValue(InternedString* keyPath, InternedString* valueName);
    RegistryValue(const RegistryValue&) = delete;
    RegistryValue& operator=(const RegistryValue&) = delete;

    // Nothing when the type is already set to it; otherwise frees the old payload, stores the
    // type with payload 0 and, for matrix and vector, allocates the block on heap "Engine".
    void SetType(int32_t type);
    // Frees the payload and leaves the value unset.
    void FreePayload();

    void SetBool(bool value);
    void SetFloat(float value);
    void SetInt(int32_t value);
    void SetUInt(uint32_t value);
    void SetMatrix(const Matrix& value);
    void SetVector(const Vector& value);
    // Releases the previous text and interns the new one; null stores the empty text.
    void SetString(const char* text);

    int32_t GetType() const { return m_type; }
    bool GetBool() const { return (m_payload & 0xFFu) != 0; }
    float GetFloat() const;
    int32_t GetInt() const { return static_cast<int32_t>(m_payload); }
    uint32_t GetUInt() const { return m_payload; }
    // The block copied out; the identity matrix or the zero vector when the value holds none.
    Matrix GetMatrix() const;
    Vector GetVector() const;
    // The interned text; null for a value of another type or one without a text yet.
    const char* GetString() const;

    const char* GetKeyPath() const;
    const char* GetValueName() const;
    int32_t GetRefCount() const { return m_refCount; }

private:
    friend class Registry;

    int32_t m_refCount = 0;
    InternedString* m_keyPath;
    InternedString* m_valueName;
    int32_t m_type = TypeUnset;
    // Types 1 to 4.
    uint32_t m_payload = 0;
    // Types 5 and 7: the block; type 6: the InternedString.
    void* m_pointer = nullptr;
};
