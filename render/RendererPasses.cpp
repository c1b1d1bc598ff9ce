/*
 * Draws one frame on the render thread from the views and render lists that gathering filled
 * beforehand, and fits the four shadow-cascade views to the main view. RenderFrame sets the common
 * states and fog constants, then draws either the interface list alone or the scene, which runs as
 * shadow maps, opaque, translucent, half resolution and distortion before post-processing is
 * applied. Device states, the colour-pass flag and the current view are shared and carry over from
 * pass to pass, so a pass sets again what an earlier one changed. The pass flags set on the
 * pipeline record which images this frame produced. The rehearsal draws zero-area triangles
 * through the same states during a level's load.
 */
#include "render/Renderer.h"

#include "engine/app/Engine.h"
#include "engine/entity/StaticConfig.h"
#include "engine/scene/SceneOctree.h"
#include "render/EffectList.h"
#include "render/GraphicsDevice.h"
#include "render/MaterialAsset.h"
#include "render/PostProcessingPipeline.h"
#include "render/RenderCommands.h"
#include "render/TextureAsset.h"

#include <algorithm>
#include <cmath>

namespace {

using Pipeline = PostProcessingPipeline;

// SetFrameStates covers stages 0 to 7 only. The shadow map sits on stage 8 (ShadowMapStage), so
// its clamp addressing is not overwritten by the wrap set there.
constexpr uint32_t SamplerStagesSet = 8;
constexpr uint32_t ViewPositionPixelRegister = 18;
constexpr uint32_t ShadowFadePixelRegister = 27;
// First of twelve registers, three for each cascade: 28 to 30 for cascade 0, up to 37 to 39 for
// cascade 3.
constexpr uint32_t ShadowMatrixPixelRegister = 28;
constexpr uint32_t ViewPositionVertexRegister = 209;
// First of three registers: the time and fog terms here, then the fog's start colour and end
// colour.
constexpr uint32_t FogVertexRegister = 210;
constexpr uint32_t OpaqueBlack = 0xFF000000u;
constexpr uint32_t DistortionClearColor = 0xFF7F7F00u;
constexpr float ShadowDepthScale = 0.99902344f;
// The cascade boxes reach this far towards the light, so that casters outside a slice
// still reach its map.
constexpr float CascadeLightReach = 5000.0f;
// Added to the side of a cascade's square, which therefore stays above zero.
constexpr float CascadeMargin = 1.0f / 512.0f;
constexpr uint32_t ColorWriteAll = 15;

const RenderTarget& Target(int32_t target)
{
    return Pipeline::Instance().GetTarget(target);
}

// The register keeps its value from pass to pass, so a pass that draws unlit has to clear it after
// DrawOpaque has set it.
void SetLitColor(bool on)
{
    const int32_t value = on ? 1 : 0;
    GraphicsDevice::SetPixelShaderConstantB(Renderer::LitColorBoolRegister, &value, 1);
}

void SetVector(bool pixel, uint32_t reg, const Vector& v)
{
    const float values[4] = {v.x, v.y, v.z, v.w};
    if (pixel)
        GraphicsDevice::SetPixelShaderConstantF(reg, values, 1);
    else
        GraphicsDevice::SetVertexShaderConstantF(reg, values, 1);
}

// 1 / span, or 0 where the span is 0 (a reciprocal that would be infinite reaches no shader).
float RendererPassesReciprocalOrZero(float span)
{
    return span != 0.0f ? 1.0f / span : 0.0f;
}

// An orientation from up (0, 1, 0) and the look direction; a look along the up axis turns
// the frame about z instead, so that its rows stay a basis.
Matrix LightFrame(const Vector& look, const Vector& translation)
{
    Vector up(0.0f, 1.0f, 0.0f, 0.0f);
    // For a unit look vector the squared length is the squared sine of its angle to up, so 1e-12
    // catches angles below about a millionth of a radian, where the cross product is too short to
    // give a direction.
    if (Vector::Cross(up, look).LengthSquared() < 1e-12f)
        up = Vector(0.0f, 0.0f, 1.0f, 0.0f);
    Matrix frame(up, look);
    frame.SetTranslationFromVector(translation);
    return frame;
}

} // namespace

