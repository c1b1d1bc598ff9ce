/*
 * Runs three kinds of scene entity: a path with control points in local and world space, an entity
 * that makes others follow a source, and one that plays a particle effect. Their records are read
 * from data first, and the entities then copy what they need at Initialize or PostInitialize.
 * Class registration hands over a function that builds the event channel, whose static handlers
 * turn a handle back into the object. Attach entities push matrices into their followers and
 * commit them in the same tick. Emitters know their effect by number and look it up again at each
 * use.
 */
#include "gameplay/PathAttachEmitterEntities.h"

#include "anim/AnimatedModelEntity.h"
#include "anim/ModelEntity.h"
#include "characters/CharacterEntity.h"
#include "characters/cameras/CameraRecordReading.h"
#include "core/FieldReader.h"
#include "core/HeapScope.h"
#include "core/RegistryHandle.h"
#include "core/StringUtil.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/StaticConfig.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventChannel.h"
#include "engine/scene/SceneManager.h"
#include "render/Effect.h"
#include "render/EffectList.h"
#include "render/OverlayCollisionDebugCommands.h"
#include "render/ParticleEffect.h"

#include <cmath>
#include <cstring>

namespace {

constexpr const char* SplineType = "JX.Data.Common.Spline";
// Compared with a squared length, which avoids a square root: 0.01 stands for a distance of 0.1.
constexpr float PointAtNearSquared = 0.01f;
// Compared with the y of a unit direction; 0.975 is the cosine of about 13 degrees from straight
// up.
constexpr float StraightUp = 0.975f;

bool RenderPathHelpers()
{
    // The lookup runs once and its result is kept, even a null one, while the switch's value is
    // read at every call. Turning the switch takes effect at once, but a switch created after the
    // first call is not noticed.
    static const RegistryHandle* s_switch = StaticConfig::Find("Entity\\AI Path", "RenderHelpers");
    return s_switch != nullptr && s_switch->GetBool();
}

Entity* EntityOf(EntityHandle* handle)
{
    return handle != nullptr ? handle->GetEntity() : nullptr;
}

// The emitters between their Initialize and Uninitialize.
Array<ParticleEmitterEntity*>& Emitters()
{
    // The list is never deleted, so an emitter destroyed while the program exits can still take
    // itself out.
    static Array<ParticleEmitterEntity*>* s_list = [] {
        auto* list = new Array<ParticleEmitterEntity*>();
        list->Init(ParticleEmitterEntity::ListCapacity, ParticleEmitterEntity::ListGrowBy);
        return list;
    }();
    return *s_list;
}

void ForgetEmitter(ParticleEmitterEntity* emitter)
{
    // The last emitter fills the gap, which avoids shifting the rest: removing A from A, B, C
    // leaves C, B. An index therefore does not keep naming the same emitter once another one
    // leaves.
    Array<ParticleEmitterEntity*>& list = Emitters();
    const int32_t index = list.FindFrom(0, emitter);
    if (index < 0)
        return;
    list[index] = list[list.GetSize() - 1];
    list.RemoveAt(list.GetSize() - 1);
}

// The three set-up functions adapt Instance to the signature that class registration takes. The
// result is dropped, as the call is made to get the channel definition built.
void SetUpPathChannel()
{
    AIPathEntityChannel::Instance();
}

void SetUpAttachChannel()
{
    AttachEntityChannel::Instance();
}

void SetUpEmitterChannel()
{
    EmitterEntityChannel::Instance();
}

Matrix WithTranslation(const Matrix& matrix, const Vector& translation)
{
    Matrix out = matrix;
    out.SetTranslationFromVector(translation);
    return out;
}

} // namespace

const ChannelDefinition* AIPathEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        // Asking for the parent definition here makes it exist before the child that hangs under
        // it.
        return new ChannelDefinition("AIPathEntityChannel", EntityChannel::Instance());
    });
}

