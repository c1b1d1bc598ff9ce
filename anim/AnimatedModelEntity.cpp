#include "anim/AnimatedModelEntity.h"

#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/events/ChannelDefinition.h"

#include <new>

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

const EntityTypeFactory* AnimatedModelEntity::GetType() const
{
    return TypeDescriptor();
}

bool AnimatedModelEntity::IsA(const EntityTypeFactory* type) const
{
    return type == TypeDescriptor() || type == ModelEntity::TypeDescriptor();
}

void AnimatedModelEntity::ConstructDataInPlace(void* address)
{
    if (address != nullptr)
        new (address) AnimatedModelEntityData();
}

const EntityTypeFactory* AnimatedModelEntity::TypeDescriptor()
{
    static EntityTypeFactoryOf<AnimatedModelEntity, AnimatedModelEntityData> type(
        AnimatedModelEntityData::TypeName, "AnimatedModelEntity", EntityTypeFactory::Stage::Engine, &SetUpChannel);
    return &type;
}