// Cuts the main view's frustum down to the slice, encloses the slice's corners in a box aligned
// with the light, and places an orthographic camera on the light's side of that box. The light
// direction has to be of unit length, since the eye's distance is measured along it.
// m_cascadeSplits must already hold entries k and k + 1.
void Renderer::FitCascade(int32_t k, const Vector& lightDirection, const View& mainView)
{
    Vector planes[View::PlaneCount];
    const Vector* source = mainView.GetFrustumPlanes();
    for (int32_t i = 0; i < View::PlaneCount; ++i)
        planes[i] = source[i];
    // The side planes stay as they are; only near and far are replaced. Both reuse the near
    // plane's normal n, with w chosen so that the plane passes through its split point: n.p + w is
    // 0 at nearPoint. The far plane has the normal negated, so the two face each other across the
    // slice.
    const Vector n = planes[View::Near];
    const Vector position = mainView.GetPosition();
    const Vector direction = mainView.GetDirection();
    const Vector nearPoint = Vector::Sum(position, Vector::Scale(direction, m_cascadeSplits[k]));
    const Vector farPoint = Vector::Sum(position, Vector::Scale(direction, m_cascadeSplits[k + 1]));
    planes[View::Near] = Vector(n.x, n.y, n.z, -Vector::Dot(n, nearPoint));
    planes[View::Far] = Vector(-n.x, -n.y, -n.z, Vector::Dot(n, farPoint));

    Vector corners[View::CornerCount];
    View::GetFrustumCorners(planes, corners);
    Vector centre = corners[0];
    // Adds an eighth of each corner's offset from corner 0, which gives the mean of the eight
    // corners; corner 0 itself would add nothing.
    for (int32_t i = 1; i < View::CornerCount; ++i)
        centre = Vector::Sum(centre, Vector::Scale(Vector::Subtract(corners[i], corners[0]), 0.125f));
    centre.w = 1.0f;

    // The light direction points towards the light, so the camera looks the opposite way.
    const Vector look = Vector::Negate(lightDirection);
    const Matrix lightFrame = LightFrame(look, centre);
    // The box is measured in a frame that has the light's orientation and its origin at the
    // slice's centre. Its middle need not be that origin, so it is worked out from the extents and
    // taken back to world space below.
    Matrix toLight;
    Matrix::InvertRigid(toLight, lightFrame);
    Vector minimum = Matrix::TransformPoint(toLight, corners[0]);
    Vector maximum = minimum;
    for (int32_t i = 1; i < View::CornerCount; ++i) {
        const Vector p = Matrix::TransformPoint(toLight, corners[i]);
        minimum = Vector::Min(minimum, p);
        maximum = Vector::Max(maximum, p);
    }
    const Vector extent = Vector::Subtract(maximum, minimum);
    Vector lightCentre = Vector::Sum(minimum, Vector::Scale(extent, 0.5f));
    lightCentre.w = 1.0f;
    const Vector worldCentre = Matrix::TransformPoint(lightFrame, lightCentre);

    View& cascade = m_cascadeViews[k];
    // One side serves both axes, so the cascade is a square large enough for the wider extent.
    const float side = std::max(extent.x, extent.y) + CascadeMargin;
    cascade.SetOrthographic(true);
    cascade.SetFieldOfView(side);
    cascade.SetAspectRatio(side);
    // The range starts at the eye for now; DrawShadowMaps moves the near distance to the nearest
    // caster once the list's bounds are known.
    cascade.SetNear(0.0f);
    cascade.SetFar(extent.z + CascadeLightReach);
    // The eye stands half the box's depth plus the reach from its centre, so the far distance ends
    // exactly at the box's far side. With extent.z = 200 the eye is 5100 away, the box lies
    // between depths 5000 and 5200, and far is 5200.
    Vector eye = Vector::Sum(worldCentre, Vector::Scale(lightDirection, extent.z * 0.5f + CascadeLightReach));
    eye.w = 1.0f;
    cascade.SetCameraMatrix(LightFrame(look, eye));
}

