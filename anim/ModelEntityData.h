#pragma once

#include "core/AssetReference.h"
#include "core/Vector.h"
#include "engine/entity/EntityData.h"

#include <cstdint>

// The record of a model entity: its model and physics assets, render and collision settings.
struct ModelEntityData : public EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.ModelEntityData";

    Vector m_gravity;
    Vector m_color0;
    Vector m_color1;
    uint32_t m_renderType = 0;
    uint32_t m_renderOrder = 1000;
    uint32_t m_castShadow = 1;
    AssetHandle m_modelAsset = nullptr;
    AssetHandle m_physicsAsset = nullptr;
    uint32_t m_collisionLayer = 7;
    uint32_t m_collisionSurfaceMaterial = 1;
    uint32_t m_traversableType = 2;
    float m_collisionDamageModifier = 1.0f;
    float m_characterDamage = 0.0f;
    uint32_t m_collideWithCamera = 1;

    ModelEntityData();

    void Reset() override;
    // The entity part, then the fields of the model part; absent fields keep their values.
    void Read(DataReader& reader) override;
};
