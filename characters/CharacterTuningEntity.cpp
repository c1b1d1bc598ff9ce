#include "characters/CharacterTuningEntity.h"

#include "core/Registry.h"
#include "core/RegistryValue.h"
#include "engine/entity/EntityClass.h"

#include <cstdio>

namespace {

int32_t g_instanceCounter = 0;

// Reads a value under a temporary reference.
template <typename T, typename Read> T ReadHeld(RegistryValue* value, T fallback, Read read)
{
    if (value == nullptr)
        return fallback;
    Registry& registry = GetRegistry();
    registry.AddRef(value);
    T result = read(*value);
    registry.ReleaseValue(value);
    return result;
}

} // namespace

CharacterTuningEntity::CharacterTuningEntity(const char* kindName)
    : m_instanceNumber(g_instanceCounter++), m_kindName(kindName)
{
    std::snprintf(m_keyPath, sizeof(m_keyPath), "CharacterTunings\\%s_%d", m_kindName, m_instanceNumber);
    for (int32_t i = 0; i < CharacterTuningEntityData::ValueCount; ++i)
        m_values[i] = HoldValue(CharacterTuningEntityData::ValueNames[i]);
}

CharacterTuningEntity::~CharacterTuningEntity()
{
    for (RegistryValue*& value : m_values)
        DropValue(value);
}

VR_ENTITY_CLASS(CharacterTuningEntity, CharacterTuningEntityData, CharacterTuningEntityData::TypeName, Engine, nullptr)

void CharacterTuningEntity::ResetInstanceCounterForTests()
{
    g_instanceCounter = 0;
}

RegistryValue* CharacterTuningEntity::HoldValue(const char* name) const
{
    return GetRegistry().FindOrCreateValue(m_keyPath, name);
}

void CharacterTuningEntity::DropValue(RegistryValue*& value)
{
    if (value != nullptr)
        GetRegistry().ReleaseValue(value);
    value = nullptr;
}

void CharacterTuningEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    const auto* record = dynamic_cast<const CharacterTuningEntityData*>(&data);
    if (record == nullptr)
        return;
    for (int32_t i = 0; i < CharacterTuningEntityData::ValueCount; ++i) {
        if (m_values[i] == nullptr)
            continue;
        if (CharacterTuningEntityData::IsFlagValue(i))
            m_values[i]->SetInt(record->m_flags[i] != 0 ? 1 : 0);
        else
            m_values[i]->SetFloat(record->m_values[i]);
    }
    m_defaultTunings = record->m_defaultTunings != 0 ? 1 : 0;
}

RegistryValue* CharacterTuningEntity::GetTuningVarHandle(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    return GetRegistry().FindValue(m_keyPath, name);
}

int32_t CharacterTuningEntity::GetTuningVarInt(const char* name) const
{
    return ReadHeld(GetTuningVarHandle(name), 0, [](RegistryValue& v) { return v.GetInt(); });
}

float CharacterTuningEntity::GetTuningVarFloat(const char* name) const
{
    return ReadHeld(GetTuningVarHandle(name), 0.0f, [](RegistryValue& v) { return v.GetFloat(); });
}

bool CharacterTuningEntity::GetTuningVarBool(const char* name) const
{
    return ReadHeld(GetTuningVarHandle(name), false, [](RegistryValue& v) { return v.GetBool(); });
}

const char* CharacterTuningEntity::GetTuningVarString(const char* name) const
{
    // The text lives as long as its value stays in the Registry.
    RegistryValue* value = GetTuningVarHandle(name);
    if (value == nullptr)
        return "";
    const char* text = value->GetString();
    return text != nullptr ? text : "";
}

Vector CharacterTuningEntity::GetTuningVarVector(const char* name) const
{
    return ReadHeld(GetTuningVarHandle(name), Vector(0.0f, 0.0f, 0.0f, 0.0f),
                    [](RegistryValue& v) { return v.GetVector(); });
}
