/*
 * Turns the rendered scene into the image in the back buffer through a chain of full-screen draws.
 * Apply drives the chain: ambient occlusion, then the composite, then luminance, bloom and the
 * final pass, each sampling targets that an earlier step wrote. It stops after the composite when
 * post-processing is disabled or the final pass would change nothing. The steps share m_targets,
 * m_flags and the device state, so constants set in Apply stay in force for the draws below it.
 * DownsampleDepth stands apart and only prepares depth for half-resolution effects.
 */
#include "render/PostProcessingPipeline.h"

#include "engine/scene/View.h"
#include "engine/services/EngineContext.h"
#include "render/GraphicsDevice.h"
#include "render/Renderer.h"
#include "render/Shader.h"

#include <algorithm>

namespace {

using namespace platform;

// Apply writes bool registers 0 to 3 as one block, so the high dynamic range switch in register 4
// keeps its value.
constexpr uint32_t BloomBool = 0;
constexpr uint32_t ColorBoolCount = 4;
constexpr uint32_t HighDynamicRangeBoolRegister = 4;
// MeasureLuminance uses this register too, for its fixed luminance, so each user must set it
// before its own draw.
constexpr uint32_t SsaoFirstRegister = 16;
// A matrix fills four registers: the projection takes 20 to 23, its inverse 24 to 27, and the
// eight directions follow in 28 to 35.
constexpr uint32_t ProjectionRegister = 20;
constexpr uint32_t InverseProjectionRegister = 24;
constexpr uint32_t DirectionsRegister = 28;
constexpr uint32_t InverseViewProjectionRegister = 40;
constexpr uint32_t DistortionRegister = 92;
constexpr uint32_t DepthDecodeRegister = 93;
// There is room for seven registers before BloomRegister. Bloom uploads the weights after Apply
// has set that register, so a longer block would overwrite it.
constexpr uint32_t PairWeightsRegister = 100;
constexpr uint32_t BloomRegister = 107;
constexpr uint32_t GradingRegister = 108;
constexpr uint32_t DownsampleSizeRegister = 200;
constexpr uint32_t KernelVertexRegister = 212;
constexpr uint32_t BlurDirectionVertexRegister = 224;
constexpr float Diagonal = 0.7071f;

// The technique numbers of the passes.
constexpr uint32_t CopyTechnique = 0;
// Technique numbers count within one shader, so the 1 here, in BlurTechnique and in
// LinearDepthTechnique selects three unrelated techniques.
constexpr uint32_t CopyToLuminanceTechnique = 1;
constexpr uint32_t LuminanceStepTechnique = 3;
constexpr uint32_t LuminanceFixedTechnique = 5;
constexpr uint32_t DepthDownsampleTechnique = 8;
constexpr uint32_t BlurTechnique = 1;
constexpr uint32_t LinearDepthTechnique = 1;
constexpr uint32_t OcclusionTechnique = 0;

// a / b, or 0 where b is 0 (a quotient that would be infinite reaches no shader).
float QuotientOrZero(float a, float b)
{
    return b != 0.0f ? a / b : 0.0f;
}

void SetPixelVector(uint32_t reg, float x, float y, float z, float w)
{
    const float values[4] = {x, y, z, w};
    GraphicsDevice::SetPixelShaderConstantF(reg, values, 1);
}

void SetPixelVector(uint32_t reg, const Vector& v)
{
    SetPixelVector(reg, v.x, v.y, v.z, v.w);
}

void SetVertexVector(uint32_t reg, float x, float y, float z, float w)
{
    const float values[4] = {x, y, z, w};
    GraphicsDevice::SetVertexShaderConstantF(reg, values, 1);
}

// Sets the states without pushing them, so the filter stays on the stage after the pass; later
// passes that use the stage choose their own.
void SetFiltering(uint32_t stage, uint32_t filter)
{
    GraphicsDevice::SetSamplerState(stage, GPU_SAMP_MINFILTER, filter);
    GraphicsDevice::SetSamplerState(stage, GPU_SAMP_MAGFILTER, filter);
    GraphicsDevice::SetSamplerState(stage, GPU_SAMP_MIPFILTER, filter);
}

const View& MainView()
{
    return Renderer::Instance().GetMainView();
}

} // namespace

