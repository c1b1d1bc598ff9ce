/*
 * Turns the live particles of an emitter into sorted triangle-list vertices and draws them. Submit
 * comes first: it saves the world matrix, the particle count and the lights, has BuildVertices
 * fill a locked part of the dynamic vertex buffer, and enters the emitter into a render list. Draw
 * later works from those saved values. Inside the build, WriteVertices sorts the particles into
 * file-wide buffers and WriteParticles reads that order back, so two emitters must not build their
 * vertices at the same time.
 */
#include "core/Vector.h"
#include "engine/scene/View.h"
#include "platform/gpu/System.h"
#include "platform/gpu/Types.h"
#include "render/EffectVertices.h"
#include "render/GraphicsDevice.h"
#include "render/MaterialAsset.h"
#include "render/MeshAsset.h"
#include "render/ParticleAssets.h"
#include "render/ParticleEmitter.h"
#include "render/ParticleTrack.h"
#include "render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// Main thread only: the draw order of one emitter's particles, and the sort's scratch.
uint16_t g_sortBuffer[ParticleEmitter::MaxParticles];
// Sixteen bits are enough for an index, as MaxParticles is 2048.
uint16_t g_sortScratch[ParticleEmitter::MaxParticles];
// Two key arrays, because a counting pass cannot work in place: it reads one and fills the other.
uint32_t g_sortKeys[2][ParticleEmitter::MaxParticles];

// Orders g_sortBuffer[0..n) by decreasing g_sortKeys[0] (squared distances as float bits,
// which order as the distances do since none is negative): four byte-wide counting passes
// over the complemented bits. Passes whose byte is the same for every key are skipped.
void SortFarthestFirst(uint32_t n)
{
    // These four pointers are swapped after a pass, so keys and order name the newest result
    // wherever it lies.
    uint32_t* keys = g_sortKeys[0];
    uint32_t* otherKeys = g_sortKeys[1];
    uint16_t* order = g_sortBuffer;
    uint16_t* otherOrder = g_sortScratch;
    for (uint32_t i = 0; i < n; ++i) {
        // The complement makes an ascending sort put the greatest distance first: 4.0 is
        // 0x40800000 and becomes 0xBF7FFFFF, 1.0 is 0x3F800000 and becomes 0xC07FFFFF, so 4.0
        // precedes 1.0.
        keys[i] = ~keys[i];
        order[i] = static_cast<uint16_t>(i);
    }
    // The lowest byte goes first; a later pass on a higher byte keeps the order of equal bytes, so
    // the earlier work survives.
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        // Counts go one slot up, so that after the running sum start[b] is the first output place
        // for byte b. For bytes 5, 3, 5 the sums give start[3] = 0 and start[5] = 1: the 3 lands
        // at place 0 and the fives at 1 and 2.
        uint32_t start[257] = {};
        for (uint32_t i = 0; i < n; ++i)
            ++start[((keys[i] >> shift) & 0xFFu) + 1];
        // With n zero the count is zero too and equals n, so the pass is skipped.
        if (start[((keys[0] >> shift) & 0xFFu) + 1] == n)
            continue;
        for (uint32_t b = 1; b < 257; ++b)
            start[b] += start[b - 1];
        // Walking forward keeps equal bytes in their former order; particles at the same distance
        // therefore stay in index order.
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t at = start[(keys[i] >> shift) & 0xFFu]++;
            otherKeys[at] = keys[i];
            otherOrder[at] = order[i];
        }
        std::swap(keys, otherKeys);
        std::swap(order, otherOrder);
    }
    // After an odd number of passes that were not skipped the result lies in the scratch array,
    // while the readers look in g_sortBuffer.
    if (order != g_sortBuffer)
        std::copy(order, order + n, g_sortBuffer);
}

// The w of the first operand passes through here and in the two helpers below, so a corner keeps
// the w of the particle's position.
Vector Add3(const Vector& a, const Vector& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w};
}

Vector Sub3(const Vector& a, const Vector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w};
}

Vector Scale3(const Vector& v, float s)
{
    return {v.x * s, v.y * s, v.z * s, v.w};
}

// v x the 3 x 3 part of m.
Vector ParticleEmitterDrawRotate(const Matrix& m, const Vector& v)
{
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2], v.w};
}

// The packed coordinate of a blended cell: the next cell's value x 1000 in the whole part,
// the current cell's (at half scale) as the fraction.
float Packed(float next, float current)
{
    // A next value of 0.25 with a current one of 0.125 gives 250.125. The floor cuts the next
    // value to thousandths to free the fraction, and the half scale turns a current coordinate of
    // 1 into 0.5, which does not spill into the whole part.
    return std::floor(next * 1000.0f) + current;
}

} // namespace

