/*
 * Takes a character from its data record to a running entity and back. Initialize resets the
 * fields, creates the state machine and the player and subscribes to events; PostInitialize relies
 * on these to build the script objects and decide whether the character starts at once or waits
 * hidden for activation. Uninitialize cancels the subscriptions and frees the machine, the player
 * and the snapshots. Between the two, Enable, SyncFromPhysics and Reset keep the pose, the
 * matrices and the player's look in step. The remaining methods keep lists of collision exceptions
 * and triggers, gather impulses and read values from a separate tuning entity.
 */
#include "characters/CharacterEntity.h"

#include "anim/SkeletonPose.h"
#include "characters/CharacterEntityData.h"
#include "characters/CharacterTuningEntity.h"
#include "characters/Player.h"
#include "characters/cameras/CameraBehaviorEntity.h"
#include "core/HeapScope.h"
#include "core/StringUtil.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/GameNetworkChannel.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/scene/SceneManager.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorldManager.h"
#include "platform/physics/Listeners.h"
#include "render/ModelRenderInstance.h"
#include "script/LuaAsset.h"
#include "script/ScriptManager.h"
#include "script/ScriptWorldServices.h"
#include "script/StateMachine.h"

#include <cstring>
#include <strings.h>
#include <utility>

namespace {

constexpr int32_t DisableCollisionCapacity = 25;
constexpr int32_t OccupiedTriggerCapacity = 5;
constexpr int32_t CollidedEntityCapacity = 8;
constexpr int32_t CollidedEntityGrowth = 4;
constexpr const char* DefaultTraversableLayers = "EnvironmentFixed";

void SetUpChannel()
{
    CharacterEntityChannel::Instance();
}

// Creates the object from a loaded "Lua" asset; no asset leaves it empty.
void CreateFromAsset(LuaObject& object, AssetHandle asset)
{
    if (const char* className = asset != nullptr ? LuaAsset::GetName(asset) : nullptr)
        object.Create(className);
}

// Removes the element by moving the last one into its place; the index it had, or the size
// when absent.
int32_t RemoveBySwap(Array<EntityHandle*>& list, EntityHandle* element)
{
    const int32_t index = list.FindFrom(0, element);
    if (index < 0)
        return list.GetSize();
    const int32_t last = list.GetSize() - 1;
    // The order of the list is not kept: removing B from A, B, C, D leaves A, D, C and returns 1.
    // Removing the last element copies it onto itself, which does no harm.
    list[index] = list[last];
    list.RemoveAt(last);
    return index;
}

// The channel shared by the class, in contrast to m_channel, which belongs to the entity. It can
// be null, so callers test it before use.
EventChannel* ClassChannel()
{
    const ChannelDefinition* definition = CharacterEntityChannel::Instance();
    return definition != nullptr ? definition->GetChannel() : nullptr;
}

} // namespace

CharacterEntity::CharacterEntity() = default;

CharacterEntity::~CharacterEntity()
{
    // Uninitialize frees both and sets them to null, so after it these deletes do nothing.
    delete[] m_snapshots;
    delete m_player;
}

VR_ENTITY_CLASS(CharacterEntity, CharacterEntityData, CharacterEntityData::TypeName, Engine, &SetUpChannel, ModelEntity)

const ChannelDefinition* CharacterEntity::GetChannelDefinition() const
{
    return CharacterEntityChannel::Instance();
}

