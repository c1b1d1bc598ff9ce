/*
 * Turns light records into lights the scene can use, and keeps each light in step with its entity.
 * Initialize copies the record into the embedded light and the proposed matrix, and PostInitialize
 * registers the light with the SceneManager. From then on movement goes through the proposed
 * matrix: SyncFromPhysics commits it into the light after each physics step. Enable adds or
 * removes the registration, and Uninitialize withdraws it before the light is cleared. Directional
 * and key-fill lights also have an event channel for their class.
 */
#include "render/LightEntities.h"

#include "core/HeapScope.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventChannel.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/View.h"
#include "render/LightEntityData.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float Pi = 3.14159265f;
// A perspective view needs a near distance above zero, while a record without NearAttenuation
// gives 0.
constexpr float MinimumNear = 0.001f;

class DirectionalChannelDefinition : public ChannelDefinition {
public:
    DirectionalChannelDefinition() : ChannelDefinition("DirectionalLightEntityChannel", EntityChannel::Instance())
    {
        // The base constructor has run by now, so the channel is there if it could be made;
        // without one no event is added.
        if (m_channel != nullptr)
            m_channel->AddEvent("Interpolate");
    }
};

// The payload is five words (a value, a float, three values); nothing of it is used.
void OnInterpolate(uint32_t, float, uint32_t, uint32_t, uint32_t)
{ }

void SetUpDirectionalChannel()
{
    // Building the definition adds the "Interpolate" event, so this has to come before the
    // subscription to it.
    DirectionalLightEntityChannel::Instance();
    LightEntity::ListenInterpolate();
}

void SetUpKeyFillChannel()
{
    // Called for its effect only: the first call is what brings the channel into being.
    KeyFillLightEntityChannel::Instance();
}

// Colour and intensity are stored apart; the light's Update multiplies them when it fills the
// shader vectors.
void SetColor(Light& light, float r, float g, float b, float intensity)
{
    light.m_color[0] = r;
    light.m_color[1] = g;
    light.m_color[2] = b;
    light.m_intensity = intensity;
}

// A camera matrix oriented by the matrix's up and look rows, at its translation.
Matrix CameraFrom(const Matrix& m)
{
    Matrix camera(m.GetUp(), m.GetLook());
    camera.SetTranslationFromVector(m.GetTranslation());
    return camera;
}

} // namespace

const ChannelDefinition* DirectionalLightEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition,
                                   []() -> ChannelDefinition* { return new DirectionalChannelDefinition(); });
}

const ChannelDefinition* KeyFillLightEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        return new ChannelDefinition("KeyFillLightEntityChannel", EntityChannel::Instance());
    });
}

// The fifth argument is the set-up function of the class's channel. Point and spot lights have no
// channel of their own and pass null.
VR_ENTITY_CLASS(PointLightEntity, PointLightEntityData, PointLightEntityData::TypeName, Engine, nullptr, Entity)
VR_ENTITY_CLASS(SpotLightEntity, SpotLightEntityData, SpotLightEntityData::TypeName, Engine, nullptr, Entity)
VR_ENTITY_CLASS(DirectionalLightEntity, DirectionalLightEntityData, DirectionalLightEntityData::TypeName, Engine,
                &SetUpDirectionalChannel, Entity)
VR_ENTITY_CLASS(KeyFillLightEntity, KeyFillLightEntityData, KeyFillLightEntityData::TypeName, Engine,
                &SetUpKeyFillChannel, Entity)

// The shared part.

void LightEntity::ListenInterpolate()
{
    const ChannelDefinition* definition = DirectionalLightEntityChannel::Instance();
    EventChannel* channel = definition != nullptr ? definition->GetChannel() : nullptr;
    if (channel == nullptr)
        return;
    HeapScope scope("Engine", "EventSystem");
    channel->Subscribe("Interpolate", &OnInterpolate);
}

