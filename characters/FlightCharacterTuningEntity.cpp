#include "characters/FlightCharacterTuningEntity.h"

#include "characters/CharacterTuningEntityData.h"
#include "engine/entity/EntityTypeFactory.h"

#include <new>

FlightCharacterTuningEntity::FlightCharacterTuningEntity() = default;

FlightCharacterTuningEntity::~FlightCharacterTuningEntity() = default;

const EntityTypeFactory* FlightCharacterTuningEntity::GetType() const
{
    return TypeDescriptor();
}

bool FlightCharacterTuningEntity::IsA(const EntityTypeFactory* type) const
{
    return type == TypeDescriptor() || type == CharacterTuningEntity::TypeDescriptor();
}

void FlightCharacterTuningEntity::ConstructDataInPlace(void* address)
{
    if (address != nullptr)
        new (address) FlightCharacterTuningEntityData();
}

const EntityTypeFactory* FlightCharacterTuningEntity::TypeDescriptor()
{
    static EntityTypeFactoryOf<FlightCharacterTuningEntity, FlightCharacterTuningEntityData> type(
        "JX.Data.Level.FlightCharacterTuningEntityData", "FlightCharacterTuningEntity",
        EntityTypeFactory::Stage::Engine, nullptr);
    return &type;
}