const ChannelDefinition* AttachEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        auto* definition = new ChannelDefinition("AttachEntityChannel", EntityChannel::Instance());
        if (EventChannel* channel = definition->GetChannel()) {
            channel->AddEvent("SetSource");
            channel->Subscribe("SetSource", &AttachEntity::OnSetSource);
        }
        return definition;
    });
}

const ChannelDefinition* EmitterEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        auto* definition = new ChannelDefinition("EmitterEntityChannel", EntityChannel::Instance());
        if (EventChannel* channel = definition->GetChannel()) {
            for (const char* name : {"Start", "Stop", "TurnOff", "Deactivate_TurnOff", "Started", "Stopped"})
                channel->AddEvent(name);
            channel->Subscribe("Start", &ParticleEmitterEntity::OnStart);
            channel->Subscribe("Stop", &ParticleEmitterEntity::OnStop);
        }
        return definition;
    });
}

// AI paths.

void AIPathEntityData::Reset()
{
    EntityData::Reset();
    m_path.Resize(0);
    m_editorColor = 0;
    m_deviateDistance = m_tetherDistance = m_engageDistance = m_engageTimer = m_nodeTolerance = 0.0f;
    m_nodeRadius = 0.0f;
}

void AIPathEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    // A record without this part keeps the values that construction or Reset gave it.
    if (!part.Found())
        return;
    FieldReader fields(reader);
    ReadChildObject(fields, "Path", SplineType, [&] { fields.ReadBoundingVolume(m_path); });
    fields.ReadColorPacked("EditorColor", m_editorColor);
    fields.ReadFloat("DeviateDistance", m_deviateDistance, 0.0f);
    fields.ReadFloat("TetherDistance", m_tetherDistance, 0.0f);
    fields.ReadFloat("EngageDistance", m_engageDistance, 0.0f);
    fields.ReadFloat("EngageTimer", m_engageTimer, 0.0f);
    fields.ReadFloat("NodeTolerance", m_nodeTolerance, 0.0f);
    fields.ReadFloat("NodeRadius", m_nodeRadius, 0.0f);
}

VR_ENTITY_CLASS(AIPathEntity, AIPathEntityData, AIPathEntityData::TypeName, Engine, &SetUpPathChannel)

const ChannelDefinition* AIPathEntity::GetChannelDefinition() const
{
    return AIPathEntityChannel::Instance();
}

void AIPathEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    // Both matrices start equal, so a commit before the first move leaves the path in place. They
    // must be set before RebuildWorldPath, which transforms by the world matrix.
    m_worldMatrix = m_proposedWorldMatrix = data.m_worldMatrix;
    m_transformChanged = false;
    const auto* record = dynamic_cast<const AIPathEntityData*>(&data);
    // A record of another type is replaced by a default one, giving a path with no points and zero
    // distances instead of values left from earlier use.
    const AIPathEntityData empty;
    const AIPathEntityData& path = record != nullptr ? *record : empty;
    m_localPath.Assign(path.m_path);
    RebuildWorldPath();
    m_deviateDistance = path.m_deviateDistance;
    m_tetherDistance = path.m_tetherDistance;
    m_engageDistance = path.m_engageDistance;
    m_engageTimer = path.m_engageTimer;
    m_nodeTolerance = path.m_nodeTolerance;
    // A radius below the least (or not a number at all) gives the least.
    m_nodeRadius = std::isfinite(path.m_nodeRadius) && path.m_nodeRadius > AIPathEntityData::MinNodeRadius
        ? path.m_nodeRadius
        : AIPathEntityData::MinNodeRadius;
    m_editorColor = path.m_editorColor;
    SetFlag(FlagTicks, true);
}

void AIPathEntity::RebuildWorldPath()
{
    // Starting again from the local points keeps rounding errors from adding up over many moves.
    m_worldPath.Assign(m_localPath);
    m_worldPath.Transform(m_worldMatrix);
}

