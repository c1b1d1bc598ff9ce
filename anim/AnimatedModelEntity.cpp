#include "anim/AnimatedModelEntity.h"

#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/events/ChannelDefinition.h"

namespace {

void SetUpChannel()
{
    AnimatedModelEntityChannel::Instance();
}

} // namespace

const ChannelDefinition* AnimatedModelEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        return new ChannelDefinition("AnimatedModelEntityChannel", ModelEntityChannel::Instance());
    });
}

AnimatedModelEntity::AnimatedModelEntity() = default;

AnimatedModelEntity::~AnimatedModelEntity() = default;

const ChannelDefinition* AnimatedModelEntity::GetChannelDefinition() const
{
    return AnimatedModelEntityChannel::Instance();
}

VR_ENTITY_CLASS(AnimatedModelEntity, AnimatedModelEntityData, AnimatedModelEntityData::TypeName, Engine, &SetUpChannel,
                ModelEntity)
