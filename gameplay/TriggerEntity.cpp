/*
 * Turns bodies moving through volumes into script events, for plain triggers, mission triggers and
 * two-sided gates. Data records are read first, Initialize builds a phantom from them, and Tick
 * keeps it updated; the phantom then calls static callbacks with entity handles. Those callbacks
 * resolve the handles, apply the player type filter and queue an event on the entity's channel. A
 * gate adds one step: it works out which side of its plane the body is on and calls the matching
 * entry of a callback table in m_gate.
 */
#include "gameplay/TriggerEntity.h"

#include "anim/ModelEntity.h"
#include "characters/CharacterEntity.h"
#include "characters/Player.h"
#include "characters/cameras/CameraBehaviorEntity.h"
#include "core/FieldReader.h"
#include "core/StringUtil.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/StaticConfig.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventChannel.h"
#include "render/OverlayCollisionDebugCommands.h"
#include "script/ScriptCamera.h"

#include <cstring>

namespace {

bool RenderTriggerHelpers()
{
    // The registry entry is looked up once and kept, even if the lookup found nothing, while its
    // value is read on each call.
    static const RegistryHandle* s_switch = StaticConfig::Find("Entity\\Trigger", "RenderHelpers");
    return s_switch != nullptr && s_switch->GetBool();
}

// Callbacks carry handles and not entities, so callers must test the result for null before using
// it.
Entity* TriggerEntityEntityOf(EntityHandle* handle)
{
    return handle != nullptr ? handle->GetEntity() : nullptr;
}

bool IsCharacter(const Entity& entity)
{
    return entity.IsA(CharacterEntity::TypeDescriptor());
}

void SetUpTriggerChannel()
{
    TriggerEntityChannel::Instance();
}

void SetUpGateChannel()
{
    GateEntityChannel::Instance();
}

} // namespace

// Null and unknown texts give None, which lets every character through. The comparison is
// case-sensitive, so "human" does not select Human.
int32_t PlayerTypeFilter::FromText(const char* text)
{
    if (text == nullptr)
        return None;
    if (std::strcmp(text, "Human") == 0)
        return Human;
    if (std::strcmp(text, "AI") == 0)
        return AI;
    if (std::strcmp(text, "ModelEntity") == 0)
        return Models;
    return None;
}

// The result is compared directly with the filter, so Human and AI must keep the same numbers as
// the matching Player kinds. A character without a player, or an entity that is no character,
// gives KindNone.
int32_t PlayerTypeFilter::PlayerTypeOf(const Entity& character)
{
    const auto* entity = dynamic_cast<const CharacterEntity*>(&character);
    const Player* player = entity != nullptr ? entity->GetPlayer() : nullptr;
    return player != nullptr ? player->GetBaseKind() : Player::KindNone;
}

void TriggerEntityData::Reset()
{
    *this = TriggerEntityData();
}

void TriggerEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    // The base fields are read before the part named by TypeName is looked for. If there is no
    // such part, this method leaves the volume and the filter as they were.
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    fields.ReadVolumeField("Volume", m_volume);
    m_playerTypeFilter = PlayerTypeFilter::FromText(fields.ReadEnum("PlayerTypeFilter", nullptr));
}

void MissionTriggerEntityData::Reset()
{
    *this = MissionTriggerEntityData();
}

void MissionTriggerEntityData::Read(DataReader& reader)
{
    TriggerEntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    fields.ReadUInt("MissionId", m_missionId, 0);
    uint32_t hub = 0;
    uint32_t devMission = 0;
    fields.ReadBool("Hub", hub, 0);
    fields.ReadBool("DevMission", devMission, 0);
    // The two flags are packed into the id as extra bits, so id 7 with Hub set is stored as 7 |
    // HubFlag. This must follow ReadUInt, which writes the whole field, and code that wants the
    // bare id must mask the flags off.
    if (hub != 0)
        m_missionId |= HubFlag;
    if (devMission != 0)
        m_missionId |= DevMissionFlag;
    fields.ReadString("Name", m_name, sizeof(m_name));
}

void TriggerGateEntityData::Reset()
{
    *this = TriggerGateEntityData();
}

void TriggerGateEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    fields.ReadTriggerGate(m_gate);
    const int32_t filter = PlayerTypeFilter::FromText(fields.ReadEnum("PlayerTypeFilter", nullptr));
    // A gate raises events for characters alone, so a filter for models would have no use here. It
    // becomes None, which admits every character.
    m_playerTypeFilter = filter == PlayerTypeFilter::Models ? PlayerTypeFilter::None : filter;
}

