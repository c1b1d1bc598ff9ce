/*
 * Builds and draws a field of fog motes around a point ahead of the camera. Update only moves the
 * scroll offset; Submit rebuilds the motes for the current camera, writes them to the frame's
 * dynamic buffer and lists the effect as blended. Draw later uses the vertex offset that Submit
 * stored, so it depends on a Submit that succeeded in the same frame.
 */
#include "render/FogEffect.h"

#include "core/Random.h"
#include "engine/scene/SceneManager.h"
#include "platform/gpu/Types.h"
#include "render/EffectList.h"
#include "render/EffectVertices.h"
#include "render/GraphicsDevice.h"
#include "render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

uint32_t Bits(float value)
{
    // Copies the bit pattern; a cast would convert the number instead.
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// An arithmetic right shift of the word read as signed.
uint32_t ShiftRight(uint32_t value, int32_t count)
{
    // The sign bit fills from the left, so words with the top bit set hash differently than with
    // an unsigned shift.
    return static_cast<uint32_t>(static_cast<int32_t>(value) >> count);
}

} // namespace

FogEffect::FogEffect() : RenderEffect(RenderTypeAlwaysVisible)
{ }

void FogEffect::Initialize()
{
    m_stopped = 0;
    m_renderType = RenderTypeAlwaysVisible;
    m_castShadow = 0;
    SceneManager::Instance().GetOctree().AddRenderable(this);
    m_spacing = 200.0f;
    m_moteSize = 10.0f;
    m_wind = Vector::ZeroVector;
    for (float& offset : m_scrollOffset)
        offset = 0.0f;
}

void FogEffect::Update(float dt)
{
    // A remainder by a spacing not above 0 has no meaning: such a fog shows nothing.
    if (!(m_spacing > 0.0f))
        return;
    const float wind[3] = {m_wind.x, m_wind.y, m_wind.z};
    // The remainder keeps the offset less than one spacing from 0: at spacing 200, an offset of
    // 190 moved by 20 becomes 10.
    for (int32_t axis = 0; axis < 3; ++axis)
        m_scrollOffset[axis] = std::fmod(m_scrollOffset[axis] + wind[axis] * dt, m_spacing);
}

int32_t FogEffect::HashPoint(float x, float y, float z)
{
    uint32_t a = Bits(x);
    uint32_t b = Bits(y);
    uint32_t c = Bits(z);
    a -= b;
    a -= c;
    a ^= ShiftRight(c, 13);
    b -= c;
    b -= a;
    b ^= a << 8;
    c -= a;
    c -= b;
    c ^= ShiftRight(b, 13);
    a -= b;
    a -= c;
    a ^= ShiftRight(c, 12);
    b -= c;
    b -= a;
    b ^= a << 16;
    c -= a;
    c -= b;
    c ^= ShiftRight(b, 5);
    a -= b;
    a -= c;
    a ^= ShiftRight(c, 3);
    b -= c;
    b -= a;
    b ^= a << 10;
    c -= a;
    c -= b;
    c ^= ShiftRight(b, 15);
    // Signed division rounds toward 0, so the result runs from -32767 to 32767; c = -65536 gives
    // -1.
    return static_cast<int32_t>(c) / 65536 % 32768;
}

bool FogEffect::BuildMotes(const Matrix& camera, Mote (&motes)[MoteCount]) const
{
    if (!(m_spacing > 0.0f))
        return false;
    const float h = m_spacing * 0.5f;
    // One and a half spacings: half the width of four grid points, and also how far ahead of the
    // eye the grid is centred. At spacing 200 that is 300.
    const float d = 3.0f * h;
    const Vector eye = camera.GetTranslation();
    const Vector look = camera.GetLook();
    const float centre[3] = {eye.x + look.x * d, eye.y + look.y * d, eye.z + look.z * d};
    float origin[3];
    // Snaps the centre to a multiple of the spacing: 450 at spacing 200 becomes 400, so without
    // scroll the four points lie at 100, 300, 500 and 700.
    for (int32_t axis = 0; axis < 3; ++axis)
        origin[axis] = centre[axis] - std::fmod(centre[axis], m_spacing) + m_scrollOffset[axis];

    int32_t i = 0;
    for (int32_t ix = 0; ix < 4; ++ix) {
        for (int32_t iy = 0; iy < 4; ++iy) {
            for (int32_t iz = 0; iz < 4; ++iz, ++i) {
                Mote& mote = motes[i];
                mote.x = origin[0] - d + static_cast<float>(ix) * m_spacing;
                mote.y = origin[1] - d + static_cast<float>(iy) * m_spacing;
                mote.z = origin[2] - d + static_cast<float>(iz) * m_spacing;
                // Hashed before the jitter is added, so the seed depends on the grid point alone.
                const int32_t r = HashPoint(mote.x, mote.y, mote.z);
                Random jitter(static_cast<uint32_t>(r));
                // Each coordinate moves back by at most half a spacing: a draw of 0 shifts it by
                // -h, a draw of MaxValue by nothing.
                for (float* coordinate : {&mote.x, &mote.y, &mote.z})
                    *coordinate += h * (static_cast<float>(jitter.Next()) / static_cast<float>(Random::MaxValue)) - h;
                // The two lowest bits pick the quarter of the texture: r = 2 gives u from 0 to 0.5
                // and v from 0.5 to 1.
                mote.uL = (r & 1) != 0 ? 0.5f : 0.0f;
                mote.vT = (r & 2) != 0 ? 0.5f : 0.0f;
                mote.uR = mote.uL + 0.5f;
                mote.vB = mote.vT + 0.5f;
            }
        }
    }

    const auto distance = [&](const Mote& m) {
        const float dx = m.x - eye.x;
        const float dy = m.y - eye.y;
        const float dz = m.z - eye.z;
        return dx * dx + dy * dy + dz * dz;
    };
    // Blending needs the far motes drawn first. The stable sort keeps motes at equal distance in
    // grid order.
    std::stable_sort(std::begin(motes), std::end(motes),
                     [&](const Mote& a, const Mote& b) { return distance(a) > distance(b); });
    return true;
}