uint32_t ParticleEmitter::DrawnColor(uint32_t argb) const
{
    // Written as a negation so that a NaN alpha also returns the colour unchanged.
    if (!(m_objectAlpha < 1.0f))
        return argb;
    const float alpha = m_objectAlpha > 0.0f ? m_objectAlpha : 0.0f;
    // The half rounds to the nearest step: 255 at alpha 0.5 gives 128. Alpha is below 1 here, so
    // the result fits the byte.
    const auto scaled = static_cast<uint32_t>(static_cast<float>(argb >> 24) * alpha + 0.5f);
    return (argb & 0x00FFFFFFu) | (scaled << 24);
}

// The order of the tests is the priority: a UV track wins over a blended grid, and both win over
// the triboard, so a triboard effect with either of them is written as single quads.
ParticleEmitter::Writer ParticleEmitter::ChooseWriter(const ParticleSystemAsset& definition)
{
    if (definition.m_tracks[ParticleTrackUV] != nullptr)
        return Writer::UVTrack;
    const ParticleTrack* grid = definition.m_tracks[ParticleTrackUVGrid];
    // A grid that is not linear falls through to a layout that carries one rectangle.
    if (grid != nullptr && grid->IsLinear())
        return Writer::BlendedCells;
    if (definition.m_effectType == ParticleSystemAsset::Triboard)
        return Writer::Triboard;
    return Writer::Rectangle;
}

// Must agree with what WriteParticles emits: position 12, coordinates 8 and colour 4 make 24; the
// blend factor adds 4, the triboard's normal 12.
uint32_t ParticleEmitter::VertexBytes(Writer writer)
{
    switch (writer) {
    case Writer::BlendedCells:
        return 28;
    case Writer::Triboard:
        return 36;
    default:
        return 24;
    }
}

// A quad is two triangles without shared vertices, hence 6; three crossed quads make 18.
uint32_t ParticleEmitter::VerticesPerParticle(Writer writer)
{
    return writer == Writer::Triboard ? 18 : 6;
}

// Uses the m_writer and m_vertexStride already set on the emitter; they must belong together,
// since one decides what is written and the other how much is reserved.
int32_t ParticleEmitter::BuildVertices(const Matrix& camera)
{
    // Cleared first, so that an early return does not leave the offset of an older build.
    m_vertexOffset = -1;
    if (m_definition == nullptr || m_particleCount == 0)
        return m_vertexOffset;
    void* memory = nullptr;
    // For 100 particles of the rectangle writer this asks for 100 x 6 x 24 = 14400 bytes.
    m_vertexOffset =
        effect_drawing::LockVertices(m_particleCount * VerticesPerParticle(m_writer) * m_vertexStride, &memory);
    if (m_vertexOffset < 0)
        return m_vertexOffset;

    WriteVertices(memory, camera);
    effect_drawing::UnlockVertices();
    return m_vertexOffset;
}

void ParticleEmitter::WriteVertices(void* memory, const Matrix& camera) const
{
    const Vector eye = camera.GetTranslation();
    // Bounded by the capacity, so the index i + 8 stays below it; it may name a slot past the live
    // count, which a prefetch tolerates.
    const uint32_t ahead = m_capacity > ParticlePrefetchDistance ? m_capacity - ParticlePrefetchDistance : 0;
    for (uint32_t i = 0; i < m_particleCount; ++i) {
        if (i < ahead)
            PrefetchParticle(m_particles[i + ParticlePrefetchDistance], offsetof(Particle, m_worldPosition),
                             offsetof(Particle, m_worldPosition) + sizeof(Vector));
        // The squared distance gives the same order as the distance and saves the root.
        const Vector d = Sub3(m_particles[i]->m_worldPosition, eye);
        const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
        // Copies the bits of the float, as the sort works on integers.
        std::memcpy(&g_sortKeys[0][i], &distance, 4);
    }
    SortFarthestFirst(m_particleCount);

    auto* out = static_cast<unsigned char*>(memory);
    // The layout is chosen once here, so the particle loops carry no test of the writer.
    switch (m_writer) {
    case Writer::Rectangle:
        WriteParticles<Writer::Rectangle>(out, camera);
        break;
    case Writer::UVTrack:
        WriteParticles<Writer::UVTrack>(out, camera);
        break;
    case Writer::BlendedCells:
        WriteParticles<Writer::BlendedCells>(out, camera);
        break;
    case Writer::Triboard:
        WriteParticles<Writer::Triboard>(out, camera);
        break;
    }
}

