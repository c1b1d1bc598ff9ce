/*
 * Reads a level's global settings from a data record and puts one entity's copy of them in force
 * for the scene and renderer. Read fills the record; Initialize turns it into members, a fog
 * effect and the scene's gravity; Publish then hands out the addresses of those members. One
 * file-level pointer names the entity in force: initialising a second level info takes it over,
 * and the first then leaves it alone when it goes.
 */
#include "render/LevelInfoEntity.h"

#include "core/FieldReader.h"
#include "core/PackColor.h"
#include "engine/scene/SceneManager.h"
#include "render/EffectList.h"
#include "render/FogEffect.h"

namespace {

// Not owned. Publish alone writes it, so it stays in step with the pointers the scene and renderer
// were given.
LevelInfoEntity* g_current = nullptr;

} // namespace

VR_ENTITY_CLASS(LevelInfoEntity, LevelInfoEntityData, LevelInfoEntityData::TypeName, Engine, nullptr, Entity)

void LevelInfoEntityData::Reset()
{
    EntityData::Reset();
    // A freshly built record supplies the header's initialisers, so those defaults are not written
    // out a second time here.
    const LevelInfoEntityData defaults;
    m_ambientColor = defaults.m_ambientColor;
    m_ambientIntensity = defaults.m_ambientIntensity;
    m_timeScale = defaults.m_timeScale;
    m_gravity = defaults.m_gravity;
    for (int32_t k = 0; k < 4; ++k) {
        m_cascadeDistances[k] = 0.0f;
        m_cascadeBiases[k] = 0.0f;
    }
    m_shadowFadeDistance = defaults.m_shadowFadeDistance;
    m_timeOfDayLight = EntityID();
    m_fogEnabled = defaults.m_fogEnabled;
    m_fogSpacing = defaults.m_fogSpacing;
    m_fogSize = defaults.m_fogSize;
    m_fogIntensity = defaults.m_fogIntensity;
    m_fogColor = defaults.m_fogColor;
    m_fogWind = defaults.m_fogWind;
    m_fogTexture = nullptr;
}

void LevelInfoEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    // Without this part the fields keep what they held, which after a Reset is the defaults.
    if (!part.Found())
        return;
    FieldReader fields(reader);
    fields.ReadColor("AmbientColor", m_ambientColor, Vector::ZeroVector);
    fields.ReadFloat("AmbientIntensity", m_ambientIntensity, 1.0f);
    fields.ReadFloat("TimeScale", m_timeScale, 1.0f);
    fields.ReadVector("Gravity", m_gravity, Vector::ZeroVector);
    fields.ReadFloat4("CascadeDistances", m_cascadeDistances);
    fields.ReadFloat4("CascadeBiases", m_cascadeBiases);
    fields.ReadFloat("ShadowFadeDistance", m_shadowFadeDistance, 0.0f);
    fields.ReadGuid("TimeOfDayLight", m_timeOfDayLight);
    fields.ReadBool("FogEnabled", m_fogEnabled, 1);
    fields.ReadFloat("FogSpacing", m_fogSpacing, 375.0f);
    fields.ReadFloat("FogSize", m_fogSize, 25.0f);
    fields.ReadFloat("FogIntensity", m_fogIntensity, 1.0f);
    fields.ReadColor("FogColor", m_fogColor, Vector(1.0f, 1.0f, 1.0f, 1.0f));
    fields.ReadVector("FogWind", m_fogWind, Vector::ZeroVector);
    m_fogTexture = fields.ReadAssetReference("FogTexture");
}

LevelInfoEntity::~LevelInfoEntity()
{
    // The scene and renderer hold pointers into this entity while it is current.
    if (g_current == this)
        Publish(nullptr);
}

void LevelInfoEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    SetFlag(FlagTicks, true);
    DisableTick(false);
    const auto& record = static_cast<const LevelInfoEntityData&>(data);
    // Intensity is folded in once: a component of 0.2 at intensity 2 is kept as 0.4. Alpha is set
    // after the scaling, so the intensity cannot change it.
    m_ambientColor = Vector::Scale(record.m_ambientColor, record.m_ambientIntensity);
    m_ambientColor.w = 1.0f;
    m_gravity = record.m_gravity;
    m_timeScale = record.m_timeScale;
    m_timeOfDayLightId = record.m_timeOfDayLight;
    m_fogEffect = 0;
    if (record.m_fogEnabled != 0) {
        const uint32_t packed = PackColorARGB(record.m_fogColor);
        // The id is kept rather than the pointer, so Uninitialize looks the effect up again and
        // copes when it is gone.
        m_fogEffect = EffectList::Instance().SpawnFog();
        // The list may have been full: then the level simply has no fog.
        if (Effect* effect = EffectList::Instance().Find(m_fogEffect)) {
            auto* fog = static_cast<FogEffect*>(effect);
            fog->m_spacing = record.m_fogSpacing;
            fog->m_moteSize = record.m_fogSize;
            fog->m_color = Vector::FromColor(packed, record.m_fogIntensity);
            fog->m_texture = record.m_fogTexture;
            fog->m_wind = record.m_fogWind;
        }
    }
    // Gravity does not go through Publish, so withdrawing this entity leaves the value set here.
    SceneManager::Instance().SetGravity(m_gravity);
    for (int32_t k = 0; k < 4; ++k) {
        m_shadowSettings.m_cascadeDistances[k] = record.m_cascadeDistances[k];
        m_shadowSettings.m_cascadeBiases[k] = record.m_cascadeBiases[k];
    }
    m_shadowSettings.m_shadowFadeDistance = record.m_shadowFadeDistance;
    // Last, so that the settings are complete before their addresses are given out.
    Publish(this);
}

int32_t LevelInfoEntity::Uninitialize()
{
    if (g_current == this)
        Publish(nullptr);
    // The fog goes at the next sweep.
    if (Effect* fog = m_fogEffect != 0 ? EffectList::Instance().Find(m_fogEffect) : nullptr)
        fog->Stop();
    return Entity::Uninitialize();
}

LevelInfoEntity* LevelInfoEntity::GetCurrent()
{
    return g_current;
}

void LevelInfoEntity::ResetForTests()
{
    Publish(nullptr);
}

void LevelInfoEntity::Publish(LevelInfoEntity* current)
{
    g_current = current;
    SceneManager& scene = SceneManager::Instance();
    // The setters take addresses of members, so the entity may not be destroyed or moved while it
    // is the current one.
    scene.SetLevelAmbientColor(current != nullptr ? &current->m_ambientColor : nullptr);
    scene.SetLevelTimeOfDayLight(current != nullptr ? &current->m_timeOfDayLightId : nullptr);
    Renderer::Instance().SetLevelShadowSettings(current != nullptr ? &current->m_shadowSettings : nullptr);
}
