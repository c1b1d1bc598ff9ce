/*
 * Fills the settings of a model entity, first with fixed values and then from a document's fields.
 * The constructor runs Reset, so a record is complete before Read touches it. Read takes the
 * entity part first, then overwrites the model settings if the document has a part under TypeName.
 * Enumerated settings arrive as text and are stored as integers.
 */
#include "anim/ModelEntityData.h"

#include "core/FieldReader.h"
#include "physics/CollisionLayers.h"

#include <cstring>

ModelEntityData::ModelEntityData()
{
    ModelEntityData::Reset();
}

void ModelEntityData::Reset()
{
    EntityData::Reset();
    m_gravity = Vector(0.0f, -9.81f, 0.0f, 0.0f);
    m_color0 = Vector(1.0f, 1.0f, 1.0f, 1.0f);
    m_color1 = Vector(1.0f, 1.0f, 1.0f, 1.0f);
    m_renderType = RenderStatic;
    m_renderOrder = 1000;
    m_castShadow = 1;
    m_collisionLayer = CollisionLayers::CharacterProxy;
    m_collisionSurfaceMaterial = CollisionLayers::SurfaceDefault;
    m_traversableType = CollisionLayers::TraversableGround;
    m_collisionDamageModifier = 1.0f;
    m_characterDamage = 0.0f;
    m_collideWithCamera = 1;
}

void ModelEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    // Without the part the model settings keep their earlier values, so a new record still has
    // -9.81 as gravity in y. With the part but no Gravity field, gravity becomes zero.
    if (!part.Found())
        return;
    FieldReader fields(reader);
    const Vector zero(0.0f, 0.0f, 0.0f, 0.0f);
    fields.ReadVector("Gravity", m_gravity, zero);
    fields.ReadColor("Color0", m_color0, zero);
    fields.ReadColor("Color1", m_color1, zero);
    m_renderType = ParseRenderType(fields.ReadEnum("RenderType", nullptr));
    fields.ReadUInt("RenderOrder", m_renderOrder, 1000);
    fields.ReadBool("CastShadow", m_castShadow, 0);
    m_modelAsset = fields.ReadAssetReference("ModelAsset");
    m_physicsAsset = fields.ReadAssetReference("PhysicsAsset");
    m_collisionLayer = CollisionLayers::ParseLayerName(fields.ReadEnum("CollisionLayer", nullptr));
    m_collisionSurfaceMaterial =
        CollisionLayers::ParseSurfaceMaterial(fields.ReadEnum("CollisionSurfaceMaterial", nullptr));
    m_traversableType = CollisionLayers::ParseTraversableType(fields.ReadEnum("TraversableType", nullptr));
    fields.ReadFloat("CollisionDamageModifier", m_collisionDamageModifier, 0.0f);
    fields.ReadFloat("CharacterDamage", m_characterDamage, 0.0f);
    fields.ReadBool("CollideWithCamera", m_collideWithCamera, 1);
}

int32_t ModelEntityData::ParseRenderType(const char* text)
{
    if (text == nullptr)
        return RenderStatic;
    // The index is the result, so this order must match the Render constants: "UI" is found at 3,
    // which is RenderUI. A longer list also needs a higher loop bound.
    static constexpr const char* Names[] = {"Static", "Dynamic", "AlwaysVisible", "UI"};
    for (int32_t i = 0; i < 4; ++i)
        if (std::strcmp(text, Names[i]) == 0)
            return i;
    return RenderStatic;
}
