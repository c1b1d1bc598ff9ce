/*
 * Gives the prototype character its event channel, its wall setting and its fallback tuning. The
 * class registration is handed a set-up function that asks for the channel, and every instance
 * reports that same channel from GetChannelDefinition. When asked for a default tuning, the
 * character passes the question on to the tuning class, so it holds no tuning state here.
 */
#include "characters/TestCharacterPrototypeEntity.h"

#include "characters/CharacterPrototypeData.h"
#include "characters/EventListChannel.h"
#include "characters/TestCharacterPrototypeTuningEntity.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityClassChannel.h"

namespace {

const char* const TestCharacterPrototypeEntityEvents[] = {
    "SpeedUp",          "Bite",          "Alert",          "RangedShot",
    "SpeedUpCompleted", "BiteCompleted", "AlertCompleted", "RangedShotCompleted",
};

void TestCharacterPrototypeEntitySetUpChannel()
{
    TestCharacterPrototypeEntityChannel::Instance();
}

} // namespace

const ChannelDefinition* TestCharacterPrototypeEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        // The parent's Instance() is an argument, so the CharacterEntityChannel definition is
        // obtained before this one is constructed. The count is worked out from the array, now 8,
        // so a new event needs only a new entry in the list.
        return new EventListChannel("TestCharacterPrototypeEntityChannel", CharacterEntityChannel::Instance(),
                                    TestCharacterPrototypeEntityEvents,
                                    static_cast<int32_t>(sizeof(TestCharacterPrototypeEntityEvents) /
                                                         sizeof(TestCharacterPrototypeEntityEvents[0])));
    });
}

TestCharacterPrototypeEntity::TestCharacterPrototypeEntity() = default;

TestCharacterPrototypeEntity::~TestCharacterPrototypeEntity() = default;

VR_ENTITY_CLASS(TestCharacterPrototypeEntity, TestCharacterPrototypeEntityData,
                TestCharacterPrototypeEntityData::TypeName, Game, &TestCharacterPrototypeEntitySetUpChannel,
                GroundCharacterEntity, CharacterEntity, ModelEntity)

void TestCharacterPrototypeEntity::Initialize(const EntityData& data)
{
    // The base initialises first, so the wall setting made after it is the one in force when
    // Initialize returns.
    GroundCharacterEntity::Initialize(data);
    ToggleWallTraversable(false);
}

const ChannelDefinition* TestCharacterPrototypeEntity::GetChannelDefinition() const
{
    return TestCharacterPrototypeEntityChannel::Instance();
}

EntityHandle* TestCharacterPrototypeEntity::GetDefaultTuningEntity() const
{
    return TestCharacterPrototypeTuningEntity::GetDefaultTuning();
}
