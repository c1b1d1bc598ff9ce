/*
 * Keeps the flight tuning values in the Registry rather than in the entity, so reads give the
 * current value and not a copy of the record. The constructor takes hold of each value by name,
 * Initialize writes the record's numbers into them, and the destructor lets go of them.
 */
#include "characters/FlightCharacterTuningEntity.h"

#include "characters/CharacterTuningEntityData.h"
#include "core/RegistryValue.h"
#include "core/StringUtil.h"
#include "engine/entity/EntityClass.h"

// Same order as the FlightValue enum: names and held pointers are paired by index, so reordering
// one alone would store a value under another's name.
const char* const FlightCharacterTuningEntity::FlightValueNames[FlightValueCount] = {
    "IdleSpeed", "TopSpeed", "AccelRate", "DecelRate", "BrakeRate", "TurnRate", "LockOnTime",
};

FlightCharacterTuningEntity::FlightCharacterTuningEntity(const char* kindName) : CharacterTuningEntity(kindName)
{
    for (int32_t i = 0; i < FlightValueCount; ++i)
        m_flightValues[i] = HoldValue(FlightValueNames[i]);
}

FlightCharacterTuningEntity::~FlightCharacterTuningEntity()
{
    for (RegistryValue*& value : m_flightValues)
        DropValue(value);
}

VR_ENTITY_CLASS(FlightCharacterTuningEntity, FlightCharacterTuningEntityData, FlightCharacterTuningEntityData::TypeName,
                Engine, nullptr, CharacterTuningEntity)

void FlightCharacterTuningEntity::Initialize(const EntityData& data)
{
    CharacterTuningEntity::Initialize(data);
    // A record of another type gets the base initialisation only, and the flight values are left
    // as they were.
    const auto* record = dynamic_cast<const FlightCharacterTuningEntityData*>(&data);
    if (record == nullptr)
        return;
    const FlightCharacteristics& c = record->m_characteristics;
    // In enum order, which differs from the struct, where m_BrakeRate comes before m_DecelRate.
    const float floats[] = {c.m_IdleSpeed, c.m_TopSpeed, c.m_AccelRate, c.m_DecelRate, c.m_BrakeRate};
    for (int32_t i = IdleSpeed; i <= BrakeRate; ++i)
        if (m_flightValues[i] != nullptr)
            m_flightValues[i]->SetFloat(floats[i]);
    // Degrees become radians here: 90 is stored as about 1.571.
    if (m_flightValues[TurnRate] != nullptr)
        m_flightValues[TurnRate]->SetVector(Vector::Scale(c.m_TurnRate, kFlightDegreesToRadians));
    if (m_flightValues[LockOnTime] != nullptr)
        m_flightValues[LockOnTime]->SetFloat(record->m_lockOnRate);
}

float FlightCharacterTuningEntity::ReadFloat(FlightValue value) const
{
    const RegistryValue* held = m_flightValues[value];
    return held != nullptr ? held->GetFloat() : 0.0f;
}

void FlightCharacterTuningEntity::ReadCharacteristics(FlightCharacteristics& out) const
{
    StringCopy(out.m_characteristicsName, GetName(), sizeof(out.m_characteristicsName));
    out.m_IdleSpeed = ReadFloat(IdleSpeed);
    out.m_TopSpeed = ReadFloat(TopSpeed);
    out.m_AccelRate = ReadFloat(AccelRate);
    out.m_DecelRate = ReadFloat(DecelRate);
    out.m_BrakeRate = ReadFloat(BrakeRate);
    // Already in radians, so a caller must not convert it again.
    const RegistryValue* turn = m_flightValues[TurnRate];
    out.m_TurnRate = turn != nullptr ? turn->GetVector() : Vector::ZeroVector;
}

float FlightCharacterTuningEntity::GetLockOnRate() const
{
    return ReadFloat(LockOnTime);
}
