#pragma once

#include "characters/CharacterEntity.h"
#include "core/Volume.h"
#include "engine/entity/EntityClass.h"

class PhysicsObject;

namespace platform::kit {
class CharacterRigidBody;
class RigidBody;
class ShapePhantom;
} // namespace platform::kit

// "GroundCharacterEntityChannel" under "CharacterEntityChannel", declaring "EnableProxy" and
// "DisableProxy" again.
class GroundCharacterEntityChannel {
public:
    static const ChannelDefinition* Instance();
};

// A character that walks: a character body of the physics kit carries it. Before each
// physics step the displacement written into the proposed world matrix becomes the body's
// velocity and the up axis turns against gravity; after it the body's position is the
// character's. A fixed box phantom on the NontraversableCheck layer sits at the proxy offset.
class GroundCharacterEntity : public CharacterEntity {
public:
    static constexpr float GroundRayLength = 3.5f;
    // Reach (and lift of the start) of the probe's second ray.
    static constexpr float SecondGroundRayLength = 3.0f;
    static constexpr float MaxSlope = 1.0471976f;
    static constexpr float MaxForce = 1000.0f;
    static constexpr float PhantomConvexRadius = 0.05f;
    // The step the body's velocity is requested for.
    static constexpr float BodyTimeStep = 0.033333335f;
    // How far each step turns the up axis toward the target up.
    static constexpr float GravityAlignRate = 0.043333333f;
    // Squared distance of the up axis from the target up below which it is not turned.
    static constexpr float GravityAlignTolerance = 0.00001f;

    GroundCharacterEntity();
    ~GroundCharacterEntity() override;

    // Puts the ground probe in place for the anim trees' settling onto the ground.
    static void InstallGroundProbe();

    const ChannelDefinition* GetChannelDefinition() const override;
    // "JX.Data.Level.GroundCharacterEntityData".
    // IsA: true for the ground character, character and model descriptors.
    VR_ENTITY_TYPE_MEMBERS();

    // Movement mode 0, a ground ray of 3.5 and the record's proxy placement; not falling.
    void Initialize(const EntityData& data) override;
    // Takes over the model's physics component (on the CharacterProxy layer), then under the
    // physics lock: the stand height, the character body and phantom, the body placed at the
    // record's world matrix. Without a component or a body in it the character has no body.
    void PostInitialize(const EntityData* data) override;
    // Unsubscribes, drops the body and the phantom, releases the component, then the
    // character's own steps.
    int32_t Uninitialize() override;
    // The character's enabling, then the body into (or out of) the world and the physics step
    // subscribed (or not); nothing when the state does not change.
    void Enable(bool on) override;
    // Nothing for a sleeping AI. In the world: turned against gravity (unless the rigid-body
    // lock is set), moved and oriented; out of it: placed at the proposed world matrix. The
    // accumulated impulse is spent either way.
    void PreTickPhysics(float dt) override;
    // The body's position after the step becomes the proposed translation, then the commit.
    void SyncFromPhysics() override;
    // The character body's velocity; the zero vector without a body.
    Vector GetLinearVelocity() const override;
    // The character's teleport, then the body placed at the proposed world matrix.
    void Reset(const Matrix& matrix, bool restartStateMachine = true) override;
    // The character's drawings, then the proxy phantom with "RenderTraversableRays".
    void DebugRender() override;

    virtual void AddCharacterBodyToWorld();
    virtual void RemoveCharacterBodyFromWorld();
    // Under the physics lock: the body placed at the shown world matrix, still, and into the
    // world; nothing for a body in a world already (or none).
    virtual void AddBodyToWorld(platform::kit::RigidBody* body);
    // Under the physics lock: out of its world; nothing for a body in none.
    virtual void RemoveBodyFromWorld(platform::kit::RigidBody* body);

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
    // The box phantom of the model's local half extents at the proxy offset, in the world;
    // none for a model without extents.
    virtual void CreateProxyPhantom();
    // The model's origin above the bottom of its local bounds, plus the Y pivot offset.
    virtual void ComputeStandHeight();

    // Under the physics lock: the body takes the matrix with the proxy offset carried into its
    // axes, is woken (in a world) and stilled.
    void PlaceBody(const Matrix& matrix);

    float GetStandHeight() const { return m_standHeight; }
    float GetGroundRayLength() const { return m_groundRayLength; }
    const Vector& GetProxyOffset() const { return m_proxyOffset; }
    const Vector& GetPhantomOffset() const { return m_phantomOffset; }
    const Volume& GetProxyVolume() const { return m_proxyVolume; }
    float GetYPivotOffset() const { return m_yPivotOffset; }
    int32_t GetSubclassWord() const { return m_subclassWord; }
    platform::kit::CharacterRigidBody* GetCharacterBody() const { return m_characterBody; }
    platform::kit::ShapePhantom* GetProxyPhantom() const { return m_proxyPhantom; }
    PhysicsObject* GetOwnPhysicsComponent() const { return m_ownPhysics; }

protected:
    // The body from the component's primary body, in the component's system and world.
    void CreateCharacterBody();
    // Turns the up axis a step toward the opposite of gravity; the gravity impulse gathers
    // while it turns or falls.
    void AlignToGravity();
    // Requests the velocity that carries the body to the proposed translation (and the
    // impulse's share) in one step.
    void MoveBody(float dt);
    // The body takes the proposed world matrix's rotation at its own position.
    void OrientBody();
    // The proxy offset in the axes of the matrix.
    Vector ProxyOffsetIn(const Matrix& matrix) const;
    bool IsBodyInWorld() const;

    float m_standHeight = 0.0f;
    float m_groundRayLength = 0.0f;
    Vector m_proxyOffset = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    Vector m_phantomOffset = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    Volume m_proxyVolume;
    float m_yPivotOffset = 0.0f;
    platform::kit::CharacterRigidBody* m_characterBody = nullptr;
    PhysicsObject* m_ownPhysics = nullptr;
    platform::kit::ShapePhantom* m_proxyPhantom = nullptr;
    int32_t m_movementMode = 0;
    // The first of the two words the subclasses share.
    int32_t m_subclassWord = 0;
};
