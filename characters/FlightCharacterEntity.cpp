/*
 * Implements the flying craft on top of the character: its setup, physics placement, network
 * messages and label colour. Initialize clears the flight state, and PostInitialize then applies
 * the record's collision layer and builds a sensor volume. That volume follows the body from then
 * on: EnablePhysics switches it, PlaceBody moves it and Uninitialize destroys it. Incoming
 * messages are decoded into requests and passed on as events on the craft's own channel or as a
 * call into its script.
 */
#include "characters/FlightCharacterEntity.h"

#include "characters/CharacterEntityData.h"
#include "characters/EventListChannel.h"
#include "characters/FlightEntityView.h"
#include "characters/FlightMessages.h"
#include "characters/Player.h"
#include "characters/cameras/CameraBehaviorEntity.h"
#include "core/HeapScope.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/scene/SceneManager.h"
#include "physics/PhantomVolume.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorldManager.h"
#include "render/ModelRenderInstance.h"
#include "script/ScriptManager.h"
#include "script/ScriptWorldServices.h"

namespace {

constexpr uint32_t RedLabel = 0xFFFF0000u;
constexpr uint32_t WhiteLabel = 0xFFFFFFFFu;

void FlightCharacterEntitySetUpChannel()
{
    // The returned definition is not needed here; asking for it is what gets the channel and its
    // events created.
    FlightCharacterEntityChannel::Instance();
}

// The character of the scene played by a human on that machine, or null.
EntityHandle* CharacterOfMachine(uint32_t machine)
{
    // The first match in scene order wins. A player with the right id but of a kind other than the
    // two human ones is passed over and the search goes on.
    SceneManager& scene = SceneManager::Instance();
    for (int32_t i = 0; i < scene.GetNumCharacterEntities(); ++i) {
        auto* character = FlightEntityView::As<CharacterEntity>(scene.GetCharacterEntityByIndex(i));
        const Player* player = character != nullptr ? character->GetPlayer() : nullptr;
        if (player == nullptr || player->GetId() != machine)
            continue;
        const int32_t base = player->GetBaseKind();
        if (base == Player::KindLocalHuman || base == Player::KindNetworkHuman)
            return scene.GetCharacterEntityHandleByIndex(i);
    }
    return nullptr;
}

EntityHandle* HandleOfId(const EntityID& id)
{
    return id.IsNull() ? nullptr : EntityHandle::Get(id);
}

} // namespace

const char* const FlightCharacterEntityChannel::EventNames[EventCount] = {
    "FireWeapon", "FireEMPEffect",   "ApplyEMPEffect",    "WeaponFired",
    "TargetLock", "CycleTargetLock", "ReleaseTargetLock", "ReceivedRecharge",
};

const ChannelDefinition* FlightCharacterEntityChannel::Instance()
{
    // The static pointer keeps the definition between calls. Evaluating the parent argument asks
    // for the character channel first, so the parent exists before this channel is built on it.
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        return new EventListChannel("FlightCharacterEntityChannel", CharacterEntityChannel::Instance(), EventNames,
                                    EventCount);
    });
}

FlightCharacterEntity::FlightCharacterEntity() = default;

FlightCharacterEntity::~FlightCharacterEntity()
{
    // Covers a craft destroyed without Uninitialize, which otherwise has already deleted the
    // volume and left null here.
    delete m_sensorVolume;
}

VR_ENTITY_CLASS(FlightCharacterEntity, FlightCharacterEntityData, "JX.Data.Level.FlightCharacterEntityData", Engine,
                &FlightCharacterEntitySetUpChannel, CharacterEntity, ModelEntity)

const ChannelDefinition* FlightCharacterEntity::GetChannelDefinition() const
{
    return FlightCharacterEntityChannel::Instance();
}

