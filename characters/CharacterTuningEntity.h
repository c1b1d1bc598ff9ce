#pragma once

#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"

// The tuning values of a character kind, found through the characters' tuning object ids.
class CharacterTuningEntity : public Entity {
public:
    CharacterTuningEntity();
    ~CharacterTuningEntity() override;

    // "JX.Data.Level.CharacterTuningEntityData".
    // IsA: true for the character tuning descriptor.
    VR_ENTITY_TYPE_MEMBERS();
};
