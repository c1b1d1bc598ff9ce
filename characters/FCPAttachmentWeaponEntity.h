#pragma once

#include "anim/AnimatedModelEntity.h"

// An attachment of the flight prototype; it answers type questions as an animated model.
class FCPAttachmentWeaponEntity : public AnimatedModelEntity {
public:
    FCPAttachmentWeaponEntity();
    ~FCPAttachmentWeaponEntity() override;

    void ConstructDataInPlace(void* address) override;

    // "JX.Data.Level.FCPAttachmentWeaponEntityData"; it creates the class, while GetType answers as the base class.
    static const EntityTypeFactory* TypeDescriptor();
};
