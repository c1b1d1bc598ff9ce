#pragma once

#include "characters/CharacterEntity.h"
#include "characters/FlightCharacteristics.h"
#include "characters/FlightModel.h"
#include "characters/FlightPilot.h"
#include "characters/FlightSteering.h"
#include "characters/FlightTargeting.h"
#include "engine/entity/EntityClass.h"

#include <cstdint>
#include <initializer_list>

class FlightCharacterTuningEntity;
class PhantomVolume;

// "FlightCharacterEntityChannel" under "CharacterEntityChannel", with the eight events of
// the craft.
class FlightCharacterEntityChannel {
public:
    static constexpr int32_t EventCount = 8;
    static const char* const EventNames[EventCount];

    static const ChannelDefinition* Instance();
};

// A character that flies: the player's craft and every AI craft. Scripts or the steering
// pilot set its inputs; each physics step the flight model turns them into the velocities of
// its body, and its world matrix follows the body. It adds lock-on and multi-lock, a path of
// nodes, agro conditions, a sensor box and the weighted steering behaviours of the AI.
class FlightCharacterEntity : public CharacterEntity {
public:
    static constexpr float NetworkSendInterval = 0.035f;
    static constexpr float SensorSize = 1000.0f;
    static constexpr float ShaftRadius = 80.0f;
    static constexpr float PilotDeadBand = 0.00035f;
    static constexpr float DefaultEvaluationInterval = 0.5f;
    static constexpr uint32_t MultiLockSlots = MultiLockTargets::kSlots;
    static constexpr uint32_t PathSlots = FlightPath::kSlots;

    FlightCharacterEntity();
    ~FlightCharacterEntity() override;

    // The character's set-up with the flight collision handler in place of the character's,
    // then every flight field at rest.
    void Initialize(const EntityData& data) override;
    // The character's post-initialisation (the body keeps its asset's layer), then the flight
    // camera for the local player, the body placed and stopped, the send interval, the shafts
    // to avoid, the static-scenery flags, the pilot's dead band, the agro fields and the
    // sensor box in the world.
    void PostInitialize(const EntityData* data) override;
    // The character's un-initialisation, then the sensor box out of the world and destroyed.
    int32_t Uninitialize() override;
    const ChannelDefinition* GetChannelDefinition() const override;
    // "JX.Data.Level.FlightCharacterEntityData".
    // IsA: true for the flight character, character and model descriptors.
    VR_ENTITY_TYPE_MEMBERS();

    // The agro timer runs down, then the character's tick, then the sensor box follows.
    void Tick(float dt) override;
    // The sensor box into or out of the world, then the entity's behaviour.
    void EnablePhysics(bool on) override;
    // The flight step; nothing for an AI craft whose AI sleeps.
    void PreTickPhysics(float dt) override;
    // The commit after the physics step, from where the step left the body.
    void SyncFromPhysics() override;
    // A network-driven craft: the last displacement applied; else the body's velocity (zero
    // without a body).
    Vector GetLinearVelocity() const override;
    // The main tuning; the animated tuning is dropped.
    void SetTuningEntity(EntityHandle* tuning) override;
    // The character's reset, and the body and sensor box placed there with the body stopped.
    void Reset(const Matrix& matrix, bool restartStateMachine = true) override;

    // Inputs, taken by the next flight step.
    void SetInputAngles(float x, float y, float z) { m_inputs.angles = MakeVector(x, y, z); }
    const Vector& GetInputAngles() const { return m_inputs.angles; }
    void SetInputMovement(float x, float y, float z) { m_inputs.movement = MakeVector(x, y, z); }
    const Vector& GetInputMovement() const { return m_inputs.movement; }
    void SetBrake(float brake) { m_inputs.brake = brake; }
    float GetBrake() const { return m_inputs.brake; }
    // Back to the input angles.
    void SetInputTarget() { m_inputs.target = false; }
    // Turns toward the world point.
    void SetInputTarget(const Vector& point);
    bool HasInputTarget() const { return m_inputs.target; }
    const Vector& GetInputTargetPoint() const { return m_inputs.targetPoint; }
    const Vector& GetLocalVelocity() const { return m_motion.localVelocity; }
    const Vector& GetAngularRate() const { return m_motion.angularRate; }
    // The speed along the look row, 0 when moving backwards.
    float GetForwardSpeed() const;

