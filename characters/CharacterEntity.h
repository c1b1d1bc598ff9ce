#pragma once

#include "anim/AnimTreeSlots.h"
#include "anim/ModelEntity.h"
#include "core/Array.h"
#include "core/AssetReference.h"
#include "core/HashMap.h"
#include "core/Matrix.h"
#include "core/Quaternion.h"
#include "core/Vector.h"
#include "engine/entity/EntityClass.h"
#include "engine/scene/SceneOctree.h"
#include "script/LuaObject.h"
#include "script/NetworkStateHistory.h"
#include "script/ObjectScript.h"

#include <cstddef>
#include <cstdint>

class EntityHandle;
class RegistryValue;
class Player;
class StateMachine;
struct CharacterEntityData;

// "CharacterEntityChannel" under "ModelEntityChannel", with the 81 events of characters.
class CharacterEntityChannel {
public:
    static constexpr int32_t EventCount = 81;
    static const char* const EventNames[EventCount];

    static const ChannelDefinition* Instance();
};

// One received transform of a character driven by another machine.
using CharacterSnapshot = NetworkStateRecord;

// The transform record a driving machine sends (message kind 2), little-endian.
struct CharacterStateRecord
{
    Quaternion m_rotation;
    Vector m_position;
    float m_timestamp;
};
static_assert(sizeof(CharacterStateRecord) == 36);
static_assert(offsetof(CharacterStateRecord, m_position) == 16);
static_assert(offsetof(CharacterStateRecord, m_timestamp) == 32);

// An actor: a model entity played by a player (a local or network human, the AI or a script),
// with a state machine and its object script, up to two further Lua objects, a tuning entity,
// collision-exception lists and the received transforms of a character another machine drives.
class CharacterEntity : public ModelEntity {
public:
    int32_t GetLightReceiverClass() const override { return ReceiverCharacter; }

    // Traversable flags.
    static constexpr uint32_t TraversableGround = 0x2;
    static constexpr uint32_t TraversableWall = 0x4;
    static constexpr uint32_t TraversableCeiling = 0x8;
    static constexpr uint32_t TraversableDiggable = 0x10;
    static constexpr uint32_t TraversableAIOnly = 0x20;
    // Ground and Diggable, switched together.
    static constexpr uint32_t TraversableGroundKinds = TraversableGround | TraversableDiggable;

    static constexpr uint32_t LayerStringSize = 64;
    static constexpr uint32_t PrefixSize = 4;
    static constexpr int32_t AttachmentCount = 8;
    static constexpr int32_t SnapshotCount = 64;
    static constexpr float NetworkSendInterval = 0.1f;

    // Game message kinds.
    static constexpr int32_t MessageState = 2;
    static constexpr int32_t MessageCommand = 3;
    static constexpr int32_t MessageEvent = 8;
    static constexpr int32_t MessageEventFloat = 9;
    static constexpr int32_t MessageStartAnimTree = 10;
    static constexpr int32_t MessageStopAnimTree = 11;
    static constexpr int32_t MessageAIActive = 12;
    // The last kind of the characters' family (the flight craft use 13 to 15).
    static constexpr int32_t LastCharacterMessage = 15;
    // True for the kinds characters take (2, 3 and 8 to 15); the others are the entity's.
    static bool IsCharacterMessage(int32_t kind)
    {
        return kind == MessageState || kind == MessageCommand || (kind >= MessageEvent && kind <= LastCharacterMessage);
    }
    // Longest event name of kinds 8 and 9, terminator included.
    static constexpr uint32_t MessageEventNameSize = 32;

    CharacterEntity();
    ~CharacterEntity() override;

    // Enters the type into the type map and subscribes the class-channel handlers (once);
    // the anim trees get the ground characters' ground probe.
    static void RegisterMessages();

    void Initialize(const EntityData& data) override;
    void PostInitialize(const EntityData* data) override;
    int32_t Uninitialize() override;
    const ChannelDefinition* GetChannelDefinition() const override;
    // "JX.Data.Level.CharacterEntityData".
    // IsA: true for the character and model descriptors.
    VR_ENTITY_TYPE_MEMBERS();

