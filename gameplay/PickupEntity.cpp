/*
 * Runs models that characters collect by touch, plus a variant that grants health. Initialize
 * subscribes the pickup to the collision event on the characters' channel. A hit passes through
 * OnCollisionEvent to the virtual OnModelCollision, which filters it, hides the pickup and calls
 * PickedUp to announce it and start the countdown. Tick runs the countdown down and Respawn brings
 * the model back. The health variant lets the base class decide first and adds its own event
 * afterwards. The subscription lasts until Uninitialize or the destructor, whichever comes first.
 */
#include "gameplay/PickupEntity.h"

#include "characters/CharacterEntity.h"
#include "core/FieldReader.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/GameNetworkChannel.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "script/ScriptWorldServices.h"

namespace {

// Both class registrations below pass this function; the result is dropped because only the
// defining of the channel matters.
void PickupEntitySetUpChannel()
{
    PickupEntityChannel::Instance();
}

// Only one machine of a network game applies the health: the one whose identity is the
// channel's.
bool AppliesHealthHere()
{
    return !GameNetworkIdentity::Instance().m_networkGame || ScriptGameServices::Instance().IsLocalNetworkIdentity();
}

} // namespace

const ChannelDefinition* PickupEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        auto* definition = new ChannelDefinition("PickupEntityChannel", ScriptedAnimatedModelEntityChannel::Instance());
        // The definition is returned even without a channel; it then simply carries no events.
        if (EventChannel* channel = definition->GetChannel()) {
            channel->AddEvent("PickupSpawned");
            channel->AddEvent("PickedUp");
        }
        return definition;
    });
}

void PickupEntityData::Reset()
{
    ScriptedAnimatedModelEntityData::Reset();
    m_respawnTime = 0.0f;
}

void PickupEntityData::Read(DataReader& reader)
{
    ScriptedAnimatedModelEntityData::Read(reader);
    // Each level of the record opens the part under its own TypeName. Without that part the field
    // keeps the value it had, so a reused record depends on Reset.
    EntityDataPart part(reader, TypeName);
    if (part.Found())
        FieldReader(reader).ReadFloat("RespawnTime", m_respawnTime, 0.0f);
}

void HealthPickupEntityData::Reset()
{
    PickupEntityData::Reset();
    m_healthPoints = 0.0f;
}

void HealthPickupEntityData::Read(DataReader& reader)
{
    PickupEntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    if (part.Found())
        FieldReader(reader).ReadFloat("HealthPoints", m_healthPoints, 0.0f);
}

// Not IsA the animated model: the pickup only holds one, and the animated models' class handlers
// cast what answers for their type.
VR_ENTITY_CLASS(PickupEntity, PickupEntityData, PickupEntityData::TypeName, Engine, &PickupEntitySetUpChannel,
                ScriptedAnimatedModelEntity, Entity)

PickupEntity::~PickupEntity()
{
    // Covers a pickup destroyed without Uninitialize; the channel would otherwise keep a pointer
    // to a dead object.
    Unsubscribe();
}

const ChannelDefinition* PickupEntity::GetChannelDefinition() const
{
    return PickupEntityChannel::Instance();
}

void PickupEntity::Initialize(const EntityData& data)
{
    ScriptedAnimatedModelEntity::Initialize(data);
    EnablePhysics(true);
    SetFlag(FlagTicks, true);
    // A record of another type gives null here, and the pickup then gets a respawn time of 0 and
    // stays hidden once taken.
    const auto* record = dynamic_cast<const PickupEntityData*>(&data);
    m_respawnTime = record != nullptr ? record->m_respawnTime : 0.0f;
    m_countdown = 0.0f;
    m_counting = false;
    // The flag keeps a repeated Initialize from subscribing twice, which could deliver one
    // collision more than once.
    if (!m_subscribed) {
        CharacterEntityChannel::Instance()->GetChannel()->Subscribe("OnModelCollisionDetected", this,
                                                                    &PickupEntity::OnCollisionEvent);
        m_subscribed = true;
    }
}

int32_t PickupEntity::Uninitialize()
{
    const int32_t result = ScriptedAnimatedModelEntity::Uninitialize();
    Unsubscribe();
    return result;
}