namespace {

// The states every frame starts from.
void SetFrameStates()
{
    using namespace platform;
    GraphicsDevice::SetRenderState(GPU_RS_ZENABLE, 1);
    GraphicsDevice::SetRenderState(GPU_RS_ZWRITEENABLE, 1);
    // Less-or-equal, not less: the colour draws that follow a depth-only draw of the same geometry
    // land on equal depth and have to pass.
    GraphicsDevice::SetRenderState(GPU_RS_ZFUNC, GPU_CMP_LESSEQUAL);
    GraphicsDevice::SetRenderState(GPU_RS_ALPHABLENDENABLE, 0);
    // The factors for premultiplied colour are set while blending is still off, so most passes
    // need only switch blending on.
    GraphicsDevice::SetRenderState(GPU_RS_SRCBLEND, GPU_BLEND_ONE);
    GraphicsDevice::SetRenderState(GPU_RS_DESTBLEND, GPU_BLEND_INVSRCALPHA);
    GraphicsDevice::SetRenderState(GPU_RS_ALPHATESTENABLE, 0);
    GraphicsDevice::SetRenderState(GPU_RS_ALPHAREF, 0);
    GraphicsDevice::SetRenderState(GPU_RS_ALPHAFUNC, GPU_CMP_GREATER);
    GraphicsDevice::SetRenderState(GPU_RS_CULLMODE, GPU_CULL_CCW);
    GraphicsDevice::SetRenderState(GPU_RS_FILLMODE, GPU_FILL_SOLID);
    const uint32_t anisotropy = static_cast<uint32_t>(StaticConfig::AnisotropicFiltering().GetInt());
    for (uint32_t stage = 0; stage < SamplerStagesSet; ++stage) {
        GraphicsDevice::SetSamplerState(stage, GPU_SAMP_ADDRESSU, GPU_TADDRESS_WRAP);
        GraphicsDevice::SetSamplerState(stage, GPU_SAMP_ADDRESSV, GPU_TADDRESS_WRAP);
        GraphicsDevice::SetSamplerState(stage, GPU_SAMP_MAGFILTER, GPU_TEXF_LINEAR);
        GraphicsDevice::SetSamplerState(stage, GPU_SAMP_MINFILTER, GPU_TEXF_ANISOTROPIC);
        GraphicsDevice::SetSamplerState(stage, GPU_SAMP_MIPFILTER, GPU_TEXF_LINEAR);
        GraphicsDevice::SetSamplerState(stage, GPU_SAMP_MAXANISOTROPY, anisotropy);
    }
}

} // namespace

// The overlay's states are drawn here, with rehearsal switched off again before the effects' part
// is handed on; RehearseEffects switches it on for itself.
void Renderer::RehearseDrawStates()
{
    if (m_paused || m_deviceLost || !GraphicsDevice::SetRehearsal(true))
        return;
    RenderCommands::Rehearse();
    GraphicsDevice::SetRehearsal(false);
    // Set before the call below, because RenderRehearsal returns at once while the flag is clear.
    m_rehearseEffects = true;
    Engine::Instance().RunRenderRehearsal();
}

void Renderer::RenderRehearsal()
{
    if (!m_rehearseEffects)
        return;
    // Cleared before the device is checked, so a request that meets a paused or lost device is
    // dropped and does not come up again later.
    m_rehearseEffects = false;
    if (m_paused || m_deviceLost)
        return;
    SetFrameStates();
    RehearseEffects();
}

