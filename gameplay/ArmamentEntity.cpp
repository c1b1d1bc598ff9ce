/*
 * Defines the entities for equippable items and for armor, which adds one resistance per damage
 * type, along with the data records that configure them. A record is cleared by Reset, filled from
 * named fields by Read, and copied into the entity's own members by Initialize; at each stage the
 * armor version runs the armament version first. Pickup and Drop messages arrive through the class
 * channels, whose static handlers queue an answering event on the entity's channel and then
 * disable or enable the entity. Both classes share those handlers, so armor differs only in its
 * data, its ticking and how it is moved.
 */
#include "gameplay/ArmamentEntity.h"

#include "core/FieldReader.h"
#include "core/StringUtil.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventChannel.h"
#include "gameplay/InViewAnimation.h"
#include "physics/PhysicsObject.h"
#include "render/ModelRenderInstance.h"

#include <cstring>

namespace {

// Read stores the value of entry i in m_enabledForClass[i], so the order is part of the data's
// meaning: "EnabledForTrapper", the third key, fills index 2.
constexpr const char* ClassKeys[ArmamentEntityData::ClassCount] = {
    "EnabledForBrawler",    "EnabledForRanger",      "EnabledForTrapper",
    "EnabledForNaturalist", "EnabledForBeastmaster", "EnabledForStalker",
};

// Both class channels are built here with AnimatedModelEntityChannel as parent. The armor channel
// therefore does not descend from the armament one and needs its own subscriptions to the same
// handlers.
ChannelDefinition* MakeChannel(const char* name)
{
    auto* definition = new ChannelDefinition(name, AnimatedModelEntityChannel::Instance());
    if (EventChannel* channel = definition->GetChannel()) {
        // What the two messages queue on the entity's own channel, for its listeners.
        for (const char* name : {"Pickup", "Drop", "OnPickup", "OnDrop"})
            channel->AddEvent(name);
        // The handlers answer with "OnPickup" and "OnDrop", not the names subscribed to here, so
        // an answer does not call its own handler again.
        channel->Subscribe("Pickup", &ArmamentEntity::OnPickup);
        channel->Subscribe("Drop", &ArmamentEntity::OnDrop);
    }
    return definition;
}

void SetUpArmamentChannel()
{
    // Called for its effect of setting up the definition; the result is not needed.
    ArmamentEntityChannel::Instance();
}

void SetUpArmorChannel()
{
    ArmorEntityChannel::Instance();
}

// Queues the event on the handle's entity's own channel, then enables or disables it.
void QueueAndEnable(EntityHandle* handle, const char* event, bool enable)
{
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    if (entity == nullptr)
        return;
    // The event is queued before the enabled state changes. An entity without a channel skips the
    // event but is still enabled or disabled.
    if (EventChannel* channel = entity->GetChannel())
        channel->QueueEventEntity(event, handle);
    entity->Enable(enable);
}

} // namespace

// Serves both as the field names in the data and as the index order of m_resistances: "Fire" is
// read into index 4.
const char* const ArmorEntityData::DamageTypeNames[DamageTypeCount] = {
    "Piercing", "Crushing", "Slashing", "Explosive", "Fire", "Cold", "Electrical", "Sonic", "Gas",
};

const ChannelDefinition* ArmamentEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, [] { return MakeChannel("ArmamentEntityChannel"); });
}

const ChannelDefinition* ArmorEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, [] { return MakeChannel("ArmorEntityChannel"); });
}

void ArmamentEntityData::Reset()
{
    AnimatedModelEntityData::Reset();
    std::memset(m_displayName, 0, sizeof(m_displayName));
    m_enabledIcon = m_disabledIcon = m_effectAsset = nullptr;
    std::memset(m_attachmentNode, 0, sizeof(m_attachmentNode));
    std::memset(m_attacheeNode, 0, sizeof(m_attacheeNode));
    std::memset(m_effectAttachNode, 0, sizeof(m_effectAttachNode));
    m_levelRequirement = 0;
    m_enabledForAllClasses = 0;
    for (uint32_t& flag : m_enabledForClass)
        flag = 0;
}

void ArmamentEntityData::Read(DataReader& reader)
{
    AnimatedModelEntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    // Without an armament part the fields keep what they held before the call, while the base
    // class's data has already been read.
    if (!part.Found())
        return;
    FieldReader fields(reader);
    fields.ReadString("DisplayName", m_displayName, sizeof(m_displayName));
    m_enabledIcon = fields.ReadAssetReference("Enabled2DIconAsset");
    m_disabledIcon = fields.ReadAssetReference("Disabled2DIconAsset");
    fields.ReadString("AttachmentNode", m_attachmentNode, sizeof(m_attachmentNode));
    fields.ReadString("AttacheeNode", m_attacheeNode, sizeof(m_attacheeNode));
    m_effectAsset = fields.ReadAssetReference("FXAsset");
    fields.ReadString("FXAttachNode", m_effectAttachNode, sizeof(m_effectAttachNode));
    fields.ReadInt("LevelRequirement", m_levelRequirement, 0);
    fields.ReadBool("EnabledForAllClasses", m_enabledForAllClasses, 0);
    for (int32_t i = 0; i < ClassCount; ++i)
        fields.ReadBool(ClassKeys[i], m_enabledForClass[i], 0);
}