// A shader that is not found binds null to both stages, so the pass does not run with the shaders
// of the pass before.
void PostProcessingPipeline::BindTechnique(int32_t shader, uint32_t technique)
{
    const Shader* record = Shader::Find(m_shaders[shader]);
    GraphicsDevice::SetVertexShader(record ? record->GetTechniqueVertexShader(technique) : nullptr);
    GraphicsDevice::SetPixelShader(record ? record->GetTechniquePixelShader(technique) : nullptr);
}

// Rebinds the declaration and the vertex stream on each call, so a pass only has to set its
// target, textures, constants and technique.
void PostProcessingPipeline::DrawFullScreen()
{
    GraphicsDevice::SetVertexDeclaration(m_fullScreenDeclaration);
    GraphicsDevice::SetStreamSource(0, m_fullScreenBuffer, 0, FullScreenStride);
    GraphicsDevice::Draw(GPU_PT_TRIANGLELIST, 0, 3);
}

void PostProcessingPipeline::DownsampleDepth()
{
    // Without depth textures there is no half-resolution depth to write.
    if (!GraphicsDevice::HasDepthTexture())
        return;
    GraphicsDevice::BeginProfileGroup("DownsampleDepth");
    GraphicsDevice::SetRenderTarget(0, &m_targets[HalfResolutionEffects]);
    GraphicsDevice::SetDepthStencil(&m_targets[HalfResolutionDepth]);
    GraphicsDevice::SetTargetTexture(4, &m_targets[SceneDepth]);
    SetFiltering(4, GPU_TEXF_POINT);
    GraphicsDevice::SetPixelShaderConstantF(DepthDecodeRegister, GraphicsDevice::GetDepthDecodeConstant(), 1);
    // Depth is written only while the depth test is enabled, so the test is on but set to pass for
    // each pixel, whatever the buffer held. Colour writes are masked, which leaves the bound
    // effects target unchanged.
    GraphicsDevice::PushRenderState(GPU_RS_ZENABLE, 1);
    GraphicsDevice::PushRenderState(GPU_RS_ZWRITEENABLE, 1);
    GraphicsDevice::PushRenderState(GPU_RS_ZFUNC, GPU_CMP_ALWAYS);
    GraphicsDevice::PushRenderState(GPU_RS_COLORWRITEENABLE, 0);
    BindTechnique(ShaderCopy, DepthDownsampleTechnique);
    const float w = static_cast<float>(GraphicsDevice::GetBackBufferWidth());
    const float h = static_cast<float>(GraphicsDevice::GetBackBufferHeight());
    // The size and its reciprocals: 1280 by 720 gives (1280, 720, 0.00078125, 0.00138889).
    SetPixelVector(DownsampleSizeRegister, w, h, QuotientOrZero(1.0f, w), QuotientOrZero(1.0f, h));
    DrawFullScreen();
    GraphicsDevice::PopStates(4);
    GraphicsDevice::EndProfileGroup();
}

