#pragma once

#include "core/AssetReference.h"
#include "core/Matrix.h"
#include "core/Vector.h"
#include "render/RenderEffect.h"

#include <cstdint>

// A straight camera-facing ribbon from a start to an end point with a scrolling texture, a
// colour, an optional lifetime with a fade-out, and optional particle effects placed at a
// spacing along it (independent effects, not moved with the beam).
class BeamEffect : public RenderEffect {
public:
    static constexpr uint32_t VertexStride = 20;
    static constexpr uint32_t VertexBytes = 4 * VertexStride;
    static constexpr uint32_t PixelColorRegister = 16;
    static constexpr int32_t MaxSegments = 48;

    BeamEffect();
    ~BeamEffect() override = default;

    // From start to end, half width to each side: bounds, no lifetime, untextured white, no
    // scroll; dynamic and in the scene's octree.
    void Setup(const Vector& start, const Vector& end, float halfWidth);
    // Texture by name ("Texture"; none for an empty or unknown name), colour from the packed
    // A8R8G8B8 colour x intensity, scroll speed, beam length of one texture repeat.
    void SetEffectParams(const char* textureName, float scrollSpeed, float textureLength, int32_t color,
                         float intensity);
    // Places the particle system of that name ("PrtEmit") along the beam.
    void SetSegmentEffect(float spacing, const char* systemName);
    // Effects of the system at every spacing from the start to the end, at most 48 (then
    // spread evenly over the length); none for a spacing not above 0 or no system.
    void PlaceSegments(AssetHandle system, float spacing);
    // Fully visible for the duration, then fading over the fade time; 0 lives until stopped.
    void SetDuration(float duration, float fadeTime);

    // Effect.
    void Update(float dt) override;
    bool IsFinished() const override { return m_duration > 0.0f && m_elapsed > m_duration + m_fadeTime; }
    // Finished at the next sweep.
    void Stop() override;
    // The start moves to the translation; the end stays.
    void SetTransform(const Matrix& transform) override;
    void Sweep() override { }

    // RenderInstance.
    // The identity rotation at the start.
    Matrix GetWorldMatrix() const override;
    // The ribbon for the current camera, listed blended by its look distance.
    void Submit() override;
    void Draw() override;

    // Locks and writes this frame's four vertices facing the camera position; the offset,
    // negative when the lock failed.
    int32_t BuildVertices(const Vector& cameraPosition);

    Vector m_start{0.0f, 0.0f, 0.0f, 1.0f};
    Vector m_end{0.0f, 0.0f, 0.0f, 1.0f};
    Vector m_color{1.0f, 1.0f, 1.0f, 1.0f};
    float m_duration = 0.0f;
    float m_fadeTime = 0.0f;
    float m_halfWidth = 0.0f;
    float m_scrollSpeed = 0.0f;
    AssetHandle m_texture = nullptr;
    float m_textureLength = 1.0f;
    float m_segmentSpacing = 0.0f;
    AssetHandle m_segmentEffect = nullptr;
    float m_elapsed = 0.0f;
    int32_t m_vertexOffset = -1;

private:
    void UpdateBounds();
};
