#include "render/PostProcessingEntity.h"

#include "engine/entity/EntityTypeFactory.h"
#include "render/PostProcessingEntityData.h"

#include <new>

const EntityTypeFactory* PostProcessingEntity::TypeDescriptor()
{
    static EntityTypeFactoryOf<PostProcessingEntity, PostProcessingEntityData> type(
        PostProcessingEntityData::TypeName, "PostProcessingEntity", EntityTypeFactory::Stage::Engine);
    return &type;
}

void PostProcessingEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    SetFlag(FlagTicks, true);
    DisableTick(false);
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

const EntityTypeFactory* PostProcessingEntity::GetType() const
{
    return TypeDescriptor();
}

bool PostProcessingEntity::IsA(const EntityTypeFactory* type) const
{
    return type == TypeDescriptor() || Entity::IsA(type);
}

void PostProcessingEntity::ConstructDataInPlace(void* address)
{
    if (address != nullptr)
        new (address) PostProcessingEntityData();
}
