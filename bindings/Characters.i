// The character's methods: identity, attachments, anim trees, targeting, collision and
// movement, tunings, navigation, scripted mode, camera, bones, triggers and state. Every
// character and flight character answers them.

// The wrappers of the extension below are written where the class is first declared, so
// what they use goes in ahead of every class.
%insert("runtime") %{
#include "anim/AnimTreeInstance.h"
#include "anim/AnimTreeValueNodes.h"
#include "anim/SkeletonPose.h"
#include "characters/CharacterEntity.h"
#include "characters/CharacterTuningEntity.h"
#include "characters/Player.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/View.h"
#include "engine/scene/Viewport.h"
#include "platform/anim/Pose.h"
#include "engine/entity/EntityHandle.h"
#include "render/ModelRenderInstance.h"
#include "script/StateMachine.h"

#include <cmath>
#include <cstdint>

typedef int32_t BOOL;

// The registered tree of a slot within the table, or null.
static AnimTreeInstance* BindingTree(CharacterEntity* character, int slot)
{
    return character->IsAnimTreeRegistered(slot) ? character->GetAnimTreeSlots().GetInstance(slot) : nullptr;
}

// The root node of a slot's registered tree (built again when it was released), or null.
static AnimTreeNode* BindingTreeRoot(CharacterEntity* character, int slot)
{
    AnimTreeInstance* tree = BindingTree(character, slot);
    return tree != nullptr ? tree->GetRoot() : nullptr;
}

// The view of the scene's first viewport, or null before it exists.
static View* BindingFirstView()
{
    Viewport* viewport = SceneManager::Instance().GetFirstViewport();
    return viewport != nullptr ? &viewport->GetView() : nullptr;
}

// The character's tuning entity while it exists and is one, else null.
static CharacterTuningEntity* BindingTuning(const CharacterEntity* character)
{
    EntityHandle* handle = character->GetTuningEntity();
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    return entity != nullptr && entity->IsA(CharacterTuningEntity::TypeDescriptor())
               ? static_cast<CharacterTuningEntity*>(entity)
               : nullptr;
}
%}

%newobject CharacterEntity::GetAnimTreeVector;
%newobject CharacterEntity::GetAnimTreeMatrix;
%newobject CharacterEntity::GetCurrentCameraWorldMatrix;
%newobject CharacterEntity::GetCameraHeadPosition;
%newobject CharacterEntity::GetBoneMatrix;

