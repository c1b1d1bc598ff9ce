#pragma once

#include "core/Matrix.h"
#include "core/Vector.h"
#include "engine/scene/SceneLights.h"

#include <cstdint>

class View;

// The lights of the four light entities. Each keeps the part of the light that its kind
// needs; the entity writes it and the renderer's per-frame Update reads it.

// A sphere of light around a point, fading from the inner to the outer radius.
class PointLight : public Light {
public:
    int32_t GetKind() const override { return KindPoint; }
    // Receivers (or the scene's instances near the light, spatially) within the outer radius
    // get the light; a light hanging on a parent follows it; then the shader vectors.
    void Update() override;

    Vector m_position{0.0f, 0.0f, 0.0f, 1.0f};
    float m_outerRadius = 0.0f;
    float m_innerRadius = 0.0f;
};

// A cone of light along the look row of its view, between the hotspot and falloff angles.
class SpotLight : public Light {
public:
    SpotLight() = default;
    ~SpotLight() override;

    int32_t GetKind() const override { return KindSpot; }
    // The base's, and the view deleted.
    void Clear() override;
    // Receivers (or the scene's instances, spatially) inside the view's frustum get the
    // light unless it casts none; a light hanging on a parent follows it; then the shader
    // vectors.
    void Update() override;

    // Owned; null before the entity creates it and after Clear.
    View* m_view = nullptr;
    // cos(Hotspot / 2) and cos(Falloff / 2).
    float m_cosHotspot = 1.0f;
    float m_cosFalloff = 1.0f;
};

// Light from one direction: minus the look row of its matrix points at the light.
class DirectionalLight : public Light {
public:
    int32_t GetKind() const override { return KindDirectional; }
    // Every receiver (or every instance of the scene, spatially) gets the light unless it
    // casts none; then the shader vectors.
    void Update() override;

    Matrix m_matrix = Matrix::Identity;
};

// A directional key light with a separate fill colour.
class KeyFillLight : public DirectionalLight {
public:
    int32_t GetKind() const override { return KindKeyFill; }
    void Update() override;

    float m_fillColor[3] = {};
    float m_fillIntensity = 0.0f;
};
