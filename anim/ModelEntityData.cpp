#include "anim/ModelEntityData.h"

#include "core/FieldReader.h"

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
    m_renderType = 0;
    m_renderOrder = 1000;
    m_castShadow = 1;
    m_collisionLayer = 7;
    m_collisionSurfaceMaterial = 1;
    m_traversableType = 2;
    m_collisionDamageModifier = 1.0f;
    m_characterDamage = 0.0f;
    m_collideWithCamera = 1;
}

void ModelEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    if (AssetHandle model = fields.ReadAssetReference("ModelAsset"))
        m_modelAsset = model;
    if (AssetHandle physics = fields.ReadAssetReference("PhysicsAsset"))
        m_physicsAsset = physics;
    fields.ReadBool("CastShadow", m_castShadow, m_castShadow);
    fields.ReadFloat("CharacterDamage", m_characterDamage, m_characterDamage);
    fields.ReadVector("Gravity", m_gravity, m_gravity);
    fields.ReadFloat("CollisionDamageModifier", m_collisionDamageModifier, m_collisionDamageModifier);
    fields.ReadBool("CollideWithCamera", m_collideWithCamera, m_collideWithCamera);
    fields.ReadUInt("RenderOrder", m_renderOrder, m_renderOrder);
    fields.ReadColor("Color0", m_color0, m_color0);
    fields.ReadColor("Color1", m_color1, m_color1);
}
