/*
 * Defines an attachment class with defaulted construction and destruction; the two macros supply
 * its type descriptor and the construction of its data record.
 */
#include "characters/FCPAttachmentWeaponEntity.h"

#include "characters/CharacterPrototypeData.h"
#include "engine/entity/EntityClass.h"

FCPAttachmentWeaponEntity::FCPAttachmentWeaponEntity() = default;

FCPAttachmentWeaponEntity::~FCPAttachmentWeaponEntity() = default;

VR_ENTITY_DESCRIPTOR(FCPAttachmentWeaponEntity, FCPAttachmentWeaponEntityData, FCPAttachmentWeaponEntityData::TypeName,
                     Game, nullptr)
VR_ENTITY_DATA_RECORD(FCPAttachmentWeaponEntity, FCPAttachmentWeaponEntityData)