    // Tunings.
    void SetAnimatedTuning(EntityHandle* tuning, int32_t slot);
    EntityHandle* GetAnimatedTuning() const { return m_animatedTuning; }
    int32_t GetAnimatedTuningSlot() const { return m_animatedTuningSlot; }
    float GetAnimTreeCurrentPercent(int32_t slot) const;
    // The main tuning's value, blended with the animated tuning's while one is set: the larger
    // of the two with useMaximum, else from the animated value at progress 0 to the main one.
    float GetBlendedTuningFloat(const char* name, bool useMaximum) const;
    Vector GetBlendedTurnRate() const;
    // What one flight step flies by: the tunings, the animated blend and the inventory bonus.
    // False (out untouched) without a main flight tuning.
    bool GetStepCharacteristics(FlightCharacteristics& out) const;

    EntityHandle* GetInventoryEntity() const { return m_inventory; }
    void SetInventoryEntity(EntityHandle* inventory) { m_inventory = inventory; }
    EntityHandle* GetAITargetHandle() const { return m_aiTarget; }
    void SetAITargetHandle(EntityHandle* target) { m_aiTarget = target; }

    // Lock-on.
    // Advances the lock by the tuning's rate, slowed by the droid's penalty; the new amount.
    float LockOnTarget(float dt);
    float GetLockAmount() const { return m_lockAmount; }
    EntityHandle* GetLockTarget() const { return m_lockTarget; }
    void SetLockTarget(EntityHandle* target);
    void ClearLockTarget();
    EntityHandle* GetNextLockTarget() const { return m_nextLockTarget; }
    void SetNextLockTarget(EntityHandle* target) { m_nextLockTarget = target; }
    void ClearNextLockTarget() { m_nextLockTarget = nullptr; }
    // False, and nothing stored, when the four slots are taken.
    bool AddMultiLockTarget(EntityHandle* target) { return m_multiLock.Add(target); }
    int32_t GetMultiLockTargetCount() const { return static_cast<int32_t>(m_multiLock.GetCount()); }
    EntityHandle* GetMultiLockTarget(int32_t index) const;
    bool IsMultiLockTargetValid(EntityHandle* target) const { return m_multiLock.IsValid(target); }
    void InvalidateMultiLockTarget(EntityHandle* target) { m_multiLock.Invalidate(target); }
    void ClearMultiLockTargets() { m_multiLock.Clear(); }

    // Agro.
    void SetTargetEvaluationTimer(float seconds) { m_agro.interval = seconds; }
    void Tick_TargetTimer(float dt);
    float GetTargetEvaluationTimer() const { return m_agro.timer; }
    void SetAgroCond_Proximity(float distance) { m_agro.proximity = distance; }
    void SetAgroCond_Damage(float threshold) { m_agro.damageThreshold = threshold; }
    void SetAgroCond_AccumulateDamage(float amount) { m_agro.accumulatedDamage += amount; }
    void SetAgroCond_ResetAccumulatedDamage() { m_agro.accumulatedDamage = 0.0f; }
    bool SetAgroCond_TestAccumulatedDamage() const { return m_agro.TestAccumulatedDamage(); }
    float GetAccumulatedDamage() const { return m_agro.accumulatedDamage; }
    void SetDisengageCond_Proximity(float distance, EntityHandle* anchor = nullptr);
    // False without a player craft, or one whose integer network variable 0 is 0; during a
    // running timer (unforced) the current state; else the conditions, restarting the timer.
    bool EvaluateAgro(bool currentlyAgro, bool force = false);