void CharacterEntity::Initialize(const EntityData& data)
{
    ModelEntity::Initialize(data);
    // Stands in when the data is of another type, so that the code below reads defaults and needs
    // no null tests. It has to live as long as record, which may refer to it.
    const CharacterEntityData fallback;
    const auto* found = dynamic_cast<const CharacterEntityData*>(&data);
    const CharacterEntityData& record = found != nullptr ? *found : fallback;

    m_tuningEntity = nullptr;
    m_previousWorldMatrix = Matrix::Identity;
    m_heldCameraMatrix = Matrix::Identity;
    m_rotationTime = -1.0f;
    m_enemySearchRange = 10.0f;
    m_enemySearchOffset = 0.0f;
    m_enemySearchArc = 45.0f;
    m_allowHumanEnemies = 1;
    m_allowAIEnemies = 1;
    m_level = 1;
    m_targetedEnemy = m_attacker = m_useEntity = m_nearestInteractable = m_currentSurface = nullptr;
    m_tandemPartner = m_knockDown = m_holdFlag = m_currentSurfaceType = m_surfaceReference = 0;
    m_surfaceReferenceMatrix = Matrix::Identity;
    m_rigidBodyLock = m_handleNonTraversable = m_contactSweep = m_scriptedModeActive = 0;
    m_attackWindowOpen = m_hasSearchPosition = m_reactionOnGround = m_stunned = m_aiActive = 0;
    m_navigationPath = nullptr;
    m_targetCameraInput[0] = m_targetCameraInput[1] = 0.0f;
    m_jumpVelocity = 0.0f;
    for (EntityHandle*& attachment : m_attachments)
        attachment = nullptr;
    // Lets Initialize run again on the same object without leaking the earlier snapshots; the
    // player below is handled the same way.
    delete[] m_snapshots;
    m_snapshots = nullptr;
    m_accumulatedImpulse = m_jumpDirection = Vector(0.0f, 0.0f, 0.0f, 0.0f);

    m_disableCollision.Init(DisableCollisionCapacity);
    // The character is the first entry of its own exception list, so contacts with itself are
    // rejected. ClearDisableCollisionList puts it back for the same reason.
    m_disableCollision.Add(GetHandle());
    m_occupiedTriggers.Init(OccupiedTriggerCapacity);
    m_collidedEntities.Init(CollidedEntityCapacity, CollidedEntityGrowth);

    StringCopy(m_traversableLayers, DefaultTraversableLayers, sizeof(m_traversableLayers));
    m_traversableFlags = TraversableGroundKinds;

    SetFlag(FlagTicks, true);
    m_currentSurfaceDamage = 0.0f;
    // A placeholder until PostInitialize writes either 0 or the squared distance.
    m_activationDistanceSquared = -1.0f;

    StringCopy(m_characterPrefix, record.m_characterPrefix, sizeof(m_characterPrefix));

    m_stateMachineAsset = record.m_stateMachineAsset;
    // Without an asset there is no state machine, and PostInitialize then creates no script
    // objects. The machine is handed to m_objectScript, but it is Uninitialize that deletes it.
    if (m_stateMachineAsset != nullptr) {
        auto* machine = new StateMachine(&m_objectScript);
        m_objectScript.SetOwnedStateMachine(machine);
        machine->Load(m_stateMachineAsset);
        m_objectScript.SetOwner(GetHandle());
    }

    // Each subscription here has its counterpart in Uninitialize; one added on one side alone
    // would leave a channel calling an object that is gone.
    EventChannel* cameras = CameraBehaviorEntityChannel::Get();
    cameras->Subscribe("RegionCameraIndexChanged", this, &CharacterEntity::OnRegionCameraIndexChanged);
    cameras->Subscribe("CameraBehaviorChanged", this, &CharacterEntity::OnCameraBehaviorChanged);
    if (EventChannel* classChannel = ClassChannel())
        classChannel->Subscribe("ReactionStarting", this, &CharacterEntity::OnReactionStarting);
    if (m_channel != nullptr) {
        m_channel->Subscribe("Stunned", this, &CharacterEntity::OnStunned);
        m_channel->Subscribe(ModelEntityChannel::CollisionEvent, this, &CharacterEntity::OnCollisionDetected);
    }

    m_mass = record.m_mass;
    m_spineLength = record.m_spineLength;
    m_respawnTime = record.m_respawnTime;
    m_enableRespawn = record.m_enableRespawn != 0 ? 1 : 0;
    m_allowTargeting = record.m_allowTargeting != 0 ? 1 : 0;

    delete m_player;
    m_player = new Player();
    m_player->Initialize(static_cast<int32_t>(record.m_playerType));
    Matrix world;
    // The player's look starts from where the entity faces now, so it does not begin with a turn.
    m_player->ResetCurrentLook(GetWorldMatrix(world).GetLook());
    m_player->SetMoving(0.0f);

    m_animTreeSlots.Init(record.m_modelAsset);
}

