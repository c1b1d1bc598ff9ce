#pragma once

#include "core/AssetReference.h"
#include "core/Volume.h"
#include "engine/entity/EntityData.h"
#include "physics/CollisionLayers.h"

#include <cstdint>

// The record of a collision entity: a physics asset, or a volume, with the collision layer
// and the description of its surface.
struct CollisionEntityData : public EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.CollisionEntityData";

    AssetHandle m_physicsAsset = nullptr;
    uint32_t m_useVolume = 0;
    Volume m_volume;
    CollisionLayer m_collisionLayer = CollisionLayers::EnvironmentFixed;
    CollisionSurfaceMaterial m_surfaceMaterial = CollisionLayers::SurfaceDefault;
    TraversableType m_traversableType = CollisionLayers::TraversableGround;
    float m_collisionDamageModifier = 0.0f;
    float m_characterDamage = 0.0f;

    CollisionEntityData();

    void Reset() override;
    // The entity part, then the collision part: the asset only without "UseVolume", the
    // volume only with it; enum texts that match no name (or are absent) read as the
    // parsers' defaults.
    void Read(DataReader& reader) override;
};