// Needs g_sortBuffer filled for this emitter by WriteVertices just before, and memory large enough
// for m_particleCount particles, as nothing is checked while writing.
template <ParticleEmitter::Writer W>
void ParticleEmitter::WriteParticles(unsigned char* memory, const Matrix& camera) const
{
    VertexOut out{memory};
    const ParticleSystemAsset& definition = *m_definition;
    const Vector cameraLook = camera.GetLook();

    if constexpr (W == Writer::Triboard) {
        // Triboard quads stand along the world axes, so neither the camera nor the rotation of a
        // particle changes them.
        static constexpr Vector Axes[3] = {Vector::UnitX, Vector::UnitY, Vector::UnitZ};
        for (uint32_t n = 0; n < m_particleCount; ++n) {
            const Particle& p = *m_particles[g_sortBuffer[n]];
            const uint32_t color = DrawnColor(p.m_color);
            const float* uv = p.m_textureCoordinates;
            const float u[4] = {uv[0], uv[1], uv[1], uv[0]};
            const float v[4] = {uv[2], uv[2], uv[3], uv[3]};
            // The indices run round the axes: quad 0 spans X and Y with normal Z, quad 1 spans Y
            // and Z with normal X, quad 2 spans Z and X with normal Y.
            for (int32_t q = 0; q < 3; ++q) {
                const Vector a1 = Scale3(Axes[q], p.m_size);
                const Vector a2 = Scale3(Axes[(q + 1) % 3], p.m_size);
                const Vector& normal = Axes[(q + 2) % 3];
                const Vector corners[4] = {Sub3(Add3(p.m_worldPosition, a2), a1), Add3(Add3(p.m_worldPosition, a1), a2),
                                           Sub3(Add3(p.m_worldPosition, a1), a2),
                                           Sub3(Sub3(p.m_worldPosition, a1), a2)};
                for (int32_t c : QuadOrder) {
                    out.Position(corners[c]);
                    // The normal is three floats like a position, so the same writer call serves
                    // for it.
                    out.Position(normal);
                    out.Float(u[c]);
                    out.Float(v[c]);
                    out.Word(color);
                }
            }
        }
        return;
    }

    Vector baseUp;
    Vector baseRight;
    // Picks the two directions that span the quad. For a definition normal of (0, 1, 0) the cross
    // products give up = Z and right = X, the same as the ground case.
    switch (definition.m_effectAlignment) {
    case ParticleSystemAsset::Ground:
        baseUp = Vector::UnitZ;
        baseRight = Vector::UnitX;
        break;
    case ParticleSystemAsset::Normal:
        baseUp = Vector::Cross(Vector::UnitX, definition.m_normal);
        baseRight = Vector::Cross(definition.m_normal, baseUp);
        break;
    default:
        baseUp = camera.GetUp();
        baseRight = camera.GetRight();
        break;
    }

    // The farthest-first order reads the records in no order of their own: each is asked for
    // ahead of its turn.
    const uint32_t ahead = m_particleCount > ParticlePrefetchDistance ? m_particleCount - ParticlePrefetchDistance : 0;
    for (uint32_t n = 0; n < m_particleCount; ++n) {
        if (n < ahead)
            PrefetchParticle(m_particles[g_sortBuffer[n + ParticlePrefetchDistance]]);
        const Particle& p = *m_particles[g_sortBuffer[n]];
        const uint32_t color = DrawnColor(p.m_color);
        Vector up = baseUp;
        Vector right = baseRight;
        // A non-zero width scale takes precedence over rotation: the quad is stretched along the
        // particle's velocity, and its width is taken across both that direction and the camera's
        // look, which turns the strip towards the viewer.
        if (m_velocityScaleWidth != 0.0f) {
            up = ParticleEmitterDrawRotate(m_renderMatrix,
                                           Vector::Scale(Vector::Normalize(p.m_velocity), m_velocityScaleLength));
            right = Scale3(Vector::Cross(cameraLook, up), m_velocityScaleWidth);
        } else if (p.m_rotationSpeed != 0.0f || p.m_rotationAngle != 0.0f) {
            // Turning both directions about the look axis spins a camera-facing quad within the
            // screen plane. Particles without speed and angle skip the matrix.
            const Matrix spin = Matrix::MakeRotationAxis(cameraLook, p.m_rotationAngle);
            up = ParticleEmitterDrawRotate(spin, baseUp);
            right = ParticleEmitterDrawRotate(spin, baseRight);
        }
        const Vector U = Scale3(up, p.m_size);
        const Vector R = Scale3(right, p.m_size);
        const Vector& P = p.m_worldPosition;
        // Top-left, top-right, bottom-right, bottom-left; the u and v arrays below follow this
        // order. With unit directions a size of 0.5 gives a quad of side 1.
        const Vector corners[4] = {Sub3(Add3(P, U), R), Add3(Add3(P, U), R), Add3(Sub3(P, U), R), Sub3(Sub3(P, U), R)};
        const float* t = p.m_textureCoordinates;
        float u[4];
        float v[4];
        if constexpr (W == Writer::Rectangle) {
            const float uu[4] = {t[0], t[1], t[1], t[0]};
            const float vv[4] = {t[2], t[2], t[3], t[3]};
            std::copy(uu, uu + 4, u);
            std::copy(vv, vv + 4, v);
        } else if constexpr (W == Writer::UVTrack) {
            // Upper (x, y) top-left, (z, w) top-right; lower (z, w) bottom-right, (x, y)
            // bottom-left.
            const float uu[4] = {t[0], t[2], t[6], t[4]};
            const float vv[4] = {t[1], t[3], t[7], t[5]};
            std::copy(uu, uu + 4, u);
            std::copy(vv, vv + 4, v);
        } else {
            // factor, uL, uR, vT, vB at half scale, then uL2, uR2, vT2, vB2.
            const float uu[4] = {Packed(t[5], t[1]), Packed(t[6], t[2]), Packed(t[6], t[2]), Packed(t[5], t[1])};
            const float vv[4] = {Packed(t[7], t[3]), Packed(t[7], t[3]), Packed(t[8], t[4]), Packed(t[8], t[4])};
            std::copy(uu, uu + 4, u);
            std::copy(vv, vv + 4, v);
        }
        for (int32_t c : QuadOrder) {
            out.Position(corners[c]);
            out.Float(u[c]);
            out.Float(v[c]);
            // The factor goes between the coordinates and the colour; the order of these writes is
            // the vertex layout.
            if constexpr (W == Writer::BlendedCells)
                out.Float(t[0]);
            out.Word(color);
        }
    }
}