// The time step dt is used only for the light adaptation factor. Each return path has to close the
// profile group opened here.
void PostProcessingPipeline::Apply(float dt)
{
    GraphicsDevice::BeginProfileGroup("PostProcessing");
    const int32_t highDynamicRange = (m_flags & FlagHighDynamicRange) != 0 ? 1 : 0;
    GraphicsDevice::SetPixelShaderConstantB(HighDynamicRangeBoolRegister, &highDynamicRange, 1);
    GraphicsDevice::SetRenderState(GPU_RS_ALPHATESTENABLE, 0);
    GraphicsDevice::SetRenderState(GPU_RS_ALPHABLENDENABLE, 0);
    GraphicsDevice::SetRenderState(GPU_RS_ZENABLE, 0);
    GraphicsDevice::SetRenderState(GPU_RS_ZWRITEENABLE, 0);
    SetFiltering(4, GPU_TEXF_LINEAR);
    GraphicsDevice::SetVertexDeclaration(m_fullScreenDeclaration);
    GraphicsDevice::SetStreamSource(0, m_fullScreenBuffer, 0, FullScreenStride);

    // Ambient occlusion needs the depth texture its targets are made with.
    const bool occlusion =
        m_settings.m_enabled != 0 && m_settings.m_ambientOcclusion != 0 && GraphicsDevice::HasDepthTexture();
    // Must run before CompositeScene, which samples OcclusionA. The same condition is repeated
    // there and in SceneGoesToBackBuffer; if they differed, the composite could use occlusion that
    // was not drawn this frame.
    if (occlusion)
        AmbientOcclusion();
    // Decided before the composite is drawn, because it also chooses the composite's target.
    const bool copies = FinalPassCopies();
    // With the flag set, the Composite target is not written, so no later pass may read it.
    // SceneGoesToBackBuffer returns true only in cases where Apply returns early.
    if ((m_flags & FlagSceneInBackBuffer) == 0)
        CompositeScene(copies);
    if (m_settings.m_enabled == 0) {
        GraphicsDevice::EndProfileGroup();
        return;
    }

    // CompositeScene leaves SceneDepth bound as the depth buffer. It is unbound here because
    // FinalPass may sample it as a texture.
    GraphicsDevice::SetDepthStencil(nullptr);
    const bool bloom = (m_flags & FlagBloom) != 0;
    const int32_t bools[ColorBoolCount] = {bloom ? 1 : 0, 0, (m_flags & FlagToneMapping) != 0 ? 1 : 0, 0};
    GraphicsDevice::SetPixelShaderConstantB(BloomBool, bools, ColorBoolCount);
    // The aperture is F / N and the scale is F / (S - F) * aperture / S. With F = 50, N = 2 and S
    // = 100 the aperture is 25 and the scale 1 * 25 / 100 = 0.25. Focusing at exactly the focal
    // length (S = F) gives 0 rather than a division by zero.
    const float F = m_lens.m_focalLength;
    const float N = m_lens.m_fStop;
    const float S = m_lens.m_focusDistance;
    m_lens.m_apertureDiameter = QuotientOrZero(F, N);
    m_lens.m_depthOfFieldScale = QuotientOrZero(QuotientOrZero(F, S - F) * m_lens.m_apertureDiameter, S);
    // The clamp keeps a long frame from stepping past the target: a rate of 2 over 0.016 gives
    // 0.032, over 0.8 it gives 1 and not 1.6. A negative rate, which MeasureLuminance treats as a
    // fixed luminance, becomes 0.
    const float adaptation = std::clamp(m_settings.m_lightAdaptationRate * dt, 0.0f, 1.0f);

    const PostProcessingSettings& s = m_settings;
    SetPixelVector(GradingRegister, s.m_brightness, s.m_contrast, EngineContext::Current().GetCurrentTime(), s.m_noise);
    SetPixelVector(GradingRegister + 1, s.m_colorFilter);
    // The fog range is passed as start and length, not start and end: a fog from 10 to 60 is sent
    // as 10 and 50.
    SetPixelVector(GradingRegister + 2,
                   QuotientOrZero(1000.0f, m_lens.m_circleOfConfusion) * m_lens.m_depthOfFieldScale, S / 1000.0f,
                   s.m_fogStart, s.m_fogEnd - s.m_fogStart);
    SetPixelVector(GradingRegister + 3, s.m_fogParticleIntensity, m_lens.m_maxCircleOfConfusion, adaptation,
                   s.m_whitePoint);
    SetPixelVector(GradingRegister + 4, s.m_fogStartColor);
    SetPixelVector(GradingRegister + 5, s.m_fogEndColor);

    // A final pass that would copy the composite has been left out: the composite went
    // straight to the back buffer.
    if (copies) {
        GraphicsDevice::EndProfileGroup();
        return;
    }
    // The measured luminance is read only by tone mapping.
    if ((m_flags & FlagToneMapping) != 0)
        MeasureLuminance();
    SetPixelVector(BloomRegister, s.m_brightPassThreshold, s.m_bloom, s.m_exposure,
                   QuotientOrZero(1.0f, s.m_maxExposure));
    if (bloom)
        Bloom();
    FinalPass(bloom);
    GraphicsDevice::EndProfileGroup();
}