void CharacterEntity::PostInitialize(const EntityData* data)
{
    ModelEntity::PostInitialize(data);
    const CharacterEntityData fallback;
    const auto* found = dynamic_cast<const CharacterEntityData*>(data);
    const CharacterEntityData& record = found != nullptr ? *found : fallback;
    // Needs the player made by Initialize and uses it without a test, so Initialize must have run
    // first.
    const int32_t kind = m_player->GetKind();

    if (GetStateMachine() != nullptr) {
        ScriptManager& scripts = ScriptManager::Instance();
        // The script objects below are created within this context. PopContext has to follow on
        // every path, so do not return in between.
        scripts.PushContext(&m_objectScript);
        CreateFromAsset(m_objectScriptObject, record.m_objectScriptAsset);
        m_commandScriptAsset = record.m_commandScriptAsset;
        m_networkCommandScriptAsset = record.m_commandScriptAssetNetwork;
        // An AI character gets its first and second script both from the command asset, and its
        // decision script in m_aiDecisionObject. For other kinds the decision asset becomes the
        // second script and m_aiDecisionObject is not created here. The second asset must be set
        // before it is read back below.
        if (kind == Player::KindAI) {
            CreateFromAsset(m_aiDecisionObject, record.m_aiDecisionScriptAsset);
            m_player->SetSecondScriptAsset(record.m_commandScriptAsset);
        } else {
            m_player->SetSecondScriptAsset(record.m_aiDecisionScriptAsset);
        }
        CreateFromAsset(m_scriptedModeObject, record.m_scriptedModeScriptAsset);
        CreateFromAsset(m_player->GetFirstScript(),
                        kind == Player::KindNetworkHuman ? m_networkCommandScriptAsset : m_commandScriptAsset);
        CreateFromAsset(m_player->GetSecondScript(), m_player->GetSecondScriptAsset());
        scripts.PopContext();
    }

    // A network human's proxy goes on a layer of its own, so queries for CharacterProxy alone can
    // leave it out. An entity without such a physics object is skipped.
    if (auto* physics = dynamic_cast<PhysicsObject*>(GetPhysicsComponent()))
        physics->SetCollisionLayer(kind == Player::KindNetworkHuman ? CollisionLayers::CharacterProxyNetwork
                                                                    : CollisionLayers::CharacterProxy);

    if (kind == Player::KindLocalHuman)
        BindMainCamera();

    if (StateMachine* machine = GetStateMachine())
        machine->ResolveLinks();

    // Held to the end of the method, so starting the state machine and the final Reset also run
    // under it.
    ScopedPhysicsLock lock;
    // A record that names no tuning object falls back on the default tuning entity.
    m_tuningEntity =
        record.m_tuningObject.IsNull() ? GetDefaultTuningEntity() : EntityHandle::Get(record.m_tuningObject);
    SceneManager& scene = SceneManager::Instance();
    m_roamPath = record.m_roamPath.IsNull() ? nullptr : scene.GetEntity(record.m_roamPath);
    m_fleePath = record.m_fleePath.IsNull() ? nullptr : scene.GetEntity(record.m_fleePath);
    if (GetStateMachine() != nullptr)
        m_objectScript.InitializeScripts(&m_objectScriptObject, &m_aiDecisionObject, &m_scriptedModeObject);

    // Humans start at once, and so does a character whose activation distance is not above 0.
    // Others wait hidden with m_aiActive at 0; their distance is stored squared, 20 as 400, so it
    // can be compared without a square root.
    if (kind == Player::KindLocalHuman || kind == Player::KindNetworkHuman || !(record.m_activationDistance > 0.0f)) {
        m_activationDistanceSquared = 0.0f;
        m_aiActive = 1;
        StartStateMachine(false);
    } else {
        m_activationDistanceSquared = record.m_activationDistance * record.m_activationDistance;
        m_aiActive = 0;
        Show(false);
    }
    // Must follow the choice above: for an AI character still waiting, m_aiActive is 0 and the
    // call returns without effect.
    SyncFromPhysics();
    if (kind == Player::KindAI)
        m_traversableFlags |= TraversableAIOnly;
    if (record.m_beginInScriptedMode != 0 && m_channel != nullptr) {
        // The whole zeroed block is sent, not just the packed part. A receiver has to unpack in
        // the same order: the handle first, then the breakout flag as 0 or 1.
        alignas(4) uint8_t block[EventChannel::SendBufferSize] = {};
        EventArgsWriter writer(block, sizeof(block));
        EventArgs::PackPointer(writer, GetHandle());
        EventArgs::PackInt(writer, record.m_allowBreakout != 0 ? 1 : 0);
        m_channel->SendEvent("BeginScriptedMode", block, sizeof(block));
    }
    // Places the character at the record's matrix. The state machine is not restarted, as it has
    // either just been started or is still waiting for activation.
    Reset(record.m_worldMatrix, false);
    SetNetworkFlag(1);
    SetNetworkSetting(1, NetworkSendInterval);
}