void FlightCharacterEntity::Initialize(const EntityData& data)
{
    m_animatedTuning = nullptr;
    m_animatedTuningSlot = -1;
    CharacterEntity::Initialize(data);
    m_networkDisplacement = Vector::ZeroVector;
    // Fresh objects replace the old state, so an entity that is initialized again carries over no
    // motion or input.
    m_motion = FlightMotion();
    m_inputs = FlightInputs();
    m_lockTarget = m_nextLockTarget = nullptr;
    m_lockAmount = 0.0f;
    m_multiLock.Clear();
    m_inventory = nullptr;
    // A volume may remain from an earlier use of the entity; its replacement is made only in
    // PostInitialize.
    delete m_sensorVolume;
    m_sensorVolume = nullptr;
}

void FlightCharacterEntity::BindMainCamera()
{
    EntityHandle* cameraHandle = SceneManager::Instance().GetEntityFromLookup(CameraBehaviorEntity::MainCameraName);
    auto* camera = dynamic_cast<CameraBehaviorEntity*>(cameraHandle != nullptr ? cameraHandle->GetEntity() : nullptr);
    // With no main camera, or an entity of another type under that name, nothing changes, the
    // default camera type included.
    if (camera == nullptr)
        return;
    EntityHandle* own = GetHandle();
    const auto flight = static_cast<int32_t>(CameraType::Flight);
    camera->SetTargetEntity(own);
    // The flight behavior gets its target before it is made current below, so it does not start
    // out following an earlier one.
    if (CameraBehavior* behavior = camera->GetBehavior(flight))
        behavior->SetTarget(own);
    camera->NotifyTargetChanged();
    camera->SetCurrentBehavior(flight, true, CameraBlendNone, CameraBehaviorEntity::ResetBlendRate);
    ScriptWorldServices::SetDefaultCameraType(flight);
}

void FlightCharacterEntity::PostInitialize(const EntityData* data)
{
    CharacterEntity::PostInitialize(data);
    // Stands in when the data is null or not a character record, so the collision layer then comes
    // from a default record.
    const CharacterEntityData fallback;
    const auto* found = dynamic_cast<const CharacterEntityData*>(data);
    const CharacterEntityData& record = found != nullptr ? *found : fallback;

    // The craft keeps the layer its record gives its body, whatever its player.
    if (PhysicsObject* physics = GetPhysicsObject())
        physics->SetCollisionLayer(record.m_collisionLayer);

    SceneManager& scene = SceneManager::Instance();
    // Held until the function returns, so it also covers creating the sensor volume and adding it
    // to the world.
    ScopedPhysicsLock lock;
    SetNetworkSetting(1, NetworkSendInterval);

    const char* const shafts[2] = {"SEShaft_1", "SEShaft_1_B"};
    // Obstacle slots are tied to the names by index: if only "SEShaft_1_B" exists, slot 1 is
    // filled and slot 0 stays as it was.
    for (int32_t i = 0; i < 2; ++i) {
        EntityHandle* handle = scene.GetEntityFromLookup(shafts[i]);
        Entity* shaft = handle != nullptr ? handle->GetEntity() : nullptr;
        if (shaft == nullptr)
            continue;
        m_obstacles[i].m_centre = FlightEntityView::CentreOf(shaft);
        m_obstacles[i].m_radius = ShaftRadius;
    }

    SetFlag(FlagStaticScenery, true);
    // Attachments are entities with flags of their own, so setting the craft's flag does not reach
    // them.
    for (EntityHandle* attachment : m_attachments)
        if (Entity* entity = attachment != nullptr ? attachment->GetEntity() : nullptr)
            entity->SetFlag(FlagStaticScenery, true);

    m_pilot.m_deadBandAngle = PilotDeadBand;
    m_agro = FlightAgro();
    // Set after the assignment above, which would otherwise overwrite the interval.
    m_agro.interval = DefaultEvaluationInterval;
    m_aiTarget = nullptr;
    m_disengageAnchor = nullptr;

    Matrix world;
    GetWorldMatrix(world);
    // Frees the volume of an earlier PostInitialize that no Uninitialize followed; deleting null
    // is harmless.
    delete m_sensorVolume;
    m_sensorVolume = new PhantomVolume();
    m_sensorVolume->Create(world, MakeVector(SensorSize, SensorSize, SensorSize), this);
    m_sensorVolume->AddToWorld();
}

