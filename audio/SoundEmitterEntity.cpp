/*
 * Plays a level sound while the camera is near it. Initialize turns the entity's data into play
 * parameters and a squared activation radius, and Tick compares the camera's squared distance with
 * it to call Start or Stop. The held handle, where 0 means no sound, links the entity to the sound
 * manager: moving, pausing and stopping go through it, and OnFinished clears it when the sound
 * ends by itself.
 */
#include "audio/SoundEmitterEntity.h"

#include "anim/ModelEntity.h"
#include "audio/FmodEventAsset.h"
#include "audio/SoundManager.h"
#include "core/DataReader.h"
#include "core/FieldReader.h"
#include "core/StringUtil.h"
#include "engine/app/Engine.h"
#include "engine/services/SceneManagerService.h"
#include "platform/audio/SoundLayer.h"

VR_ENTITY_CLASS(SoundEmitterEntity, SoundEmitterEntityData, SoundEmitterEntityData::TypeName, Engine, nullptr, Entity)

namespace {

constexpr float DefaultInnerRadius = 10.0f;

} // namespace

void SoundEmitterEntityData::Reset()
{
    EntityData::Reset();
    m_sound.Reset();
}

// Without its own part in the data the sound record stays as it was; with the part but no child
// object it falls back to its reset values.
void SoundEmitterEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    const DocumentNode* node = fields.FindObjectByName(SoundObjectName, 0);
    m_sound.Reset();
    if (node == nullptr)
        return;
    // The reader is pointed at the child object for a moment and then put back, so whoever reads
    // next continues from the same node.
    const DocumentNode* saved = reader.GetCurrentNode();
    reader.SetCurrentNode(node);
    FieldReader inner(reader);
    m_sound.Read(inner);
    reader.SetCurrentNode(saved);
}

SoundEmitterEntity::~SoundEmitterEntity()
{
    // A sound still held must not call back into a gone emitter.
    StopHeld();
}

void SoundEmitterEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    const auto& record = static_cast<const SoundEmitterEntityData&>(data);
    const SoundEmitterData& sound = record.m_sound;
    m_asset = sound.m_soundAsset;
    m_params = SoundPlayParams();
    StringCopy(m_eventName, sound.m_eventName, sizeof(m_eventName));
    // Points into this entity's own buffer, not into the data, so the parameters stay valid after
    // the data is gone.
    m_params.m_eventName = m_eventName;
    m_params.m_volume = sound.m_volume;
    m_params.m_iterations = sound.m_iterations;
    m_params.m_radius = sound.m_radius == 0.0f ? DefaultInnerRadius : sound.m_radius;
    m_params.m_outerRadius = sound.m_outerRadius;
    m_params.m_dopplerLevel = sound.m_dopplerLevel;
    m_params.m_position = record.m_worldMatrix.GetTranslation();
    m_params.m_position.w = 1.0f;
    m_params.m_finishedCallback = &SoundEmitterEntity::OnFinished;
    m_params.m_userValue = reinterpret_cast<uintptr_t>(this);

    // An outer radius of -1 means "ask the event": its maximum distance is used when the project
    // and event are found, and otherwise the value stays -1.
    float radius = sound.m_outerRadius;
    SoundManager& manager = SoundManager::Instance();
    if (radius == -1.0f && manager.IsActive()) {
        const FmodEventAsset* project = FmodEventAsset::Get(m_asset);
        const int32_t index = project != nullptr ? FmodEventAsset::FindEventIndex(project, sound.m_eventName) : -1;
        if (index >= 0 && project->m_events[index].m_event != nullptr)
            project->m_events[index].m_event->getPropertyByIndex(platform::audio::EventPropertyMaxDistance, &radius);
    }
    // Squared to spare Tick a square root: 30 becomes 900. The -1 is kept apart because squaring
    // it would give 1, a real radius, whereas no squared distance is below -1.
    m_activationRadiusSquared = radius == -1.0f ? -1.0f : radius * radius;

    m_inRange = false;
    m_handle = 0;
    Matrix world = record.m_worldMatrix;
    world.SetTranslationFromVector(m_params.m_position);
    SetProposedWorldMatrix(world);
    SetFlag(FlagTicks, true);
}

int32_t SoundEmitterEntity::Uninitialize()
{
    StopHeld();
    m_inRange = false;
    return Entity::Uninitialize();
}

void SoundEmitterEntity::Tick(float dt)
{
    (void)dt;
    SceneManagerService* scene = SceneManagerService::Instance();
    Matrix camera;
    if (scene == nullptr || !scene->GetCurrentCameraMatrix(camera))
        return;
    const Vector offset = Vector::Subtract(camera.GetTranslation(), m_params.m_position);
    const float d = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
    // With a radius of 30, a camera 20 away (400 < 900) starts the sound and one 40 away (1600 >
    // 900) stops it; exactly on the edge nothing changes. The in-range state is set even if Start
    // returns 0, so a failed start isn't repeated each tick.
    if (m_activationRadiusSquared > d && !m_inRange) {
        Start();
        m_inRange = true;
    } else if (d > m_activationRadiusSquared && m_inRange) {
        Stop();
    }
}

uint32_t SoundEmitterEntity::Start()
{
    SoundManager& manager = SoundManager::Instance();
    m_handle = manager.Play(&m_params, m_asset);
    // The play parameters keep the position from Initialize, so the new sound is moved to where
    // the entity is now.
    if (m_handle != 0)
        manager.SetSoundPosition(m_handle, m_worldMatrix.GetTranslation());
    return m_handle;
}

void SoundEmitterEntity::Stop()
{
    StopHeld();
    m_inRange = false;
}

void SoundEmitterEntity::StopHeld()
{
    if (m_handle == 0)
        return;
    const uint32_t handle = m_handle;
    // Cleared before the stop, so an OnFinished call arriving during it no longer matches a held
    // handle.
    m_handle = 0;
    SoundManager::Instance().StopSound(handle);
}

void SoundEmitterEntity::OnFinished(uint32_t handle, uintptr_t emitter)
{
    auto* self = reinterpret_cast<SoundEmitterEntity*>(emitter);
    // The in-range state stays: the sound plays again only after the camera has left.
    if (self != nullptr && self->m_handle == handle)
        self->m_handle = 0;
}

void SoundEmitterEntity::Enable(bool on)
{
    if (!on) {
        StopHeld();
        // Lets the sound start again after enabling, even if the camera never left the radius.
        m_inRange = false;
    }
    Entity::Enable(on);
}

void SoundEmitterEntity::DisableTick(bool disable)
{
    if (m_handle != 0)
        SoundManager::Instance().PauseSound(m_handle, disable);
}

Matrix& SoundEmitterEntity::GetProposedWorldMatrix(Matrix& out) const
{
    out = m_worldMatrix;
    return out;
}

Matrix& SoundEmitterEntity::GetWorldMatrix(Matrix& out) const
{
    out = m_worldMatrix;
    return out;
}

void SoundEmitterEntity::SetProposedWorldMatrix(const Matrix& matrix)
{
    // Proposed and current matrix are one and the same here, so a move takes effect at once.
    m_worldMatrix = matrix;
    if (m_handle != 0)
        SoundManager::Instance().SetSoundPosition(m_handle, matrix.GetTranslation());
}

void SoundEmitterEntity::UpdateFromAttachPoint(const BoneAttachment* attachment)
{
    if (attachment != nullptr)
        SetProposedWorldMatrix(ModelEntity::ComputeAttachmentMatrix(*attachment));
}
