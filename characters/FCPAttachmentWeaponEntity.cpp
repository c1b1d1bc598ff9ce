#include "characters/FCPAttachmentWeaponEntity.h"

#include "anim/AnimatedModelEntityData.h"
#include "engine/entity/EntityClass.h"

FCPAttachmentWeaponEntity::FCPAttachmentWeaponEntity() = default;

FCPAttachmentWeaponEntity::~FCPAttachmentWeaponEntity() = default;

VR_ENTITY_DESCRIPTOR(FCPAttachmentWeaponEntity, AnimatedModelEntityData, "JX.Data.Level.FCPAttachmentWeaponEntityData",
                     Game, nullptr)
VR_ENTITY_DATA_RECORD(FCPAttachmentWeaponEntity, AnimatedModelEntityData)