void LightEntity::InitializeLight(const LightEntityData& data)
{
    // Comes first because the light takes its id from the entity just below.
    Entity::Initialize(data);
    // GetLight is virtual and returns the derived class's member, so this shared code must not be
    // called from a constructor of LightEntity.
    Light& light = GetLight();
    light.m_entityId = GetEntityID();
    SetColor(light, data.m_color.x, data.m_color.y, data.m_color.z, data.m_intensity);
    light.m_activation = data.m_activation;
    light.InitReceiverFilter(data.m_castLight, data.m_searchType, data.m_listed);
    // Only the proposed matrix is set here. Each derived Initialize must call SyncFromPhysics
    // afterwards to bring it into the light.
    m_proposedWorldMatrix = data.m_worldMatrix;
}

void LightEntity::RegisterLight(bool withOwnHandle)
{
    // Point and spot lights find their parent through this handle in Update. Directional and
    // key-fill lights follow no parent and pass false.
    if (withOwnHandle)
        GetLight().m_entity = GetOwnHandle();
    SceneManager::Instance().AddLight(&GetLight());
}

void LightEntity::Enable(bool on)
{
    // Keeps a repeated Enable(true) from adding the same light to the scene twice, and a repeated
    // Enable(false) from removing it twice.
    if (on == IsEnabled())
        return;
    SetFlag(FlagEnabled, on);
    EnablePhysics(on);
    Show(on);
    if (on)
        SceneManager::Instance().AddLight(&GetLight());
    else
        SceneManager::Instance().RemoveLight(&GetLight());
}

int32_t LightEntity::Uninitialize()
{
    // The scene was given a pointer to the light, so it is withdrawn before Clear empties it. A
    // disabled entity was already taken out by Enable(false).
    if (IsEnabled())
        SceneManager::Instance().RemoveLight(&GetLight());
    GetLight().Clear();
    return Entity::Uninitialize();
}

Matrix& LightEntity::GetProposedWorldMatrix(Matrix& out) const
{
    out = m_proposedWorldMatrix;
    return out;
}

// Point lights.

void PointLightEntity::Initialize(const EntityData& data)
{
    // The cast relies on the VR_ENTITY_CLASS line that pairs this entity with its record type; the
    // other lights do the same.
    const auto& record = static_cast<const PointLightEntityData&>(data);
    InitializeLight(record);
    m_light.m_outerRadius = record.m_outerRadius;
    m_light.m_innerRadius = record.m_innerRadius;
    // Commits the record's placement now, so the light has its position before the first physics
    // step.
    SyncFromPhysics();
}

void PointLightEntity::PostInitialize(const EntityData* data)
{
    Entity::PostInitialize(data);
    // Registration waits for this second stage, when Initialize has filled the light completely.
    RegisterLight(true);
}

Matrix& PointLightEntity::GetWorldMatrix(Matrix& out) const
{
    // The committed matrix: one passed to SetProposedWorldMatrix shows here only after the next
    // SyncFromPhysics.
    out = m_worldMatrix;
    return out;
}

void PointLightEntity::SyncFromPhysics()
{
    m_light.m_position = m_proposedWorldMatrix.GetTranslation();
    m_worldMatrix = m_proposedWorldMatrix;
}

void PointLightEntity::UpdateFromAttachPoint(const BoneAttachment* attachment)
{
    (void)attachment;
    SyncFromPhysics();
}

void PointLightEntity::SetColorAndIntensity(float r, float g, float b, float intensity)
{
    // No new registration is needed, as the light's next Update reads these values.
    SetColor(m_light, r, g, b, intensity);
}

// Spot lights.

void SpotLightEntity::Initialize(const EntityData& data)
{
    const auto& record = static_cast<const SpotLightEntityData&>(data);
    InitializeLight(record);
    // A second Initialize replaces the view instead of leaking it; deleting null does nothing.
    delete m_light.m_view;
    m_light.m_view = new View();
    View& view = *m_light.m_view;
    view.SetNear(std::max(record.m_nearAttenuation, MinimumNear));
    view.SetFar(record.m_farAttenuation);
    // The view takes the full cone angle in radians: a falloff of 90 degrees gives about 1.571.
    view.SetFieldOfView(record.m_falloff * Pi / 180.0f);
    view.SetAspectRatio(1.0f);
    // Dividing by 360 converts to radians and halves the angle in one step, since a cone is tested
    // from its axis. A hotspot of 60 gives cos 30 = 0.866, a falloff of 90 gives cos 45 = 0.707.
    m_light.m_cosHotspot = std::cos(record.m_hotspot * Pi / 360.0f);
    m_light.m_cosFalloff = std::cos(record.m_falloff * Pi / 360.0f);
    view.SetCameraMatrix(CameraFrom(record.m_worldMatrix));
    SyncFromPhysics();
}

