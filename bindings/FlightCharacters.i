// The flying character: the inputs scripts fly the player's craft with, the lock-on state the
// reticle shows, and the path, aggression, steering and shot queries of the AI craft.

%{
#include "characters/FlightCharacterEntity.h"
%}

%newobject FlightCharacterEntity::GetCurrentPathingNode;
%newobject FlightCharacterEntity::GetPathingNode;

%extend FlightCharacterEntity {
    // Tunings, the inventory link and the inputs.
    // The craft's tunings blend from one tuning entity to the main one as the slot's tree plays.
    void SetAnimatedTuning(EntityHandle* from, EntityHandle* to, int slot)
    {
        $self->SetTuningEntity(to);
        $self->SetAnimatedTuning(from, slot);
    }
    float GetAnimTreeCurrentPercent(int slot) const { return $self->GetAnimTreeCurrentPercent(slot); }
    EntityHandle* GetInventoryEntity() { return $self->GetInventoryEntity(); }
    void SetInventoryEntity(EntityHandle* inventory) { $self->SetInventoryEntity(inventory); }
    void SetInputAngles(float x, float y, float z) { $self->SetInputAngles(x, y, z); }
    void SetInputMovement(float x, float y, float z) { $self->SetInputMovement(x, y, z); }
    void SetBrake(float brake) { $self->SetBrake(brake); }
    void SetInputTarget() { $self->SetInputTarget(); }
    void SetInputTarget(Vector point) { $self->SetInputTarget(point); }

    // Kept for the scripts that call them: the arguments are checked and nothing is sent.
    void TransmitApplyDamageToOwner(float amount, EntityHandle* entity)
    {
        (void)$self;
        (void)amount;
        (void)entity;
    }
    void TransmitEnergyRechargeToOwner(float amount)
    {
        (void)$self;
        (void)amount;
    }
    void TransmitSimpleEvent(char const* name)
    {
        (void)$self;
        (void)name;
    }
    void TransmitSimpleEventToOwner(char const* name)
    {
        (void)$self;
        (void)name;
    }
    void TransmitFireWeapon(int weapon)
    {
        (void)$self;
        (void)weapon;
    }
    void TransmitFireWeapon(int weapon, EntityHandle* entity, float value)
    {
        (void)$self;
        (void)weapon;
        (void)entity;
        (void)value;
    }

    // Lock-on. The multi-lock list holds four: a fifth target is refused, an index outside
    // 0..3 gives nil.
    EntityHandle* GetLockTarget() const { return $self->GetLockTarget(); }
    void SetLockTarget(EntityHandle* target) { $self->SetLockTarget(target); }
    void ClearLockTarget() { $self->ClearLockTarget(); }
    EntityHandle* GetNextLockTarget() const { return $self->GetNextLockTarget(); }
    void SetNextLockTarget(EntityHandle* target) { $self->SetNextLockTarget(target); }
    void ClearNextLockTarget() { $self->ClearNextLockTarget(); }
    float LockOnTarget(float dt) { return $self->LockOnTarget(dt); }
    float GetLockAmount() const { return $self->GetLockAmount(); }
    int GetMultiLockTargetCount() const { return $self->GetMultiLockTargetCount(); }
    EntityHandle* GetMultiLockTarget(int index) { return $self->GetMultiLockTarget(index); }
    void AddMultiLockTarget(EntityHandle* target) { $self->AddMultiLockTarget(target); }
    bool IsMultiLockTargetValid(EntityHandle* target) { return $self->IsMultiLockTargetValid(target); }
    void InvalidateMultiLockTarget(EntityHandle* target) { $self->InvalidateMultiLockTarget(target); }
    void ClearMultiLockTargets() { $self->ClearMultiLockTargets(); }

    // The AI target and the path of up to ten nodes. A name no entity has, or an eleventh
    // node, stores nothing; positions outside the path are the craft's own.
    void SetAITargetHandle(EntityHandle* target) { $self->SetAITargetHandle(target); }
    EntityHandle* GetAITargetHandle() const { return $self->GetAITargetHandle(); }
    void AddPathingNode(char const* name) { $self->AddPathingNode(name); }
    void SetCurrentPathingNode(int index) { $self->SetCurrentPathingNode(index); }
    int GetCurrentPathingNodeIdx() const { return $self->GetCurrentPathingNodeIdx(); }
    Vector* GetCurrentPathingNode() const { return BindingNewCopy($self->GetCurrentPathingNode()); }
    Vector* GetPathingNode(int index) const { return BindingNewCopy($self->GetPathingNode(index)); }
    bool SetNextPathingNode() { return $self->SetNextPathingNode(); }
    int FindNearestPathingNode(int start) const { return $self->FindNearestPathingNode(start); }
    int FindNearestPathingNode() const { return $self->FindNearestPathingNode(0); }
    int FindNearestPathingNodeToTarget(int start) const { return $self->FindNearestPathingNodeToTarget(start); }
    int FindNearestPathingNodeToTarget() const { return $self->FindNearestPathingNodeToTarget(0); }
    bool IsPathComplete() const { return $self->IsPathComplete(); }
    void AdjustLastPathingNode(Vector delta) { $self->AdjustLastPathingNode(delta); }
    void AdjustLastPathingNode_X(float delta) { $self->AdjustLastPathingNode_X(delta); }
    void AdjustLastPathingNode_Y(float delta) { $self->AdjustLastPathingNode_Y(delta); }
    void AdjustLastPathingNode_Z(float delta) { $self->AdjustLastPathingNode_Z(delta); }
    bool IsNodeAcquired(float radius) const { return $self->IsNodeAcquired(radius); }
    bool IsPositionAcquired(Vector position, Vector velocity, float time, float radius) const
    {
        return $self->IsPositionAcquired(position, velocity, time, radius);
    }
    int CountPathingNodes() const { return $self->CountPathingNodes(); }
    void ClearPath() { $self->ClearPath(); }

    // Aggression: the caller keeps the state and passes it back in.
    bool EvaluateAgro(bool engaged, bool force) { return $self->EvaluateAgro(engaged, force); }
    bool EvaluateAgro(bool engaged) { return $self->EvaluateAgro(engaged, false); }
    void SetTargetEvaluationTimer(float seconds) { $self->SetTargetEvaluationTimer(seconds); }
    void Tick_TargetTimer(float dt) { $self->Tick_TargetTimer(dt); }
    void SetAgroCond_Proximity(float distance) { $self->SetAgroCond_Proximity(distance); }
    void SetAgroCond_Damage(float threshold) { $self->SetAgroCond_Damage(threshold); }
    void SetAgroCond_AccumulateDamage(float damage) { $self->SetAgroCond_AccumulateDamage(damage); }
    void SetAgroCond_ResetAccumulatedDamage() { $self->SetAgroCond_ResetAccumulatedDamage(); }
    bool SetAgroCond_TestAccumulatedDamage() const { return $self->SetAgroCond_TestAccumulatedDamage(); }
    void SetDisengageCond_Proximity(float distance, EntityHandle* reference)
    {
        $self->SetDisengageCond_Proximity(distance, reference);
    }
    void SetDisengageCond_Proximity(float distance) { $self->SetDisengageCond_Proximity(distance, nullptr); }

    // Shot queries and steering. Without a live target the distances are the largest float
    // and the collision time -1.
    bool EvaluateWeaponsFire(EntityHandle* target, float margin, float speed) const
    {
        return $self->EvaluateWeaponsFire(target, margin, speed);
    }
    float GetDistanceToTargetEntity() const { return $self->GetDistanceToTargetEntity(); }
    float GetDistanceToEntity(EntityHandle* entity) const { return $self->GetDistanceToEntity(entity); }
    float CalcCollisionTime(EntityHandle* target, float margin, float speed) const
    {
        return $self->CalcCollisionTime(target, margin, speed);
    }
    float CalcCollisionTime(EntityHandle* target, float margin) const
    {
        return $self->CalcCollisionTime(target, margin, 0.0f);
    }
    void InitSteerToCurrentPathNode() { $self->InitSteerToCurrentPathNode(); }
    void SteerToCurrentPathNode(float dt) { $self->SteerToCurrentPathNode(dt); }
    void InitSteerToInterceptTargetEntity(EntityHandle* target) { $self->InitSteerToInterceptTargetEntity(target); }
    void SteerToInterceptTargetEntity(float dt) { $self->SteerToInterceptTargetEntity(dt); }
    void InitSteerToEngageTargetEntity(EntityHandle* target) { $self->InitSteerToEngageTargetEntity(target); }
    void SteerToEngageTargetEntity(float dt, float speed) { $self->SteerToEngageTargetEntity(dt, speed); }
    void InitSteerToFleeTargetEntity(EntityHandle* target) { $self->InitSteerToFleeTargetEntity(target); }
    void SteerToFleeTargetEntity(float dt) { $self->SteerToFleeTargetEntity(dt); }
    void InitSteerToEvadeStationaryTargetEntity(EntityHandle* target)
    {
        $self->InitSteerToEvadeStationaryTargetEntity(target);
    }
    void SteerToEvadeStationaryTargetEntity(float dt, Vector offset, float scale)
    {
        $self->SteerToEvadeStationaryTargetEntity(dt, offset, scale);
    }
    void InitSteerToEnterConeOfAttack(EntityHandle* target) { $self->InitSteerToEnterConeOfAttack(target); }
    void SteerToEnterConeOfAttack(float dt, Vector offset, float scale)
    {
        $self->SteerToEnterConeOfAttack(dt, offset, scale);
    }
    void InitSteerToEngageFromPath(EntityHandle* target, bool arrive) { $self->InitSteerToEngageFromPath(target, arrive); }
    void InitSteerToEngageFromPath(EntityHandle* target) { $self->InitSteerToEngageFromPath(target, false); }
    void SteerToEngageFromPath(float dt, float speed) { $self->SteerToEngageFromPath(dt, speed); }
    void InitSteerToLocation(EntityHandle* target) { $self->InitSteerToLocation(target); }
    void SteerToLocation(float dt, Vector location) { $self->SteerToLocation(dt, location); }

    // The inputs as the next flight step takes them, three numbers each (OutputValues.i).
    void GetInputAngles(float* x, float* y, float* z) const
    {
        const Vector& angles = $self->GetInputAngles();
        *x = angles.x;
        *y = angles.y;
        *z = angles.z;
    }
    void GetInputMovement(float* x, float* y, float* z) const
    {
        const Vector& movement = $self->GetInputMovement();
        *x = movement.x;
        *y = movement.y;
        *z = movement.z;
    }
    float GetBrake() { return $self->GetBrake(); }
}