// Works in three steps: linear depth from the scene depth, raw occlusion from the linear depth,
// then a two-way blur. The result ends in OcclusionA, where CompositeScene looks for it.
void PostProcessingPipeline::AmbientOcclusion()
{
    const View& view = MainView();
    const Matrix& projection = view.GetProjection();
    const Matrix inverse = Inverse(projection);
    GraphicsDevice::SetPixelShaderConstantF(ProjectionRegister, &projection.m[0][0], 4);
    GraphicsDevice::SetPixelShaderConstantF(InverseProjectionRegister, &inverse.m[0][0], 4);
    GraphicsDevice::SetRenderState(GPU_RS_ZENABLE, 0);

    BindTechnique(ShaderSsao, LinearDepthTechnique);
    GraphicsDevice::SetRenderTarget(0, &m_targets[LinearDepth]);
    GraphicsDevice::SetTargetTexture(2, &m_targets[SceneDepth]);
    // Point sampling, since blending depths across an edge would give a depth that lies on neither
    // surface.
    SetFiltering(2, GPU_TEXF_POINT);
    GraphicsDevice::SetPixelShaderConstantF(DepthDecodeRegister, GraphicsDevice::GetDepthDecodeConstant(), 1);
    DrawFullScreen();

    BindTechnique(ShaderSsao, OcclusionTechnique);
    GraphicsDevice::SetRenderTarget(0, &m_targets[OcclusionA]);
    GraphicsDevice::SetTargetTexture(0, &m_targets[LinearDepth]);
    SetFiltering(0, GPU_TEXF_POINT);
    GraphicsDevice::SetSamplerState(0, GPU_SAMP_MAXANISOTROPY, 1);
    const Matrix& camera = view.GetCameraMatrix();
    const Vector right = camera.GetRight();
    const Vector up = camera.GetUp();
    const Vector look = camera.GetLook();
    // The three low bits of i choose the signs of x, y and z, giving the eight corners of a cube;
    // i = 5 gives (-0.7071, 0.7071, -0.7071). The dot products express each corner along the
    // camera's axes, so they must be recomputed whenever the camera turns.
    for (uint32_t i = 0; i < 8; ++i) {
        const Vector d((i & 1) ? -Diagonal : Diagonal, (i & 2) ? -Diagonal : Diagonal, (i & 4) ? -Diagonal : Diagonal,
                       0.0f);
        SetPixelVector(DirectionsRegister + i, Vector::Dot(d, right), Vector::Dot(d, up), Vector::Dot(d, look), 0.0f);
    }
    SetPixelVector(SsaoFirstRegister, 0.0175f, 3.3333333f, 0.0f, 0.0f);
    DrawFullScreen();

    // Blurs along x from A to B, then along y from B back to A, so neither draw samples the target
    // it writes.
    BindTechnique(ShaderBlur5X, BlurTechnique);
    SetFiltering(4, GPU_TEXF_LINEAR);
    GraphicsDevice::SetRenderTarget(0, &m_targets[OcclusionB]);
    GraphicsDevice::SetTargetTexture(4, &m_targets[OcclusionA]);
    SetVertexVector(BlurDirectionVertexRegister, 1.0f, 0.0f, 0.0f, 0.0f);
    DrawFullScreen();
    GraphicsDevice::SetRenderTarget(0, &m_targets[OcclusionA]);
    GraphicsDevice::SetTargetTexture(4, &m_targets[OcclusionB]);
    SetVertexVector(BlurDirectionVertexRegister, 0.0f, 1.0f, 0.0f, 0.0f);
    DrawFullScreen();
}

