#include "characters/FlightCharacterPrototypeTuningEntity.h"

#include "characters/CharacterTuningEntityData.h"
#include "engine/entity/EntityTypeFactory.h"

#include <new>

FlightCharacterPrototypeTuningEntity::FlightCharacterPrototypeTuningEntity() = default;

FlightCharacterPrototypeTuningEntity::~FlightCharacterPrototypeTuningEntity() = default;

const EntityTypeFactory* FlightCharacterPrototypeTuningEntity::GetType() const
{
    return TypeDescriptor();
}

bool FlightCharacterPrototypeTuningEntity::IsA(const EntityTypeFactory* type) const
{
    return type == TypeDescriptor() || type == FlightCharacterTuningEntity::TypeDescriptor() ||
        type == CharacterTuningEntity::TypeDescriptor();
}

void FlightCharacterPrototypeTuningEntity::ConstructDataInPlace(void* address)
{
    if (address != nullptr)
        new (address) FlightCharacterPrototypeTuningEntityData();
}

const EntityTypeFactory* FlightCharacterPrototypeTuningEntity::TypeDescriptor()
{
    static EntityTypeFactoryOf<FlightCharacterPrototypeTuningEntity, FlightCharacterPrototypeTuningEntityData> type(
        "JX.Data.Level.FlightCharacterPrototypeTuningEntityData", "FlightCharacterPrototypeTuningEntity",
        EntityTypeFactory::Stage::Game, nullptr);
    return &type;
}
