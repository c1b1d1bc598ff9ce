#pragma once

#include <cstdint>

class RegistryValue;

// Holds one reference to one value of the global Registry. Binding always writes the
// default, whether the value existed or not, and so also sets its type. A handle that is
// not bound reads 0, false and null.
//
// A static tunable is best made on first use, so that it exists with its default whenever
// it is first read, whatever the order in which the units' static initialisers run:
//
//     const RegistryHandle& FpsLock() { static const RegistryHandle h("Engine", "FPSLock", 30.0f); return h; }
class RegistryHandle {
public:
    RegistryHandle() = default;
    // Bind with a default at construction; the literal's type picks the value type.
    RegistryHandle(const char* keyPath, const char* valueName, bool defaultValue);
    RegistryHandle(const char* keyPath, const char* valueName, float defaultValue);
    RegistryHandle(const char* keyPath, const char* valueName, int32_t defaultValue);
    RegistryHandle(const char* keyPath, const char* valueName, uint32_t defaultValue);
    RegistryHandle(const char* keyPath, const char* valueName, const char* defaultValue);
    // Shares the value, adding a reference.
    RegistryHandle(const RegistryHandle& other);
    RegistryHandle& operator=(const RegistryHandle& other);
    ~RegistryHandle();

    // Each binds to (key path, value name) of the global Registry, releasing any earlier
    // value, and writes the default.
    void BindBool(const char* keyPath, const char* valueName, bool defaultValue);
    void BindFloat(const char* keyPath, const char* valueName, float defaultValue);
    void BindInt(const char* keyPath, const char* valueName, int32_t defaultValue);
    void BindUInt(const char* keyPath, const char* valueName, uint32_t defaultValue);
    void BindString(const char* keyPath, const char* valueName, const char* defaultValue);

    // Holds the value (adding a reference) in place of any earlier one.
    void Attach(RegistryValue* value);
    // Drops the reference; the handle is then unbound.
    void Release();

    bool GetBool() const;
    float GetFloat() const;
    int32_t GetInt() const;
    uint32_t GetUInt() const;
    const char* GetString() const;

    RegistryValue* GetValue() const { return m_value; }

private:
    RegistryValue* Bind(const char* keyPath, const char* valueName);

    RegistryValue* m_value = nullptr;
};