// True when the final pass would leave the composite as it is, which lets Apply skip it. An effect
// added to FinalPass needs a test here too, or it would be lost whenever it is the only one
// active.
bool PostProcessingPipeline::FinalPassCopies() const
{
    const PostProcessingSettings& s = m_settings;
    // A maximum of exactly 1 counts as no depth of field. FinalPass uses the same limit, and the
    // two must stay equal.
    const bool depthOfField =
        (m_flags & FlagDepthOfField) != 0 && m_lens.m_maxCircleOfConfusion > 1.0f && GraphicsDevice::HasDepthTexture();
    return s.m_enabled != 0 && (m_flags & (FlagBloom | FlagToneMapping | FlagDistortionPass)) == 0 && !depthOfField &&
        s.m_brightness == 0.0f && s.m_contrast == 0.0f;
}

// True when the scene can be drawn straight to the back buffer. Half-resolution effects rule this
// out even with post-processing disabled, because CompositeScene blends them in regardless of
// m_enabled.
bool PostProcessingPipeline::SceneGoesToBackBuffer(bool halfResolution, bool distortion) const
{
    const PostProcessingSettings& s = m_settings;
    const bool occlusion = s.m_enabled != 0 && s.m_ambientOcclusion != 0 && GraphicsDevice::HasDepthTexture();
    return (s.m_enabled == 0 || FinalPassCopies()) && !occlusion && !halfResolution && !distortion &&
        m_aliased[MainColor];
}

void PostProcessingPipeline::CompositeScene(bool toBackBuffer)
{
    const bool translucent = (m_flags & FlagTranslucentPass) != 0;
    const bool occlusion =
        m_settings.m_enabled != 0 && m_settings.m_ambientOcclusion != 0 && GraphicsDevice::HasDepthTexture();
    const bool halfResolution = (m_flags & FlagHalfResolutionPass) != 0;
    // Each input adds one bit, and the techniques of ShaderAlphaBlend must follow that order from
    // index 1 on. Translucency with half-resolution effects gives 1 + 4 = 5, so technique 4; index
    // 0 has nothing to blend and uses the plain copy.
    const uint32_t index = (translucent ? 1 : 0) + (occlusion ? 2 : 0) + (halfResolution ? 4 : 0);
    if (translucent) {
        GraphicsDevice::SetTargetTexture(1, &m_targets[Translucent]);
        SetFiltering(1, GPU_TEXF_POINT);
    }
    const bool backBuffer = toBackBuffer || m_settings.m_enabled == 0;
    GraphicsDevice::SetRenderTarget(0, backBuffer ? &GraphicsDevice::GetBackBufferTarget() : &m_targets[Composite]);
    // Apply has switched depth testing and writing off, so this draw leaves the scene depth
    // unchanged.
    GraphicsDevice::SetDepthStencil(&m_targets[SceneDepth]);
    if (index > 0) {
        BindTechnique(ShaderAlphaBlend, index - 1);
        GraphicsDevice::SetTargetTexture(0, &m_targets[SceneColor]);
        SetFiltering(0, GPU_TEXF_POINT);
        GraphicsDevice::SetTargetTexture(2, &m_targets[OcclusionA]);
        SetFiltering(2, GPU_TEXF_LINEAR);
        GraphicsDevice::SetTargetTexture(3, &m_targets[HalfResolutionEffects]);
        SetFiltering(3, GPU_TEXF_LINEAR);
    } else {
        BindTechnique(ShaderCopy, CopyTechnique);
        GraphicsDevice::SetTargetTexture(4, &m_targets[SceneColor]);
        SetFiltering(4, GPU_TEXF_POINT);
    }
    DrawFullScreen();
    // Nothing reads the composite once it went to the back buffer (a final pass that would
    // copy it, or a disabled pipeline).
    if (!backBuffer)
        GraphicsDevice::ResolveTarget(0, nullptr, &m_targets[Composite], nullptr);
}

