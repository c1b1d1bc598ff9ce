#include "characters/FlightCharacterTuningEntity.h"

#include "characters/CharacterTuningEntityData.h"
#include "engine/entity/EntityClass.h"

FlightCharacterTuningEntity::FlightCharacterTuningEntity(const char* kindName) : CharacterTuningEntity(kindName)
{ }

FlightCharacterTuningEntity::~FlightCharacterTuningEntity() = default;

VR_ENTITY_CLASS(FlightCharacterTuningEntity, FlightCharacterTuningEntityData,
                "JX.Data.Level.FlightCharacterTuningEntityData", Engine, nullptr, CharacterTuningEntity)
