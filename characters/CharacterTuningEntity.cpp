/*
 * Publishes a tuning record's values in the global Registry and reads them back by name. The
 * constructor fixes the key path and takes one reference per value, Initialize writes the record
 * into the held values, and the destructor drops the references. The getters look each name up
 * again under the same key instead of using the held array, so they also see changes made there by
 * others.
 */
#include "characters/CharacterTuningEntity.h"

#include "core/Registry.h"
#include "core/RegistryValue.h"
#include "engine/entity/EntityClass.h"

#include <cstdio>

namespace {

// Destroying a tuning does not lower the count, so its number is not given out again.
int32_t g_instanceCounter = 0;

// Whether a getter of the type may read the value: integer payloads serve the int and bool
// getters; floats, vectors and texts only their own.
bool IsOfType(const RegistryValue& value, int32_t type)
{
    const int32_t held = value.GetType();
    if (type == RegistryValue::TypeInt)
        return held == RegistryValue::TypeInt || held == RegistryValue::TypeUInt || held == RegistryValue::TypeBool;
    return held == type;
}

// Reads a value of the type under a temporary reference; the fallback for none or another type.
template <typename T, typename Read> T ReadHeld(RegistryValue* value, int32_t type, T fallback, Read read)
{
    if (value == nullptr || !IsOfType(*value, type))
        return fallback;
    Registry& registry = GetRegistry();
    // The extra reference keeps the value alive until its content has been copied into the result.
    registry.AddRef(value);
    T result = read(*value);
    registry.ReleaseValue(value);
    return result;
}

} // namespace

CharacterTuningEntity::CharacterTuningEntity(const char* kindName)
    : m_instanceNumber(g_instanceCounter++), m_kindName(kindName)
{
    // snprintf returns the length the whole path needs, so 63 characters still fit beside the
    // terminator and 64 count as cut. Kind "CharacterTuning" with number 3 gives
    // "CharacterTunings\CharacterTuning_3".
    const int written =
        std::snprintf(m_keyPath, sizeof(m_keyPath), "CharacterTunings\\%s_%d", m_kindName, m_instanceNumber);
    // A path cut short could name another tuning's values: such a tuning has none.
    m_keyPathFits = written > 0 && static_cast<uint32_t>(written) < sizeof(m_keyPath);
    if (!m_keyPathFits)
        m_keyPath[0] = '\0';
    // If the path did not fit, HoldValue gives null for every name and the later loops skip those
    // slots.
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
    return m_keyPathFits ? GetRegistry().FindOrCreateValue(m_keyPath, name) : nullptr;
}

void CharacterTuningEntity::DropValue(RegistryValue*& value)
{
    if (value != nullptr)
        GetRegistry().ReleaseValue(value);
    // Clearing the caller's pointer keeps a second call from releasing the same reference twice.
    value = nullptr;
}

void CharacterTuningEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    // A record of another type leaves the mirrored values and the default flag as they were.
    const auto* record = dynamic_cast<const CharacterTuningEntityData*>(&data);
    if (record == nullptr)
        return;
    for (int32_t i = 0; i < CharacterTuningEntityData::ValueCount; ++i) {
        if (m_values[i] == nullptr)
            continue;
        // Flags are normalised on the way out: a stored word of 4 is mirrored as 1.
        if (CharacterTuningEntityData::IsFlagValue(i))
            m_values[i]->SetInt(record->m_flags[i] != 0 ? 1 : 0);
        else
            m_values[i]->SetFloat(record->m_values[i]);
    }
    m_defaultTunings = record->m_defaultTunings != 0 ? 1 : 0;
}

RegistryValue* CharacterTuningEntity::GetTuningVarHandle(const char* name) const
{
    if (name == nullptr || !m_keyPathFits)
        return nullptr;
    // The name need not be one of ValueNames; whatever else sits under this key is found too.
    return GetRegistry().FindValue(m_keyPath, name);
}

int32_t CharacterTuningEntity::GetTuningVarInt(const char* name) const
{
    return ReadHeld(GetTuningVarHandle(name), RegistryValue::TypeInt, 0, [](RegistryValue& v) { return v.GetInt(); });
}

float CharacterTuningEntity::GetTuningVarFloat(const char* name) const
{
    return ReadHeld(GetTuningVarHandle(name), RegistryValue::TypeFloat, 0.0f,
                    [](RegistryValue& v) { return v.GetFloat(); });
}

bool CharacterTuningEntity::GetTuningVarBool(const char* name) const
{
    return ReadHeld(GetTuningVarHandle(name), RegistryValue::TypeInt, false,
                    [](RegistryValue& v) { return v.GetBool(); });
}

const char* CharacterTuningEntity::GetTuningVarString(const char* name) const
{
    // The text lives as long as its value stays in the Registry.
    const RegistryValue* value = GetTuningVarHandle(name);
    return value != nullptr ? value->GetString() : nullptr;
}

Vector CharacterTuningEntity::GetTuningVarVector(const char* name) const
{
    return ReadHeld(GetTuningVarHandle(name), RegistryValue::TypeVector, Vector(0.0f, 0.0f, 0.0f, 0.0f),
                    [](RegistryValue& v) { return v.GetVector(); });
}