// Copies the composite into the first luminance target, then fills each further level from the one
// before. Adding the level to Luminance512 requires the luminance targets to be consecutive and in
// chain order.
void PostProcessingPipeline::MeasureLuminance()
{
    GraphicsDevice::PushSamplerState(4, GPU_SAMP_MINFILTER, GPU_TEXF_LINEAR);
    GraphicsDevice::PushSamplerState(4, GPU_SAMP_MAGFILTER, GPU_TEXF_POINT);
    GraphicsDevice::PushSamplerState(4, GPU_SAMP_MIPFILTER, GPU_TEXF_LINEAR);
    GraphicsDevice::PushSamplerState(4, GPU_SAMP_ADDRESSU, GPU_TADDRESS_CLAMP);
    GraphicsDevice::PushSamplerState(4, GPU_SAMP_ADDRESSV, GPU_TADDRESS_CLAMP);

    BindTechnique(ShaderCopy, CopyToLuminanceTechnique);
    GraphicsDevice::SetRenderTarget(0, &m_targets[Luminance512]);
    GraphicsDevice::SetTargetTexture(4, &m_targets[Composite]);
    DrawFullScreen();
    GraphicsDevice::ResolveTarget(0, nullptr, &m_targets[Luminance512], nullptr);

    SetFiltering(4, GPU_TEXF_POINT);
    for (int32_t level = 1; level < LuminanceLevels; ++level) {
        const bool last = level == LuminanceLevels - 1;
        const float rate = m_settings.m_lightAdaptationRate;
        // A rate of zero or below replaces the last level with the fixed value -rate: -0.4 writes
        // 0.4 to all four components. The negated comparison sends a NaN rate this way as well.
        if (last && !(rate > 0.0f)) {
            BindTechnique(ShaderCopy, LuminanceFixedTechnique);
            SetPixelVector(SsaoFirstRegister, -rate, -rate, -rate, -rate);
        } else {
            BindTechnique(ShaderCopy, LuminanceStepTechnique);
        }
        GraphicsDevice::SetRenderTarget(0, &m_targets[Luminance512 + level]);
        GraphicsDevice::SetTargetTexture(4, &m_targets[Luminance512 + level - 1]);
        DrawFullScreen();
        GraphicsDevice::ResolveTarget(0, nullptr, &m_targets[Luminance512 + level], nullptr);
    }
    // Matches the five sampler states pushed at the top; a push added there needs a higher count
    // here.
    GraphicsDevice::PopStates(5);
}