    void Tick(float dt) override;
    void Enable(bool on) override;
    // The shown flag; an AI on a machine that does not run its AI also wakes or sleeps with it.
    void Show(bool on) override;
    // "AIDecision" (any case): the scripted-mode object while scripted mode runs, else the AI
    // decision object ("" without one); any other role: the object script's name.
    const char* GetLuaObjectName(const char* role) const override;
    // The world matrix as it was before the last commit.
    const Matrix* GetTriggerMatrix() const override { return &m_previousWorldMatrix; }
    // Ignores contacts with the disable-collision list's entities and with itself.
    void FilterContact(EntityHandle* other, platform::kit::ContactPointAddedEvent& event) override;
    // The commit after the physics step: the previous world matrix is kept, the render
    // instance takes the proposed one and the attached children follow. Nothing for a
    // sleeping AI.
    void SyncFromPhysics() override;
    // The subclasses move their bodies here.
    void PreTickPhysics(float dt) override { (void)dt; }
    // The zero vector; the subclasses give their body's velocity.
    Vector GetLinearVelocity() const override { return Vector(0.0f, 0.0f, 0.0f, 0.0f); }

    // True when this machine drives the character.
    virtual bool IsLocallyControlled() const;
    // Whether this machine sets the character's net variables: while it hosts (or no network
    // game runs) for a character whose player's base kind is not a network human, on another
    // connected machine only for the local player's character. False without a player.
    bool IsLocalNetworkObject() const override;
    // The 36-byte transform record when this machine drives the character, else 0.
    int32_t WriteNetworkState(void* buffer, uint32_t capacity) override;
    // Game messages need to know their sender: the character kinds are refused here (false)
    // and arrive through ReceiveMessage; the others are the entity's.
    bool HandleMessage(int32_t kind, const void* message, uint32_t size) override;
    // A game message from a machine, as the transport names it: transforms (kind 2) are taken
    // only from the machine that drives the character, the other kinds only from the
    // authoritative host. False when refused, malformed or not a character kind.
    bool ReceiveMessage(uint32_t sender, int32_t kind, const void* message, uint32_t size);
    // The machine whose transforms and requests this character follows: its player's own
    // machine for a human, the authoritative host otherwise.
    uint32_t GetDrivingMachine() const;

    virtual void SetTuningEntity(EntityHandle* tuning) { m_tuningEntity = tuning; }
    // Null; the prototypes name their default tuning.
    virtual EntityHandle* GetDefaultTuningEntity() const { return nullptr; }
    // Teleports: the shown and the proposed matrix become the matrix, the look is reset, and
    // with restart the state machine goes back to its entry state.
    virtual void Reset(const Matrix& matrix, bool restartStateMachine = true);
    virtual void SetKnockDown(bool on) { m_knockDown = on ? 1 : 0; }
    virtual bool IsKnockDown() const { return m_knockDown != 0; }
    // The debug drawings switched on under "Character".
    virtual void DebugRender();

    // Operations the ground character and the flight craft share.
    // The skeleton's bone in the current pose, else the bone of the first playing tree that
    // has it; with world, placed by the world matrix. The model's origin when neither has it.
    Matrix GetBoneMatrix(const char* name, bool world) override;
    // Enable(on) for every attachment that still resolves to an entity.
    void EnableAllAttachments(bool on);
    // The AI-decision and scripted-mode objects (when they exist), then the object script's
    // object: each loses its Lua event handlers and is released.
    void ReleaseScripts();
    // Declares the craft's "FireWeapon" on the channel.
    static void AddFireWeaponEvent(EventChannel* channel);

    // State machine.
    StateMachine* GetStateMachine() const { return m_objectScript.GetOwnedStateMachine(); }
    // Enters the entry state when there is a machine and (force or it has not started).
    void StartStateMachine(bool force);
    // Leaves the current state of a started machine ("CombatStateMachineDeactivated" first).
    void StopStateMachine();
    bool IsStateMachineStarted() const;
    ObjectScript& GetObjectScript() { return m_objectScript; }

    // Scripted mode: the player's current kind becomes 5, or its base kind again.
    void SetScriptedModeActive(bool on);
    bool GetScriptedModeActive() const { return m_scriptedModeActive != 0; }

    // Queues "AnimTreeEnded" {character, slot, reason widened to a word} on the channel;
    // nothing when the queue refuses it.
    static void QueueAnimTreeEnded(EventChannel* channel, EntityHandle* character, int32_t slot, uint8_t reason);
    // The anim-tree callback: queues "AnimTreeEvent" (handle, name) on the own channel.
    void OnAnimTreeEvent(const char* eventName);
    // What an "AnimTreeEvent" does to the character.
    void HandleAnimTreeEvent(const char* eventName);