int32_t FlightCharacterEntity::Uninitialize()
{
    // The base part is taken down first and its result is returned unchanged, whatever happens to
    // the sensor volume.
    const int32_t result = CharacterEntity::Uninitialize();
    if (m_sensorVolume != nullptr) {
        ScopedPhysicsLock lock;
        // The volume leaves the world before it is deleted, under one lock, so the world does not
        // keep a pointer to freed memory.
        m_sensorVolume->RemoveFromWorld();
        delete m_sensorVolume;
        m_sensorVolume = nullptr;
    }
    return result;
}

void FlightCharacterEntity::EnablePhysics(bool on)
{
    // The volume is absent before PostInitialize and after Uninitialize; then only the character's
    // own physics is switched.
    if (m_sensorVolume != nullptr) {
        if (on)
            m_sensorVolume->AddToWorld();
        else
            m_sensorVolume->RemoveFromWorld();
    }
    CharacterEntity::EnablePhysics(on);
}

Vector FlightCharacterEntity::GetLinearVelocity() const
{
    // A remote human's craft is moved by placement, and PlaceBody zeroes the body's velocity each
    // time, so the last displacement is reported instead.
    if (m_player != nullptr && m_player->GetBaseKind() == Player::KindNetworkHuman)
        return m_networkDisplacement;
    Vector velocity = Vector::ZeroVector;
    if (m_physicsComponent != nullptr) {
        ScopedPhysicsLock lock;
        m_physicsComponent->GetLinearVelocity(velocity);
    }
    return velocity;
}

void FlightCharacterEntity::SetTuningEntity(EntityHandle* tuning)
{
    m_tuningEntity = tuning;
    // The animated tuning and its slot are dropped with the old entity, so nothing found for it is
    // used with the new one.
    m_animatedTuning = nullptr;
    m_animatedTuningSlot = -1;
}

void FlightCharacterEntity::SetCraftWorldMatrix(const Matrix& matrix)
{
    // Only the proposal and the drawn model change here; the physics body stays where it is until
    // PlaceBody moves it.
    m_proposedWorldMatrix = matrix;
    if (m_renderInstance != nullptr)
        m_renderInstance->SetWorldMatrix(matrix);
}

void FlightCharacterEntity::PlaceBody(const Matrix& matrix)
{
    ScopedPhysicsLock lock;
    if (m_physicsComponent != nullptr) {
        m_physicsComponent->SetWorldMatrix(matrix);
        // A placement is a jump, so the speed from the old location is not carried into the new
        // one.
        m_physicsComponent->SetLinearVelocity(Vector::ZeroVector);
    }
    if (m_sensorVolume != nullptr)
        m_sensorVolume->MoveTo(matrix);
}

void FlightCharacterEntity::Reset(const Matrix& matrix, bool restartStateMachine)
{
    // The body and sensor are placed first, and the physics lock is released again before the
    // character's reset runs with the same matrix.
    PlaceBody(matrix);
    CharacterEntity::Reset(matrix, restartStateMachine);
}

bool FlightCharacterEntity::ResendsContactWith(Entity* other) const
{
    return other != nullptr && other->GetPhysicsComponent() != nullptr;
}

// Network.

void FlightCharacterEntity::ApplyNetworkTransform(const Matrix& matrix)
{
    // Must be computed before Reset moves the craft: going from (10, 0, 0) to (13, 0, 0) stores
    // (3, 0, 0), while afterwards the difference would be zero. Reset gets false so that a
    // transform update does not restart the state machine.
    m_networkDisplacement = Vector::Subtract(matrix.GetTranslation(), GetPosition());
    Reset(matrix, false);
}

void FlightCharacterEntity::SendApplyDamage(EventChannel* channel, EntityHandle* target, EntityHandle* sender,
                                            float amount)
{
    if (channel == nullptr)
        return;
    // The whole zeroed block is sent, so the bytes behind the packed arguments are 0. The
    // arguments carry no names: a receiver has to unpack target, sender and amount in this order.
    alignas(16) uint8_t block[EventChannel::SendBufferSize] = {};
    EventArgsWriter writer(block, sizeof(block));
    EventArgs::PackPointer(writer, target);
    EventArgs::PackPointer(writer, sender);
    EventArgs::PackFloat(writer, amount);
    channel->SendEvent("ApplyDamage", block, sizeof(block));
}

