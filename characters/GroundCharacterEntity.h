#pragma once

#include "characters/CharacterEntity.h"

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
    const EntityTypeFactory* GetType() const override;
    // True for the ground character, character and model descriptors.
    bool IsA(const EntityTypeFactory* type) const override;
    void ConstructDataInPlace(void* address) override;

    // "JX.Data.Level.GroundCharacterEntityData".
    static const EntityTypeFactory* TypeDescriptor();

protected:
    uint32_t m_groundFlag = 1;
    Vector m_groundVector = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    uint32_t m_groundWords[4] = {};
};
