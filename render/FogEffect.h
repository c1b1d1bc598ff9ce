#pragma once

#include "core/AssetReference.h"
#include "core/Matrix.h"
#include "core/Vector.h"
#include "render/RenderEffect.h"

#include <cstddef>
#include <cstdint>

// The level's fog: 64 textured motes on a jittered 4 x 4 x 4 grid in front of the camera,
// each three crossed quads. The grid is snapped to the world in cells of the spacing and
// scrolls with the wind, so motes stay put as the camera moves and drift with the wind.
// Each mote's jitter and atlas quarter come from a hash of its grid point, so the same
// point gives the same mote in every frame.
class FogEffect : public RenderEffect {
public:
    static constexpr int32_t MoteCount = 64;
    static constexpr uint32_t VertexStride = 32;
    static constexpr uint32_t VerticesPerMote = 18;
    static constexpr uint32_t VertexBytes = MoteCount * VerticesPerMote * VertexStride;
    static constexpr uint32_t TriangleCount = MoteCount * VerticesPerMote / 3;
    static constexpr uint32_t ColorRegister = 216;
    static constexpr uint32_t SizeRegister = 217;

    // One mote as built each frame.
    struct Mote
    {
        float x, y, z;
        float uL, uR, vT, vB;
    };

    FogEffect();
    ~FogEffect() override = default;

    // Not stopped, always visible without shadows, in the scene's octree; spacing 200, mote
    // size 10, no wind, no scroll.
    void Initialize();

    // Effect.
    // Each axis of the scroll offset moves by wind x dt, kept within the spacing.
    void Update(float dt) override;
    bool IsFinished() const override { return m_stopped != 0; }
    void Stop() override { m_stopped = 1; }
    void SetTransform(const Matrix&) override { }
    void Sweep() override { }

    // RenderInstance.
    // The motes for the current camera, listed blended with key 0; nothing when the frame's
    // vertex buffer is full or the spacing is not above 0.
    void Submit() override;
    // Only with a texture.
    void Draw() override;

    // The motes for a camera, farthest first; false for a spacing not above 0 (no motes).
    bool BuildMotes(const Matrix& camera, Mote (&motes)[MoteCount]) const;
    // Locks and writes this frame's vertices; the offset, negative when nothing was written.
    int32_t BuildVertices(const Matrix& camera);
    // The hash of a grid point that seeds its mote: the 96-bit mix of the coordinates' bits,
    // cut to 15 bits and a sign.
    static int32_t HashPoint(float x, float y, float z);

    Vector m_color{0.0f, 0.0f, 0.0f, 0.0f};
    Vector m_wind{0.0f, 0.0f, 0.0f, 0.0f};
    float m_scrollOffset[3] = {};
    uint32_t m_stopped = 0;
    int32_t m_vertexOffset = -1;
    float m_spacing = 200.0f;
    float m_moteSize = 10.0f;
    AssetHandle m_texture = nullptr;
};

static_assert(sizeof(FogEffect::Mote) == 28);
