/*
 * Fills a collision entity's record: construction and Reset set the defaults, then Read lays the
 * level's values over them. Both handle the base part first, and a reader without this type's part
 * leaves the collision fields as they were.
 */
#include "physics/CollisionEntityData.h"

#include "core/FieldReader.h"

CollisionEntityData::CollisionEntityData()
{
    CollisionEntityData::Reset();
}

void CollisionEntityData::Reset()
{
    EntityData::Reset();
    m_physicsAsset = nullptr;
    m_useVolume = 0;
    m_volume = Volume();
    m_collisionLayer = CollisionLayers::EnvironmentFixed;
    m_surfaceMaterial = CollisionLayers::SurfaceDefault;
    m_traversableType = CollisionLayers::TraversableGround;
    m_collisionDamageModifier = 0.0f;
    m_characterDamage = 0.0f;
}

void CollisionEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    fields.ReadBool("UseVolume", m_useVolume, m_useVolume);
    // PostInitialize branches on the same flag, so the source skipped here is not the one it
    // builds from.
    if (m_useVolume != 0) {
        fields.ReadVolumeField("Volume", m_volume);
    } else if (AssetHandle asset = fields.ReadAssetReference("PhysicsAsset")) {
        m_physicsAsset = asset;
    }
    // The bool and the floats pass their current value as fallback, but an absent enum overwrites
    // its field, because the parser turns null into its own default.
    m_collisionLayer = CollisionLayers::ParseLayerName(fields.ReadEnum("CollisionLayer", nullptr));
    m_surfaceMaterial = CollisionLayers::ParseSurfaceMaterial(fields.ReadEnum("CollisionSurfaceMaterial", nullptr));
    m_traversableType = CollisionLayers::ParseTraversableType(fields.ReadEnum("TraversableType", nullptr));
    fields.ReadFloat("CollisionDamageModifier", m_collisionDamageModifier, m_collisionDamageModifier);
    fields.ReadFloat("CharacterDamage", m_characterDamage, m_characterDamage);
}