// Fills BloomA from the composite, then blurs it through BloomB and back, leaving the result in
// BloomA for FinalPass.
void PostProcessingPipeline::Bloom()
{
    BindTechnique(ShaderQuarterScale, CopyTechnique);
    GraphicsDevice::SetSamplerState(4, GPU_SAMP_ADDRESSU, GPU_TADDRESS_CLAMP);
    GraphicsDevice::SetSamplerState(4, GPU_SAMP_ADDRESSV, GPU_TADDRESS_CLAMP);
    SetFiltering(4, GPU_TEXF_LINEAR);
    GraphicsDevice::SetRenderTarget(0, &m_targets[BloomA]);
    GraphicsDevice::SetTargetTexture(4, &m_targets[Composite]);
    DrawFullScreen();

    // The arrays are uploaded as registers of four floats, so each total has to be a multiple of
    // four or the division drops the last weights.
    GraphicsDevice::SetVertexShaderConstantF(KernelVertexRegister, &m_kernels[0][0], KernelCount * KernelWeights / 4);
    GraphicsDevice::SetPixelShaderConstantF(PairWeightsRegister, &m_pairs[0][0], KernelCount * KernelPairs / 4);
    BindTechnique(ShaderBlur5X, BlurTechnique);
    GraphicsDevice::SetRenderTarget(0, &m_targets[BloomB]);
    GraphicsDevice::SetTargetTexture(4, &m_targets[BloomA]);
    SetVertexVector(BlurDirectionVertexRegister, 1.0f, 0.0f, 0.0f, 0.0f);
    DrawFullScreen();
    GraphicsDevice::SetRenderTarget(0, &m_targets[BloomA]);
    GraphicsDevice::SetTargetTexture(4, &m_targets[BloomB]);
    SetVertexVector(BlurDirectionVertexRegister, 0.0f, 1.0f, 0.0f, 0.0f);
    DrawFullScreen();
}

void PostProcessingPipeline::FinalPass(bool bloom)
{
    const View& view = MainView();
    const bool distortion = (m_flags & FlagDistortionPass) != 0;
    const bool depthOfField = (m_flags & FlagDepthOfField) != 0 && m_lens.m_maxCircleOfConfusion > 1.0f;
    GraphicsDevice::SetTargetTexture(0, &m_targets[Composite]);
    // Bound even when MeasureLuminance did not run; the tone mapping bool set in Apply is false
    // then.
    GraphicsDevice::SetTargetTexture(5, &m_targets[Luminance1]);
    if (bloom) {
        GraphicsDevice::SetTargetTexture(1, &m_targets[BloomA]);
        SetFiltering(1, GPU_TEXF_LINEAR);
    }
    if (distortion) {
        const Matrix& viewProjection = view.GetViewProjection();
        SetPixelVector(DistortionRegister, viewProjection.m[0][0] * 0.01f, viewProjection.m[1][1] * 0.01f, 0.0f, 0.0f);
        GraphicsDevice::SetTargetTexture(4, &m_targets[Distortion]);
        SetFiltering(4, GPU_TEXF_LINEAR);
    }
    GraphicsDevice::PushSamplerState(0, GPU_SAMP_MINFILTER, GPU_TEXF_POINT);
    GraphicsDevice::PushSamplerState(0, GPU_SAMP_MAGFILTER, GPU_TEXF_POINT);
    GraphicsDevice::PushSamplerState(0, GPU_SAMP_MIPFILTER, GPU_TEXF_POINT);
    GraphicsDevice::PushSamplerState(0, GPU_SAMP_ADDRESSU, GPU_TADDRESS_CLAMP);
    GraphicsDevice::PushSamplerState(0, GPU_SAMP_ADDRESSV, GPU_TADDRESS_CLAMP);
    GraphicsDevice::SetRenderTarget(0, &GraphicsDevice::GetBackBufferTarget());
    // Distortion adds 2 and depth of field adds 1, so techniques 0 to 3 of ShaderFinal cover the
    // four combinations.
    uint32_t technique = distortion ? 2 : 0;
    if (depthOfField && GraphicsDevice::HasDepthTexture()) {
        GraphicsDevice::SetTargetTexture(2, &m_targets[SceneDepth]);
        GraphicsDevice::SetPixelShaderConstantF(DepthDecodeRegister, GraphicsDevice::GetDepthDecodeConstant(), 1);
        GraphicsDevice::SetPixelShaderConstantF(InverseViewProjectionRegister, &view.GetInverseViewProjection().m[0][0],
                                                4);
        technique = distortion ? 3 : 1;
    }
    BindTechnique(ShaderFinal, technique);
    DrawFullScreen();
    GraphicsDevice::PopStates(5);
}