    // Disable-collision list (it always holds the character's own handle).
    // Removes other by moving the last entry into its place; the index it had, or the count.
    int32_t EnableCollision(EntityHandle* other);
    void DisableCollision(EntityHandle* other);
    void ClearDisableCollisionList();
    bool IsCollisionDisabled(EntityHandle* other) const;
    const Array<EntityHandle*>& GetDisableCollisionList() const { return m_disableCollision; }
    // Occupied triggers.
    void AddOccupiedTrigger(EntityHandle* trigger);
    void RemoveOccupiedTrigger(EntityHandle* trigger);
    const Array<EntityHandle*>& GetOccupiedTriggers() const { return m_occupiedTriggers; }

    // The impulse gathered since the last physics step as a velocity change (impulse / mass),
    // and the impulse set back to zero; the zero vector when the mass is not above 0.
    Vector TakeImpulseVelocity();
    void AddImpulse(const Vector& impulse);
    const Vector& GetAccumulatedImpulse() const { return m_accumulatedImpulse; }

    // Tunings, through the tuning entity: 0, 0.0, false and "" without one.
    EntityHandle* GetTuningEntity() const { return m_tuningEntity; }
    RegistryValue* GetTuningVarHandle(const char* name) const;
    int32_t GetTuningVarInt(const char* name) const;
    float GetTuningVarFloat(const char* name) const;
    bool GetTuningVarBool(const char* name) const;
    const char* GetTuningVarString(const char* name) const;

    // Script-facing accessors.
    // 0 while networking is inactive; else the player's id, or -1 without a player.
    int32_t GetPlayerId() const;
    Player* GetPlayer() const { return m_player; }
    void SetAllowTargeting(bool on) { m_allowTargeting = on ? 1 : 0; }
    bool GetAllowTargeting() const { return m_allowTargeting != 0; }
    const char* GetCharacterPrefix() const { return m_characterPrefix; }
    const char* GetTraversableLayerString() const { return m_traversableLayers; }
    void SetTraversableLayerString(const char* text);
    EntityHandle* GetRoamPath() const { return m_roamPath; }
    EntityHandle* GetFleePath() const { return m_fleePath; }
    void SetUseEntity(EntityHandle* entity) { m_useEntity = entity; }
    EntityHandle* GetUseEntity() const { return m_useEntity; }
    EntityHandle* GetNearestInteractable() const { return m_nearestInteractable; }
    EntityHandle* GetAttacker() const { return m_attacker; }
    void SetAttacker(EntityHandle* attacker) { m_attacker = attacker; }
    bool GetTandemPartner() const { return m_tandemPartner != 0; }
    // True also sends "EnteredTandem" with the own handle.
    void SetTandemPartner(bool on);
    void SetAttackWindowOpen(bool open) { m_attackWindowOpen = open ? 1 : 0; }
    bool IsAttackWindowOpen() const { return m_attackWindowOpen != 0; }
    float GetRotationTime() const { return m_rotationTime; }
    void SetRotationTime(float seconds) { m_rotationTime = seconds; }
    int32_t GetLevel() const { return m_level; }
    void SetLevel(int32_t level) { m_level = level; }
    EntityHandle* GetCurrentSurface() const { return m_currentSurface; }
    int32_t GetCurrentSurfaceType() const { return m_currentSurfaceType; }
    float GetCurrentSurfaceDamage() const { return m_currentSurfaceDamage; }
    const Vector& GetCurrentSurfaceDamagePos() const { return m_currentSurfaceDamagePos; }
    // False also drops the surface reference and the current surface.
    void SetRigidBodyLock(bool on);
    bool GetRigidBodyLock() const { return m_rigidBodyLock != 0; }
    void SetJumpVelocity(float velocity) { m_jumpVelocity = velocity; }
    float GetJumpVelocity() const { return m_jumpVelocity; }
    void RecordJumpDirection() { m_jumpDirection = GetLinearVelocity(); }
    const Vector& GetJumpDirection() const { return m_jumpDirection; }
    void SetMovementVector(const Vector& movement) { m_movementVector = movement; }
    const Vector& GetMovementVector() const { return m_movementVector; }
    bool IsFalling() const { return m_falling != 0; }
    void ToggleHandleNontraversable(bool on) { m_handleNonTraversable = on ? 1 : 0; }
    void ToggleGroundTraversable(bool on) { SetTraversable(TraversableGroundKinds, on); }
    void ToggleWallTraversable(bool on) { SetTraversable(TraversableWall, on); }
    void ToggleCeilingTraversable(bool on) { SetTraversable(TraversableCeiling, on); }
    uint32_t GetTraversableFlags() const { return m_traversableFlags; }
    // x and y of the vector; the getter writes only x and y.
    void SetTargetCameraInput(const Vector& input);
    void GetTargetCameraInput(Vector& out) const;
    int32_t GetCollidedEntityCount() const { return m_collidedEntities.GetSize(); }
    // Always false: there is no navigation mesh; the path is cleared.
    bool generateNavPath();
    void clearNavPath() { m_navigationPath = nullptr; }

