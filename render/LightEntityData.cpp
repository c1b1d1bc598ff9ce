/*
 * Reads the records of the four light types from level data and restores their defaults. Each Read
 * lets EntityData take its part, looks for the part named by its own TypeName and passes the
 * fields common to all lights to ReadLightFields, with the key names and default activation of
 * that type. Enumeration texts become indices into name tables. Reset works in the same layers,
 * base first, so a type can then override a shared default.
 */
#include "render/LightEntityData.h"

#include "core/FieldReader.h"
#include "render/Lights.h"

#include <cstring>

namespace {

int32_t IndexOf(const char* text, const char* const* names, int32_t count)
{
    // A null text skips the loop and ends at 0 like an unknown one, so the first name of a table
    // is also its fallback. Case counts: "Exterior" gives 2, "exterior" gives 0.
    for (int32_t i = 0; text != nullptr && i < count; ++i)
        if (std::strcmp(text, names[i]) == 0)
            return i;
    return 0;
}

} // namespace

LightEntityData::LightEntityData()
{
    // The capacity is set once here; Reset and ReadLightFields only clear the list.
    m_listed.Init(ListedCapacity);
}

void LightEntityData::Reset()
{
    EntityData::Reset();
    m_color = Vector::ZeroVector;
    m_intensity = 1.0f;
    m_castLight = Light::CastLightNone;
    m_activation = Light::ActivationBoth;
    m_searchType = 0;
    m_listed.Clear();
}

int32_t LightEntityData::CastLightFromText(const char* text)
{
    // The position in the table is the stored value, so the order must match the CastLight
    // constants of Light.
    static const char* const names[] = {"None", "ModelsOnly", "CharactersOnly", "DynamicObjectsOnly", "All"};
    return IndexOf(text, names, 5);
}

int32_t LightEntityData::ActivationFromText(const char* text)
{
    static const char* const names[] = {"Both", "Interior", "Exterior"};
    return IndexOf(text, names, 3);
}

void LightEntityData::ReadLightFields(FieldReader& fields, const char* searchTypeKey, const char* listKey,
                                      const char* activationDefault)
{
    fields.ReadColor("Color", m_color, Vector::ZeroVector);
    fields.ReadFloat("Intensity", m_intensity, 1.0f);
    m_castLight = CastLightFromText(fields.ReadEnum("CastLight", "None"));
    fields.ReadInt(searchTypeKey, m_searchType, 0);
    // Ids from an earlier read of the same record must not remain.
    m_listed.Clear();
    fields.ReadEntityIDList(listKey, m_listed);
    if (activationDefault != nullptr)
        m_activation = ActivationFromText(fields.ReadEnum("Activation", activationDefault));
}

void PointLightEntityData::Reset()
{
    LightEntityData::Reset();
    m_innerRadius = 0.0f;
    m_outerRadius = 0.0f;
}

void PointLightEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    // When the part is absent the light fields are left as they were; the other Read methods
    // behave alike.
    if (!part.Found())
        return;
    FieldReader fields(reader);
    ReadLightFields(fields, "EntitySearchType", "SearchNodes", "Both");
    fields.ReadFloat("InnerRadius", m_innerRadius, 0.0f);
    fields.ReadFloat("OuterRadius", m_outerRadius, 0.0f);
}

void SpotLightEntityData::Reset()
{
    LightEntityData::Reset();
    m_nearAttenuation = 0.0f;
    m_farAttenuation = 0.0f;
    m_hotspot = 1.0f;
    m_falloff = 1.0f;
}

void SpotLightEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    ReadLightFields(fields, "LightReceiverSearchType", "LightReceiverNodes", "Both");
    fields.ReadFloat("NearAttenuation", m_nearAttenuation, 0.0f);
    fields.ReadFloat("FarAttenuation", m_farAttenuation, 0.0f);
    fields.ReadFloat("Hotspot", m_hotspot, 1.0f);
    fields.ReadFloat("Falloff", m_falloff, 1.0f);
}

void DirectionalLightEntityData::Reset()
{
    LightEntityData::Reset();
    // The shared Reset has just set ActivationBoth, so this has to come after it.
    m_activation = Light::ActivationExterior;
}

void DirectionalLightEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    // Exterior is only the default here: an "Activation" text in the data still decides.
    ReadLightFields(fields, "LightReceiverSearchType", "LightReceiverNodes", "Exterior");
}

void KeyFillLightEntityData::Reset()
{
    LightEntityData::Reset();
    m_activation = Light::ActivationExterior;
    m_fillColor = Vector::ZeroVector;
    m_fillIntensity = 1.0f;
}

void KeyFillLightEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    // The null default leaves "Activation" unread, so the data cannot move this light indoors; the
    // next line fixes the value.
    ReadLightFields(fields, "LightReceiverSearchType", "LightReceiverNodes", nullptr);
    m_activation = Light::ActivationExterior;
    fields.ReadColor("FillColor", m_fillColor, Vector::ZeroVector);
    fields.ReadFloat("FillIntensity", m_fillIntensity, 1.0f);
}