// The world matrix and world path stay as they were until PostTickPhysics. The new matrix is not
// compared with the old, so setting an equal one also costs a rebuild.
void AIPathEntity::SetProposedWorldMatrix(const Matrix& matrix)
{
    m_proposedWorldMatrix = matrix;
    m_transformChanged = true;
}

void AIPathEntity::PostTickPhysics()
{
    m_worldMatrix = m_proposedWorldMatrix;
    if (m_transformChanged)
        RebuildWorldPath();
    m_transformChanged = false;
}

void AIPathEntity::Tick(float dt)
{
    (void)dt;
    if (RenderPathHelpers())
        OverlayCollisionDebugCommands::Instance().SetColor(m_editorColor);
}

// Attach entities.

AttachEntityData::AttachEntityData()
{
    m_attached.Init(IdCapacity);
}

void AttachEntityData::Reset()
{
    EntityData::Reset();
    m_attachType = AttachEntity::FullTransform;
    m_attached.Clear();
    m_source = EntityID();
    std::memset(m_boneName, 0, sizeof(m_boneName));
}

void AttachEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    m_attachType = AttachEntity::AttachTypeFromText(fields.ReadEnum("AttachType", nullptr));
    fields.ReadEntityIDList("AttachedEntities", m_attached);
    fields.ReadGuid("SourceEntity", m_source);
    // A cut bone name would name another bone: a name too long is not kept at all.
    const char* bone = fields.GetString("BoneName", "");
    // The terminator needs a byte of the 64, so 63 characters are the longest name kept.
    StringCopy(m_boneName, std::strlen(bone) < sizeof(m_boneName) ? bone : "", sizeof(m_boneName));
}

int32_t AttachEntity::AttachTypeFromText(const char* text)
{
    if (text != nullptr && std::strcmp(text, "PositionOnly") == 0)
        return PositionOnly;
    if (text != nullptr && std::strcmp(text, "PointAt") == 0)
        return PointAt;
    return FullTransform;
}

VR_ENTITY_CLASS(AttachEntity, AttachEntityData, AttachEntityData::TypeName, Engine, &SetUpAttachChannel)

AttachEntity::~AttachEntity()
{
    Free();
}

const ChannelDefinition* AttachEntity::GetChannelDefinition() const
{
    return AttachEntityChannel::Instance();
}

// Called by the destructor, Uninitialize and PostInitialize, possibly several times in a row;
// clearing the bone name pointer keeps it from being deleted twice. The bone name is owned here,
// whereas the source handle is merely forgotten.
void AttachEntity::Free()
{
    m_sourceHandle = nullptr;
    m_attachedIds.Free();
    m_attachments.Free();
    delete[] m_boneName;
    m_boneName = nullptr;
}

void AttachEntity::PostInitialize(const EntityData* data)
{
    Entity::PostInitialize(data);
    SetFlag(FlagTicks, true);
    HeapScope scope("Engine");
    // Releases the lists and bone name of an earlier initialization before they are filled again.
    Free();
    const auto* record = dynamic_cast<const AttachEntityData*>(data);
    const int32_t count = record != nullptr ? record->m_attached.GetSize() : 0;
    // An empty list still asks for room for one entry.
    m_attachments.Init(count > 1 ? count : 1);
    m_attachedIds.Init(count > 1 ? count : 1);
    for (int32_t i = 0; i < count; ++i)
        m_attachedIds.Add(record->m_attached[i]);
    m_sourceId = record != nullptr ? record->m_source : EntityID();
    m_attachType = record != nullptr ? record->m_attachType : FullTransform;
    if (record != nullptr && record->m_boneName[0] != '\0') {
        const size_t length = std::strlen(record->m_boneName);
        m_boneName = new char[length + 1];
        std::memcpy(m_boneName, record->m_boneName, length + 1);
    }
    // Must come last: it uses the IDs, source, attach type and bone name set above.
    Rebuild();
}

