/*
 * Loads a level's post-processing record and copies it into the process-wide
 * PostProcessingPipeline as it goes. Read lets the base class read first, looks up the record's
 * own part by TypeName, and then pulls each value through a SettingsReader, which supplies
 * defaults when that part is absent. Most values are kept twice, in the record and in the
 * pipeline's settings or lens, while the five switches end up only in the pipeline's flags. Reset
 * restores the record's own copy and leaves the pipeline as it is.
 */
#include "render/PostProcessingEntityData.h"

#include "core/FieldReader.h"
#include "render/PostProcessingPipeline.h"

#include <cmath>

namespace {

// Reads each field from the record's own part, or gives its default when the record has none.
class SettingsReader {
public:
    // A null pointer stands for a record without its own part; every getter then returns its
    // default without reading.
    explicit SettingsReader(FieldReader* fields) : m_fields(fields) { }

    float Float(const char* name, float defaultValue)
    {
        float value = defaultValue;
        if (m_fields)
            m_fields->ReadFloat(name, value, defaultValue);
        return value;
    }

    // Returns 1 or 0 as a 32-bit value so that the result can go straight into a field such as
    // m_ssao.
    uint32_t Bool(const char* name, bool defaultValue)
    {
        uint32_t value = defaultValue ? 1 : 0;
        if (m_fields)
            m_fields->ReadBool(name, value, value);
        return value;
    }

    Vector VectorField(const char* name)
    {
        Vector value = Vector::ZeroVector;
        if (m_fields)
            m_fields->ReadVector(name, value, Vector::ZeroVector);
        return value;
    }

    // The conversion runs on the default too, which does no harm: 0 raised to a positive power is
    // 0, so an absent colour stays all zero.
    Vector Color(const char* name, bool keepAlpha)
    {
        Vector value = Vector::ZeroVector;
        if (m_fields)
            m_fields->ReadColor(name, value, Vector::ZeroVector);
        return PostProcessingEntityData::ConvertColor(value, keepAlpha);
    }

private:
    FieldReader* m_fields;
};

} // namespace

// Takes the values from a default-constructed record, so the member initialisers in the class are
// the one source for them. The copy goes field by field, which means a newly added field must be
// listed here or it keeps its old value after a Reset.
void PostProcessingEntityData::Reset()
{
    EntityData::Reset();
    const PostProcessingEntityData defaults;
    m_brightness = defaults.m_brightness;
    m_contrast = defaults.m_contrast;
    m_noise = defaults.m_noise;
    m_exposure = defaults.m_exposure;
    m_maxExposure = defaults.m_maxExposure;
    m_whitePoint = defaults.m_whitePoint;
    m_lightAdaptationRate = defaults.m_lightAdaptationRate;
    m_bloom = defaults.m_bloom;
    m_brightPassThreshold = defaults.m_brightPassThreshold;
    m_focalLength = defaults.m_focalLength;
    m_fStop = defaults.m_fStop;
    m_distanceToObject = defaults.m_distanceToObject;
    m_circleOfConfusionMax = defaults.m_circleOfConfusionMax;
    m_fogParticleIntensity = defaults.m_fogParticleIntensity;
    m_fogWindDirection = defaults.m_fogWindDirection;
    m_fogStart = defaults.m_fogStart;
    m_fogEnd = defaults.m_fogEnd;
    m_fogStartColor = defaults.m_fogStartColor;
    m_fogEndColor = defaults.m_fogEndColor;
    m_ssao = defaults.m_ssao;
    m_blueShiftStart = defaults.m_blueShiftStart;
    m_blueShiftEnd = defaults.m_blueShiftEnd;
    m_blueShiftColor = defaults.m_blueShiftColor;
    m_colorFilter = defaults.m_colorFilter;
    m_filmWidth = defaults.m_filmWidth;
    m_filmHeight = defaults.m_filmHeight;
    m_filmSpeed = defaults.m_filmSpeed;
}

// Brightens the mid-tones and leaves 0 and 1 where they are: 0.5 becomes about 0.73. Components
// must not be negative, because std::pow gives NaN for a negative base with a fractional exponent.
// The w component is never raised to the power.
Vector PostProcessingEntityData::ConvertColor(const Vector& color, bool keepAlpha)
{
    return Vector(std::pow(color.x, ColorExponent), std::pow(color.y, ColorExponent), std::pow(color.z, ColorExponent),
                  keepAlpha ? color.w : 0.0f);
}

void PostProcessingEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    FieldReader fieldReader(reader);
    // SettingsReader keeps only a pointer, so fieldReader has to outlive it; both are locals that
    // last until Read returns.
    SettingsReader fields(part.Found() ? &fieldReader : nullptr);

    PostProcessingPipeline& pipeline = PostProcessingPipeline::Instance();
    PostProcessingSettings& settings = pipeline.GetSettings();
    PostProcessingLens& lens = pipeline.GetLens();
    // Bloom is the one switch that defaults to on. The pipeline's Init clears all flags, so bloom
    // stays off until a record has been read, even one that lacks this field.
    pipeline.SetFlag(PostProcessingPipeline::FlagBloom, fields.Bool("BloomEnable", true) != 0);
    pipeline.SetFlag(PostProcessingPipeline::FlagFog, fields.Bool("FogEnable", false) != 0);
    pipeline.SetFlag(PostProcessingPipeline::FlagDepthOfField, fields.Bool("DOFEnable", false) != 0);
    pipeline.SetFlag(PostProcessingPipeline::FlagToneMapping, fields.Bool("ToneMappingEnable", false) != 0);
    pipeline.SetFlag(PostProcessingPipeline::FlagHighDynamicRange, fields.Bool("HDREnable", false) != 0);

    // The assignments run from right to left: the record's member takes the value read, then the
    // pipeline takes the member, so the two agree.
    settings.m_brightness = m_brightness = fields.Float("Brightness", 0.0f);
    settings.m_contrast = m_contrast = fields.Float("Contrast", 0.0f);
    settings.m_noise = m_noise = fields.Float("Noise", 0.0f);
    settings.m_exposure = m_exposure = fields.Float("Exposure", 1.0f);
    settings.m_maxExposure = m_maxExposure = fields.Float("MaxExposure", 20.0f);
    settings.m_whitePoint = m_whitePoint = fields.Float("WhitePoint", 1.0f);
    settings.m_lightAdaptationRate = m_lightAdaptationRate = fields.Float("LightAdaptationRate", 1.0f);
    settings.m_bloom = m_bloom = fields.Float("Bloom", 1.0f);
    // This default is 1.0, while the pipeline's own default is 0.9, so reading a record without
    // the field still changes the threshold.
    settings.m_brightPassThreshold = m_brightPassThreshold = fields.Float("BrightPassThreshold", 1.0f);
    // This focal length lasts only until UpdateLens meets a usable view, since it then replaces
    // the lens's value with one derived from the field of view.
    lens.m_focalLength = m_focalLength = fields.Float("FocalLength", 50.0f);
    lens.m_fStop = m_fStop = fields.Float("FStop", 8.0f);
    m_distanceToObject = fields.Float("DistanceToObject", 6.0f);
    // The record holds metres and the lens millimetres: the default of 6 becomes 6000, the lens's
    // own default focus distance.
    lens.m_focusDistance = m_distanceToObject * 1000.0f;
    lens.m_maxCircleOfConfusion = m_circleOfConfusionMax = fields.Float("CircleOfConfusionMax", 4.0f);
    settings.m_fogParticleIntensity = m_fogParticleIntensity = fields.Float("FogParticleIntensity", 0.0f);
    settings.m_fogWindDirection = m_fogWindDirection = fields.VectorField("FogWindDirection");
    settings.m_fogStart = m_fogStart = fields.Float("FogStart", 0.0f);
    settings.m_fogEnd = m_fogEnd = fields.Float("FogEnd", 100.0f);
    settings.m_fogStartColor = m_fogStartColor = fields.Color("FogStartColor", true);
    settings.m_fogEndColor = m_fogEndColor = fields.Color("FogEndColor", true);
    m_ssao = fields.Bool("SSAO", false);
    settings.m_ambientOcclusion = m_ssao != 0 ? 1 : 0;
    settings.m_blueShiftStart = m_blueShiftStart = fields.Float("BlueShiftStart", 0.0f);
    settings.m_blueShiftEnd = m_blueShiftEnd = fields.Float("BlueShiftEnd", 100.0f);
    // The blue shift colour and the colour filter drop their alpha, so w is 0 in both, whereas the
    // two fog colours keep theirs.
    settings.m_blueShiftColor = m_blueShiftColor = fields.Color("BlueShiftColor", false);
    settings.m_colorFilter = m_colorFilter = fields.Color("ColorFilter", false);
    m_filmWidth = fields.Float("FilmWidth", 36.0f);
    m_filmHeight = fields.Float("FilmHeight", 24.0f);
    lens.m_filmSpeed = m_filmSpeed = fields.Float("FilmSpeed", 100.0f);
}
