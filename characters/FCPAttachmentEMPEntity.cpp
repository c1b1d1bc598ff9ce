#include "characters/FCPAttachmentEMPEntity.h"

#include "anim/AnimatedModelEntityData.h"
#include "engine/entity/EntityClass.h"

FCPAttachmentEMPEntity::FCPAttachmentEMPEntity() = default;

FCPAttachmentEMPEntity::~FCPAttachmentEMPEntity() = default;

VR_ENTITY_DESCRIPTOR(FCPAttachmentEMPEntity, AnimatedModelEntityData, "JX.Data.Level.FCPAttachmentEMPEntityData", Game,
                     nullptr)
VR_ENTITY_DATA_RECORD(FCPAttachmentEMPEntity, AnimatedModelEntityData)
