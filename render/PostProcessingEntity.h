#pragma once

#include "core/Vector.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"

// A level's post-processing settings. Its record set the pipeline when it was read; the
// entity keeps a copy of the values and changes nothing further.
class PostProcessingEntity : public Entity {
public:
    PostProcessingEntity() = default;
    ~PostProcessingEntity() override = default;

    VR_ENTITY_TYPE_MEMBERS();

    // Entity::Initialize, ticking on (flag 0x1) and not suspended (flag 0x10), then the
    // record's values kept.
    void Initialize(const EntityData& data) override;
    int32_t Uninitialize() override;

    float m_brightness = 0.0f;
    float m_contrast = 0.0f;
    float m_noise = 0.0f;
    float m_exposure = 0.0f;
    float m_maxExposure = 0.0f;
    float m_whitePoint = 0.0f;
    float m_lightAdaptationRate = 0.0f;
    float m_bloom = 0.0f;
    float m_brightPassThreshold = 0.0f;
    float m_focalLength = 0.0f;
    float m_fStop = 0.0f;
    float m_distanceToObject = 0.0f;
    float m_circleOfConfusionMax = 0.0f;
    float m_fogParticleIntensity = 0.0f;
    Vector m_fogWindDirection{0.0f, 0.0f, 0.0f, 0.0f};
    float m_fogStart = 0.0f;
    float m_fogEnd = 0.0f;
    Vector m_fogStartColor{0.0f, 0.0f, 0.0f, 0.0f};
    Vector m_fogEndColor{0.0f, 0.0f, 0.0f, 0.0f};
    float m_filmWidth = 0.0f;
    float m_filmHeight = 0.0f;
    float m_filmSpeed = 0.0f;
};