    float GetMass() const { return m_mass; }
    float GetSpineLength() const { return m_spineLength; }
    float GetRespawnTime() const { return m_respawnTime; }
    bool GetEnableRespawn() const { return m_enableRespawn != 0; }
    bool IsAIActive() const { return m_aiActive != 0; }
    float GetActivationDistanceSquared() const { return m_activationDistanceSquared; }
    bool IsStunned() const { return m_stunned != 0; }
    bool GetReactionOnGround() const { return m_reactionOnGround != 0; }
    int32_t GetTickWord() const { return m_tickWord; }
    const CharacterSnapshot* GetSnapshotHistory() const { return m_snapshots; }
    AnimTreeSlots& GetAnimTreeSlots() { return m_animTreeSlots; }

    // Traversal.
    // Whether the character may walk on what the handle names: never another character or
    // a missing entity; a stunned character, or one reacting heavily on the ground, only on
    // ground and diggable surfaces.
    bool CanTraverse(EntityHandle* hit) const;
    // The ground below from along -y within maxDistance on the traversable layers: true with
    // the point and normal when the hit entity can be traversed.
    bool FindGround(const Vector& from, float maxDistance, Vector& outPoint, Vector& outNormal) const;
    // Where the character would stand on the ground below the matrix's position: the nearest
    // traversable-layer hit along its proposed down axis within the ground ray (then from 3
    // above, over 3), lifted by the stand height, turned to the hit's normal. A miss, or a
    // character that is not a ground character, keeps the position and the matrix's up row.
    static Matrix ProbeGround(CharacterEntity* character, const Matrix& matrix);
    // True when an occupied trigger that still exists is named name (any case).
    bool InTrigger(const char* name) const;
    // The first occupied trigger, or null.
    EntityHandle* FindFirstTrigger() const;
    // Combat volumes are accepted and change nothing.
    virtual void EnableCombatCollision() { }
    virtual void DisableCombatCollision() { }
    void SetActiveCombatVolumes(int32_t mode, const int32_t* ids, int32_t count);

    // Facing.
    // Turns about the own up axis toward the entity's position; unchanged when the entity
    // coincides with the character or lies along its up axis.
    void AlignToEntity(EntityHandle* entity);
    // The same toward the entity's heading, or its opposite when that is nearer.
    void AlignToEntityLook(EntityHandle* entity);
    // True when the point lies level with or behind the character (local z of 0 or less).
    bool IsPointBehindMe(const Vector& point) const;
    // Posts this tick's request to turn toward the targeted enemy and to hold the distance to
    // it; nothing without a targeted enemy. The number is not used; no bone aims at the
    // enemy's position, a point (when given) at itself.
    void FaceEnemy(int32_t number, bool turn = true, bool horizontal = false, bool vertical = false,
                   float desiredDistance = 15.0f, float maximumStep = 2.0f, const char* boneName = nullptr,
                   const Vector* point = nullptr);
    // The tick's face-enemy step: one turn and one move toward the request, each spread over
    // the rotation time while it lasts; the rotation time counts down by dt.
    void UpdateFaceEnemy(float dt);
    static constexpr uint32_t FaceBoneNameSize = 64;
    // This tick's face-enemy request as FaceEnemy stored it.
    struct FaceEnemyRequest
    {
        bool m_turn;
        bool m_horizontal;
        bool m_vertical;
        float m_distance;
        float m_step;
        const char* m_boneName;
        bool m_hasPoint;
        Vector m_point;
    };
    FaceEnemyRequest GetFaceEnemyRequest() const
    {
        return {m_faceTurn != 0,         m_faceHorizontalMove != 0,
                m_faceVerticalMove != 0, m_faceDesiredDistance,
                m_faceMaximumStep,       m_faceBoneName,
                m_faceHasPoint != 0,     m_facePoint};
    }
    // The camera matrix a human's stick input (x, z) is read against: the current camera's,
    // or the one held across a change to or from a region camera until the input turns more
    // than a quarter turn away from where it pointed when the hold began.
    Matrix GetCurrentCameraWorldMatrix(float x, float z);
    bool IsCameraMatrixHeld() const { return m_holdFlag != 0; }
    // "RegionCameraIndexChanged": holds the behaviour's matrix unless the region lets it go.
    void OnRegionCameraIndexChanged(uint32_t behavior, EntityHandle* camera, EntityHandle* region);
    // "CameraBehaviorChanged": a change to or from the region camera holds the matrix of the
    // behaviour left.
    void OnCameraBehaviorChanged(int32_t previous, int32_t current);

