#pragma once

#include "anim/AnimatedModelEntity.h"

// An attachment of the flight prototype; it answers type questions as an animated model.
class FCPAttachmentEMPEntity : public AnimatedModelEntity {
public:
    FCPAttachmentEMPEntity();
    ~FCPAttachmentEMPEntity() override;

    void ConstructDataInPlace(void* address) override;

    // "JX.Data.Level.FCPAttachmentEMPEntityData"; it creates the class, while GetType answers as the base class.
    static const EntityTypeFactory* TypeDescriptor();
};
