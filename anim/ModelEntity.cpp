#include "anim/ModelEntity.h"

#include "anim/ModelEntityData.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/events/ChannelDefinition.h"

#include <new>

namespace {

void SetUpChannel()
{
    ModelEntityChannel::Instance();
}

} // namespace

const ChannelDefinition* ModelEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        return new ChannelDefinition("ModelEntityChannel", EntityChannel::Instance());
    });
}

ModelEntity::ModelEntity() = default;

ModelEntity::~ModelEntity() = default;

const ChannelDefinition* ModelEntity::GetChannelDefinition() const
{
    return ModelEntityChannel::Instance();
}

const EntityTypeFactory* ModelEntity::GetType() const
{
    return TypeDescriptor();
}

bool ModelEntity::IsA(const EntityTypeFactory* type) const
{
    return type == TypeDescriptor();
}

void ModelEntity::GetRenderInstances(PointerArray& list)
{
    for (int32_t i = 0; i < m_renderInstances.GetSize(); ++i)
        list.Add(m_renderInstances[i]);
}

void ModelEntity::ConstructDataInPlace(void* address)
{
    if (address != nullptr)
        new (address) ModelEntityData();
}

const EntityTypeFactory* ModelEntity::TypeDescriptor()
{
    static EntityTypeFactoryOf<ModelEntity, ModelEntityData> type(ModelEntityData::TypeName, "ModelEntity",
                                                                  EntityTypeFactory::Stage::Engine, &SetUpChannel);
    return &type;
}
