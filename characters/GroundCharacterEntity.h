#pragma once

#include "characters/CharacterEntity.h"
#include "engine/entity/EntityClass.h"

// "GroundCharacterEntityChannel" under "CharacterEntityChannel".
class GroundCharacterEntityChannel {
public:
    static const ChannelDefinition* Instance();
};

// A character that walks.
class GroundCharacterEntity : public CharacterEntity {
public:
    GroundCharacterEntity();
    ~GroundCharacterEntity() override;

    const ChannelDefinition* GetChannelDefinition() const override;
    // "JX.Data.Level.GroundCharacterEntityData".
    // IsA: true for the ground character, character and model descriptors.
    VR_ENTITY_TYPE_MEMBERS();

protected:
    uint32_t m_groundFlag = 1;
    Vector m_groundVector = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    uint32_t m_groundWords[4] = {};
};
