#pragma once

#include "core/AssetReference.h"
#include "core/Vector.h"
#include "engine/entity/EntityData.h"

#include <cstdint>

// The record of a model entity: its model and physics assets, render and collision settings.
// Reset gives the values of a record built in code; Read gives every field the document
// lacks its own default, which differs from the Reset value for several fields.
struct ModelEntityData : public EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.ModelEntityData";

    // Render types by name.
    static constexpr int32_t RenderStatic = 0;
    static constexpr int32_t RenderDynamic = 1;
    static constexpr int32_t RenderAlwaysVisible = 2;
    static constexpr int32_t RenderUI = 3;

    Vector m_gravity;
    Vector m_color0;
    Vector m_color1;
    int32_t m_renderType = RenderStatic;
    uint32_t m_renderOrder = 1000;
    uint32_t m_castShadow = 1;
    AssetHandle m_modelAsset = nullptr;
    AssetHandle m_physicsAsset = nullptr;
    int32_t m_collisionLayer = 7;
    int32_t m_collisionSurfaceMaterial = 1;
    int32_t m_traversableType = 2;
    float m_collisionDamageModifier = 1.0f;
    float m_characterDamage = 0.0f;
    uint32_t m_collideWithCamera = 1;

    ModelEntityData();

    void Reset() override;
    // The entity part, then the fields of the model part when the record has one.
    void Read(DataReader& reader) override;

    // "Static" 0, "Dynamic" 1, "AlwaysVisible" 2, "UI" 3 (exact case); anything else and null 0.
    static int32_t ParseRenderType(const char* text);
};