void ArmorEntityData::Reset()
{
    ArmamentEntityData::Reset();
    for (float& resistance : m_resistances)
        resistance = 0.0f;
}

void ArmorEntityData::Read(DataReader& reader)
{
    ArmamentEntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    // The two parts are looked up separately, so armor resistances are still read when the
    // armament part is absent.
    if (!part.Found())
        return;
    FieldReader fields(reader);
    for (int32_t i = 0; i < DamageTypeCount; ++i)
        fields.ReadFloat(DamageTypeNames[i], m_resistances[i], 0.0f);
}

VR_ENTITY_CLASS(ArmamentEntity, ArmamentEntityData, ArmamentEntityData::TypeName, Engine, &SetUpArmamentChannel,
                AnimatedModelEntity, ModelEntity)

const ChannelDefinition* ArmamentEntity::GetChannelDefinition() const
{
    return ArmamentEntityChannel::Instance();
}

void ArmamentEntity::Initialize(const EntityData& data)
{
    AnimatedModelEntity::Initialize(data);
    // A record of another type leaves m_armament as it was; the entity is still initialized and
    // still ticks.
    if (const auto* record = dynamic_cast<const ArmamentEntityData*>(&data)) {
        // The armament part only: the base record's growable parts stay with the scene's record.
        StringCopy(m_armament.m_displayName, record->m_displayName, sizeof(m_armament.m_displayName));
        m_armament.m_enabledIcon = record->m_enabledIcon;
        m_armament.m_disabledIcon = record->m_disabledIcon;
        StringCopy(m_armament.m_attachmentNode, record->m_attachmentNode, sizeof(m_armament.m_attachmentNode));
        StringCopy(m_armament.m_attacheeNode, record->m_attacheeNode, sizeof(m_armament.m_attacheeNode));
        m_armament.m_effectAsset = record->m_effectAsset;
        StringCopy(m_armament.m_effectAttachNode, record->m_effectAttachNode, sizeof(m_armament.m_effectAttachNode));
        m_armament.m_levelRequirement = record->m_levelRequirement;
        m_armament.m_enabledForAllClasses = record->m_enabledForAllClasses;
        for (int32_t i = 0; i < ArmamentEntityData::ClassCount; ++i)
            m_armament.m_enabledForClass[i] = record->m_enabledForClass[i];
    }
    SetFlag(FlagTicks, true);
}

void ArmamentEntity::Tick(float dt)
{
    TickAnimationInView(*this, dt);
}

void ArmamentEntity::ApplyWorldMatrix()
{
    if (m_renderInstance != nullptr)
        m_renderInstance->SetWorldMatrix(m_proposedWorldMatrix);
}

// Picking an item up disables its entity, and OnDrop reverses that. A null handle, or one whose
// entity is gone, is ignored.
void ArmamentEntity::OnPickup(EntityHandle* handle)
{
    QueueAndEnable(handle, "OnPickup", false);
}

void ArmamentEntity::OnDrop(EntityHandle* handle)
{
    QueueAndEnable(handle, "OnDrop", true);
}

VR_ENTITY_CLASS(ArmorEntity, ArmorEntityData, ArmorEntityData::TypeName, Engine, &SetUpArmorChannel, ArmamentEntity,
                AnimatedModelEntity, ModelEntity)

const ChannelDefinition* ArmorEntity::GetChannelDefinition() const
{
    return ArmorEntityChannel::Instance();
}

void ArmorEntity::Initialize(const EntityData& data)
{
    ArmamentEntity::Initialize(data);
    // A plain armament record passes the base class's cast but not this one, so the resistances
    // then stay unchanged.
    if (const auto* record = dynamic_cast<const ArmorEntityData*>(&data))
        for (int32_t i = 0; i < ArmorEntityData::DamageTypeCount; ++i)
            m_armor.m_resistances[i] = record->m_resistances[i];
}

void ArmorEntity::Tick(float dt)
{
    // Out of view, the whole armament tick is skipped, and the dt of those frames is not saved up
    // for later.
    if (IsInCurrentView(*this))
        ArmamentEntity::Tick(dt);
}

// Gives the drawn model and the physics body the same proposed matrix, so they stay together.
// Either may be absent without stopping the other's update.
void ArmorEntity::SnapRigidBodyToMatrix()
{
    if (m_renderInstance != nullptr)
        m_renderInstance->SetWorldMatrix(m_proposedWorldMatrix);
    if (m_physicsComponent != nullptr)
        m_physicsComponent->SetWorldMatrix(m_proposedWorldMatrix);
}
