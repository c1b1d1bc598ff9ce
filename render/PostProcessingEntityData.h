#pragma once

#include "core/Vector.h"
#include "engine/entity/EntityData.h"

class FieldReader;

// The record of a level's post-processing settings. Reading it writes every setting into
// the post-processing pipeline as it goes, so the settings take effect when the level's
// scene is read, before the entity exists. An absent field takes its default, whatever an
// earlier record set.
struct PostProcessingEntityData : public EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.PostProcessingEntityData";
    // Colours are stored with each of red, green and blue raised to this power (1 / 2.2).
    static constexpr float ColorExponent = 0.45454544f;

    float m_brightness = 0.0f;
    float m_contrast = 0.0f;
    float m_noise = 0.0f;
    float m_exposure = 1.0f;
    float m_maxExposure = 20.0f;
    float m_whitePoint = 1.0f;
    float m_lightAdaptationRate = 1.0f;
    float m_bloom = 1.0f;
    float m_brightPassThreshold = 1.0f;
    float m_focalLength = 50.0f;
    float m_fStop = 8.0f;
    // Metres.
    float m_distanceToObject = 6.0f;
    float m_circleOfConfusionMax = 4.0f;
    float m_fogParticleIntensity = 0.0f;
    Vector m_fogWindDirection{0.0f, 0.0f, 0.0f, 0.0f};
    float m_fogStart = 0.0f;
    float m_fogEnd = 100.0f;
    Vector m_fogStartColor{0.0f, 0.0f, 0.0f, 0.0f};
    Vector m_fogEndColor{0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t m_ssao = 0;
    float m_blueShiftStart = 0.0f;
    float m_blueShiftEnd = 100.0f;
    Vector m_blueShiftColor{0.0f, 0.0f, 0.0f, 0.0f};
    Vector m_colorFilter{0.0f, 0.0f, 0.0f, 0.0f};
    float m_filmWidth = 36.0f;
    float m_filmHeight = 24.0f;
    float m_filmSpeed = 100.0f;

    PostProcessingEntityData() = default;

    void Reset() override;
    // The entity part, then on the record's own part the five switches ("BloomEnable",
    // "FogEnable", "DOFEnable", "ToneMappingEnable", "HDREnable": the pipeline's flags
    // only) and the fields in order, each written to the pipeline as soon as it is read.
    void Read(DataReader& reader) override;

    // Red, green and blue raised to ColorExponent; w kept when keepAlpha, else 0.
    static Vector ConvertColor(const Vector& color, bool keepAlpha);
};