void PickupEntity::Unsubscribe()
{
    // Makes a second call do nothing, as when the destructor follows Uninitialize.
    if (!m_subscribed)
        return;
    if (const ChannelDefinition* definition = CharacterEntityChannel::Instance())
        if (EventChannel* channel = definition->GetChannel())
            channel->Unsubscribe("OnModelCollisionDetected", this, &PickupEntity::OnCollisionEvent);
    m_subscribed = false;
}

void PickupEntity::Tick(float dt)
{
    ScriptedAnimatedModelEntity::Tick(dt);
    // The countdown runs until it passes below 0; one that lands on 0 exactly keeps running
    // (a check of "above 0" would leave such a pickup hidden for good).
    if (m_counting) {
        // With a respawn time of 1.0 and ticks of 0.5 the countdown goes 0.5, 0.0, -0.5, so the
        // third tick respawns.
        m_countdown -= dt;
        if (m_countdown < 0.0f)
            Respawn();
    }
}

void PickupEntity::PickedUp(EntityHandle* character)
{
    if (m_channel != nullptr) {
        alignas(4) uint8_t block[EventChannel::SendBufferSize] = {};
        // The order of packing is the event's layout: the pickup first, then the character.
        EventArgsWriter writer(block, sizeof(block));
        EventArgs::PackPointer(writer, GetOwnHandle());
        EventArgs::PackPointer(writer, character);
        m_channel->SendEvent("PickedUp", block, sizeof(block));
    }
    // Set even when there is no channel to send on, so the respawn doesn't depend on the event.
    m_countdown = m_respawnTime;
    m_counting = m_respawnTime > 0.0f;
}

void PickupEntity::Respawn()
{
    // Clears the small negative remainder, so GetRespawnCountdown reads 0 while the pickup is
    // available.
    m_countdown = 0.0f;
    m_counting = false;
    Show(true);
    EnablePhysics(true);
}

bool PickupEntity::OnModelCollision(EntityHandle* character, EntityHandle* model)
{
    // Being shown doubles as being available: when two characters touch the pickup together, the
    // first hides it and the second is refused here.
    if ((GetFlags() & FlagShown) == 0)
        return false;
    Entity* toucher = character != nullptr ? character->GetEntity() : nullptr;
    if (toucher == nullptr || !toucher->IsA(CharacterEntity::TypeDescriptor()))
        return false;
    // The channel reports the collisions of every character with any model, so those with other
    // models are dropped here.
    if (model == nullptr || model->GetEntity() != this)
        return false;
    // Hidden before PickedUp sends its event, so handlers find the pickup already taken.
    Show(false);
    EnablePhysics(false);
    PickedUp(character);
    return true;
}

void PickupEntity::OnCollisionEvent(EntityHandle* character, EntityHandle* model)
{
    // The subscription names this non-virtual method; the virtual call inside it is what reaches
    // the health pickup's override.
    OnModelCollision(character, model);
}

VR_ENTITY_CLASS(HealthPickupEntity, HealthPickupEntityData, HealthPickupEntityData::TypeName, Engine,
                &PickupEntitySetUpChannel, PickupEntity, ScriptedAnimatedModelEntity, Entity)

void HealthPickupEntity::Initialize(const EntityData& data)
{
    PickupEntity::Initialize(data);
    const auto* record = dynamic_cast<const HealthPickupEntityData*>(&data);
    m_healthPoints = record != nullptr ? record->m_healthPoints : 0.0f;
}

bool HealthPickupEntity::OnModelCollision(EntityHandle* character, EntityHandle* model)
{
    // The base class checks, hides and announces the pickup. It returns true only after finding
    // the character's entity, which is why the code below uses that entity without testing it
    // again.
    if (!PickupEntity::OnModelCollision(character, model))
        return false;
    if (m_healthPoints > 0.0f && AppliesHealthHere())
        if (EventChannel* channel = character->GetEntity()->GetChannel()) {
            alignas(4) uint8_t block[EventChannel::SendBufferSize] = {};
            EventArgsWriter writer(block, sizeof(block));
            EventArgs::PackPointer(writer, character);
            EventArgs::PackFloat(writer, m_healthPoints);
            channel->SendEvent("ApplyHealth", block, sizeof(block));
        }
    // Still true when no health was sent, since the pickup itself was collected.
    return true;
}
