#include "characters/FlightCharacterPrototypeTuningEntity.h"

#include "characters/CharacterTuningEntityData.h"
#include "engine/entity/EntityClass.h"

FlightCharacterPrototypeTuningEntity::FlightCharacterPrototypeTuningEntity() = default;

FlightCharacterPrototypeTuningEntity::~FlightCharacterPrototypeTuningEntity() = default;

VR_ENTITY_CLASS(FlightCharacterPrototypeTuningEntity, FlightCharacterPrototypeTuningEntityData,
                "JX.Data.Level.FlightCharacterPrototypeTuningEntityData", Game, nullptr, FlightCharacterTuningEntity,
                CharacterTuningEntity)