const ChannelDefinition* GateEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        auto* definition = new ChannelDefinition("GateEntityChannel", EntityChannel::Instance());
        if (EventChannel* channel = definition->GetChannel()) {
            // These names must match the texts passed to RaiseForCharacter by the four side
            // callbacks.
            for (const char* name : {"EnteredA", "ExitedA", "EnteredB", "ExitedB"})
                channel->AddEvent(name);
        }
        return definition;
    });
}

VR_ENTITY_CLASS(TriggerEntity, TriggerEntityData, TriggerEntityData::TypeName, Engine, &SetUpTriggerChannel)

void TriggerEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    // The volume is updated from Tick, so the entity has to ask for ticks.
    SetFlag(FlagTicks, true);
    // A record of another type is accepted: the volume and filter then come from a default
    // TriggerEntityData, while the placement still comes from the given data.
    const auto* record = dynamic_cast<const TriggerEntityData*>(&data);
    const TriggerEntityData empty;
    const TriggerEntityData& trigger = record != nullptr ? *record : empty;
    CreateVolume(trigger.m_volume, data.m_worldMatrix, &TriggerEntity::OnEntered, &TriggerEntity::OnExited);
    m_playerTypeFilter = trigger.m_playerTypeFilter;
}

void TriggerEntity::Tick(float dt)
{
    (void)dt;
    UpdateVolume(RenderTriggerHelpers());
}

const ChannelDefinition* TriggerEntity::GetChannelDefinition() const
{
    return TriggerEntityChannel::Instance();
}

void TriggerEntity::SetProposedWorldMatrix(const Matrix& matrix)
{
    m_proposedWorldMatrix = matrix;
    // The phantom has its own transform, so it must be moved along with the entity or overlaps
    // would be found at the old place.
    m_phantom.SetTransform(matrix);
}

// Applies three rules in order. A character passes if the filter is None or equals its player
// kind; a model entity passes only under the Models filter; a camera behaviour passes on entry
// whatever the filter. With the filter Human, an AI character and a model are both refused. Other
// entities never pass.
bool TriggerEntity::Admits(const Entity& entity, bool entering) const
{
    if (IsCharacter(entity))
        return m_playerTypeFilter == PlayerTypeFilter::None ||
            m_playerTypeFilter == PlayerTypeFilter::PlayerTypeOf(entity);
    if (entity.IsA(ModelEntity::TypeDescriptor()))
        return m_playerTypeFilter == PlayerTypeFilter::Models;
    // Camera behaviours are reported entering, never leaving.
    return entering && entity.IsA(CameraBehaviorEntity::TypeDescriptor());
}

// Runs as a plain callback, so the trigger arrives as a handle in the last argument. If either
// handle no longer leads to an entity, nothing is queued. The event carries the trigger's handle
// first and the entering entity's second.
void TriggerEntity::OnEntered(TriggerPhantom& phantom, EntityHandle* entity, void* trigger)
{
    (void)phantom;
    auto* self = static_cast<TriggerEntity*>(TriggerEntityEntityOf(static_cast<EntityHandle*>(trigger)));
    const Entity* entering = TriggerEntityEntityOf(entity);
    if (self != nullptr && entering != nullptr && self->Admits(*entering, true))
        TriggerPhantom::QueueHandles(self->GetChannel(), "Entered", self->GetOwnHandle(), entity);
}

void TriggerEntity::OnExited(TriggerPhantom& phantom, EntityHandle* entity, void* trigger)
{
    (void)phantom;
    auto* self = static_cast<TriggerEntity*>(TriggerEntityEntityOf(static_cast<EntityHandle*>(trigger)));
    const Entity* leaving = TriggerEntityEntityOf(entity);
    if (self != nullptr && leaving != nullptr && self->Admits(*leaving, false))
        TriggerPhantom::QueueHandles(self->GetChannel(), "Exited", self->GetOwnHandle(), entity);
}

VR_ENTITY_CLASS(MissionTriggerEntity, MissionTriggerEntityData, MissionTriggerEntityData::TypeName, Engine,
                &SetUpTriggerChannel, TriggerEntity)

void MissionTriggerEntity::Initialize(const EntityData& data)
{
    TriggerEntity::Initialize(data);
    // With a record of another type the id and name are not touched, but the trigger itself is
    // still set up by the base class.
    if (const auto* record = dynamic_cast<const MissionTriggerEntityData*>(&data)) {
        m_missionId = record->m_missionId;
        StringCopy(m_name, record->m_name, sizeof(m_name));
    }
    // Replaces the callback that the base Initialize has just set, so this must come after it.
    // Entering a mission trigger therefore queues no "Entered" event.
    m_phantom.SetEnteredCallback(&MissionTriggerEntity::OnEnteredNothing);
}

