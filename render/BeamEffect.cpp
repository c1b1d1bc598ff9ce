/*
 * Draws a beam as one textured quad that is rebuilt for the camera on each Submit. Setup comes
 * first, since it resets the texture, colour, scroll and lifetime that the other setters then fill
 * in. Update advances the clock that drives both the scrolling and the fade, Submit writes the
 * vertices and queues the beam, and Draw uses the vertex offset that Submit left behind. Particle
 * effects along the beam are spawned once and not tracked afterwards.
 */
#include "render/BeamEffect.h"

#include "core/MathUtil.h"
#include "engine/database/AssetDatabase.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/scene/SceneManager.h"
#include "platform/gpu/Types.h"
#include "render/EffectList.h"
#include "render/EffectVertices.h"
#include "render/GraphicsDevice.h"
#include "render/Renderer.h"

#include <algorithm>
#include <cmath>

namespace {

// The asset of that name and type; null for a null or empty name.
AssetHandle FindNamed(const char* name, uint32_t type)
{
    return name != nullptr && name[0] != '\0' ? AssetDatabase::Instance().FindAsset(name, type) : nullptr;
}

} // namespace

BeamEffect::BeamEffect() : RenderEffect(RenderTypeDynamic)
{ }

void BeamEffect::Setup(const Vector& start, const Vector& end, float halfWidth)
{
    m_start = start;
    m_end = end;
    m_halfWidth = halfWidth;
    // Needs the ends and half width set above, and runs before the beam enters the octree.
    UpdateBounds();
    m_elapsed = 0.0f;
    m_duration = 0.0f;
    m_fadeTime = 0.0f;
    m_texture = nullptr;
    m_textureLength = 1.0f;
    m_color = Vector(1.0f, 1.0f, 1.0f, 1.0f);
    m_scrollSpeed = 0.0f;
    m_segmentEffect = nullptr;
    m_renderType = RenderTypeDynamic;
    SceneManager::Instance().GetOctree().AddRenderable(this);
}

void BeamEffect::UpdateBounds()
{
    // In the space of the world matrix, whose origin is the start.
    const Vector d = Vector::Subtract(m_end, m_start);
    // Both ends are padded by the half width on every axis. From (0,0,0) to (10,0,0) with half
    // width 2 the box runs from (-2,-2,-2) to (12,2,2).
    const float w = m_halfWidth;
    const Vector minimum(std::min(d.x - w, -w), std::min(d.y - w, -w), std::min(d.z - w, -w), 1.0f);
    const Vector maximum(std::max(d.x + w, w), std::max(d.y + w, w), std::max(d.z + w, w), 1.0f);
    SetBounds(minimum, maximum);
}

void BeamEffect::SetEffectParams(const char* textureName, float scrollSpeed, float textureLength, int32_t color,
                                 float intensity)
{
    m_texture = FindNamed(textureName, AssetTypeTable::TypeTexture);
    m_color = Vector::FromColor(static_cast<uint32_t>(color), intensity);
    m_scrollSpeed = scrollSpeed;
    // Must not be 0, because BuildVertices divides by it.
    m_textureLength = textureLength;
}

void BeamEffect::SetSegmentEffect(float spacing, const char* systemName)
{
    PlaceSegments(FindNamed(systemName, AssetTypeTable::TypePrtEmit), spacing);
}

void BeamEffect::PlaceSegments(AssetHandle system, float spacing)
{
    m_segmentSpacing = spacing;
    m_segmentEffect = system;
    // Written as a negated comparison so that a NaN spacing is turned away too.
    if (system == nullptr || !(spacing > 0.0f))
        return;
    const Vector axis = Vector::Subtract(m_end, m_start);
    const float length = axis.Length();
    const Vector direction = Vector::Normalize(axis);
    Matrix placement(Vector::UnitY, direction);
    float step = spacing;
    // Capped at 49 before the conversion, so a tiny spacing cannot overflow the integer while
    // still showing that the limit is exceeded. Length 100 with spacing 25 gives 4 effects; with
    // spacing 1 it gives 48, about 2.08 apart.
    int32_t count = TruncateToInt32(std::min(length / spacing, static_cast<float>(MaxSegments + 1)));
    if (count > MaxSegments) {
        count = MaxSegments;
        step = length * (1.0f / static_cast<float>(MaxSegments));
    }
    // Counting from 1 leaves the start point itself without an effect.
    for (int32_t k = 1; k <= count; ++k) {
        const Vector at = Vector::Sum(m_start, Vector::Scale(direction, static_cast<float>(k) * step));
        placement.SetTranslationFromVector(Vector(at.x, at.y, at.z, 1.0f));
        EffectList::Instance().Spawn(system, placement);
    }
}