// Draws each combination of target, blend state, material or texture, and vertex layout that the
// effects use, once each. It expects SetFrameStates to have run and leaves blending on and depth
// writes off, which the next frame's SetFrameStates puts back.
void Renderer::RehearseEffects()
{
    using namespace platform;
    if (!GraphicsDevice::SetRehearsal(true))
        return;
    // Three vertices of the widest effect layout, all zero: a triangle of no area. Layout d
    // of the effect list is 16 + 4 d bytes.
    static const uint8_t vertices[3 * 36] = {};
    // The stride follows from the layout's number: layout 5 gives 16 + 4 x 5 = 36 bytes, the most
    // the zero vertices have room for.
    const auto draw = [](EffectList::Declaration layout) {
        GraphicsDevice::SetVertexDeclaration(EffectList::Instance().GetDeclaration(layout));
        GraphicsDevice::DrawPrimitiveUP(GPU_PT_TRIANGLELIST, 1, vertices, 16 + 4 * static_cast<uint32_t>(layout));
    };
    // Asks as for a frame with no half-resolution and no distortion items, so the rehearsal draws
    // into the target such a frame would use.
    const bool direct = Pipeline::Instance().SceneGoesToBackBuffer(false, false);
    const RenderTarget& scene = direct ? GraphicsDevice::GetBackBufferTarget() : Target(Pipeline::MainColor);
    const std::vector<GpuTexture*> textures = TextureAsset::LoadedTextures();
    const std::vector<AssetHandle> materials = MaterialAsset::Loaded();
    constexpr EffectList::Declaration ParticleLayouts[] = {
        EffectList::PositionTexcoordColor, EffectList::PositionTexcoord3Color, EffectList::PositionNormalTexcoordColor};

    // Particles of opaque and alpha-tested materials, drawn with the opaque scene.
    GraphicsDevice::SetRenderTarget(0, &scene);
    GraphicsDevice::SetDepthStencil(&Target(Pipeline::MainDepth));
    GraphicsDevice::SetRenderState(GPU_RS_COLORWRITEENABLE, ColorWriteAll);
    GraphicsDevice::SetRenderState(GPU_RS_CULLMODE, GPU_CULL_NONE);
    // Has to come before the materials are applied: binding sets pixel-stage state only while this
    // flag is set.
    SetColorPass(true);
    SetLitColor(true);
    for (AssetHandle material : materials) {
        const MaterialAsset* record = MaterialAsset::Find(material);
        // Relies on the order of the blend modes: opaque and alpha-tested are not above
        // BlendAlphaTested, and whatever is above belongs to later passes.
        if (record->GetBlendMode() > MaterialAsset::BlendAlphaTested)
            continue;
        MaterialAsset::Apply(material);
        for (EffectList::Declaration layout : ParticleLayouts)
            draw(layout);
        // Back to the frame's default, so that an alpha test left on by this material does not
        // reach the next one.
        GraphicsDevice::SetRenderState(GPU_RS_ALPHATESTENABLE, 0);
    }

    // The translucent pass: blended particles and the code effects (trails, beams, fog).
    GraphicsDevice::SetRenderTarget(0, direct ? &scene : &Target(Pipeline::Translucent));
    GraphicsDevice::SetDepthStencil(&Target(Pipeline::SceneDepth));
    GraphicsDevice::SetRenderState(GPU_RS_ALPHABLENDENABLE, 1);
    GraphicsDevice::SetRenderState(GPU_RS_ZWRITEENABLE, 0);
    SetLitColor(false);
    for (AssetHandle material : materials) {
        if (MaterialAsset::Find(material)->GetBlendMode() != MaterialAsset::BlendBlended)
            continue;
        MaterialAsset::Apply(material);
        for (EffectList::Declaration layout : ParticleLayouts)
            draw(layout);
    }
    // The code effects as they draw: beams and trails culled as the frame culls, untextured
    // or with a texture, and the fog with its texture from both sides.
    struct CodeEffect
    {
        EffectList::Declaration layout;
        bool untextured;
        uint32_t cull;
    };
    constexpr CodeEffect CodeEffects[] = {
        {EffectList::PositionTexcoord, true, GPU_CULL_CCW},
        {EffectList::PositionTexcoordColor, true, GPU_CULL_CCW},
        {EffectList::PositionNormalTexcoord, false, GPU_CULL_NONE},
    };
    const EffectList& effects = EffectList::Instance();
    // The two untextured kinds are drawn once without a texture, and all three kinds once with
    // each loaded texture. With 10 textures that makes 2 + 3 x 10 = 32 draws.
    for (const CodeEffect& effect : CodeEffects) {
        GraphicsDevice::SetRenderState(GPU_RS_CULLMODE, effect.cull);
        if (effect.untextured) {
            effects.BindShaders(effect.layout, false);
            draw(effect.layout);
        }
        effects.BindShaders(effect.layout, true);
        for (GpuTexture* texture : textures) {
            GraphicsDevice::SetTexture(0, texture);
            draw(effect.layout);
        }
    }
    // Unbinds the last texture, so that the device does not go on using it after the rehearsal.
    GraphicsDevice::SetTexture(0, nullptr);
    SetColorPass(true);
    // Has to be switched off before real drawing, as draws write no pixels while it is on.
    GraphicsDevice::SetRehearsal(false);
}