void MissionTriggerEntity::OnEnteredNothing(TriggerPhantom& phantom, EntityHandle* entity, void* trigger)
{
    (void)phantom;
    (void)entity;
    (void)trigger;
}

VR_ENTITY_CLASS(TriggerGateEntity, TriggerGateEntityData, TriggerGateEntityData::TypeName, Engine, &SetUpGateChannel)

void TriggerGateEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    SetFlag(FlagTicks, true);
    const auto* record = dynamic_cast<const TriggerGateEntityData*>(&data);
    const TriggerGateEntityData empty;
    const TriggerGateEntityData& gate = record != nullptr ? *record : empty;
    PlaceAt(data.m_worldMatrix);

    // The gate's own matrix is relative to the entity, so it is combined with the entity's world
    // matrix to give the plane that OnSideA tests against.
    Matrix::Multiply(m_gate.m_gateWorld, gate.m_gate.m_matrix, data.m_worldMatrix);
    m_gate.m_owner = GetOwnHandle();
    m_gate.m_orientation = gate.m_gate.m_volumeA.m_matrix;
    // Drops volume A's offset and keeps the rest of its matrix, so the joined volume sits at the
    // gate's position and not at the middle of half A.
    m_gate.m_orientation.SetTranslationFromVector(Vector(0.0f, 0.0f, 0.0f, 1.0f));
    // One volume spans both halves: along y for a cylinder, along z for the other shapes.
    Volume volume = gate.m_gate.m_volumeA.m_volume;
    const Vector& b = gate.m_gate.m_volumeB.m_volume.m_dimensions;
    // Shape and the remaining dimensions come from volume A alone. Two boxes with z of 2 and 3
    // become one with z of 5; for cylinders the same sum is made in y.
    if (volume.m_shape == ShapeCylinder)
        volume.m_dimensions.y += b.y;
    else
        volume.m_dimensions.z += b.z;
    Matrix placed;
    Matrix::Multiply(placed, m_gate.m_orientation, m_gate.m_gateWorld);
    m_gate.m_phantom.Create(volume, placed, nullptr);
    // Two kinds of user data are in play: the phantom's callbacks get a pointer to m_gate, while
    // the four side callbacks get this entity's handle from m_sideUserData. Mixing them up would
    // break the casts in the callbacks.
    m_gate.m_phantom.SetCallbacks(&TriggerGateEntity::OnSideEntered, &TriggerGateEntity::OnSideExited, &m_gate);
    m_gate.m_sideUserData = GetOwnHandle();
    m_gate.m_enteredA = &TriggerGateEntity::OnEnteredA;
    m_gate.m_exitedA = &TriggerGateEntity::OnExitedA;
    m_gate.m_enteredB = &TriggerGateEntity::OnEnteredB;
    m_gate.m_exitedB = &TriggerGateEntity::OnExitedB;
    m_playerTypeFilter = gate.m_playerTypeFilter;
}

int32_t TriggerGateEntity::Uninitialize()
{
    // The phantom's callbacks read m_gate, so it is removed before the table and the handles are
    // cleared.
    m_gate.m_phantom.Remove();
    m_gate.m_gateWorld = Matrix::Identity;
    m_gate.m_owner = nullptr;
    m_gate.m_sideUserData = nullptr;
    m_gate.m_enteredA = m_gate.m_exitedA = m_gate.m_enteredB = m_gate.m_exitedB = nullptr;
    return Entity::Uninitialize();
}

void TriggerGateEntity::Tick(float dt)
{
    (void)dt;
    // While scripts hold triggers locked, this method does not update the phantom.
    if (!ScriptGlobals::IsTriggerLocked())
        m_gate.m_phantom.Update();
}

const ChannelDefinition* TriggerGateEntity::GetChannelDefinition() const
{
    return GateEntityChannel::Instance();
}

void TriggerGateEntity::Enable(bool on)
{
    // The phantom has its own enabled state, which must follow the entity's.
    m_gate.m_phantom.SetEnabled(on);
    Entity::Enable(on);
}

void TriggerGateEntity::SetProposedWorldMatrix(const Matrix& matrix)
{
    m_proposedWorldMatrix = matrix;
    // OnSideA tests against m_gateWorld, so it has to move together with the phantom; otherwise
    // sides would be judged by the old plane.
    m_gate.m_gateWorld = matrix;
    Matrix placed;
    Matrix::Multiply(placed, m_gate.m_orientation, matrix);
    m_gate.m_phantom.SetTransform(placed);
}