    // Contacts, explosions and the enemy survey.
    // The own channel's "OnCollisionDetected" re-sent as "OnCharacterCollisionDetected" for a
    // character touched, or "OnModelCollisionDetected" for a body of mass above 0. The
    // subscription made at Initialize reaches an override (the flight craft has its own rule).
    virtual void OnCollisionDetected(EntityHandle* self, EntityHandle* other, Vector position, Vector normal,
                                     float distance, float projectedVelocity, int32_t ownBody, int32_t otherBody);
    // Pushes the physics system away from the explosion over one step, then sends
    // "OnAreaOfEffectDamage"; nothing without a physics system.
    void ApplyExplosion(EntityHandle* source, const ExplosionRecord& explosion) override;

    // What the survey keeps of an enemy: the cosine from the look direction and the distance
    // along the survey ray to its proxy.
    struct EnemyEntry
    {
        float m_cosine;
        float m_distance;
    };
    // Whether the candidate may be an enemy of the searcher: enabled, not a dormant AI, and
    // played by a local human (humans), the AI (ai) or a script (against a scripted or local
    // human searcher).
    static bool IsValidEnemy(EntityHandle* candidate, const CharacterEntity* searcher, bool humans, bool ai);
    // Refills the three enemy maps and the nearest interactable from what lies in the search
    // cone, is on screen and can be seen. Run by the tick; a flight craft surveys nothing.
    virtual void UpdateEnemySearch();
    // Whether a contact with a body of an entity that is no character is re-sent: when its
    // mass is above 0.
    virtual bool ResendsContactWith(Entity* other) const;
    void SetEnemySearchParams(float range, float offset, float arcDegrees);
    void GetEnemySearchParams(float& range, float& offset, float& arcDegrees) const;
    float GetEnemySearchParamRange() const { return m_enemySearchRange; }
    float GetEnemySearchParamOffset() const { return m_enemySearchOffset; }
    float GetEnemySearchParamArcInDegrees() const { return m_enemySearchArc; }
    void SetEnemySearchPosition(const Vector& position);
    void ClearEnemySearchPosition() { m_hasSearchPosition = 0; }
    // The valid enemy of the latest survey nearest to the character, or most centred in view.
    EntityHandle* FindNearestEnemy(bool setTarget, bool humans, bool ai);
    EntityHandle* FindTargetedEnemy(bool setTarget, bool humans, bool ai);
    // The next enemy to the left (leftward) or right of the targeted one, wrapping around.
    EntityHandle* GetNextTargetedEnemy(bool leftward, bool humans, bool ai);
    // Unchanged unless the entity exists and its player may be targeted.
    void SetTargetedEnemy(EntityHandle* enemy);
    EntityHandle* GetTargetedEnemy() const { return m_targetedEnemy; }
    void ClearTargetedEnemy() { m_targetedEnemy = nullptr; }
    void ResetEnumerationAllEnemies() { m_allEnemies.ResetIterator(); }
    // The next enemy of the latest survey, keeping its cosine and distance; null at the end.
    EntityHandle* GetNextEnemy();
    float GetLastEnemyDot() const { return m_lastEnemyCosine; }
    float GetLastEnemyCollisionDistance() const { return m_lastEnemyDistance; }
    // The latest survey's entry of the enemy, or null.
    const EnemyEntry* FindEnemyEntry(EntityHandle* enemy) const { return m_allEnemies.Find(enemy); }
    // The contact-sweep switch a ground character's collided-entity sweep needs; starting a
    // tree turns it off, and no operation turns it on.
    bool IsContactSweepOn() const { return m_contactSweep != 0; }
    // Tests only: turns the switch on or off.
    void SetContactSweepForTests(bool on) { m_contactSweep = on ? 1 : 0; }
    // Tests only: enters the enemy into the survey as the last search would, on its left or
    // right side, with its cosine and distance.
    void AddSurveyedEnemyForTests(EntityHandle* enemy, float cosine, float distance, bool left)
    {
        const EnemyEntry entry{cosine, distance};
        m_allEnemies.Set(enemy, entry);
        (left ? m_leftEnemies : m_rightEnemies).Set(enemy, entry);
    }
    // Whether a ray from the character reaches the targeted enemy before any obstacle.
    bool hasLineOfSightToTargetEnemy() const;
    // Always false with a zero vector: there is no navigation mesh.
    bool getNextNavWayPoint(Vector& out);
    // The gap between the character's and the enemy's proxies along the line between their
    // centres (0 when the enemy's proxy is not met, -1 for no enemy); an AI without a spine
    // takes the latest survey's distance when it has one.
    float GetEnemyCollisionDistance(EntityHandle* enemy);
    float GetTargetedEnemyCollisionDistance() { return GetEnemyCollisionDistance(m_targetedEnemy); }

