#pragma once

#include "engine/entity/EntityData.h"

// The records of the tuning entities. They keep the entity defaults; each tuning field takes
// the default its reader gives when the field is absent.
struct CharacterTuningEntityData : public EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.CharacterTuningEntityData";
};

struct FlightCharacterTuningEntityData : public CharacterTuningEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.FlightCharacterTuningEntityData";
};

struct TestCharacterPrototypeTuningEntityData : public CharacterTuningEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.TestCharacterPrototypeTuningEntityData";
};

struct FlightCharacterPrototypeTuningEntityData : public FlightCharacterTuningEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.FlightCharacterPrototypeTuningEntityData";
};