    // Distances and collision times. Without a live target the distances are the largest
    // float and the collision time -1.
    float GetDistanceToTargetEntity() const { return GetDistanceToEntity(m_aiTarget); }
    float GetDistanceToEntity(EntityHandle* entity) const;
    // When the craft (or its projectile of that speed; an instant shot for a negative speed)
    // meets the target's proxy spheres grown by extraRadius: 0 already inside, -1 never. A
    // target without proxy spheres is one sphere about its bounds, whose answer is returned
    // as it is (negative once the closest approach has passed).
    float CalcCollisionTime(EntityHandle* target, float extraRadius, float projectileSpeed = 0.0f) const;
    bool EvaluateWeaponsFire(EntityHandle* target, float extraRadius, float projectileSpeed) const
    {
        return CalcCollisionTime(target, extraRadius, projectileSpeed) >= 0.0f;
    }

    // Path.
    // The node entity named (any case); false, and nothing stored, when no entity has the
    // name or the ten slots are taken.
    bool AddPathingNode(const char* name);
    // The node's position; the craft's own position for an index outside the path.
    Vector GetPathingNode(int32_t index) const;
    Vector GetCurrentPathingNode() const { return GetPathingNode(m_path.GetCurrentIndex()); }
    int32_t GetCurrentPathingNodeIdx() const { return m_path.GetCurrentIndex(); }
    void SetCurrentPathingNode(int32_t index) { m_path.SetCurrent(index); }
    bool SetNextPathingNode() { return m_path.SetNext(); }
    bool IsPathComplete() const { return m_path.IsComplete(); }
    int32_t CountPathingNodes() const { return static_cast<int32_t>(m_path.GetCount()); }
    void ClearPath() { m_path.Clear(); }
    void AdjustLastPathingNode(const Vector& offset) { m_path.AdjustLast(offset); }
    void AdjustLastPathingNode_X(float value) { m_path.AdjustLastComponent(0, value); }
    void AdjustLastPathingNode_Y(float value) { m_path.AdjustLastComponent(1, value); }
    void AdjustLastPathingNode_Z(float value) { m_path.AdjustLastComponent(2, value); }
    int32_t FindNearestPathingNode(int32_t start = 0) const;
    // From the AI target's centre; 0 without an AI target.
    int32_t FindNearestPathingNodeToTarget(int32_t start = 0) const;
    // False while the current index is outside the path.
    bool IsNodeAcquired(float radius) const;
    bool IsPositionAcquired(const Vector& point, const Vector& velocity, float time, float radius) const;

    // Steering entry points: each InitSteerTo fills the steering list (and names the AI
    // target), the matching SteerTo evaluates it each tick and sets the inputs.
    void InitSteerToCurrentPathNode();
    void SteerToCurrentPathNode(float dt);
    void InitSteerToInterceptTargetEntity(EntityHandle* target);
    void SteerToInterceptTargetEntity(float dt);
    void InitSteerToEngageTargetEntity(EntityHandle* target);
    void SteerToEngageTargetEntity(float dt, float projectileSpeed);
    void InitSteerToFleeTargetEntity(EntityHandle* target);
    void SteerToFleeTargetEntity(float dt);
    void InitSteerToEvadeStationaryTargetEntity(EntityHandle* target);
    void SteerToEvadeStationaryTargetEntity(float dt, const Vector& offset, float scale);
    void InitSteerToEnterConeOfAttack(EntityHandle* target);
    void SteerToEnterConeOfAttack(float dt, const Vector& offset, float scale);
    void InitSteerToEngageFromPath(EntityHandle* target, bool useArrive = false);
    void SteerToEngageFromPath(float dt, float projectileSpeed);
    void InitSteerToLocation(EntityHandle* target);
    void SteerToLocation(float dt, const Vector& point);

    // Network.
    // Follows a received transform: the displacement from the current place is kept, the
    // craft, its body and its sensor box go there, the body stops and the look is reset.
    void ApplyNetworkTransform(const Matrix& matrix);
    const Vector& GetNetworkDisplacement() const { return m_networkDisplacement; }
    // Fire "ApplyDamage" {target, sender (may be null), amount} and "FireWeapon" {weapon index,
    // target, value} at once on the channel.
    static void SendApplyDamage(EventChannel* channel, EntityHandle* target, EntityHandle* sender, float amount);
    static void SendFireWeapon(EventChannel* channel, int32_t weaponIndex, EntityHandle* target, float value);