int32_t CharacterEntity::Uninitialize()
{
    DestroyAllAttachments();
    // m_aiActive is 1 for humans as well, so the event goes out for them too. It is sent before
    // the scripts and the state machine are taken down.
    if (m_aiActive != 0) {
        SendOwnEvent("AI_Deactivated");
        m_aiActive = 0;
    }

    if (m_channel != nullptr) {
        m_channel->Unsubscribe(ModelEntityChannel::CollisionEvent, this, &CharacterEntity::OnCollisionDetected);
        m_channel->Unsubscribe("Stunned", this, &CharacterEntity::OnStunned);
    }
    if (EventChannel* classChannel = ClassChannel())
        classChannel->Unsubscribe("ReactionStarting", this, &CharacterEntity::OnReactionStarting);

    ReleaseScripts();

    // The machine is stopped while it still has its owner, then deleted. Both pointers are cleared
    // afterwards so that m_objectScript keeps no reference to freed memory.
    if (StateMachine* machine = GetStateMachine()) {
        StopStateMachine();
        m_objectScript.SetOwner(nullptr);
        machine->Uninitialize();
        delete machine;
        m_objectScript.SetOwnedStateMachine(nullptr);
        m_objectScript.SetStateMachine(nullptr);
    }

    // Has to run before the player is deleted, because IsLocallyControlled takes a character
    // without a player for a local one.
    ClearActiveAnimTrees();
    m_animTreeSlots.Release();

    delete[] m_snapshots;
    m_snapshots = nullptr;

    EventChannel* cameras = CameraBehaviorEntityChannel::Get();
    cameras->Unsubscribe("RegionCameraIndexChanged", this, &CharacterEntity::OnRegionCameraIndexChanged);
    cameras->Unsubscribe("CameraBehaviorChanged", this, &CharacterEntity::OnCameraBehaviorChanged);

    delete m_player;
    m_player = nullptr;

    m_disableCollision.Clear();
    m_occupiedTriggers.Clear();
    m_collidedEntities.Clear();
    m_leftEnemies.RemoveAll();
    m_rightEnemies.RemoveAll();
    m_allEnemies.RemoveAll();

    const int32_t result = ModelEntity::Uninitialize();
    m_navigationPath = nullptr;
    return result;
}

void CharacterEntity::Enable(bool on)
{
    // A repeated call changes nothing, so the state machine is not started twice and the event
    // below is not sent twice.
    if (IsEnabled() == on)
        return;
    HeapScope scope(static_cast<int>(GetHeapId()));
    ModelEntity::Enable(on);
    if (on) {
        StartStateMachine(false);
        Matrix world;
        // Resets to the present matrix: the character stays where it is, while the proposed matrix
        // and the player's look are brought into line with it.
        Reset(GetWorldMatrix(world), false);
        EnableAllAttachments(true);
        return;
    }
    ClearActiveAnimTrees();
    // Clearing the flag together with the event keeps Uninitialize from sending it a second time.
    if (m_aiActive != 0) {
        SendOwnEvent("AI_Deactivated");
        m_aiActive = 0;
    }
    EnableAllAttachments(false);
}

const char* CharacterEntity::GetLuaObjectName(const char* role) const
{
    // The role is compared without regard to case. While scripted mode is active and its object
    // has an instance, that object answers for the decision script; with neither present the
    // result is an empty string, not null. Any other role, null included, gives the object
    // script's name.
    if (role != nullptr && strcasecmp(role, "AIDecision") == 0) {
        if (m_scriptedModeActive != 0 && m_scriptedModeObject.HasInstance())
            return m_scriptedModeObject.GetName();
        return m_aiDecisionObject.HasInstance() ? m_aiDecisionObject.GetName() : "";
    }
    return m_objectScriptObject.GetName();
}