namespace {

// Which side of the gate plane the position is on: A (true) along the look axis, the plane
// included.
bool OnSideA(const GateVolume& gate, const Vector& position)
{
    // The sign of the dot product decides. With the gate at z = 10 looking along +z, a body at z =
    // 12 gives 2 and is on side A, while one at z = 9 gives -1 and is on side B.
    const Vector look = gate.m_gateWorld.GetLook();
    const Vector offset = Vector::Subtract(position, gate.m_gateWorld.GetTranslation());
    return look.x * offset.x + look.y * offset.y + look.z * offset.z >= 0.0f;
}

} // namespace

void TriggerGateEntity::OnSideEntered(TriggerPhantom& phantom, EntityHandle* entity, void* gate)
{
    (void)phantom;
    const auto* volume = static_cast<const GateVolume*>(gate);
    const Entity* entering = TriggerEntityEntityOf(entity);
    if (entering == nullptr)
        return;
    Matrix world;
    // An entity may supply a separate matrix for trigger tests; its world position is used only
    // when there is none.
    const Matrix* current = entering->GetTriggerMatrix();
    const Vector position =
        current != nullptr ? current->GetTranslation() : entering->GetWorldMatrix(world).GetTranslation();
    const GateVolume::SideCallback side = OnSideA(*volume, position) ? volume->m_enteredA : volume->m_enteredB;
    if (side != nullptr)
        side(entity, volume->m_sideUserData);
}

// The side is judged anew from where the body leaves, so the pair of events tells the direction.
// Coming in on A and leaving on B gives "EnteredA" then "ExitedB", a passage through; "EnteredA"
// then "ExitedA" means that it turned back.
void TriggerGateEntity::OnSideExited(TriggerPhantom& phantom, EntityHandle* entity, void* gate)
{
    (void)phantom;
    const auto* volume = static_cast<const GateVolume*>(gate);
    const Entity* leaving = TriggerEntityEntityOf(entity);
    if (leaving == nullptr)
        return;
    Matrix world;
    const Vector position = leaving->GetWorldMatrix(world).GetTranslation();
    const GateVolume::SideCallback side = OnSideA(*volume, position) ? volume->m_exitedA : volume->m_exitedB;
    // Uninitialize sets the table entries to null, so an empty one is skipped.
    if (side != nullptr)
        side(entity, volume->m_sideUserData);
}

// The common end of the four side callbacks. Only characters get past the first test, and the
// filter must be None or equal to the character's kind; then the event is queued with the gate's
// handle followed by the character's.
void TriggerGateEntity::RaiseForCharacter(const char* event, EntityHandle* entity)
{
    const Entity* character = TriggerEntityEntityOf(entity);
    if (character == nullptr || !IsCharacter(*character))
        return;
    if (m_playerTypeFilter != PlayerTypeFilter::None &&
        m_playerTypeFilter != PlayerTypeFilter::PlayerTypeOf(*character))
        return;
    TriggerPhantom::QueueHandles(GetChannel(), event, GetOwnHandle(), entity);
}

// Called through the table in m_gate with the gate's handle as user data. A handle that no longer
// leads to a gate ends the call quietly, and the three callbacks below work the same way with
// their own event names.
void TriggerGateEntity::OnEnteredA(EntityHandle* entity, void* gate)
{
    if (auto* self = static_cast<TriggerGateEntity*>(TriggerEntityEntityOf(static_cast<EntityHandle*>(gate))))
        self->RaiseForCharacter("EnteredA", entity);
}

void TriggerGateEntity::OnExitedA(EntityHandle* entity, void* gate)
{
    if (auto* self = static_cast<TriggerGateEntity*>(TriggerEntityEntityOf(static_cast<EntityHandle*>(gate))))
        self->RaiseForCharacter("ExitedA", entity);
}

void TriggerGateEntity::OnEnteredB(EntityHandle* entity, void* gate)
{
    if (auto* self = static_cast<TriggerGateEntity*>(TriggerEntityEntityOf(static_cast<EntityHandle*>(gate))))
        self->RaiseForCharacter("EnteredB", entity);
}

void TriggerGateEntity::OnExitedB(EntityHandle* entity, void* gate)
{
    if (auto* self = static_cast<TriggerGateEntity*>(TriggerEntityEntityOf(static_cast<EntityHandle*>(gate))))
        self->RaiseForCharacter("ExitedB", entity);
}
