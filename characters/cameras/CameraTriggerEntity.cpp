/*
 * Builds two placed entities from level records: a trigger volume that can switch the main
 * camera's behaviour, and a region that holds alignment, blend and camera settings. A record's
 * Read fills the data, and Initialize copies it into the entity. For the trigger it also creates a
 * phantom, whose callbacks are static functions that get the entity back through their context
 * pointer. On entry two separate decisions are made: whether the camera switches, and whether the
 * filter lets an "Entered" event be queued. The region resolves its camera handle later, in
 * PostInitialize, once its other values are in place.
 */
#include "characters/cameras/CameraTriggerEntity.h"

#include "anim/ModelEntity.h"
#include "characters/cameras/CameraBehaviorEntity.h"
#include "core/FieldReader.h"
#include "core/RegistryHandle.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "engine/services/ServiceTable.h"
#include "render/RenderCommands.h"
#include "script/ScriptCamera.h"

#include <cstring>

namespace {

// Passed both to QueueEvent and to the writer in Raise, so the writer's bound matches the room
// that was reserved; change both uses together.
constexpr uint32_t RecordSize = 256;

const EntityTypeFactory* CharacterType()
{
    return EntityTypeFactory::FindCatalogued("JX.Data.Level.CharacterEntityData");
}

const EntityTypeFactory* TriggerType()
{
    return EntityTypeFactory::FindCatalogued(CameraTriggerEntityData::TriggerTypeName);
}

// The catalogue lookup may give null; the entity then counts as no character instead of being
// tested against a null type.
bool IsCharacter(const Entity& entity)
{
    const EntityTypeFactory* character = CharacterType();
    return character != nullptr && entity.IsA(character);
}

// The match is exact and case-sensitive. Null and unknown text both give 0, the filter that admits
// every character, so a misspelt "human" widens the trigger instead of closing it. The results for
// "Human" and "AI" are compared directly with PlayerKindSource::KindOf in Admits, so the two
// numberings must stay the same.
int32_t FilterFromText(const char* text)
{
    if (text == nullptr)
        return 0;
    if (std::strcmp(text, "Human") == 0)
        return 1;
    if (std::strcmp(text, "AI") == 0)
        return 2;
    if (std::strcmp(text, "ModelEntity") == 0)
        return CameraTriggerEntityData::FilterModels;
    return 0;
}

// Knows two names; null or other text gives 0. That 0 is still a behaviour index to the entry
// callback, which passes it to the main camera like any other value.
int32_t BehaviorFromText(const char* text)
{
    if (text == nullptr)
        return 0;
    if (std::strcmp(text, "Follow") == 0)
        return static_cast<int32_t>(CameraType::Follow3D);
    if (std::strcmp(text, "Region") == 0)
        return static_cast<int32_t>(CameraType::Region);
    return 0;
}

// A function-local static is constructed on the first call, so the handle does not depend on the
// order in which global objects are set up.
RegistryHandle& RenderRegionBoxes()
{
    static RegistryHandle handle("Camera", "RenderRegionBoxes", false);
    return handle;
}

// A null id skips the lookup and gives a null handle, which callers must be ready to keep.
EntityHandle* RegisteredHandle(const EntityID& id)
{
    EntityHandle* handle = nullptr;
    if (!id.IsNull())
        EntityHandleMap::Instance().Find(id, &handle);
    return handle;
}

} // namespace

// Without a source the answer is 0. A trigger filtered to "Human" then admits no character, and
// the entry callback, which needs LocalHuman (1), does not switch the camera.
int32_t PlayerKindSource::KindOf(const Entity& character)
{
    const PlayerKindSource* source = ServicesOf<ServiceTable>().m_playerKinds;
    return source != nullptr ? source->GetPlayerKind(character) : 0;
}

// Assigning a fresh record makes the member initialisers in the class the one place where the
// reset values are set, inherited members included.
void CameraTriggerEntityData::Reset()
{
    *this = CameraTriggerEntityData();
}

// Reads two parts of one record. A missing trigger part does not stop the camera part from being
// read, and a missing camera part leaves those members as they were. The inner braces matter: they
// destroy the first part object before the second is opened on the same reader.
void CameraTriggerEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    {
        EntityDataPart trigger(reader, TriggerTypeName);
        if (trigger.Found()) {
            FieldReader fields(reader);
            fields.ReadVolumeField("Volume", m_volume);
            m_playerTypeFilter = FilterFromText(fields.ReadEnum("PlayerTypeFilter", nullptr));
        }
    }
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    m_transitionToBehavior = BehaviorFromText(fields.ReadEnum("TransitionToBehavior", nullptr));
    fields.ReadGuid("StartingRegion", m_startingRegion);
    fields.ReadInt("BlendType", m_blendType, 0);
    fields.ReadFloat("BlendRate", m_blendRate, 0.3f);
    fields.ReadBool("ResetToDefault", m_resetToDefault, 0);
}