// Draws nothing and leaves the timer alone while paused or lost. A non-empty interface list
// replaces the scene entirely: neither the scene passes nor post-processing run in that frame.
void Renderer::RenderFrame()
{
    if (m_paused || m_deviceLost)
        return;
    Pipeline& pipeline = Pipeline::Instance();
    // Comes before any pass, since the passes only raise their flags; one left from the last frame
    // would announce an image that this frame did not draw.
    pipeline.ClearPassFlags();
    m_renderFrameTime = m_frameTimer.Tick();

    using namespace platform;
    SetFrameStates();

    const PostProcessingSettings& settings = pipeline.GetSettings();
    // Scale and offset turn a distance d into d x scale - start x scale, which is 0 at the fog's
    // start and 1 at its end. From 100 to 500 the scale is 0.0025 and the offset -0.25, so d = 300
    // gives 0.5. When the end is not beyond the start both are 0, which avoids a division by zero
    // or a negative scale.
    const float fogScale =
        settings.m_fogEnd > settings.m_fogStart ? 1.0f / (settings.m_fogEnd - settings.m_fogStart) : 0.0f;
    SetVector(false, ViewPositionVertexRegister, m_mainView.GetPosition());
    SetVector(false, FogVertexRegister,
              Vector(m_frameTimer.GetTotal(), 0.0f, fogScale, -settings.m_fogStart * fogScale));
    SetVector(false, FogVertexRegister + 1, settings.m_fogStartColor);
    SetVector(false, FogVertexRegister + 2, settings.m_fogEndColor);

    if (m_lists[ListInterface]->IsEmpty()) {
        DrawScene();
        pipeline.Apply(m_renderFrameTime);
        return;
    }
    DrawInterface();
}

// Draws over a cleared back buffer with the depth test off, so the list's order alone decides what
// lies on top.
void Renderer::DrawInterface()
{
    using namespace platform;
    GraphicsDevice::BeginProfileGroup("Interface");
    GraphicsDevice::SetRenderTarget(0, &GraphicsDevice::GetBackBufferTarget());
    GraphicsDevice::SetDepthStencil(&Target(Pipeline::SceneDepth));
    GraphicsDevice::Clear(0, nullptr, GPU_CLEAR_TARGET, OpaqueBlack, 1.0f, 0);
    GraphicsDevice::SetRenderState(GPU_RS_ZENABLE, 0);
    GraphicsDevice::SetRenderState(GPU_RS_ALPHABLENDENABLE, 1);
    // SetFrameStates does not set the blend operation, so it is set here.
    GraphicsDevice::SetRenderState(GPU_RS_BLENDOP, GPU_BLENDOP_ADD);
    GraphicsDevice::SetRenderState(GPU_RS_SRCBLEND, GPU_BLEND_ONE);
    GraphicsDevice::SetRenderState(GPU_RS_DESTBLEND, GPU_BLEND_INVSRCALPHA);
    SetLitColor(false);
    DrawList(ListInterface);
    GraphicsDevice::EndProfileGroup();
}

// Draws in list order under whatever states the caller has set. Entries without an object are
// skipped.
void Renderer::DrawList(int32_t index)
{
    const RenderList& list = *m_lists[index];
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (RenderInstance* object = list.GetItem(i).m_object)
            object->Draw();
}

// Same walk as DrawList, but through DrawShadow; the caller must have set the cascade's view and
// viewport.
void Renderer::DrawShadowList(int32_t index)
{
    const RenderList& list = *m_lists[index];
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (RenderInstance* object = list.GetItem(i).m_object)
            object->DrawShadow();
}

