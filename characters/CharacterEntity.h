#pragma once

#include "anim/ModelEntity.h"
#include "core/Matrix.h"
#include "engine/entity/EntityClass.h"

#include <cstdint>

class Player;

// "CharacterEntityChannel" under "ModelEntityChannel".
class CharacterEntityChannel {
public:
    static const ChannelDefinition* Instance();
};

// A model entity played by a player, a script or the AI.
class CharacterEntity : public ModelEntity {
public:
    // Movement flag that lets the character walk on walls.
    static constexpr uint32_t MovementWallTraversable = 0x4;

    CharacterEntity();
    ~CharacterEntity() override;

    // The model's initialisation, and the trigger matrix reset to the identity.
    void Initialize(const EntityData& data) override;
    const ChannelDefinition* GetChannelDefinition() const override;
    // "JX.Data.Level.CharacterEntityData".
    // IsA: true for the character and model descriptors.
    VR_ENTITY_TYPE_MEMBERS();
    const Matrix* GetTriggerMatrix() const override { return &m_triggerMatrix; }

    // The owning player, or null.
    Player* GetPlayer() const { return m_player; }
    // 1 sets the wall-traversable movement flag; any other value clears it.
    void ToggleWallTraversable(int32_t value);
    uint32_t GetMovementFlags() const { return m_movementFlags; }

protected:
    Player* m_player = nullptr;
    Matrix m_triggerMatrix = Matrix::Identity;
    uint32_t m_movementFlags = 0;
};