VR_ENTITY_DESCRIPTOR(CameraTriggerEntity, CameraTriggerEntityData, CameraTriggerEntityData::TypeName, Engine, nullptr)
VR_ENTITY_DATA_RECORD(CameraTriggerEntity, CameraTriggerEntityData)

const EntityTypeFactory* CameraTriggerEntity::GetType() const
{
    return TypeDescriptor();
}

// Answers for two types, its own and the general trigger type. The null test is needed because
// TriggerType() can itself be null: without it, a null argument would match a trigger type that
// was not found.
bool CameraTriggerEntity::IsA(const EntityTypeFactory* type) const
{
    return type == TypeDescriptor() || (type != nullptr && type == TriggerType());
}

CameraTriggerEntity::CameraTriggerEntity() = default;

CameraTriggerEntity::~CameraTriggerEntity() = default;

const ChannelDefinition* CameraTriggerEntity::GetChannelDefinition() const
{
    return TriggerEntityChannel::Instance();
}

void CameraTriggerEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    SetFlag(FlagTicks, true);
    const auto& record = static_cast<const CameraTriggerEntityData&>(data);
    PlaceAt(record.m_worldMatrix);
    m_playerTypeFilter = record.m_playerTypeFilter;
    // Comes after PlaceAt because the phantom is created at m_worldMatrix.
    m_phantom.Create(record.m_volume, m_worldMatrix, GetOwnHandle());
    // Passes this as the context that both static callbacks cast back to CameraTriggerEntity.
    m_phantom.SetCallbacks(&CameraTriggerEntity::OnCameraTriggerEntered, &CameraTriggerEntity::OnTriggerExited, this);
    m_behaviorIndex = record.m_transitionToBehavior;
    m_startingRegion = record.m_startingRegion;
    m_blendType = record.m_blendType;
    m_blendRate = record.m_blendRate;
    m_resetToDefault = record.m_resetToDefault != 0 ? 1 : 0;
}

// The phantom was given this entity's handle and address, so it is removed before the base class
// takes the entity down.
int32_t CameraTriggerEntity::Uninitialize()
{
    m_phantom.Remove();
    return Entity::Uninitialize();
}

void CameraTriggerEntity::Tick(float dt)
{
    (void)dt;
    if (!ScriptGlobals::IsTriggerLocked())
        m_phantom.Update();
}

void CameraTriggerEntity::Enable(bool on)
{
    m_phantom.SetEnabled(on);
    Entity::Enable(on);
}

// Leaves m_worldMatrix alone, so the phantom can already stand at the proposed placement while the
// entity still has its former one.
void CameraTriggerEntity::SetProposedWorldMatrix(const Matrix& matrix)
{
    m_proposedWorldMatrix = matrix;
    m_phantom.SetTransform(matrix);
}

// Characters are tested first, so one that is also a model is judged by its player kind. With
// filter 2, a character of kind 2 passes and one of kind 1 does not; filter 6 lets models through
// and matches none of the kinds 0 to 5. A camera behaviour entity passes on entry whatever the
// filter, but not on exit.
bool CameraTriggerEntity::Admits(const Entity& entity, bool entering) const
{
    if (IsCharacter(entity))
        return m_playerTypeFilter == 0 || m_playerTypeFilter == PlayerKindSource::KindOf(entity);
    if (entity.IsA(ModelEntity::TypeDescriptor()))
        return m_playerTypeFilter == CameraTriggerEntityData::FilterModels;
    return entering && entity.IsA(CameraBehaviorEntity::TypeDescriptor());
}

// Does nothing without a channel or when no record can be queued. The trigger's handle is packed
// before the entity's, and subscribers have to unpack them in that order. The commit comes last,
// when both arguments are written.
void CameraTriggerEntity::Raise(const char* event, EntityHandle* entity)
{
    if (m_channel == nullptr)
        return;
    void* record = m_channel->QueueEvent(event, RecordSize);
    if (record == nullptr)
        return;
    EventArgsWriter writer(record, RecordSize);
    EventArgs::PackPointer(writer, GetOwnHandle());
    EventArgs::PackPointer(writer, entity);
    EventSystem::Instance().CommitQueuedEvent();
}

// The camera switch does not consult the filter: a trigger filtered to "AI" still switches for the
// local human, yet raises no "Entered" for him. If the wanted behaviour is already current,
// neither the blend settings nor the script's last trigger behaviour are touched.
void CameraTriggerEntity::OnCameraTriggerEntered(TriggerPhantom& phantom, EntityHandle* entity, void* trigger)
{
    (void)phantom;
    auto* self = static_cast<CameraTriggerEntity*>(trigger);
    Entity* entering = entity != nullptr ? entity->GetEntity() : nullptr;
    if (entering == nullptr)
        return;
    CameraBehaviorEntity* manager = CameraBehaviorEntity::GetMainCamera();
    if (manager != nullptr && IsCharacter(*entering) &&
        PlayerKindSource::KindOf(*entering) == PlayerKindSource::LocalHuman &&
        self->m_behaviorIndex != manager->GetCurrentBehavior()) {
        manager->SetCurrentBehavior(self->m_behaviorIndex, self->m_resetToDefault != 0,
                                    static_cast<CameraBlendType>(self->m_blendType), self->m_blendRate);
        ScriptGlobals::SetLastCameraTriggerBehavior(self->m_behaviorIndex);
    }
    if (self->Admits(*entering, true))
        self->Raise("Entered", entity);
}