// Shadow maps come first because the opaque pass may sample them. The opaque pass then lays down
// the depth that the later passes test against.
void Renderer::DrawScene()
{
    using namespace platform;
    Pipeline& pipeline = Pipeline::Instance();
    if (m_shadowLight)
        DrawShadowMaps();

    const bool distortion = !m_lists[ListDistortion]->IsEmpty();
    const bool halfResolution = !m_lists[ListHalfResolution]->IsEmpty();
    // The translucent items blend over the scene as the composite would lay their image over
    // it (premultiplied, one over the other), so without a pass that needs the scene apart
    // both are drawn straight into the back buffer: no composite, and no translucent image to
    // clear and read back, which on a software rasteriser are two full-screen passes.
    const bool direct = pipeline.SceneGoesToBackBuffer(halfResolution, distortion);
    // Tells post-processing where to find the scene's colour: in the back buffer, or in the image
    // resolved below.
    pipeline.SetFlag(Pipeline::FlagSceneInBackBuffer, direct);
    const RenderTarget& scene = direct ? GraphicsDevice::GetBackBufferTarget() : Target(Pipeline::MainColor);

    // DrawShadowMaps leaves the last cascade as the current view, so the main view has to be set
    // again before anything else draws.
    m_currentView = &m_mainView;
    GraphicsDevice::BeginProfileGroup("Opaque");
    GraphicsDevice::SetRenderTarget(0, &scene);
    GraphicsDevice::SetDepthStencil(&Target(Pipeline::MainDepth));
    GraphicsDevice::EnableMultisample();
    DrawOpaque();
    if (!direct)
        GraphicsDevice::ResolveTargets(&Target(Pipeline::SceneColor), nullptr);
    GraphicsDevice::EndProfileGroup();

    // With both lists empty the translucent image is neither cleared nor drawn, and its flag stays
    // clear.
    if (!m_lists[ListBlended]->IsEmpty() || !m_lists[ListFading]->IsEmpty()) {
        GraphicsDevice::BeginProfileGroup("Translucent");
        GraphicsDevice::SetRenderTarget(0, direct ? &scene : &Target(Pipeline::Translucent));
        GraphicsDevice::SetDepthStencil(&Target(Pipeline::SceneDepth));
        const bool antiAliasing = StaticConfig::AntiAliasing().GetInt() != 0;
        // Drawn directly, the target already holds the opaque scene and must not be cleared.
        // Otherwise the image starts at zero colour and alpha, which adds nothing under
        // premultiplied blending. Depth is cleared only with anti-aliasing, where the prepass
        // below fills it again; without it the opaque depth has to survive.
        if (!direct) {
            const uint32_t flags = GPU_CLEAR_TARGET | (antiAliasing ? GPU_CLEAR_ZBUFFER | GPU_CLEAR_STENCIL : 0);
            GraphicsDevice::Clear(0, nullptr, flags, 0, 1.0f, 0);
        }
        // The multisampled depth cannot be reused: the opaque depth is drawn again.
        if (antiAliasing && !direct)
            DrawDepthPrepass();
        pipeline.SetFlag(Pipeline::FlagTranslucentPass, true);
        // The depth prepass ends with colour writes off and depth writes on, so both are set again
        // here.
        GraphicsDevice::SetRenderState(GPU_RS_COLORWRITEENABLE, ColorWriteAll);
        GraphicsDevice::SetRenderState(GPU_RS_ALPHABLENDENABLE, 1);
        GraphicsDevice::SetRenderState(GPU_RS_ZWRITEENABLE, 0);
        SetLitColor(false);
        DrawList(ListBlended);
        const RenderList& fading = *m_lists[ListFading];
        // Each fading object is drawn twice: first depth only, then colour, which passes only
        // where it equals the nearest depth. Its hidden inner and rear surfaces therefore do not
        // show through while it blends. The depth stays behind, so a later object farther away is
        // hidden by it instead of blending.
        for (int32_t i = 0; i < fading.GetCount(); ++i) {
            RenderInstance* object = fading.GetItem(i).m_object;
            if (!object)
                continue;
            GraphicsDevice::SetRenderState(GPU_RS_ZWRITEENABLE, 1);
            GraphicsDevice::SetRenderState(GPU_RS_COLORWRITEENABLE, 0);
            SetColorPass(false);
            object->Draw();
            GraphicsDevice::SetRenderState(GPU_RS_ZWRITEENABLE, 0);
            GraphicsDevice::SetRenderState(GPU_RS_COLORWRITEENABLE, ColorWriteAll);
            SetColorPass(true);
            object->Draw();
        }
        GraphicsDevice::EndProfileGroup();
    }

    // Both passes below test against the reduced depth in high resolution, so it is made once,
    // after the opaque and fading objects have written theirs. Otherwise they bind the scene depth
    // directly.
    if ((distortion || halfResolution) && GraphicsDevice::IsHighResolution())
        pipeline.DownsampleDepth();
    if (halfResolution)
        DrawHalfResolutionPass();
    if (distortion)
        DrawDistortionPass();
}

// Clears the bound target and depth, then draws the opaque list lit, after an optional depth-only
// pass over the same list.
void Renderer::DrawOpaque()
{
    using namespace platform;
    GraphicsDevice::Clear(0, nullptr, GPU_CLEAR_TARGET | GPU_CLEAR_ZBUFFER | GPU_CLEAR_STENCIL, OpaqueBlack, 1.0f, 0);
    // Written again because DrawShadowMaps leaves the last cascade's position in this register.
    SetVector(true, ViewPositionPixelRegister, m_mainView.GetPosition());
    if (StaticConfig::ZPrePass().GetBool()) {
        DrawDepthPrepass();
        // The depth is already final after the prepass, so the colour draws only compare with it;
        // equal depth passes.
        GraphicsDevice::SetRenderState(GPU_RS_ZWRITEENABLE, 0);
    }
    // The shadow maps and the prepass both leave colour writes off.
    GraphicsDevice::SetRenderState(GPU_RS_COLORWRITEENABLE, ColorWriteAll);
    SetColorPass(true);
    SetLitColor(true);
    DrawList(ListOpaque);
}