void SpotLightEntity::PostInitialize(const EntityData* data)
{
    Entity::PostInitialize(data);
    RegisterLight(true);
}

Matrix& SpotLightEntity::GetWorldMatrix(Matrix& out) const
{
    // There is no view before Initialize or after the light is cleared; the proposed matrix stands
    // in then.
    out = m_light.m_view != nullptr ? m_light.m_view->GetCameraMatrix() : m_proposedWorldMatrix;
    return out;
}

void SpotLightEntity::SyncFromPhysics()
{
    if (m_light.m_view != nullptr)
        m_light.m_view->SetCameraMatrix(CameraFrom(m_proposedWorldMatrix));
}

void SpotLightEntity::UpdateFromAttachPoint(const BoneAttachment* attachment)
{
    (void)attachment;
    SyncFromPhysics();
}

// Directional lights.

const ChannelDefinition* DirectionalLightEntity::GetChannelDefinition() const
{
    return DirectionalLightEntityChannel::Instance();
}

void DirectionalLightEntity::Initialize(const EntityData& data)
{
    InitializeLight(static_cast<const DirectionalLightEntityData&>(data));
    // A directional light has no separate world matrix: the light's own matrix is the committed
    // one.
    m_light.m_matrix = m_proposedWorldMatrix;
    SyncFromPhysics();
    SetFlag(FlagTicks, true);
}

void DirectionalLightEntity::PostInitialize(const EntityData* data)
{
    Entity::PostInitialize(data);
    RegisterLight(false);
}

Matrix& DirectionalLightEntity::GetWorldMatrix(Matrix& out) const
{
    out = m_light.m_matrix;
    return out;
}

void DirectionalLightEntity::SetColorAndIntensity(float r, float g, float b, float intensity)
{
    SetColor(m_light, r, g, b, intensity);
}

// Key and fill lights.

const ChannelDefinition* KeyFillLightEntity::GetChannelDefinition() const
{
    return KeyFillLightEntityChannel::Instance();
}

void KeyFillLightEntity::Initialize(const EntityData& data)
{
    const auto& record = static_cast<const KeyFillLightEntityData&>(data);
    InitializeLight(record);
    // Must follow InitializeLight, which has just copied the record's activation; this makes the
    // light exterior whatever the record holds.
    m_light.m_activation = Light::ActivationExterior;
    m_light.m_fillColor[0] = record.m_fillColor.x;
    m_light.m_fillColor[1] = record.m_fillColor.y;
    m_light.m_fillColor[2] = record.m_fillColor.z;
    m_light.m_fillIntensity = record.m_fillIntensity;
    m_light.m_matrix = m_proposedWorldMatrix;
    SyncFromPhysics();
    SetFlag(FlagTicks, true);
}

void KeyFillLightEntity::PostInitialize(const EntityData* data)
{
    Entity::PostInitialize(data);
    RegisterLight(false);
}

Matrix& KeyFillLightEntity::GetWorldMatrix(Matrix& out) const
{
    out = m_light.m_matrix;
    return out;
}

void KeyFillLightEntity::SetKeyColorAndIntensity(float r, float g, float b, float intensity)
{
    // The key colour is the base light's colour; the fill colour has fields of its own, so either
    // can change without the other.
    SetColor(m_light, r, g, b, intensity);
}

void KeyFillLightEntity::SetFillColorAndIntensity(float r, float g, float b, float intensity)
{
    m_light.m_fillColor[0] = r;
    m_light.m_fillColor[1] = g;
    m_light.m_fillColor[2] = b;
    m_light.m_fillIntensity = intensity;
}