    // Attachments: eight slots of entities the character carries; an index outside 0..7 is
    // ignored (null or false).
    // The slot's entity, else a new one from the template under the name (enabled); null
    // when the template is unknown.
    EntityHandle* CreateAttachment(int32_t index, const char* templateName, const char* entityName);
    // False when the slot is taken; else the slot takes the handle and its entity is enabled.
    bool AddAttachment(int32_t index, EntityHandle* attachment);
    void EnableAttachment(int32_t index, bool on);
    EntityHandle* GetAttachment(int32_t index) const;
    // The scene destroys a template entity; any other entity that still exists is removed,
    // uninitialised and deleted here. The slot becomes free.
    void DestroyAttachment(int32_t index);
    void DestroyAllAttachments();

    // Anim trees of the slot table. Only the machine that drives the character starts and
    // stops them, unless forced (the network messages that mirror the driver force them).
    // Registers the "AnimTree" asset in the slot; its events come back as "AnimTreeEvent".
    bool RegisterAnimTree(int32_t slot, const char* assetName, bool flag = false);
    bool IsAnimTreeRegistered(int32_t slot) const;
    void StartAnimTree(int32_t slot, int32_t startValue = 0, float fadeTime = 0.0f, bool force = false);
    // A fade time of -1 takes the tree's own; a tree that stops queues "AnimTreeEnded".
    void StopAnimTree(int32_t slot, float fadeTime = -1.0f, uint8_t reason = 0, bool force = false);
    // Every tree stops at once, with no "AnimTreeEnded".
    void StopAllAnimTrees(bool force);
    // Layers tree b over tree a, or removes that layer; false when a slot holds no tree.
    bool ApplyPartialBlend(int32_t slotA, int32_t slotB, bool add = true);
    void AddBonesToPartialBlend(int32_t slot, const char* boneName, bool recursive);
    void RemoveBonesFromPartialBlend(int32_t slot, const char* boneName, bool recursive);
    // The named values of the slot's tree (booleans as 0 and 1). A slot without a tree sets
    // nothing, gets the preset (-1, false, -1.0, null; vectors and matrices untouched) and
    // has nothing.
    void SetAnimTreeInt(int32_t slot, const char* name, int32_t value, bool flag = false);
    void SetAnimTreeBool(int32_t slot, const char* name, bool value, bool flag = false);
    void SetAnimTreeFloat(int32_t slot, const char* name, float value, bool flag = false);
    void SetAnimTreeVector(int32_t slot, const char* name, const Vector& value, bool flag = false);
    void SetAnimTreeMatrix(int32_t slot, const char* name, const Matrix& value, bool flag = false);
    void SetAnimTreeString(int32_t slot, const char* name, const char* value, bool flag = false);
    int32_t GetAnimTreeInt(int32_t slot, const char* name);
    bool GetAnimTreeBool(int32_t slot, const char* name);
    float GetAnimTreeFloat(int32_t slot, const char* name);
    const char* GetAnimTreeString(int32_t slot, const char* name);
    void GetAnimTreeVector(int32_t slot, const char* name, Vector& out);
    void GetAnimTreeMatrix(int32_t slot, const char* name, Matrix& out);
    bool HasAnimTreeInt(int32_t slot, const char* name);
    bool HasAnimTreeBool(int32_t slot, const char* name);
    bool HasAnimTreeFloat(int32_t slot, const char* name);
    bool HasAnimTreeVector(int32_t slot, const char* name);
    bool HasAnimTreeMatrix(int32_t slot, const char* name);
    bool HasAnimTreeString(int32_t slot, const char* name);
    // The slot table's queries of a playing tree and of the values its asset was written with.
    float GetAnimTreeCurrentTime(int32_t slot) const { return m_animTreeSlots.GetCurrentTime(slot); }
    bool GetAnimTreeDeltaFrame(int32_t slot, float from, float to, Matrix& out) const
    {
        return m_animTreeSlots.GetDeltaFrame(slot, from, to, out);
    }
    int32_t GetAnimTreeAssetInt(int32_t slot, const char* name) const
    {
        return m_animTreeSlots.GetAssetInt(slot, name);
    }
    float GetAnimTreeAssetFloat(int32_t slot, const char* name) const
    {
        return m_animTreeSlots.GetAssetFloat(slot, name);
    }
    bool GetAnimTreeAssetBool(int32_t slot, const char* name) const { return m_animTreeSlots.GetAssetBool(slot, name); }
    const char* GetAnimTreeAssetString(int32_t slot, const char* name) const
    {
        return m_animTreeSlots.GetAssetString(slot, name);
    }
    bool HasAnimTreeAssetInt(int32_t slot, const char* name) const { return m_animTreeSlots.HasAssetInt(slot, name); }
    bool HasAnimTreeAssetFloat(int32_t slot, const char* name) const
    {
        return m_animTreeSlots.HasAssetFloat(slot, name);
    }
    bool HasAnimTreeAssetBool(int32_t slot, const char* name) const { return m_animTreeSlots.HasAssetBool(slot, name); }
    bool HasAnimTreeAssetString(int32_t slot, const char* name) const
    {
        return m_animTreeSlots.HasAssetString(slot, name);
    }