// Fills the bound depth buffer from the opaque list. On return the colour-pass flag is set again,
// but colour writes and lit colour are still off and depth writes on: the caller has to set those
// before it draws colour.
void Renderer::DrawDepthPrepass()
{
    using namespace platform;
    GraphicsDevice::SetRenderState(GPU_RS_COLORWRITEENABLE, 0);
    GraphicsDevice::SetRenderState(GPU_RS_ZENABLE, 1);
    GraphicsDevice::SetRenderState(GPU_RS_ZWRITEENABLE, 1);
    SetColorPass(false);
    SetLitColor(false);
    DrawList(ListOpaque);
    SetColorPass(true);
}

// Draws the casters of each cascade into its own quarter of one depth map and gives the pixel
// shader the matrices to look them up. It changes the current view, the viewport, colour writes
// and the colour-pass flag without restoring them; DrawScene and DrawOpaque set what they need
// afterwards.
void Renderer::DrawShadowMaps()
{
    using namespace platform;
    GraphicsDevice::BeginProfileGroup("Shadows");
    SetLitColor(false);
    SetColorPass(false);
    GraphicsDevice::SetRenderTarget(0, &Target(Pipeline::ShadowColor));
    GraphicsDevice::SetDepthStencil(&Target(Pipeline::ShadowMap));
    // Clears all four tiles at once, so it has to come before the loop narrows the viewport to a
    // single tile.
    GraphicsDevice::Clear(0, nullptr, GPU_CLEAR_ZBUFFER, 0, 1.0f, 0);
    GraphicsDevice::SetRenderState(GPU_RS_COLORWRITEENABLE, 0);

    for (int32_t k = 0; k < CascadeCount; ++k) {
        View& cascade = m_cascadeViews[k];
        m_currentView = &cascade;
        const RenderList& casters = *m_lists[ListShadow0 + k];
        if (!casters.IsEmpty()) {
            // The nearest caster sets the cascade's near distance.
            const Vector centre =
                Vector::Scale(Vector::Sum(casters.GetBoundsMinimum(), casters.GetBoundsMaximum()), 0.5f);
            const Vector half =
                Vector::Scale(Vector::Subtract(casters.GetBoundsMaximum(), casters.GetBoundsMinimum()), 0.5f);
            Matrix toView;
            Matrix::InvertRigid(toView, cascade.GetCameraMatrix());
            const Vector viewCentre = Matrix::TransformPoint(toView, Vector(centre.x, centre.y, centre.z, 1.0f));
            // Half the depth of the casters' box as the light sees it: each half size times the
            // absolute z part of its axis. With z parts 0, 0.6 and 0.8 and half sizes 10, 5 and 20
            // that is 0 + 3 + 16 = 19, so a centre at depth 5100 gives a near distance of 5081. An
            // empty list skips this and keeps the near distance it had.
            const float halfZ = std::fabs(toView.m[0][2]) * half.x + std::fabs(toView.m[1][2]) * half.y +
                std::fabs(toView.m[2][2]) * half.z;
            cascade.SetNear(viewCentre.z - halfZ);
        }

        Matrix bias = Matrix::Identity;
        // Lowers the looked-up depth by the cascade's bias, so that a surface does not shadow
        // itself. The bias is only in this copy of the matrix; the cascade's view is unchanged.
        bias.m[3][2] = -m_cascadeBiases[k];
        Matrix shadow;
        // Read after the near distance is set: the lookup matrix and the casters' draws must use
        // the same depth range.
        Matrix::Multiply(shadow, cascade.GetViewProjection(), bias);
        // Sends the first three columns, so that a dot product of each with (x, y, z, 1) gives one
        // coordinate. The fourth is not needed, as w stays 1 in an orthographic projection.
        for (int32_t c = 0; c < 3; ++c)
            SetVector(true, ShadowMatrixPixelRegister + 3 * k + c,
                      Vector(shadow.m[0][c], shadow.m[1][c], shadow.m[2][c], shadow.m[3][c]));
        SetVector(true, ViewPositionPixelRegister, cascade.GetPosition());

        GpuViewport viewport;
        // The low bit of k picks the column and the next bit the row: cascade 1 starts at (1024,
        // 0), cascade 2 at (0, 1024) and cascade 3 at (1024, 1024).
        viewport.x = static_cast<uint32_t>(k & 1) * ShadowTileSize;
        viewport.y = static_cast<uint32_t>(k >> 1) * ShadowTileSize;
        viewport.width = ShadowTileSize;
        viewport.height = ShadowTileSize;
        viewport.minZ = 0.0f;
        viewport.maxZ = 1.0f;
        GraphicsDevice::SetViewport(viewport);
        DrawShadowList(ListShadow0 + k);
    }

    GraphicsDevice::SetTargetTexture(ShadowMapStage, &Target(Pipeline::ShadowMap));
    GraphicsDevice::SetSamplerState(ShadowMapStage, GPU_SAMP_ADDRESSU, GPU_TADDRESS_CLAMP);
    GraphicsDevice::SetSamplerState(ShadowMapStage, GPU_SAMP_ADDRESSV, GPU_TADDRESS_CLAMP);
    GraphicsDevice::SetSamplerState(ShadowMapStage, GPU_SAMP_MIPFILTER, GPU_TEXF_NONE);
    const float fade = RendererPassesReciprocalOrZero(m_shadowFadeDistance);
    // The last two values turn a distance d into (last split - d) / fade distance. With a last
    // split of 200 and a fade distance of 50 that is 1 at 150, 0.5 at 175 and 0 at 200. A fade
    // distance of 0 makes both values 0.
    SetVector(true, ShadowFadePixelRegister,
              Vector(ShadowDepthScale, 0.0f, -fade, m_cascadeSplits[CascadeCount] * fade));
    GraphicsDevice::EndProfileGroup();
}