%extend CharacterEntity {
    // Identity, attachments and sounds.
    int GetPlayerId() { return $self->GetPlayerId(); }
    EntityHandle* GetAttachment(int slot) { return $self->GetAttachment(slot); }
    bool AddAttachment(int slot, EntityHandle* entity) { return $self->AddAttachment(slot, entity); }
    EntityHandle* CreateAttachment(int slot, char const* templateName, char const* entityName)
    {
        return $self->CreateAttachment(slot, templateName, entityName);
    }
    void DestroyAttachment(int slot) { $self->DestroyAttachment(slot); }
    void DestroyAllAttachments() { $self->DestroyAllAttachments(); }
    void EnableAttachment(int slot, BOOL enable) { $self->EnableAttachment(slot, enable != 0); }
    void EnableAllAttachments(int enable) { $self->EnableAllAttachments(enable != 0); }
    int GetCollidedEntityCount() { return $self->GetCollidedEntityCount(); }
    char const* GetLuaObjectName(char const* kind) const { return $self->GetLuaObjectName(kind); }
    char const* GetLuaObjectName() const { return $self->GetLuaObjectName(nullptr); }
    void StopSounds() { }

    // Anim trees.
    bool RegisterAnimTree(int slot, char const* name, bool ignored)
    {
        (void)ignored;
        return $self->RegisterAnimTree(slot, name);
    }
    bool RegisterAnimTree(int slot, char const* name) { return $self->RegisterAnimTree(slot, name); }
    bool IsAnimTreeRegistered(int slot) { return $self->IsAnimTreeRegistered(slot); }
    void StartAnimTree(int slot, int start, float blend, bool force) { $self->StartAnimTree(slot, start, blend, force); }
    void StartAnimTree(int slot, int start, float blend) { $self->StartAnimTree(slot, start, blend, false); }
    void StartAnimTree(int slot, int start) { $self->StartAnimTree(slot, start, 0.0f, false); }
    void StartAnimTree(int slot) { $self->StartAnimTree(slot, 0, 0.0f, false); }
    void ForceAnimTreeUseProposedMatrix()
    {
        if (ModelRenderInstance* instance = $self->GetRenderInstance())
            {
            Matrix proposed;
            $self->GetProposedWorldMatrix(proposed);
            instance->SetWorldMatrix(proposed);
        }
    }
    void StopAnimTree(int slot, float blend, bool flag) { $self->StopAnimTree(slot, blend, flag ? 1 : 0, false); }
    void StopAnimTree(int slot, float blend) { $self->StopAnimTree(slot, blend, 0, false); }
    void StopAnimTree(int slot) { $self->StopAnimTree(slot, -1.0f, 0, false); }
    void StopAllAnimTrees(bool force) { $self->StopAllAnimTrees(force); }
    // The base slot's tree takes the layered one; false when either slot holds no tree.
    bool ApplyPartialBlend(int layered, int base, bool add) { return $self->ApplyPartialBlend(base, layered, add); }
    bool ApplyPartialBlend(int layered, int base) { return $self->ApplyPartialBlend(base, layered, true); }
    void SetAnimTreeBlendOutTime(int slot, float blend)
    {
        if (AnimTreeInstance* tree = BindingTree($self, slot)) {
            tree->SetFadeTime(blend);
            tree->SetFadeElapsed(0.0f);
        }
    }
    bool IsAnimTreePlaying(int slot)
    {
        return $self->IsAnimTreeRegistered(slot) && $self->GetAnimTreeSlots().IsActive(slot);
    }
    bool IsAnimTreePlaying() { return $self->GetAnimTreeSlots().GetActiveCount() > 0; }
    void PrintCurrentAnimTrees() { }
    float GetAnimTreeDuration(int slot) const
    {
        AnimTreeNode* root = BindingTreeRoot(const_cast<CharacterEntity*>($self), slot);
        return root != nullptr ? root->GetDuration() : -1.0f;
    }
    float GetAnimTreeCurrentTime(int slot)
    {
        return $self->IsAnimTreeRegistered(slot) ? $self->GetAnimTreeCurrentTime(slot) : -1.0f;
    }
    bool GetAnimTreeDeltaFrame(int slot, float from, float to, Matrix& delta)
    {
        return $self->IsAnimTreeRegistered(slot) && $self->GetAnimTreeDeltaFrame(slot, from, to, delta);
    }
    void SetAnimTreeInt(int slot, char const* name, int value, bool ignored)
    {
        (void)ignored;
        $self->SetAnimTreeInt(slot, BindingName(name), value);
    }
    void SetAnimTreeInt(int slot, char const* name, int value) { $self->SetAnimTreeInt(slot, BindingName(name), value); }
    void SetAnimTreeFloat(int slot, char const* name, float value, bool ignored)
    {
        (void)ignored;
        $self->SetAnimTreeFloat(slot, BindingName(name), value);
    }
    void SetAnimTreeFloat(int slot, char const* name, float value)
    {
        $self->SetAnimTreeFloat(slot, BindingName(name), value);
    }
    void SetAnimTreeBool(int slot, char const* name, bool value, bool ignored)
    {
        (void)ignored;
        $self->SetAnimTreeBool(slot, BindingName(name), value);
    }
    void SetAnimTreeBool(int slot, char const* name, bool value)
    {
        $self->SetAnimTreeBool(slot, BindingName(name), value);
    }
    // A nil vector or matrix sets nothing.
    void SetAnimTreeVector(int slot, char const* name, Vector const* value, bool ignored)
    {
        (void)ignored;
        if (value != nullptr)
            $self->SetAnimTreeVector(slot, BindingName(name), *value);
    }
    void SetAnimTreeVector(int slot, char const* name, Vector const* value)
    {
        if (value != nullptr)
            $self->SetAnimTreeVector(slot, BindingName(name), *value);
    }
    void SetAnimTreeMatrix(int slot, char const* name, Matrix const* value, bool ignored)
    {
        (void)ignored;
        if (value != nullptr)
            $self->SetAnimTreeMatrix(slot, BindingName(name), *value);
    }
    void SetAnimTreeMatrix(int slot, char const* name, Matrix const* value)
    {
        if (value != nullptr)
            $self->SetAnimTreeMatrix(slot, BindingName(name), *value);
    }
    void SetAnimTreeString(int slot, char const* name, char const* value, bool ignored)
    {
        (void)ignored;
        $self->SetAnimTreeString(slot, BindingName(name), value);
    }
    void SetAnimTreeString(int slot, char const* name, char const* value)
    {
        $self->SetAnimTreeString(slot, BindingName(name), value);
    }
    void SetAnimTreeNullMatrix(int slot, char const* name)
    {
        if (AnimTreeNode* root = BindingTreeRoot($self, slot))
            root->SetMatrix(BindingName(name), nullptr);
    }
    // The root bone of the blended pose in the pose's space; the identity without bones.
    void GetRootBoneMatrix(Matrix* out) const
    {
        if (out == nullptr)
            return;
        CharacterEntity* character = const_cast<CharacterEntity*>($self);
        SkeletonPose* pose = character->GetAnimTreeSlots().GetPose();
        const bool bones = pose != nullptr && pose->m_currentPose != nullptr && pose->m_currentPose->GetBoneCount() > 0;
        *out = bones ? character->GetBoneMatrixByIndex(0, false) : Matrix::Identity;
    }
    void AddBonesToPartialBlend(int slot, char const* bone, bool descendants)
    {
        $self->AddBonesToPartialBlend(slot, bone, descendants);
    }
    void RemoveBonesFromPartialBlend(int slot, char const* bone, bool descendants)
    {
        $self->RemoveBonesFromPartialBlend(slot, bone, descendants);
    }
    void IncludeDeltaTransform(int slot, bool include)
    {
        if (auto* output = dynamic_cast<OutputNode*>(BindingTreeRoot($self, slot)))
            output->SetIncludeDeltaTransform(include);
    }
    int GetAnimTreeInt(int slot, char const* name) { return $self->GetAnimTreeInt(slot, BindingName(name)); }
    float GetAnimTreeFloat(int slot, char const* name) { return $self->GetAnimTreeFloat(slot, BindingName(name)); }
    bool GetAnimTreeBool(int slot, char const* name) { return $self->GetAnimTreeBool(slot, BindingName(name)); }
    // A value the tree does not have reads as the zero vector and the identity.
    Vector* GetAnimTreeVector(int slot, char const* name)
    {
        Vector value(0.0f, 0.0f, 0.0f, 0.0f);
        $self->GetAnimTreeVector(slot, BindingName(name), value);
        return BindingNewCopy(value);
    }
    Matrix* GetAnimTreeMatrix(int slot, char const* name)
    {
        Matrix value = Matrix::Identity;
        $self->GetAnimTreeMatrix(slot, BindingName(name), value);
        return BindingNewCopy(value);
    }
    char const* GetAnimTreeString(int slot, char const* name)
    {
        return $self->GetAnimTreeString(slot, BindingName(name));
    }
    bool HasAnimTreeInt(int slot, char const* name) const
    {
        return const_cast<CharacterEntity*>($self)->HasAnimTreeInt(slot, BindingName(name));
    }
    bool HasAnimTreeFloat(int slot, char const* name) const
    {
        return const_cast<CharacterEntity*>($self)->HasAnimTreeFloat(slot, BindingName(name));
    }
    bool HasAnimTreeBool(int slot, char const* name) { return $self->HasAnimTreeBool(slot, BindingName(name)); }
    bool HasAnimTreeVector(int slot, char const* name) { return $self->HasAnimTreeVector(slot, BindingName(name)); }
    bool HasAnimTreeMatrix(int slot, char const* name) { return $self->HasAnimTreeMatrix(slot, BindingName(name)); }
    bool HasAnimTreeString(int slot, char const* name) { return $self->HasAnimTreeString(slot, BindingName(name)); }
    int GetAnimTreeAssetInt(int slot, char const* name)
    {
        return $self->IsAnimTreeRegistered(slot) ? $self->GetAnimTreeAssetInt(slot, BindingName(name)) : -1;
    }
    float GetAnimTreeAssetFloat(int slot, char const* name)
    {
        return $self->IsAnimTreeRegistered(slot) ? $self->GetAnimTreeAssetFloat(slot, BindingName(name)) : -1.0f;
    }
    bool GetAnimTreeAssetBool(int slot, char const* name)
    {
        return $self->IsAnimTreeRegistered(slot) && $self->GetAnimTreeAssetBool(slot, BindingName(name));
    }
    char const* GetAnimTreeAssetString(int slot, char const* name)
    {
        return $self->IsAnimTreeRegistered(slot) ? $self->GetAnimTreeAssetString(slot, BindingName(name)) : nullptr;
    }
    bool HasAnimTreeAssetInt(int slot, char const* name)
    {
        return $self->IsAnimTreeRegistered(slot) && $self->HasAnimTreeAssetInt(slot, BindingName(name));
    }
    bool HasAnimTreeAssetFloat(int slot, char const* name)
    {
        return $self->IsAnimTreeRegistered(slot) && $self->HasAnimTreeAssetFloat(slot, BindingName(name));
    }
    bool HasAnimTreeAssetBool(int slot, char const* name)
    {
        return $self->IsAnimTreeRegistered(slot) && $self->HasAnimTreeAssetBool(slot, BindingName(name));
    }
    bool HasAnimTreeAssetString(int slot, char const* name)
    {
        return $self->IsAnimTreeRegistered(slot) && $self->HasAnimTreeAssetString(slot, BindingName(name));
    }

    // Targeting, scripted mode and identity.
    void SetAllowTargeting(bool allow) { $self->SetAllowTargeting(allow); }
    bool GetAllowTargeting() { return $self->GetAllowTargeting(); }
    void SetScriptedModeActive(bool active) { $self->SetScriptedModeActive(active); }
    bool GetScriptedModeActive() { return $self->GetScriptedModeActive(); }
    char const* GetCharacterPrefix() { return $self->GetCharacterPrefix(); }
    StateMachine* GetStateMachine() { return $self->GetStateMachine(); }
    char const* GetTraversableLayerString() { return $self->GetTraversableLayerString(); }
    // Nil empties the string.
    void SetTraversableLayerString(char const* layers) { $self->SetTraversableLayerString(BindingName(layers)); }
    Player* GetPlayer() { return $self->GetPlayer(); }

    // Camera: before the scene's first viewport exists, the identity and the zero vector.
    Matrix* GetCurrentCameraWorldMatrix(float x, float z)
    {
        return BindingNewCopy(BindingFirstView() != nullptr ? $self->GetCurrentCameraWorldMatrix(x, z)
                                                            : Matrix::Identity);
    }
    Vector* GetCameraHeadPosition()
    {
        View* view = BindingFirstView();
        return BindingNewCopy(view != nullptr ? view->GetSpare() : Vector(0.0f, 0.0f, 0.0f, 0.0f));
    }
    void SetCameraHeadPosition(Vector position)
    {
        if (View* view = BindingFirstView())
            view->SetSpare(position);
    }

    // Bones and triggers; a nil name matches nothing.
    Matrix* GetBoneMatrix(char const* bone) const
    {
        return BindingNewCopy(const_cast<CharacterEntity*>($self)->GetBoneMatrix(BindingName(bone)));
    }
    bool HasBone(char const* bone) const { return $self->HasBone(BindingName(bone)); }
    bool HasPhysicsBone(char const* name) { return $self->HasPhysicsBone(BindingName(name)); }
    char const* GetModelBoneName(char const* name) { return $self->GetModelBoneName(BindingName(name)); }
    EntityHandle* FindFirstTrigger() { return $self->FindFirstTrigger(); }
    void AlignToEntity(EntityHandle* other) { $self->AlignToEntity(other); }
    void AlignToEntityLook(EntityHandle* other) { $self->AlignToEntityLook(other); }
    bool InTrigger(char const* name) { return name != nullptr && $self->InTrigger(name); }
    EntityHandle* GetRoamPath() { return $self->GetRoamPath(); }
    EntityHandle* GetFleePath() { return $self->GetFleePath(); }
    void SetUseEntity(EntityHandle* entity) { $self->SetUseEntity(entity); }
    EntityHandle* GetUseEntity() { return $self->GetUseEntity(); }
    EntityHandle* GetNearestInteractable() const { return $self->GetNearestInteractable(); }

    // Enemies.
    EntityHandle* FindNearestEnemy(bool setTarget, bool humans, bool ai)
    {
        return $self->FindNearestEnemy(setTarget, humans, ai);
    }
    EntityHandle* FindNearestEnemy(bool setTarget, bool humans) { return $self->FindNearestEnemy(setTarget, humans, true); }
    EntityHandle* FindNearestEnemy(bool setTarget) { return $self->FindNearestEnemy(setTarget, true, true); }
    EntityHandle* FindTargetedEnemy(bool setTarget, bool humans, bool ai)
    {
        return $self->FindTargetedEnemy(setTarget, humans, ai);
    }
    EntityHandle* FindTargetedEnemy(bool setTarget, bool humans)
    {
        return $self->FindTargetedEnemy(setTarget, humans, true);
    }
    EntityHandle* FindTargetedEnemy(bool setTarget) { return $self->FindTargetedEnemy(setTarget, true, true); }
    EntityHandle* GetTargetedEnemy() { return $self->GetTargetedEnemy(); }
    float GetEnemyCollisionDistance(EntityHandle* enemy) { return $self->GetEnemyCollisionDistance(enemy); }
    float GetTargetedEnemyCollisionDistance() { return $self->GetTargetedEnemyCollisionDistance(); }
    EntityHandle* GetNextTargetedEnemy(bool leftward, bool humans, bool ai)
    {
        return $self->GetNextTargetedEnemy(leftward, humans, ai);
    }
    EntityHandle* GetNextTargetedEnemy(bool leftward, bool humans)
    {
        return $self->GetNextTargetedEnemy(leftward, humans, true);
    }
    EntityHandle* GetNextTargetedEnemy(bool leftward) { return $self->GetNextTargetedEnemy(leftward, true, true); }
    void SetTargetedEnemy(EntityHandle* enemy) { $self->SetTargetedEnemy(enemy); }
    void ClearTargetedEnemy() { $self->ClearTargetedEnemy(); }
    void SetEnemySearchParams(float range, float offset, float arc) { $self->SetEnemySearchParams(range, offset, arc); }
    // Each value goes through its pointer; nil pointers are skipped.
    void GetEnemySearchParams(float* range, float* offset, float* arc)
    {
        float values[3] = {};
        $self->GetEnemySearchParams(values[0], values[1], values[2]);
        if (range != nullptr)
            *range = values[0];
        if (offset != nullptr)
            *offset = values[1];
        if (arc != nullptr)
            *arc = values[2];
    }
    float GetEnemySearchParamRange() { return $self->GetEnemySearchParamRange(); }
    float GetEnemySearchParamOffset() { return $self->GetEnemySearchParamOffset(); }
    float GetEnemySearchParamArcInDegrees() { return $self->GetEnemySearchParamArcInDegrees(); }
    // Nil changes nothing.
    void SetEnemySearchPosition(Vector const* position)
    {
        if (position != nullptr)
            $self->SetEnemySearchPosition(*position);
    }
    void ClearEnemySearchPosition() { $self->ClearEnemySearchPosition(); }
    void ResetEnumerationAllEnemies() { $self->ResetEnumerationAllEnemies(); }
    EntityHandle* GetNextEnemy() { return $self->GetNextEnemy(); }
    float GetLastEnemyDot() { return $self->GetLastEnemyDot(); }
    float GetLastEnemyCollisionDistance() { return $self->GetLastEnemyCollisionDistance(); }
    EntityHandle* GetAttacker() { return $self->GetAttacker(); }
    void SetAttacker(EntityHandle* attacker) { $self->SetAttacker(attacker); }
    void SetTandemPartner(bool inTandem) { $self->SetTandemPartner(inTandem); }
    bool GetTandemPartner() { return $self->GetTandemPartner(); }
    void FaceEnemy(float ignored, bool turn, bool horizontal, bool vertical, float distance, float step,
                   char const* bone, Vector* point)
    {
        (void)ignored;
        $self->FaceEnemy(0, turn, horizontal, vertical, distance, step, bone, point);
    }
    void FaceEnemy(float ignored, bool turn, bool horizontal, bool vertical, float distance, float step, char const* bone)
    {
        (void)ignored;
        $self->FaceEnemy(0, turn, horizontal, vertical, distance, step, bone, nullptr);
    }
    void FaceEnemy(float ignored, bool turn, bool horizontal, bool vertical, float distance, float step)
    {
        (void)ignored;
        $self->FaceEnemy(0, turn, horizontal, vertical, distance, step, nullptr, nullptr);
    }
    void FaceEnemy(float ignored, bool turn, bool horizontal, bool vertical, float distance)
    {
        (void)ignored;
        $self->FaceEnemy(0, turn, horizontal, vertical, distance, 2.0f, nullptr, nullptr);
    }
    void FaceEnemy(float ignored, bool turn, bool horizontal, bool vertical)
    {
        (void)ignored;
        $self->FaceEnemy(0, turn, horizontal, vertical, 15.0f, 2.0f, nullptr, nullptr);
    }
    void FaceEnemy(float ignored, bool turn, bool horizontal)
    {
        (void)ignored;
        $self->FaceEnemy(0, turn, horizontal, false, 15.0f, 2.0f, nullptr, nullptr);
    }
    void FaceEnemy(float ignored, bool turn)
    {
        (void)ignored;
        $self->FaceEnemy(0, turn, false, false, 15.0f, 2.0f, nullptr, nullptr);
    }
    void FaceEnemy(float ignored)
    {
        (void)ignored;
        $self->FaceEnemy(0, true, false, false, 15.0f, 2.0f, nullptr, nullptr);
    }
    void SetAttackWindowOpen(bool open) { $self->SetAttackWindowOpen(open); }
    bool IsAttackWindowOpen() { return $self->IsAttackWindowOpen(); }
    float GetRotationTime() { return $self->GetRotationTime(); }
    void SetRotationTime(float seconds) { $self->SetRotationTime(seconds); }

    // Collision and surfaces.
    void DisableCollision(EntityHandle* other) { $self->DisableCollision(other); }
    void EnableCombatCollision() { $self->EnableCombatCollision(); }
    void DisableCombatCollision() { $self->DisableCombatCollision(); }
    EntityHandle* GetCurrentSurface() { return $self->GetCurrentSurface(); }
    void SetRigidBodyLock(bool lock) { $self->SetRigidBodyLock(lock); }
    int GetCurrentSurfaceType() { return $self->GetCurrentSurfaceType(); }
    float GetCurrentSurfaceDamage() { return $self->GetCurrentSurfaceDamage(); }
    // The member itself: later damage shows through it while the character exists.
    Vector* GetCurrentSurfaceDamagePos() { return const_cast<Vector*>(&$self->GetCurrentSurfaceDamagePos()); }
    void ClearDisableCollisionList() { $self->ClearDisableCollisionList(); }
    bool IsPointBehindMe(Vector point) { return $self->IsPointBehindMe(point); }
    void EnableCollision(EntityHandle* other) { $self->EnableCollision(other); }

    // State and movement.
    // A nil matrix changes nothing.
    void Reset(Matrix* matrix, bool restart)
    {
        if (matrix != nullptr)
            $self->Reset(*matrix, restart);
    }
    void Reset(Matrix* matrix)
    {
        if (matrix != nullptr)
            $self->Reset(*matrix, true);
    }
    void StartStateMachine(int force) { $self->StartStateMachine(force != 0); }
    // The radius of the sphere around the model's local bounding box.
    float GetRadius()
    {
        ModelRenderInstance* instance = $self->GetRenderInstance();
        if (instance == nullptr)
            return 0.0f;
        const Vector half = instance->GetBounds().m_halfExtents;
        return std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z);
    }
    int GetLevel() { return $self->GetLevel(); }
    void SetLevel(int level) { $self->SetLevel(level); }
    void SetKnockDown(bool down) { $self->SetKnockDown(down); }
    bool IsKnockDown() { return $self->IsKnockDown(); }
    void SetJumpVelocity(float velocity) { $self->SetJumpVelocity(velocity); }
    void RecordJumpDirection() { $self->RecordJumpDirection(); }
    void SetMovementVector(Vector movement) { $self->SetMovementVector(movement); }
    // Nil outputs are not written; the answer is the same.
    bool FindGround(Vector const& from, float distance, Vector* point, Vector* normal)
    {
        Vector hit = point != nullptr ? *point : Vector(0.0f, 0.0f, 0.0f, 0.0f);
        Vector up = normal != nullptr ? *normal : Vector(0.0f, 0.0f, 0.0f, 0.0f);
        const bool found = $self->FindGround(from, distance, hit, up);
        if (point != nullptr)
            *point = hit;
        if (normal != nullptr)
            *normal = up;
        return found;
    }
    bool IsFalling() { return $self->IsFalling(); }
    void ToggleHandleNontraversable(bool on) { $self->ToggleHandleNontraversable(on); }
    void ToggleGroundTraversable(bool on) { $self->ToggleGroundTraversable(on); }
    void ToggleWallTraversable(bool on) { $self->ToggleWallTraversable(on); }
    void ToggleCeilingTraversable(bool on) { $self->ToggleCeilingTraversable(on); }

    // Tunings, read through the tuning entity: 0, 0.0, false and nil without one or a value.
    void SetTuningEntity(EntityHandle* tuning) { $self->SetTuningEntity(tuning); }
    RegistryHandle* GetTuningVarHandle(char const* name)
    {
        CharacterTuningEntity* tuning = BindingTuning($self);
        return tuning != nullptr && name != nullptr ? tuning->GetTuningVarHandle(name) : nullptr;
    }
    int GetTuningVarInt(char const* name)
    {
        CharacterTuningEntity* tuning = BindingTuning($self);
        return tuning != nullptr && name != nullptr ? tuning->GetTuningVarInt(name) : 0;
    }
    float GetTuningVarFloat(char const* name)
    {
        CharacterTuningEntity* tuning = BindingTuning($self);
        return tuning != nullptr && name != nullptr ? tuning->GetTuningVarFloat(name) : 0.0f;
    }
    bool GetTuningVarBool(char const* name)
    {
        CharacterTuningEntity* tuning = BindingTuning($self);
        return tuning != nullptr && name != nullptr && tuning->GetTuningVarBool(name);
    }
    char const* GetTuningVarString(char const* name)
    {
        CharacterTuningEntity* tuning = BindingTuning($self);
        return tuning != nullptr && name != nullptr ? tuning->GetTuningVarString(name) : nullptr;
    }

    // Navigation: there is no navigation mesh, so no path is ever built.
    bool generateNavPath(Vector const& from, Vector const& to)
    {
        (void)from;
        (void)to;
        return $self->generateNavPath();
    }
    void clearNavPath() { $self->clearNavPath(); }
    // Without an output the answer is false and nothing is written.
    bool getNextNavWayPoint(Vector* out) { return out != nullptr && $self->getNextNavWayPoint(*out); }
    bool hasLineOfSightToTargetEnemy() { return $self->hasLineOfSightToTargetEnemy(); }
    void SetTargetCameraInput(Vector const& input) { $self->SetTargetCameraInput(input); }
    void GetTargetCameraInput(Vector& out) { $self->GetTargetCameraInput(out); }
}
