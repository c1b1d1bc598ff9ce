#include "characters/FCPAttachmentWeaponEntity.h"

#include "anim/AnimatedModelEntityData.h"
#include "engine/entity/EntityTypeFactory.h"

#include <new>

FCPAttachmentWeaponEntity::FCPAttachmentWeaponEntity() = default;

FCPAttachmentWeaponEntity::~FCPAttachmentWeaponEntity() = default;

void FCPAttachmentWeaponEntity::ConstructDataInPlace(void* address)
{
    if (address != nullptr)
        new (address) AnimatedModelEntityData();
}

const EntityTypeFactory* FCPAttachmentWeaponEntity::TypeDescriptor()
{
    static EntityTypeFactoryOf<FCPAttachmentWeaponEntity, AnimatedModelEntityData> type(
        "JX.Data.Level.FCPAttachmentWeaponEntityData", "FCPAttachmentWeaponEntity", EntityTypeFactory::Stage::Game,
        nullptr);
    return &type;
}
