/*
 * Defines an attachment class with defaulted construction and destruction; the macros supply its
 * type descriptor and the construction of its data record.
 */
#include "characters/FCPAttachmentEMPEntity.h"

#include "characters/CharacterPrototypeData.h"
#include "engine/entity/EntityClass.h"

FCPAttachmentEMPEntity::FCPAttachmentEMPEntity() = default;

FCPAttachmentEMPEntity::~FCPAttachmentEMPEntity() = default;

VR_ENTITY_DESCRIPTOR(FCPAttachmentEMPEntity, FCPAttachmentEMPEntityData, FCPAttachmentEMPEntityData::TypeName, Game,
                     nullptr)
VR_ENTITY_DATA_RECORD(FCPAttachmentEMPEntity, FCPAttachmentEMPEntityData)