    // Bones.
    using ModelEntity::GetBoneMatrix;
    // The bone's model-space transform in the current pose (times the world matrix with
    // world); the model's origin for an index outside the pose.
    Matrix GetBoneMatrixByIndex(int32_t index, bool world) override;
    // Always in world space: the skeleton's bone, else the first playing tree's, else the
    // root bone (the world matrix itself for a model without bones).
    Matrix GetBoneMatrix(const char* name);
    bool HasBone(const char* name) const;
    bool HasPhysicsBone(const char* name) const
    {
        (void)name;
        return false;
    }
    // The model bone a physics bone maps to; null, as the character has no physics bones.
    const char* GetModelBoneName(const char* name) const
    {
        (void)name;
        return nullptr;
    }

    // Member handlers.
    // A reaction of any character: with a third word of 0, whether this one reacts on ground.
    void OnReactionStarting(uint32_t first, uint32_t second, uint32_t third);
    void OnStunned();

protected:
    // The messages of kinds 2 to 15 once their sender has been accepted.
    virtual bool ApplyMessage(int32_t kind, const void* message, uint32_t size);
    // The same with the sending machine, for kinds that need to know it; ApplyMessage here.
    virtual bool ApplyMessageFrom(uint32_t sender, int32_t kind, const void* message, uint32_t size)
    {
        (void)sender;
        return ApplyMessage(kind, message, size);
    }
    // Where a network-driven character goes between its received transforms: Reset here.
    virtual void ApplySnapshotTransform(const Matrix& matrix) { Reset(matrix, false); }
    // The colour (0xAARRGGBB) of the name label of a network-driven character: white here.
    virtual uint32_t GetNetworkNameColor() const { return 0xFFFFFFFFu; }
    // Sends an event with the own handle at once on the own channel.
    void SendOwnEvent(const char* name);
    // The handle of this character.
    EntityHandle* GetHandle() const { return GetOwnHandle(); }
    // True when an AI player's AI runs here.
    bool IsAIPlayer() const;
    // Starts the state machine and marks the AI active, or stops it and marks it inactive;
    // "AI_Activated" or "AI_Deactivated" follows.
    void SwitchAI(bool on);
    // Places the character between the newest received transforms.
    void FollowSnapshots();
    void InsertSnapshot(const CharacterStateRecord& record);
    void SetTraversable(uint32_t bits, bool on);
    // Turns about the own up axis so the look points along the unit direction f.
    void AlignToDirection(const Vector& f);
    // The local human's camera: "MainCamera" follows this character.
    virtual void BindMainCamera();
    // Clears the active anim trees when this machine drives the character.
    void ClearActiveAnimTrees();
    // The root of the slot's tree (instantiated when needed), null for a slot without one.
    AnimTreeNode* AnimTreeRoot(int32_t slot);