void FlightCharacterEntity::SendFireWeapon(EventChannel* channel, int32_t weaponIndex, EntityHandle* target,
                                           float value)
{
    if (channel == nullptr)
        return;
    alignas(16) uint8_t block[EventChannel::SendBufferSize] = {};
    EventArgsWriter writer(block, sizeof(block));
    // Receivers depend on this order too: weapon index, target, value.
    EventArgs::PackInt(writer, weaponIndex);
    EventArgs::PackPointer(writer, target);
    EventArgs::PackFloat(writer, value);
    channel->SendEvent("FireWeapon", block, sizeof(block));
}

bool FlightCharacterEntity::ApplyMessageFrom(uint32_t sender, int32_t kind, const void* message, uint32_t size)
{
    // Damage is the one kind that names its sender; the others are handled without knowing the
    // machine.
    if (kind != kFlightMessageDamage)
        return ApplyMessage(kind, message, size);
    EntityHandle* senderCharacter = CharacterOfMachine(sender);
    FlightMessageSource source;
    source.fromAuthoritativeHost = true;
    // If no human character belongs to the machine, the source keeps its default sender id.
    if (Entity* entity = senderCharacter != nullptr ? senderCharacter->GetEntity() : nullptr)
        source.sender = entity->GetEntityID();
    FlightDamageRequest request;
    if (!ReadFlightDamage(source, message, size, request))
        return false;
    // The craft itself is the target, and a null id in the decoded request becomes a null sender
    // handle.
    SendApplyDamage(m_channel, GetHandle(), HandleOfId(request.sender), request.amount);
    return true;
}

bool FlightCharacterEntity::ApplyMessage(int32_t kind, const void* message, uint32_t size)
{
    FlightMessageSource source;
    source.fromAuthoritativeHost = true;
    // In the flight cases false means the message could not be decoded, and then no event is sent
    // and no script is called.
    switch (kind) {
    case kFlightMessageDamage: {
        // Without the transport's word there is no sender to name.
        FlightDamageRequest request;
        if (!ReadFlightDamage(source, message, size, request))
            return false;
        SendApplyDamage(m_channel, GetHandle(), nullptr, request.amount);
        return true;
    }
    case kFlightMessageEnergyRecharge: {
        float amount = 0.0f;
        if (!ReadFlightRecharge(source, message, size, amount))
            return false;
        // A decoded recharge counts as handled even when there is no state machine or script
        // instance to receive it.
        if (GetStateMachine() != nullptr && m_objectScriptObject.HasInstance()) {
            ScriptManager& scripts = ScriptManager::Instance();
            // The call runs in the context of the object's script, and the pop restores the
            // previous one, so the two must stay paired. The "d" format takes a double, hence the
            // widened amount.
            scripts.PushContext(&m_objectScript);
            scripts.CallObjectFunction(&m_objectScriptObject, "ApplyEnergyRecharge", "d", static_cast<double>(amount));
            scripts.PopContext();
        }
        return true;
    }
    case kFlightMessageFireWeapon: {
        FlightFireWeaponRequest request;
        if (!ReadFlightFireWeapon(source, message, size, request))
            return false;
        SendFireWeapon(m_channel, request.weaponIndex, HandleOfId(request.target), request.value);
        return true;
    }
    default:
        return CharacterEntity::ApplyMessage(kind, message, size);
    }
}

uint32_t FlightCharacterEntity::GetNetworkNameColor() const
{
    const ScriptWorldServices& services = ScriptWorldServices::Instance();
    // Without a scenario there are no teams to tell apart.
    if (!services.HasScenario())
        return WhiteLabel;
    EntityHandle* local = services.GetLocalPlayerCharacter();
    // White marks a craft on the local character's team and red marks the rest. Without a local
    // character there is nothing to compare with, and the label is red.
    return local != nullptr && services.FindTeam(GetHandle()) == services.FindTeam(local) ? WhiteLabel : RedLabel;
}