int32_t AttachEntity::Uninitialize()
{
    Free();
    return Entity::Uninitialize();
}

// Worked out afresh at each call, so a moving bone is followed. A bone name counts only on an
// animated model or a character; any other source gives its world matrix. With no live source the
// result is the identity, and offsets are then relative to the world origin.
Matrix AttachEntity::SourceMatrix() const
{
    Entity* source = EntityOf(m_sourceHandle);
    if (source == nullptr)
        return Matrix::Identity;
    if (m_boneName != nullptr && source->IsA(AnimatedModelEntity::TypeDescriptor()))
        return static_cast<AnimatedModelEntity*>(source)->GetBoneMatrix(m_boneName, true);
    if (m_boneName != nullptr && source->IsA(CharacterEntity::TypeDescriptor()))
        return static_cast<CharacterEntity*>(source)->GetBoneMatrix(m_boneName);
    Matrix world;
    source->GetWorldMatrix(world);
    return world;
}

void AttachEntity::Rebuild()
{
    // Walking backwards matters because the last entry fills a gap. With three entries and the
    // middle one gone, entry 2 moves to place 1 and has already been checked.
    for (int32_t i = m_attachments.GetSize() - 1; i >= 0; --i) {
        if (EntityOf(m_attachments[i].m_entity) != nullptr)
            continue;
        m_attachments[i] = m_attachments[m_attachments.GetSize() - 1];
        m_attachments.RemoveAt(m_attachments.GetSize() - 1);
    }
    SceneManager& scene = SceneManager::Instance();
    if (!m_sourceId.IsNull()) {
        m_sourceHandle = scene.GetEntity(m_sourceId);
        // Leaves before any offset is taken, as there is no source matrix to measure from. Listed
        // entities not attached yet wait for a later Rebuild.
        if (m_sourceHandle == nullptr || m_sourceHandle->GetEntity() == nullptr)
            return;
        // The source must tick first, or followers would be placed from its matrix of the tick
        // before.
        scene.CreateDependency(m_sourceHandle, GetOwnHandle());
    }
    const Matrix source = SourceMatrix();
    const Matrix inverse = Matrix::InvertAffine(source);
    for (int32_t i = 0; i < m_attachedIds.GetSize(); ++i) {
        EntityHandle* handle = scene.GetEntity(m_attachedIds[i]);
        Entity* entity = EntityOf(handle);
        if (entity == nullptr)
            continue;
        bool attached = false;
        // An entity listed twice is attached once. One already attached keeps its first offset, so
        // after a change of source it takes the same relative place at the new one.
        for (int32_t k = 0; k < m_attachments.GetSize() && !attached; ++k)
            attached = m_attachments[k].m_entity == handle;
        if (attached)
            continue;
        Matrix world;
        entity->GetWorldMatrix(world);
        Attachment record;
        record.m_entity = handle;
        // In this mode Tick reads only the translation of the offset, which holds the world
        // difference between the two positions. In the other modes the offset is the entity's
        // matrix in the source's space. For pure translations, a source at x 10 and an entity at x
        // 13 give 3, and moving the source to 20 puts the entity at 23.
        if (m_attachType == PositionOnly)
            record.m_offset =
                WithTranslation(source, Vector::Subtract(world.GetTranslation(), source.GetTranslation()));
        else
            Matrix::Multiply(record.m_offset, world, inverse);
        m_attachments.Add(record);
    }
}