    Matrix m_previousWorldMatrix = Matrix::Identity;
    AssetHandle m_stateMachineAsset = nullptr;
    ObjectScript m_objectScript;
    AssetHandle m_commandScriptAsset = nullptr;
    AssetHandle m_networkCommandScriptAsset = nullptr;
    LuaObject m_objectScriptObject;
    LuaObject m_aiDecisionObject;
    LuaObject m_scriptedModeObject;
    EntityHandle* m_tuningEntity = nullptr;
    EntityHandle* m_roamPath = nullptr;
    EntityHandle* m_fleePath = nullptr;
    Array<EntityHandle*> m_disableCollision;
    int32_t m_tickWord = 0;
    Array<EntityHandle*> m_occupiedTriggers;
    int32_t m_knockDown = 0;
    EntityHandle* m_currentSurface = nullptr;
    int32_t m_currentSurfaceType = 0;
    float m_currentSurfaceDamage = 0.0f;
    Vector m_currentSurfaceDamagePos = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    int32_t m_surfaceReference = 0;
    Matrix m_surfaceReferenceMatrix = Matrix::Identity;
    int32_t m_rigidBodyLock = 0;
    Player* m_player = nullptr;
    Matrix m_heldCameraMatrix = Matrix::Identity;
    int32_t m_holdFlag = 0;
    Vector m_heldInputDirection = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    float m_mass = 0.0f;
    float m_spineLength = 0.0f;
    int32_t m_contactSweep = 0;
    int32_t m_handleNonTraversable = 0;
    char m_traversableLayers[LayerStringSize] = {};
    EntityHandle* m_attacker = nullptr;
    int32_t m_tandemPartner = 0;
    float m_lastEnemyCosine = 0.0f;
    float m_lastEnemyDistance = 0.0f;
    EntityHandle* m_targetedEnemy = nullptr;
    float m_enemySearchRange = 10.0f;
    float m_enemySearchOffset = 0.0f;
    float m_enemySearchArc = 45.0f;
    int32_t m_allowHumanEnemies = 1;
    int32_t m_allowAIEnemies = 1;
    int32_t m_faceTurn = 0;
    int32_t m_faceHorizontalMove = 0;
    int32_t m_faceVerticalMove = 0;
    float m_faceDesiredDistance = 15.0f;
    float m_faceMaximumStep = 2.0f;
    char m_faceBoneName[FaceBoneNameSize] = {};
    int32_t m_faceHasPoint = 0;
    Vector m_facePoint = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    float m_targetCameraInput[2] = {};
    int32_t m_hasSearchPosition = 0;
    Vector m_searchPosition = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    int32_t m_allowTargeting = 1;
    int32_t m_scriptedModeActive = 0;
    int32_t m_attackWindowOpen = 0;
    float m_rotationTime = -1.0f;
    int32_t m_level = 1;
    char m_characterPrefix[PrefixSize] = {};
    AnimTreeSlots m_animTreeSlots;
    EntityHandle* m_useEntity = nullptr;
    Vector m_accumulatedImpulse = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    float m_jumpVelocity = 0.0f;
    Vector m_jumpDirection = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    Vector m_movementVector = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    uint32_t m_traversableFlags = TraversableGroundKinds;
    float m_respawnTime = 0.0f;
    int32_t m_enableRespawn = 0;
    uint8_t m_falling = 0;
    int32_t m_reactionOnGround = 0;
    int32_t m_stunned = 0;
    struct CollidedEntity
    {
        EntityHandle* m_entity;
        Vector m_point;
    };
    Array<CollidedEntity> m_collidedEntities;
    int32_t m_aiActive = 0;
    float m_activationDistanceSquared = -1.0f;
    EntityHandle* m_nearestInteractable = nullptr;
    EntityHandle* m_attachments[AttachmentCount] = {};
    void* m_navigationPath = nullptr;
    Vector m_nextNavWaypoint = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    CharacterSnapshot* m_snapshots = nullptr;
    // The latest enemy survey, by enemy handle. Handles hash by their entity's id, so the
    // maps' order (enumeration, first-in-order ties) is the same on every run.
    struct EnemyKeyTraits
    {
        static uint32_t Hash(EntityHandle* handle);
        static bool Equal(EntityHandle* a, EntityHandle* b) { return a == b; }
    };
    using EnemyMap = HashMap<EntityHandle*, EnemyEntry, EnemyKeyTraits>;
    static constexpr int32_t SideEnemyBuckets = 8;
    static constexpr int32_t AllEnemyBuckets = 16;
    EnemyMap m_leftEnemies{SideEnemyBuckets, SideEnemyBuckets};
    EnemyMap m_rightEnemies{SideEnemyBuckets, SideEnemyBuckets};
    EnemyMap m_allEnemies{AllEnemyBuckets, AllEnemyBuckets};
    // The sideways steps of GetNextTargetedEnemy through one side's map.
    EntityHandle* FindNextEnemyOnSide(EnemyMap& side, bool acceptBelow, float x, float& outDistance, bool humans,
                                      bool ai);
    EntityHandle* FindNextEnemyOnLeft(bool leftward, float x, float& outDistance, bool humans, bool ai);
    EntityHandle* FindNextEnemyOnRight(bool leftward, float x, float& outDistance, bool humans, bool ai);
    // Enemy validity against this character with the selection's filter and allow-targeting.
    bool IsSelectable(EntityHandle* enemy, bool humans, bool ai) const;
};