// Leaving raises the event and nothing more; the behaviour set on entry stays in force.
void CameraTriggerEntity::OnTriggerExited(TriggerPhantom& phantom, EntityHandle* entity, void* trigger)
{
    (void)phantom;
    auto* self = static_cast<CameraTriggerEntity*>(trigger);
    Entity* leaving = entity != nullptr ? entity->GetEntity() : nullptr;
    if (leaving != nullptr && self->Admits(*leaving, false))
        self->Raise("Exited", entity);
}

void CameraRegionEntityData::Reset()
{
    *this = CameraRegionEntityData();
}

void CameraRegionEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    fields.ReadInt("PrimaryAlignment", m_primaryAlignment, 0);
    fields.ReadInt("SecondaryAlignment", m_secondaryAlignment, 1);
    fields.ReadVolumeField("Volume", m_volume);
    fields.ReadInt("BlendType", m_blendType, 0);
    fields.ReadFloat("BlendRate", m_blendRate, 0.3f);
    fields.ReadBool("KeepOldCameraMatrix", m_keepOldCameraMatrix, 1);
    fields.ReadGuid("Camera", m_camera);
}

VR_ENTITY_CLASS(CameraRegionEntity, CameraRegionEntityData, CameraRegionEntityData::TypeName, Engine, nullptr)

void CameraRegionEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    SetFlag(FlagTicks, true);
    const auto& record = static_cast<const CameraRegionEntityData&>(data);
    // GetCamera returns null from here until PostInitialize has looked the id up.
    m_camera = nullptr;
    PlaceAt(record.m_worldMatrix);
    m_primaryAlignment = record.m_primaryAlignment;
    m_secondaryAlignment = record.m_secondaryAlignment;
    m_dimensions = record.m_volume.m_dimensions;
    m_blendType = record.m_blendType;
    m_blendRate = record.m_blendRate;
    m_keepOldCameraMatrix = record.m_keepOldCameraMatrix != 0 ? 1 : 0;
}

// With null data the camera handle stays null, as Initialize left it.
void CameraRegionEntity::PostInitialize(const EntityData* data)
{
    Entity::PostInitialize(data);
    if (data != nullptr)
        m_camera = RegisteredHandle(static_cast<const CameraRegionEntityData*>(data)->m_camera);
}

void CameraRegionEntity::DrawVolume() const
{
    // The same colour as Color: 252, 162 and 0 are its bytes FC, A2 and 00, with the alpha 255 as
    // the leading FF.
    RenderCommands::SetColor(252, 162, 0, 255);
    // Half of each dimension is passed, so a box 10 wide reaches 5 to either side of the entity's
    // origin; the world matrix then places it.
    RenderCommands::DrawWireBox(Vector::ZeroVector, Vector::Scale(m_dimensions, 0.5f), m_worldMatrix);
}

// The remainder by 3 picks the axis (0 x, 1 z, 2 y), and 3 to 5 flip its sign. The point lies a
// quarter of the dimension from the centre, against the axis, in the region's local space. With a
// z dimension of 8, half is 4: alignment 1 gives z = -2 and alignment 4 gives z = 2. Values
// outside 0 to 5 give the zero vector, including negative ones, whose remainder may have reached
// the default case.
Vector CameraRegionEntity::GetAlignmentPoint() const
{
    Vector axis = Vector::ZeroVector;
    float half = 0.0f;
    switch (m_primaryAlignment % 3) {
    case 0:
        axis.x = 1.0f;
        half = m_dimensions.x * 0.5f;
        break;
    case 1:
        axis.z = 1.0f;
        half = m_dimensions.z * 0.5f;
        break;
    default:
        axis.y = 1.0f;
        half = m_dimensions.y * 0.5f;
        break;
    }
    if (m_primaryAlignment >= 3 && m_primaryAlignment <= 5)
        axis = Vector::Negate(axis);
    else if (m_primaryAlignment < 0 || m_primaryAlignment > 5)
        return Vector::ZeroVector;
    return Vector::Subtract(Vector::ZeroVector, Vector::Scale(axis, half * 0.5f));
}

void CameraRegionEntity::Tick(float dt)
{
    (void)dt;
    // The setting is read on each tick, so turning it on or off takes effect without recreating
    // the region.
    if (!RenderRegionBoxes().GetBool())
        return;
    DrawVolume();
    GetAlignmentPoint();
    RenderCommands::SetColor(252, 162, 0, 255);
}
