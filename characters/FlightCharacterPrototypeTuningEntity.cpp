/*
 * Remembers which prototype tuning entity serves characters that name none. Initialize records an
 * entity's id, and GetDefaultTuning turns the recorded id into a handle for the prototype
 * character.
 */
#include "characters/FlightCharacterPrototypeTuningEntity.h"

#include "characters/CharacterTuningEntityData.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityHandle.h"

namespace {

// Kept by id: a handle is looked up again when asked for.
EntityID g_defaultTuning;

} // namespace

FlightCharacterPrototypeTuningEntity::FlightCharacterPrototypeTuningEntity() : FlightCharacterTuningEntity(KindName)
{ }

FlightCharacterPrototypeTuningEntity::~FlightCharacterPrototypeTuningEntity() = default;

VR_ENTITY_CLASS(FlightCharacterPrototypeTuningEntity, FlightCharacterPrototypeTuningEntityData,
                FlightCharacterPrototypeTuningEntityData::TypeName, Game, nullptr, FlightCharacterTuningEntity,
                CharacterTuningEntity)

void FlightCharacterPrototypeTuningEntity::Initialize(const EntityData& data)
{
    FlightCharacterTuningEntity::Initialize(data);
    // Asked only after the base class has taken in the record. A later default replaces an earlier
    // one; a tuning that is not a default leaves the id alone.
    if (HasDefaultTunings())
        g_defaultTuning = GetEntityID();
}

EntityHandle* FlightCharacterPrototypeTuningEntity::GetDefaultTuning()
{
    return g_defaultTuning.IsNull() ? nullptr : EntityHandle::Get(g_defaultTuning);
}

void FlightCharacterPrototypeTuningEntity::ResetDefaultTuningForTests()
{
    g_defaultTuning = EntityID();
}
