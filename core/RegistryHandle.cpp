/*
 * Keeps one counted reference to a value of the global Registry. The constructors and typed
 * binders go through Bind, which swaps references, then write the default with the matching
 * setter; copies go through Attach and write nothing. Getters read straight through the pointer
 * and take no lock.
 */
#include "core/RegistryHandle.h"

#include "core/Registry.h"

RegistryHandle::RegistryHandle(const char* keyPath, const char* valueName, bool defaultValue)
{
    BindBool(keyPath, valueName, defaultValue);
}

RegistryHandle::RegistryHandle(const char* keyPath, const char* valueName, float defaultValue)
{
    BindFloat(keyPath, valueName, defaultValue);
}

RegistryHandle::RegistryHandle(const char* keyPath, const char* valueName, int32_t defaultValue)
{
    BindInt(keyPath, valueName, defaultValue);
}

RegistryHandle::RegistryHandle(const char* keyPath, const char* valueName, uint32_t defaultValue)
{
    BindUInt(keyPath, valueName, defaultValue);
}

RegistryHandle::RegistryHandle(const char* keyPath, const char* valueName, const char* defaultValue)
{
    BindString(keyPath, valueName, defaultValue);
}

RegistryHandle::RegistryHandle(const RegistryHandle& other)
{
    Attach(other.m_value);
}

RegistryHandle& RegistryHandle::operator=(const RegistryHandle& other)
{
    if (this != &other)
        Attach(other.m_value);
    return *this;
}

RegistryHandle::~RegistryHandle()
{
    Release();
}

RegistryValue* RegistryHandle::Bind(const char* keyPath, const char* valueName)
{
    // The new reference is taken before the old one is dropped, so rebinding the only handle to
    // its own value goes from 1 to 2 to 1 and never recycles it. If no value can be had, the
    // handle ends up unbound.
    RegistryValue* value = GetRegistry().FindOrCreateValue(keyPath, valueName);
    Release();
    m_value = value;
    return value;
}

void RegistryHandle::BindBool(const char* keyPath, const char* valueName, bool defaultValue)
{
    // The value is shared, so its other handles see this default too, and a setting loaded from a
    // document earlier is lost.
    if (RegistryValue* value = Bind(keyPath, valueName))
        value->SetBool(defaultValue);
}

void RegistryHandle::BindFloat(const char* keyPath, const char* valueName, float defaultValue)
{
    if (RegistryValue* value = Bind(keyPath, valueName))
        value->SetFloat(defaultValue);
}

void RegistryHandle::BindInt(const char* keyPath, const char* valueName, int32_t defaultValue)
{
    if (RegistryValue* value = Bind(keyPath, valueName))
        value->SetInt(defaultValue);
}

void RegistryHandle::BindUInt(const char* keyPath, const char* valueName, uint32_t defaultValue)
{
    if (RegistryValue* value = Bind(keyPath, valueName))
        value->SetUInt(defaultValue);
}

void RegistryHandle::BindString(const char* keyPath, const char* valueName, const char* defaultValue)
{
    if (RegistryValue* value = Bind(keyPath, valueName))
        value->SetString(defaultValue);
}

void RegistryHandle::Attach(RegistryValue* value)
{
    // Reference the new value before letting go of the old one: they may be the same.
    GetRegistry().AddRef(value);
    Release();
    m_value = value;
}

void RegistryHandle::Release()
{
    if (m_value == nullptr)
        return;
    RegistryValue* value = m_value;
    // Cleared first, so the handle never points at a recycled record and a second Release does
    // nothing.
    m_value = nullptr;
    GetRegistry().ReleaseValue(value);
}

bool RegistryHandle::GetBool() const
{
    return m_value != nullptr && m_value->GetBool();
}

float RegistryHandle::GetFloat() const
{
    return m_value != nullptr ? m_value->GetFloat() : 0.0f;
}

int32_t RegistryHandle::GetInt() const
{
    return m_value != nullptr ? m_value->GetInt() : 0;
}

uint32_t RegistryHandle::GetUInt() const
{
    return m_value != nullptr ? m_value->GetUInt() : 0;
}

const char* RegistryHandle::GetString() const
{
    // The text belongs to the value: do not keep the pointer past a new SetString or the last
    // release.
    return m_value != nullptr ? m_value->GetString() : nullptr;
}
