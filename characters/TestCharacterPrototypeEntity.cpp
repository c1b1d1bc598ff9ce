#include "characters/TestCharacterPrototypeEntity.h"

#include "characters/CharacterEntityData.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/events/ChannelDefinition.h"

namespace {

void SetUpChannel()
{
    TestCharacterPrototypeEntityChannel::Instance();
}

} // namespace

const ChannelDefinition* TestCharacterPrototypeEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        return new ChannelDefinition("TestCharacterPrototypeEntityChannel", CharacterEntityChannel::Instance());
    });
}

TestCharacterPrototypeEntity::TestCharacterPrototypeEntity() = default;

TestCharacterPrototypeEntity::~TestCharacterPrototypeEntity() = default;

const ChannelDefinition* TestCharacterPrototypeEntity::GetChannelDefinition() const
{
    return TestCharacterPrototypeEntityChannel::Instance();
}

VR_ENTITY_CLASS(TestCharacterPrototypeEntity, CharacterEntityData, "JX.Data.Level.TestCharacterPrototypeEntityData",
                Game, &SetUpChannel, GroundCharacterEntity, CharacterEntity, ModelEntity)
