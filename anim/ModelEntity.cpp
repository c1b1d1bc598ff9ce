#include "anim/ModelEntity.h"

#include "anim/ModelEntityData.h"
#include "anim/ProxyModelTable.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/events/ChannelDefinition.h"
#include "physics/PhysicsObject.h"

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

VR_ENTITY_CLASS(ModelEntity, ModelEntityData, ModelEntityData::TypeName, Engine, &SetUpChannel)

void ModelEntity::GetRenderInstances(PointerArray& list)
{
    for (int32_t i = 0; i < m_renderInstances.GetSize(); ++i)
        list.Add(m_renderInstances[i]);
}

void ModelEntity::FindProxyModel()
{
    const auto* physics = dynamic_cast<const PhysicsObject*>(m_physicsComponent);
    m_proxyModel = physics != nullptr ? ProxyModelTable::Get().FindByAsset(physics->GetAsset()) : nullptr;
    m_proxyModelLookedUp = true;
}
