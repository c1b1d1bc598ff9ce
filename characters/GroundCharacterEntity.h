#pragma once

#include "characters/CharacterEntity.h"
#include "engine/entity/EntityClass.h"

namespace platform::kit {
class CharacterRigidBody;
}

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

    // Movement mode 0, a ground ray of 3.5 and the record's proxy placement; not falling.
    void Initialize(const EntityData& data) override;
    // The character body's velocity; the zero vector without a body.
    Vector GetLinearVelocity() const override;

    // Movement modes (0 to 4).
    static constexpr int32_t ModeJump = 1;
    static constexpr int32_t ModeFall = 2;
    static constexpr int32_t Mode3 = 3;
    static constexpr int32_t Mode4 = 4;
    virtual bool IsMovementMode0() const { return m_movementMode == 0; }
    // Non-zero: jump mode; zero: mode 0 and no jump velocity. Either clears the first
    // subclass word.
    virtual void SetJumpMode(int32_t on);
    virtual bool IsJumpMode() const { return m_movementMode == ModeJump; }
    virtual void SetFallMode() { m_movementMode = ModeFall; }
    virtual bool IsFallMode() const { return m_movementMode == ModeFall; }
    virtual void SetMovementMode3(int32_t on) { m_movementMode = on != 0 ? Mode3 : 0; }
    virtual bool IsMovementMode3() const { return m_movementMode == Mode3; }
    // Zero gives the fall mode, not 0.
    virtual void SetMovementMode4(int32_t on) { m_movementMode = on != 0 ? Mode4 : ModeFall; }
    virtual bool IsMovementMode4() const { return m_movementMode == Mode4; }
    int32_t GetMovementMode() const { return m_movementMode; }
    // A new non-zero value sends the state machine down its "fall" link unless it is falling
    // or dying already; falling is set for 1 only, and then the fall mode.
    virtual void SetFalling(int32_t value);

    float GetStandHeight() const { return m_standHeight; }
    float GetGroundRayLength() const { return m_groundRayLength; }
    const Vector& GetProxyOffset() const { return m_proxyOffset; }
    float GetYPivotOffset() const { return m_yPivotOffset; }
    int32_t GetSubclassWord() const { return m_subclassWord; }

protected:
    float m_standHeight = 0.0f;
    float m_groundRayLength = 0.0f;
    Vector m_proxyOffset = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    Vector m_phantomOffset = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    float m_yPivotOffset = 0.0f;
    platform::kit::CharacterRigidBody* m_characterBody = nullptr;
    int32_t m_movementMode = 0;
    int32_t m_preTickPhysicsSubscribed = 0;
    // The first of the two words the subclasses share.
    int32_t m_subclassWord = 0;
};
