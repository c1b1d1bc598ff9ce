/*
 * Registers the post-processing entity class together with its record type, and fills the entity
 * from such a record. Initialize lets the base class set itself up first, then turns ticking on
 * and copies the settings one by one. Nothing here hands the values on to the renderer.
 */
#include "render/PostProcessingEntity.h"

#include "render/PostProcessingEntityData.h"

VR_ENTITY_CLASS(PostProcessingEntity, PostProcessingEntityData, PostProcessingEntityData::TypeName, Engine, nullptr,
                Entity)

void PostProcessingEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    SetFlag(FlagTicks, true);
    DisableTick(false);
    // The cast is unchecked, so data must be the record type registered above. The values are
    // copied, so a new setting needs its own line here.
    const auto& record = static_cast<const PostProcessingEntityData&>(data);
    m_brightness = record.m_brightness;
    m_contrast = record.m_contrast;
    m_noise = record.m_noise;
    m_exposure = record.m_exposure;
    m_maxExposure = record.m_maxExposure;
    m_whitePoint = record.m_whitePoint;
    m_lightAdaptationRate = record.m_lightAdaptationRate;
    m_bloom = record.m_bloom;
    m_brightPassThreshold = record.m_brightPassThreshold;
    m_focalLength = record.m_focalLength;
    m_fStop = record.m_fStop;
    m_distanceToObject = record.m_distanceToObject;
    m_circleOfConfusionMax = record.m_circleOfConfusionMax;
    m_fogParticleIntensity = record.m_fogParticleIntensity;
    m_fogWindDirection = record.m_fogWindDirection;
    m_fogStart = record.m_fogStart;
    m_fogEnd = record.m_fogEnd;
    m_fogStartColor = record.m_fogStartColor;
    m_fogEndColor = record.m_fogEndColor;
    m_filmWidth = record.m_filmWidth;
    m_filmHeight = record.m_filmHeight;
    m_filmSpeed = record.m_filmSpeed;
}

int32_t PostProcessingEntity::Uninitialize()
{
    return Entity::Uninitialize();
}