void CharacterEntity::SyncFromPhysics()
{
    // An AI character that is not active keeps its pose and matrices as they are.
    if (m_player != nullptr && m_player->GetBaseKind() == Player::KindAI && m_aiActive == 0)
        return;
    // The pose the trees blended last becomes the one that renders.
    if (SkeletonPose* pose = IsEnabled() ? m_animTreeSlots.GetPose() : nullptr)
        std::swap(pose->m_currentPose, pose->m_proposedPose);
    // The old matrix has to be saved before the proposed one is committed, or the two would be the
    // same and the movement of the step would be lost.
    GetWorldMatrix(m_previousWorldMatrix);
    CommitProposedWorldMatrix();
}

void CharacterEntity::Reset(const Matrix& matrix, bool restartStateMachine)
{
    if (m_renderInstance != nullptr)
        m_renderInstance->SetWorldMatrix(matrix);
    // The proposed matrix is set along with the rendered one; otherwise the next commit would move
    // the character back to its old place.
    m_proposedWorldMatrix = matrix;
    if (m_player != nullptr)
        m_player->ResetCurrentLook(matrix.GetLook());
    if (restartStateMachine)
        StartStateMachine(true);
}

// Differs from IsLocallyControlled outside the first case: it goes by the base kind and says no
// without a player, while the other goes by the current kind and says yes.
bool CharacterEntity::IsLocalNetworkObject() const
{
    if (GameNetworkIdentity::Instance().m_networkGame && !IsNetworkAuthority())
        return ScriptWorldServices::Instance().GetLocalPlayerCharacter() == GetHandle();
    return m_player != nullptr && m_player->GetBaseKind() != Player::KindNetworkHuman;
}

bool CharacterEntity::IsLocallyControlled() const
{
    // In a network game, a machine without authority over the character controls it only if it is
    // the local player's own.
    if (GameNetworkIdentity::Instance().m_networkGame && !IsNetworkAuthority())
        return ScriptWorldServices::Instance().GetLocalPlayerCharacter() == GetHandle();
    return m_player == nullptr || m_player->GetKind() != Player::KindNetworkHuman;
}

bool CharacterEntity::IsAIPlayer() const
{
    return m_player != nullptr && m_player->GetBaseKind() == Player::KindAI;
}

void CharacterEntity::SendOwnEvent(const char* name)
{
    if (m_channel != nullptr)
        m_channel->SendEventEntity(name, GetHandle());
}

void CharacterEntity::ClearActiveAnimTrees()
{
    // The active trees of a character controlled elsewhere are left alone.
    if (IsLocallyControlled())
        m_animTreeSlots.ClearActive();
}

// Collision exceptions and triggers.

int32_t CharacterEntity::EnableCollision(EntityHandle* other)
{
    return RemoveBySwap(m_disableCollision, other);
}

void CharacterEntity::DisableCollision(EntityHandle* other)
{
    // A handle is entered once however often this is called, so a single EnableCollision undoes
    // it.
    m_disableCollision.AddUnique(other);
}

void CharacterEntity::ClearDisableCollisionList()
{
    m_disableCollision.Clear();
    m_disableCollision.Add(GetHandle());
}

bool CharacterEntity::IsCollisionDisabled(EntityHandle* other) const
{
    return other != nullptr && m_disableCollision.FindFrom(0, other) >= 0;
}

void CharacterEntity::FilterContact(EntityHandle* other, platform::kit::ContactPointAddedEvent& event)
{
    if (other == nullptr)
        return;
    // The comparison with this catches contacts with the character itself even if its handle has
    // been taken off the list. A contact that is not rejected keeps the status it came with.
    if (IsCollisionDisabled(other) || other->GetEntity() == this)
        event.m_status = platform::kit::ContactPointAccept::Reject;
}

void CharacterEntity::AddOccupiedTrigger(EntityHandle* trigger)
{
    if (trigger != nullptr)
        m_occupiedTriggers.AddUnique(trigger);
}

void CharacterEntity::RemoveOccupiedTrigger(EntityHandle* trigger)
{
    RemoveBySwap(m_occupiedTriggers, trigger);
}

// Impulses.

void CharacterEntity::AddImpulse(const Vector& impulse)
{
    // Impulses add up until TakeImpulseVelocity collects them, so several in one step act
    // together.
    m_accumulatedImpulse = Vector::Sum(m_accumulatedImpulse, impulse);
}