int32_t FogEffect::BuildVertices(const Matrix& camera)
{
    Mote motes[MoteCount];
    // Reset first, so a failed build does not leave an earlier frame's offset behind.
    m_vertexOffset = -1;
    if (!BuildMotes(camera, motes))
        return m_vertexOffset;
    void* memory = nullptr;
    m_vertexOffset = effect_drawing::LockVertices(VertexBytes, &memory);
    if (m_vertexOffset < 0)
        return m_vertexOffset;

    // (right, up, normal) of the three quads.
    static constexpr Vector Axes[3] = {Vector::UnitX, Vector::UnitY, Vector::UnitZ};
    VertexOut out{static_cast<unsigned char*>(memory)};
    const float s = m_moteSize;
    for (const Mote& mote : motes) {
        const Vector p(mote.x, mote.y, mote.z, 1.0f);
        const float u[4] = {mote.uL, mote.uR, mote.uR, mote.uL};
        const float v[4] = {mote.vT, mote.vT, mote.vB, mote.vB};
        // The axes rotate with q: right, up and normal are X, Y, Z, then Y, Z, X, then Z, X, Y.
        for (int32_t q = 0; q < 3; ++q) {
            const Vector right = Vector::Scale(Axes[q], s);
            const Vector up = Vector::Scale(Axes[(q + 1) % 3], s);
            const Vector& normal = Axes[(q + 2) % 3];
            const Vector corners[4] = {
                Vector::Subtract(Vector::Sum(p, up), right),
                Vector::Sum(Vector::Sum(p, right), up),
                Vector::Subtract(Vector::Sum(p, right), up),
                Vector::Subtract(Vector::Subtract(p, right), up),
            };
            // Six vertices of 32 bytes for 3 quads and 64 motes fill the 36864 locked bytes
            // exactly; a change to the layout must change VertexBytes too.
            for (int32_t c : QuadOrder) {
                out.Position(corners[c]);
                out.Position(normal);
                out.Float(u[c]);
                out.Float(v[c]);
            }
        }
    }
    effect_drawing::UnlockVertices();
    return m_vertexOffset;
}

void FogEffect::Submit()
{
    if (BuildVertices(effect_drawing::CameraMatrix()) < 0)
        return;
    Renderer::Instance().GetList(Renderer::ListBlended).Add(this, 0);
}

void FogEffect::Draw()
{
    if (m_texture == nullptr)
        return;
    const float size[4] = {m_spacing, m_moteSize, 0.0f, 0.0f};
    GraphicsDevice::SetPixelShaderConstantF(ColorRegister, &m_color.x, 1);
    GraphicsDevice::SetPixelShaderConstantF(SizeRegister, size, 1);
    effect_drawing::BindTexture(m_texture, false);
    EffectList::Instance().BindShaders(EffectList::PositionNormalTexcoord, true);
    // The crossed quads are seen from both sides, so culling would hide some of them.
    const bool pushed = GraphicsDevice::PushRenderState(platform::GPU_RS_CULLMODE, platform::GPU_CULL_NONE);
    effect_drawing::DrawDynamic(EffectList::PositionNormalTexcoord, m_vertexOffset, VertexStride,
                                platform::GPU_PT_TRIANGLELIST, TriangleCount);
    // Popped only when the push took place, which keeps the state stack balanced.
    if (pushed)
        GraphicsDevice::PopStates(1);
}