void AttachEntity::Tick(float dt)
{
    (void)dt;
    const Matrix source = SourceMatrix();
    for (int32_t i = 0; i < m_attachments.GetSize(); ++i) {
        Entity* entity = EntityOf(m_attachments[i].m_entity);
        // A gone entity is passed over here; its entry is removed by the next Rebuild.
        if (entity == nullptr)
            continue;
        const Matrix& offset = m_attachments[i].m_offset;
        Matrix proposed;
        entity->GetProposedWorldMatrix(proposed);
        if (m_attachType == FullTransform) {
            Matrix::Multiply(proposed, offset, source);
            entity->SetProposedWorldMatrix(proposed);
        } else if (m_attachType == PositionOnly) {
            // Starting from the entity's own proposed matrix leaves its rotation to whatever else
            // turns it.
            entity->SetProposedWorldMatrix(
                WithTranslation(proposed, Vector::Sum(offset.GetTranslation(), source.GetTranslation())));
        } else {
            Matrix camera = Matrix::Identity;
            SceneManager::Instance().GetCurrentCameraMatrix(camera);
            Matrix world;
            entity->GetWorldMatrix(world);
            Vector direction = Vector::Subtract(source.GetTranslation(), world.GetTranslation());
            // Keeps w out of the length and the axes computed below.
            direction.w = 0.0f;
            // This close to the source the direction is too short to aim by. The entity keeps its
            // proposed rotation and its current position: 0.05 away gives 0.0025 and stays, 0.5
            // away gives 0.25 and is turned.
            if (Vector::Dot(direction, direction) <= PointAtNearSquared) {
                entity->SetProposedWorldMatrix(WithTranslation(proposed, world.GetTranslation()));
            } else {
                direction = Vector::Normalize(direction);
                // Near straight up, the cross product with the y axis would almost vanish and give
                // no usable right axis. The tilted reference lies 45 degrees from up, so it stays
                // well apart from such directions: for (0, 1, 0) it gives a right axis of (1, 0,
                // 0).
                const Vector reference = direction.y < StraightUp ? Vector(0.0f, 1.0f, 0.0f, 0.0f)
                                                                  : Vector::Normalize(Vector(0.0f, 1.0f, -1.0f, 0.0f));
                // The order of the operands fixes the handedness: looking along (0, 0, 1) gives
                // right (1, 0, 0) and up (0, 1, 0). Up is derived again because the reference need
                // not be perpendicular to the direction.
                const Vector right = Vector::Normalize(Vector::Cross(reference, direction));
                const Vector up = Vector::Normalize(Vector::Cross(direction, right));
                // The camera contributes the position alone, as the axes above replace the
                // rotation of this product.
                Matrix placed;
                Matrix::Multiply(placed, offset, camera);
                entity->SetProposedWorldMatrix(Matrix(right, up, direction, placed.GetTranslation()));
            }
        }
        // Commits at once, so that the follower's world matrix already shows the new place in this
        // tick.
        entity->PostTickPhysics();
    }
}

void AttachEntity::OnSetSource(EntityHandle* attach, EntityHandle* source)
{
    Entity* entity = EntityOf(attach);
    if (entity == nullptr || !entity->IsA(TypeDescriptor()))
        return;
    auto* self = static_cast<AttachEntity*>(entity);
    Entity* target = EntityOf(source);
    // The source is kept as an ID, which Rebuild resolves to a handle and checks against the
    // scene.
    self->m_sourceId = target != nullptr ? target->GetEntityID() : EntityID();
    self->Rebuild();
}

// Particle emitters.

void ParticleEmitterEntityData::Reset()
{
    EntityData::Reset();
    m_emitterAsset = nullptr;
}

void ParticleEmitterEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    if (part.Found())
        m_emitterAsset = FieldReader(reader).ReadAssetReference("EmitterAsset");
}

VR_ENTITY_CLASS(ParticleEmitterEntity, ParticleEmitterEntityData, ParticleEmitterEntityData::TypeName, Engine,
                &SetUpEmitterChannel)

ParticleEmitterEntity::~ParticleEmitterEntity()
{
    // Covers an emitter destroyed without Uninitialize, which would otherwise leave a dangling
    // pointer in the list.
    if (m_listed)
        ForgetEmitter(this);
}

const ChannelDefinition* ParticleEmitterEntity::GetChannelDefinition() const
{
    return EmitterEntityChannel::Instance();
}

void ParticleEmitterEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    m_worldMatrix = data.m_worldMatrix;
    const auto* record = dynamic_cast<const ParticleEmitterEntityData*>(&data);
    m_emitterAsset = record != nullptr ? record->m_emitterAsset : nullptr;
    // Start and Stop both act on a nonzero number, so it is cleared before either runs. The matrix
    // and asset must be set by then too, because Start spawns from them.
    m_effect = 0;
    if (data.m_enabledAtStart != 0)
        Start();
    else
        Stop();
    if (!m_listed) {
        // The flag records whether Add succeeded, and it also keeps a second Initialize from
        // listing the emitter twice.
        m_listed = Emitters().Add(this);
    }
}

int32_t ParticleEmitterEntity::Uninitialize()
{
    Stop();
    if (m_listed) {
        ForgetEmitter(this);
        m_listed = false;
    }
    return Entity::Uninitialize();
}

void ParticleEmitterEntity::Start()
{
    // A running effect would be left without an owner, a looping one for ever.
    if (m_effect != 0)
        if (Effect* effect = EffectList::Instance().Find(m_effect))
            effect->Stop();
    m_effect = 0;
    // Without an asset the entity is still enabled below, but the number stays 0 and IsEmitterOn
    // gives false.
    if (m_emitterAsset != nullptr)
        m_effect = EffectList::Instance().Spawn(m_emitterAsset, m_worldMatrix);
    if (!IsEnabled()) {
        SetFlag(FlagEnabled, true);
        EnablePhysics(true);
        Show(true);
    }
}

void ParticleEmitterEntity::Stop()
{
    if (m_effect != 0)
        if (Effect* effect = EffectList::Instance().Find(m_effect))
            effect->Stop();
    m_effect = 0;
    if (IsEnabled()) {
        SetFlag(FlagEnabled, false);
        EnablePhysics(false);
        Show(false);
    }
}

void ParticleEmitterEntity::SetGravity(const Vector& gravity)
{
    // The cast of a null pointer is null, so a missing effect and one that is no particle effect
    // are both ignored. The gravity is not remembered: it has to be set again after each Start.
    if (auto* effect = dynamic_cast<ParticleEffect*>(m_effect != 0 ? EffectList::Instance().Find(m_effect) : nullptr))
        effect->SetGravity(gravity);
}

void ParticleEmitterEntity::SetObjectAlpha(float alpha)
{
    if (auto* effect = dynamic_cast<ParticleEffect*>(m_effect != 0 ? EffectList::Instance().Find(m_effect) : nullptr))
        effect->SetObjectAlpha(alpha);
}

void ParticleEmitterEntity::SetTrackingData(EntityHandle* entity, const char* boneName)
{
    // As with gravity and alpha, tracking belongs to the running effect and is lost when Start
    // spawns another.
    if (m_effect != 0)
        EffectList::Instance().SetTracking(m_effect, entity, boneName);
}

int32_t ParticleEmitterEntity::GetEmitterCount()
{
    return Emitters().GetSize();
}

ParticleEmitterEntity* ParticleEmitterEntity::GetEmitter(int32_t index)
{
    Array<ParticleEmitterEntity*>& list = Emitters();
    return index >= 0 && index < list.GetSize() ? list[index] : nullptr;
}

int32_t ParticleEmitterEntity::GetListCapacity()
{
    return Emitters().GetCapacity();
}

void ParticleEmitterEntity::OnStart(EntityHandle* emitter)
{
    Entity* entity = EntityOf(emitter);
    // Events for a gone entity or one of another class are ignored.
    if (entity != nullptr && entity->IsA(TypeDescriptor()))
        static_cast<ParticleEmitterEntity*>(entity)->Start();
}

void ParticleEmitterEntity::OnStop(EntityHandle* emitter)
{
    Entity* entity = EntityOf(emitter);
    if (entity != nullptr && entity->IsA(TypeDescriptor()))
        static_cast<ParticleEmitterEntity*>(entity)->Stop();
}
