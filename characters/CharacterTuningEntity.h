#pragma once

#include "engine/entity/Entity.h"

// The tuning values of a character kind, found through the characters' tuning object ids.
class CharacterTuningEntity : public Entity {
public:
    CharacterTuningEntity();
    ~CharacterTuningEntity() override;

    const EntityTypeFactory* GetType() const override;
    // True for the character tuning descriptor.
    bool IsA(const EntityTypeFactory* type) const override;
    void ConstructDataInPlace(void* address) override;

    // "JX.Data.Level.CharacterTuningEntityData".
    static const EntityTypeFactory* TypeDescriptor();
};
