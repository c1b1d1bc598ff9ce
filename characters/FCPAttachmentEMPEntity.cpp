#include "characters/FCPAttachmentEMPEntity.h"

#include "anim/AnimatedModelEntityData.h"
#include "engine/entity/EntityTypeFactory.h"

#include <new>

FCPAttachmentEMPEntity::FCPAttachmentEMPEntity() = default;

FCPAttachmentEMPEntity::~FCPAttachmentEMPEntity() = default;

void FCPAttachmentEMPEntity::ConstructDataInPlace(void* address)
{
    if (address != nullptr)
        new (address) AnimatedModelEntityData();
}

const EntityTypeFactory* FCPAttachmentEMPEntity::TypeDescriptor()
{
    static EntityTypeFactoryOf<FCPAttachmentEMPEntity, AnimatedModelEntityData> type(
        "JX.Data.Level.FCPAttachmentEMPEntityData", "FCPAttachmentEMPEntity", EntityTypeFactory::Stage::Game, nullptr);
    return &type;
}