void ParticleEmitter::Submit()
{
    // Emitters with a model asset write no quads: their particles are shown by scene instances of
    // their own.
    if (m_particleCount == 0 || m_definition == nullptr || m_definition->m_model != nullptr)
        return;
    Renderer& renderer = Renderer::Instance();
    // Must precede BuildVertices, which turns velocity-aligned quads by this matrix.
    m_renderMatrix = m_worldMatrix;
    // Draw takes its triangle count from this copy, so it matches the vertices written even if
    // particles are born or die afterwards.
    m_drawCount = m_particleCount;
    const Matrix& camera = effect_drawing::CameraMatrix();
    if (BuildVertices(camera) < 0)
        return;

    const MaterialAsset* material = MaterialAsset::Find(m_definition->m_shaderParameters);
    const uint32_t blendMode = material != nullptr ? material->GetBlendMode() : 0;
    // A missing material counts as blend mode 0 and goes to the opaque list.
    int32_t list = blendMode == 2 ? Renderer::ListBlended
        : blendMode == 3          ? Renderer::ListDistortion
                                  : Renderer::ListOpaque;
    // Overrides the list chosen by blend mode.
    if (m_effectType == ParticleSystemAsset::Triboard && GraphicsDevice::IsHighResolution())
        list = Renderer::ListHalfResolution;
    // The lights as they are now: they may go while the render thread draws.
    m_drawLights = LightConstants::Of(&m_lighting);
    // The emitter is placed in the list as a whole, by the centre of its bounds; sorting among its
    // particles was done in the vertices.
    renderer.GetList(list).AddByDistance(this, effect_drawing::LookDistanceSquared(m_bounds.m_centre, camera));
}

void ParticleEmitter::Draw()
{
    // Quads may show either face. The result is kept so that the state is popped only if it was
    // pushed.
    const bool pushed = GraphicsDevice::PushRenderState(platform::GPU_RS_CULLMODE, platform::GPU_CULL_NONE);
    // The vertices are already in world space, so no world matrix may be applied again.
    MeshAsset::SetWorldViewProjectionConstants(Matrix::Identity);
    MeshAsset::SetShaderConstants(m_drawLights);
    MaterialAsset::Apply(m_definition->m_shaderParameters);
    GraphicsDevice::SetVertexDeclaration(m_declaration);
    GraphicsDevice::SetStreamSource(0, Renderer::Instance().GetDynamicVertexBuffer(),
                                    static_cast<uint32_t>(m_vertexOffset), m_vertexStride);
    // Ten rectangle particles give 60 vertices and 20 triangles, ten triboards 180 and 60.
    const uint32_t triangles = m_drawCount * VerticesPerParticle(m_writer) / 3;
    GraphicsDevice::DrawPrimitive(platform::GPU_PT_TRIANGLELIST, 0, triangles);
    const MaterialAsset* material = MaterialAsset::Find(m_definition->m_shaderParameters);
    // Keeps the alpha test from staying on for later draws after a material of blend mode 1.
    if (material != nullptr && material->GetBlendMode() == 1)
        GraphicsDevice::SetRenderState(platform::GPU_RS_ALPHATESTENABLE, 0);
    if (pushed)
        GraphicsDevice::PopStates(1);
}
