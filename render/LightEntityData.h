#pragma once

#include "core/Array.h"
#include "core/Vector.h"
#include "engine/entity/EntityData.h"

#include <cstdint>

class FieldReader;

// What every light record holds: colour and intensity, the receiver filter and where the
// light applies. Enumeration texts are matched exactly; unknown ones read as 0.
struct LightEntityData : public EntityData
{
    static constexpr int32_t ListedCapacity = 25;

    Vector m_color{0.0f, 0.0f, 0.0f, 0.0f};
    float m_intensity = 1.0f;
    int32_t m_castLight = 0;
    int32_t m_activation = 0;
    int32_t m_searchType = 0;
    EntityIDArray m_listed;

    LightEntityData();
    void Reset() override;

    // "None" 0, "ModelsOnly" 1, "CharactersOnly" 2, "DynamicObjectsOnly" 3, "All" 4.
    static int32_t CastLightFromText(const char* text);
    // "Both" 0, "Interior" 1, "Exterior" 2.
    static int32_t ActivationFromText(const char* text);

protected:
    // "Color", "Intensity", "CastLight", the search type and list under the given keys, and
    // "Activation" (the default text when absent, or none read for a null key).
    void ReadLightFields(FieldReader& fields, const char* searchTypeKey, const char* listKey,
                         const char* activationDefault);
};

struct PointLightEntityData : public LightEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.PointLightEntityData";

    float m_innerRadius = 0.0f;
    float m_outerRadius = 0.0f;

    void Reset() override;
    void Read(DataReader& reader) override;
};

struct SpotLightEntityData : public LightEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.SpotLightEntityData";

    float m_nearAttenuation = 0.0f;
    float m_farAttenuation = 0.0f;
    // Full cone angles in degrees.
    float m_hotspot = 1.0f;
    float m_falloff = 1.0f;

    void Reset() override;
    void Read(DataReader& reader) override;
};

struct DirectionalLightEntityData : public LightEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.DirectionalLightEntityData";

    DirectionalLightEntityData() { m_activation = 2; }
    void Reset() override;
    void Read(DataReader& reader) override;
};

// Always an exterior light.
struct KeyFillLightEntityData : public LightEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.KeyFillLightEntityData";

    Vector m_fillColor{0.0f, 0.0f, 0.0f, 0.0f};
    float m_fillIntensity = 1.0f;

    KeyFillLightEntityData() { m_activation = 2; }
    void Reset() override;
    void Read(DataReader& reader) override;
};
