/*
 * Sets the prototype flight character apart from its base class: an event channel of its own, wall
 * traversal switched off, and a separate default tuning. Class registration and live entities both
 * reach the channel through the same Instance, and the default tuning is asked of the tuning class
 * on each call, so it follows the default recorded last.
 */
#include "characters/FlightCharacterPrototypeEntity.h"

#include "characters/CharacterPrototypeData.h"
#include "characters/EventListChannel.h"
#include "characters/FlightCharacterPrototypeTuningEntity.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityClassChannel.h"

namespace {

// Instance takes the count from the array's size, so a new event needs no other change.
const char* const Events[] = {"SpeedUp", "SpeedUpCompleted", "TransformShip"};

void FlightCharacterPrototypeEntitySetUpChannel()
{
    FlightCharacterPrototypeEntityChannel::Instance();
}

} // namespace

const ChannelDefinition* FlightCharacterPrototypeEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        // The parent channel is requested here, inside the factory, so that request completes
        // before this channel is constructed.
        return new EventListChannel("FlightCharacterPrototypeEntityChannel", FlightCharacterEntityChannel::Instance(),
                                    Events, static_cast<int32_t>(sizeof(Events) / sizeof(Events[0])));
    });
}

FlightCharacterPrototypeEntity::FlightCharacterPrototypeEntity() = default;

FlightCharacterPrototypeEntity::~FlightCharacterPrototypeEntity() = default;

VR_ENTITY_CLASS(FlightCharacterPrototypeEntity, FlightCharacterPrototypeEntityData,
                FlightCharacterPrototypeEntityData::TypeName, Game, &FlightCharacterPrototypeEntitySetUpChannel,
                FlightCharacterEntity, CharacterEntity, ModelEntity)

void FlightCharacterPrototypeEntity::Initialize(const EntityData& data)
{
    FlightCharacterEntity::Initialize(data);
    // After the base class, so that its initialisation cannot undo this setting.
    ToggleWallTraversable(false);
}

const ChannelDefinition* FlightCharacterPrototypeEntity::GetChannelDefinition() const
{
    return FlightCharacterPrototypeEntityChannel::Instance();
}

EntityHandle* FlightCharacterPrototypeEntity::GetDefaultTuningEntity() const
{
    return FlightCharacterPrototypeTuningEntity::GetDefaultTuning();
}