Vector CharacterEntity::TakeImpulseVelocity()
{
    // Taking empties the store, so an impulse is applied once. It is cleared before the mass is
    // looked at and is lost when the mass is not above 0. An impulse of 300 on a mass of 75 gives
    // a velocity of 4.
    const Vector impulse = m_accumulatedImpulse;
    m_accumulatedImpulse = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    // A record without "Mass" reads 0: no velocity rather than an infinite one.
    if (!(m_mass > 0.0f))
        return Vector(0.0f, 0.0f, 0.0f, 0.0f);
    return Vector::Scale(impulse, 1.0f / m_mass);
}

// Tunings.

RegistryValue* CharacterEntity::GetTuningVarHandle(const char* name) const
{
    Entity* entity = m_tuningEntity != nullptr ? m_tuningEntity->GetEntity() : nullptr;
    auto* tuning = dynamic_cast<CharacterTuningEntity*>(entity);
    return tuning != nullptr ? tuning->GetTuningVarHandle(name) : nullptr;
}

namespace {

// Resolves the handle anew on each call, so a tuning entity that has gone away or is of another
// type gives null and the getters below return their defaults.
const CharacterTuningEntity* TuningOf(EntityHandle* handle)
{
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    return dynamic_cast<const CharacterTuningEntity*>(entity);
}

} // namespace

int32_t CharacterEntity::GetTuningVarInt(const char* name) const
{
    const CharacterTuningEntity* tuning = TuningOf(m_tuningEntity);
    // A missing tuning entity also reads as 0; GetTuningVarHandle returns null in that case and
    // can tell the two apart.
    return tuning != nullptr ? tuning->GetTuningVarInt(name) : 0;
}

float CharacterEntity::GetTuningVarFloat(const char* name) const
{
    const CharacterTuningEntity* tuning = TuningOf(m_tuningEntity);
    return tuning != nullptr ? tuning->GetTuningVarFloat(name) : 0.0f;
}

bool CharacterEntity::GetTuningVarBool(const char* name) const
{
    const CharacterTuningEntity* tuning = TuningOf(m_tuningEntity);
    return tuning != nullptr && tuning->GetTuningVarBool(name);
}

const char* CharacterEntity::GetTuningVarString(const char* name) const
{
    const CharacterTuningEntity* tuning = TuningOf(m_tuningEntity);
    return tuning != nullptr ? tuning->GetTuningVarString(name) : nullptr;
}

// Accessors.

int32_t CharacterEntity::GetPlayerId() const
{
    // Outside a network game the id is 0 for everyone; within one, -1 marks a character without a
    // player.
    if (!GameNetworkIdentity::Instance().m_networkGame)
        return 0;
    return m_player != nullptr ? static_cast<int32_t>(m_player->GetId()) : -1;
}

void CharacterEntity::SetTraversableLayerString(const char* text)
{
    // A null text empties the string, and the copy is limited to the size of the buffer.
    StringCopy(m_traversableLayers, text != nullptr ? text : "", sizeof(m_traversableLayers));
}

void CharacterEntity::SetTandemPartner(bool on)
{
    // The event is sent on each call with true, even if the flag was already set; switching off
    // sends nothing.
    m_tandemPartner = on ? 1 : 0;
    if (on)
        SendOwnEvent("EnteredTandem");
}

void CharacterEntity::SetRigidBodyLock(bool on)
{
    m_rigidBodyLock = on ? 1 : 0;
    // Releasing the lock also forgets the surface the character was tied to; setting it leaves the
    // surface as it is.
    if (!on) {
        m_surfaceReference = 0;
        m_currentSurface = nullptr;
    }
}

void CharacterEntity::SetTraversable(uint32_t bits, bool on)
{
    // Changes only the given bits: from 0101, switching 0100 off leaves 0001.
    m_traversableFlags = on ? (m_traversableFlags | bits) : (m_traversableFlags & ~bits);
}

void CharacterEntity::SetTargetCameraInput(const Vector& input)
{
    m_targetCameraInput[0] = input.x;
    m_targetCameraInput[1] = input.y;
}

void CharacterEntity::GetTargetCameraInput(Vector& out) const
{
    // Only x and y are written, so z and w keep what the caller put there.
    out.x = m_targetCameraInput[0];
    out.y = m_targetCameraInput[1];
}

bool CharacterEntity::generateNavPath()
{
    m_navigationPath = nullptr;
    return false;
}