// Blends its items into an image of their own, cleared to zero, and raises the flag that says the
// image exists. Depth is tested but not written, so the items do not hide one another.
void Renderer::DrawHalfResolutionPass()
{
    using namespace platform;
    GraphicsDevice::BeginProfileGroup("HalfResolution");
    Pipeline::Instance().SetFlag(Pipeline::FlagHalfResolutionPass, true);
    const RenderTarget& target = Target(Pipeline::HalfResolutionEffects);
    GraphicsDevice::SetRenderTarget(0, &target);
    GraphicsDevice::SetDepthStencil(
        &Target(GraphicsDevice::IsHighResolution() ? Pipeline::HalfResolutionDepth : Pipeline::SceneDepth));
    GraphicsDevice::Clear(0, nullptr, GPU_CLEAR_TARGET, 0, 1.0f, 0);
    GraphicsDevice::SetRenderState(GPU_RS_ALPHABLENDENABLE, 1);
    GraphicsDevice::SetRenderState(GPU_RS_ZENABLE, 1);
    GraphicsDevice::SetRenderState(GPU_RS_ZWRITEENABLE, 0);
    SetLitColor(false);
    DrawList(ListHalfResolution);
    GraphicsDevice::ResolveTarget(0, nullptr, &target, nullptr);
    GraphicsDevice::EndProfileGroup();
}

// Needs the opaque depth, and in high resolution the reduced copy made by DownsampleDepth.
void Renderer::DrawDistortionPass()
{
    using namespace platform;
    GraphicsDevice::BeginProfileGroup("Distortion");
    Pipeline::Instance().SetFlag(Pipeline::FlagDistortionPass, true);
    const RenderTarget& target = Target(Pipeline::Distortion);
    GraphicsDevice::SetRenderTarget(0, &target);
    GraphicsDevice::SetDepthStencil(
        &Target(GraphicsDevice::IsHighResolution() ? Pipeline::HalfResolutionDepth : Pipeline::SceneDepth));
    GraphicsDevice::Clear(0, nullptr, GPU_CLEAR_TARGET, DistortionClearColor, 1.0f, 0);
    // Items replace what is in the image instead of blending. As depth is not written either, the
    // later item in the list wins where two overlap.
    GraphicsDevice::SetRenderState(GPU_RS_ALPHABLENDENABLE, 0);
    GraphicsDevice::SetRenderState(GPU_RS_ZWRITEENABLE, 0);
    DrawList(ListDistortion);
    GraphicsDevice::ResolveTarget(0, nullptr, &target, nullptr);
    GraphicsDevice::EndProfileGroup();
}