void BeamEffect::SetDuration(float duration, float fadeTime)
{
    m_duration = duration;
    m_fadeTime = fadeTime;
}

void BeamEffect::Update(float dt)
{
    m_elapsed += dt;
    if (!(m_duration > 0.0f))
        return;
    // Without a fade time the beam goes out at once when its duration is over.
    const float past = m_elapsed - m_duration;
    // Before the duration is over the value is negative and clamps to 0, which leaves the alpha
    // alone.
    const float f = m_fadeTime > 0.0f ? std::clamp(past / m_fadeTime, 0.0f, 1.0f) : (past > 0.0f ? 1.0f : 0.0f);
    // Scales the alpha left by the previous update, so the steps compound: f of 0.25 and then 0.5
    // leaves 0.75 x 0.5 = 0.375 of it.
    m_color.w = (1.0f - f) * m_color.w;
}

// Picks times that are already past: 2.0 exceeds 1.0 + 0.5, so IsFinished is true at once, and a
// further Update would bring the alpha to 0.
void BeamEffect::Stop()
{
    m_duration = 1.0f;
    m_fadeTime = 0.5f;
    m_elapsed = 2.0f;
}

void BeamEffect::SetTransform(const Matrix& transform)
{
    m_start = transform.GetTranslation();
    // The box is relative to the start and the end stays put, so moving the start changes its
    // extent.
    UpdateBounds();
}

// Places the bounds, which are relative to the start; BuildVertices writes its positions in world
// space already.
Matrix BeamEffect::GetWorldMatrix() const
{
    Matrix world = Matrix::Identity;
    world.SetTranslationFromVector(Vector(m_start.x, m_start.y, m_start.z, 1.0f));
    return world;
}

int32_t BeamEffect::BuildVertices(const Vector& cameraPosition)
{
    void* memory = nullptr;
    m_vertexOffset = effect_drawing::LockVertices(VertexBytes, &memory);
    // The negative offset stays in the member and nothing was locked, so there is nothing to
    // unlock.
    if (m_vertexOffset < 0)
        return m_vertexOffset;
    const Vector axis = Vector::Subtract(m_end, m_start);
    // Perpendicular to both the beam and the line to the camera, which turns the ribbon's flat
    // side to the viewer.
    const Vector side =
        Vector::Scale(Vector::Normalize(Vector::Cross(axis, Vector::Subtract(cameraPosition, m_start))), m_halfWidth);
    const float u0 = -(m_elapsed * m_scrollSpeed);
    // With length 200, texture length 50, elapsed 2 and speed 0.5, u runs from -1 to 3: four
    // repeats, shifted by one.
    const float u1 = axis.Length() / m_textureLength + u0;
    VertexOut out{static_cast<unsigned char*>(memory)};
    const auto vertex = [&](const Vector& p, float u, float v) {
        out.Position(p);
        out.Float(u);
        out.Float(v);
    };
    // Start pair, then end pair, each from minus to plus side: the order a strip needs to form the
    // quad from two triangles.
    vertex(Vector::Subtract(m_start, side), u0, 0.0f);
    vertex(Vector::Sum(m_start, side), u0, 1.0f);
    vertex(Vector::Subtract(m_end, side), u1, 0.0f);
    vertex(Vector::Sum(m_end, side), u1, 1.0f);
    effect_drawing::UnlockVertices();
    return m_vertexOffset;
}

void BeamEffect::Submit()
{
    const Matrix& camera = effect_drawing::CameraMatrix();
    // A beam whose vertices could not be written is not listed for this frame.
    if (BuildVertices(camera.GetTranslation()) < 0)
        return;
    // The bounds are kept about the start; the key is taken at their world place.
    const Vector centre = Vector::Sum(m_start, m_bounds.m_centre);
    Renderer::Instance()
        .GetList(Renderer::ListBlended)
        .AddByDistance(this, effect_drawing::LookDistanceSquared(centre, camera));
}

void BeamEffect::Draw()
{
    const bool textured = effect_drawing::BindTexture(m_texture, true);
    EffectList::Instance().BindShaders(EffectList::PositionTexcoord, textured);
    // Passes one register of four floats, so x, y, z and w must lie next to each other in Vector.
    GraphicsDevice::SetPixelShaderConstantF(PixelColorRegister, &m_color.x, 1);
    effect_drawing::DrawDynamic(EffectList::PositionTexcoord, m_vertexOffset, VertexStride,
                                platform::GPU_PT_TRIANGLESTRIP, 2);
}