    // Views the steering, the pilot and the tests read.
    PhantomVolume* GetSensorVolume() const { return m_sensorVolume; }
    const ObstacleAvoidanceBehavior& GetObstacle(int32_t index) const { return m_obstacles[index]; }
    const FlightPilot& GetPilot() const { return m_pilot; }
    const SteeringBehaviorList& GetSteeringList() const { return m_steeringList; }
    const MultiLockTargets& GetMultiLockTargets() const { return m_multiLock; }

    // The character's contact rule, but a body of any mass is passed on.
    bool ResendsContactWith(Entity* other) const override;
    // The craft searches for no enemies.
    void UpdateEnemySearch() override { }
    // The local human's camera: "MainCamera" flies behind this craft.
    void BindMainCamera() override;

protected:
    bool ApplyMessage(int32_t kind, const void* message, uint32_t size) override;
    bool ApplyMessageFrom(uint32_t sender, int32_t kind, const void* message, uint32_t size) override;
    void ApplySnapshotTransform(const Matrix& matrix) override { ApplyNetworkTransform(matrix); }
    uint32_t GetNetworkNameColor() const override;

private:
    FlightCharacterTuningEntity* GetMainTuning() const;
    // The craft's world matrix (its render instance's) and its proposed one become the matrix.
    void SetCraftWorldMatrix(const Matrix& matrix);
    // Under the physics lock: the body at the matrix and stopped, the sensor box there.
    void PlaceBody(const Matrix& matrix);
    void RunFlightStep(float dt);
    // The craft, its targets and its neighbours as the steering sees them this tick.
    void PrepareSteering(SteeringCraft& craft);
    // The list's sum and the leading behaviour's proposal through the pilot into the inputs.
    void RunPilot(float dt, SteeringBehavior& leading);
    void FillTarget(EntityHandle* handle, SteeringTarget& out, const SteeringTarget*& slot) const;
    void ApplyDamageMessage(uint32_t sender, const void* message, uint32_t size);
    void ApplyRechargeMessage(const void* message, uint32_t size);
    void ApplyFireWeaponMessage(const void* message, uint32_t size);
    // The steering list becomes the entries, in order.
    void FillList(std::initializer_list<WeightedBehavior> entries);
    // Evade re-jitters between 0.5 and 1.6 s.
    void SetEvadeIntervals();
    void AimSeek(const Vector& point);
    // Seek at the AI target's centre plus offset x scale.
    void AimSeekNearAITarget(const Vector& offset, float scale);

    EntityHandle* m_animatedTuning = nullptr;
    int32_t m_animatedTuningSlot = -1;
    FlightInputs m_inputs;
    FlightMotion m_motion;
    EntityHandle* m_lockTarget = nullptr;
    float m_lockAmount = 0.0f;
    EntityHandle* m_nextLockTarget = nullptr;
    MultiLockTargets m_multiLock;
    Vector m_networkDisplacement = Vector::ZeroVector;
    EntityHandle* m_inventory = nullptr;
    PhantomVolume* m_sensorVolume = nullptr;

    SeekBehavior m_seek;
    AvoidanceBehavior m_avoidance;
    InterceptBehavior m_intercept;
    FleeBehavior m_flee;
    ArriveBehavior m_arrive;
    EngageBehavior m_engage;
    CollisionAvoidanceBehavior m_collisionAvoidance;
    ObstacleAvoidanceBehavior m_obstacles[2];
    EvadeBehavior m_evade;
    SeparationBehavior m_separation;
    FlightPilot m_pilot;
    SteeringBehaviorList m_steeringList;

    FlightPath m_path;
    EntityHandle* m_aiTarget = nullptr;
    FlightAgro m_agro;
    EntityHandle* m_disengageAnchor = nullptr;

    // What the behaviours aim at: the seek point, and the targets of Intercept, Flee and
    // Engage as handles and as the places and velocities filled in for each tick.
    Vector m_seekPoint = Vector::ZeroVector;
    EntityHandle* m_interceptTarget = nullptr;
    EntityHandle* m_fleeTarget = nullptr;
    EntityHandle* m_engageTarget = nullptr;
    SteeringTarget m_interceptPlace;
    SteeringTarget m_fleePlace;
    SteeringTarget m_engagePlace;
};
