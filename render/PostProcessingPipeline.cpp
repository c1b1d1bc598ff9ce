/*
 * Owns the render targets, full-screen triangle, blur kernels, settings and camera lens of the
 * post-processing passes. Init looks up the shaders, builds the triangle and kernels and puts part
 * of the settings back to defaults; CreateTargets then fills the target table from the back buffer
 * size and the anti-aliasing option. Some table slots are aliases of others, and m_aliased records
 * which, so that ReleaseTargets frees each resource once. UpdateLens works on the lens alone: it
 * derives focus and depth of field from a view and writes a narrower field of view back.
 */
#include "render/PostProcessingPipeline.h"

#include "core/MathUtil.h"
#include "engine/database/AssetDatabase.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/entity/StaticConfig.h"
#include "engine/scene/View.h"
#include "engine/services/ServiceTable.h"
#include "render/GraphicsDevice.h"
#include "render/Shader.h"

#include <cmath>
#include <memory>

namespace {

constexpr uint32_t SrgbArgb = GraphicsDevice::SrgbFormatBit | platform::GPU_FORMAT_A8R8G8B8;
constexpr uint32_t ShadowMapSize = 2048;
// Halved once per level, 512 reaches 1 after nine steps, which makes the ten targets of
// LuminanceLevels; change the two together.
constexpr uint32_t LargestLuminance = 512;

// Three vertices {x, y, u, v} of one triangle that covers the screen.
constexpr float FullScreenTriangle[12] = {-1.0f, 1.0f, 0.0f, 0.0f, 3.0f, 1.0f, 2.0f, 0.0f, -1.0f, -3.0f, 0.0f, 2.0f};

// Position sits at byte 0 and the texture coordinate at byte 8 of each 16-byte vertex, matching
// FullScreenStride. The triangle's corners reach out to 3 and -3, so the visible square from -1 to
// 1 gets coordinates from 0 to 1 with no diagonal seam.
constexpr platform::VertexElement FullScreenElements[] = {
    {0, 0, platform::GPU_DECLTYPE_FLOAT2, platform::GPU_DECLMETHOD_DEFAULT, platform::GPU_DECLUSAGE_POSITION, 0},
    {0, 8, platform::GPU_DECLTYPE_FLOAT2, platform::GPU_DECLMETHOD_DEFAULT, platform::GPU_DECLUSAGE_TEXCOORD, 0},
    platform::GPU_DECL_END,
};

// Holds a pointer and not the object itself, so that ResetForTests can swap in a new pipeline.
std::unique_ptr<PostProcessingPipeline>& PostProcessingPipelineInstance()
{
    static std::unique_ptr<PostProcessingPipeline> pipeline;
    return pipeline;
}

} // namespace

// The order must follow ShaderIndex, because Init stores the asset found for name i in
// m_shaders[i].
const char* const PostProcessingPipeline::ShaderNames[ShaderCount] = {
    "PPP_QuarterScale", "PPP_Copy",    "PostProcessingPipeline", "PPP_Blur5X",
    "PPP_Blur9X",       "PPP_Blur15X", "PPP_AlphaBlend",         "PPP_SSAO",
};

PostProcessingPipeline::PostProcessingPipeline()
{
    ResetLensDefaults();
}

PostProcessingPipeline& PostProcessingPipeline::Instance()
{
    return ServiceOf(&ServiceTable::m_postProcessing, []() -> PostProcessingPipeline& {
        std::unique_ptr<PostProcessingPipeline>& pipeline = PostProcessingPipelineInstance();
        if (!pipeline)
            pipeline.reset(new PostProcessingPipeline());
        return *pipeline;
    });
}

// The class declares no destructor, so the targets and device objects are released by hand before
// the old pipeline goes. The service entry is dropped while the old pointer is still valid.
// References obtained from Instance earlier dangle afterwards.
void PostProcessingPipeline::ResetForTests()
{
    std::unique_ptr<PostProcessingPipeline>& pipeline = PostProcessingPipelineInstance();
    if (pipeline) {
        pipeline->ReleaseTargets();
        pipeline->ReleaseDeviceObjects();
    }
    DropService(&ServiceTable::m_postProcessing, pipeline.get());
    pipeline.reset(new PostProcessingPipeline());
}

void PostProcessingPipeline::ResetLensDefaults()
{
    m_lens = PostProcessingLens{};
}

// Can be called again: the declaration is kept if it exists, while the vertex buffer is released
// and rebuilt.
void PostProcessingPipeline::Init()
{
    for (int32_t i = 0; i < ShaderCount; ++i)
        m_shaders[i] = AssetDatabase::Instance().FindAsset(ShaderNames[i], AssetTypeTable::TypeShader);
    if (!m_fullScreenDeclaration)
        GraphicsDevice::CreateVertexDeclaration(FullScreenElements, &m_fullScreenDeclaration);
    GraphicsDevice::ReleaseResource(m_fullScreenBuffer);
    // Cleared before the new buffer is made, so the member does not keep pointing at the released
    // one.
    m_fullScreenBuffer = nullptr;
    if (GraphicsDevice::CreateVertexBuffer(sizeof(FullScreenTriangle), platform::GPU_USAGE_WRITEONLY,
                                           &m_fullScreenBuffer) == platform::GpuResult::Ok)
        GraphicsDevice::UploadTextureData(m_fullScreenBuffer, FullScreenTriangle, sizeof(FullScreenTriangle));
    ComputeKernels();

    // Fog, blue shift and colour filter values are not in this list and survive another Init; the
    // flags, and with them the level's switches, do not.
    const PostProcessingSettings defaults;
    m_settings.m_brightness = defaults.m_brightness;
    m_settings.m_contrast = defaults.m_contrast;
    m_settings.m_noise = defaults.m_noise;
    m_settings.m_exposure = defaults.m_exposure;
    m_settings.m_maxExposure = defaults.m_maxExposure;
    m_settings.m_whitePoint = defaults.m_whitePoint;
    m_settings.m_lightAdaptationRate = defaults.m_lightAdaptationRate;
    m_settings.m_unused = defaults.m_unused;
    m_settings.m_bloom = defaults.m_bloom;
    m_settings.m_brightPassThreshold = defaults.m_brightPassThreshold;
    m_settings.m_enabled = defaults.m_enabled;
    m_settings.m_ambientOcclusion = defaults.m_ambientOcclusion;
    m_flags = 0;
}

// Clearing the declaration pointer matters as much as releasing it, since Init makes a new one
// only when it is null.
void PostProcessingPipeline::ReleaseDeviceObjects()
{
    GraphicsDevice::ReleaseResource(m_fullScreenBuffer);
    m_fullScreenBuffer = nullptr;
    GraphicsDevice::ReleaseVertexDeclaration(m_fullScreenDeclaration);
    m_fullScreenDeclaration = nullptr;
}

void PostProcessingPipeline::ComputeKernels()
{
    const int32_t taps[KernelCount] = {5, 9, 15};
    const float sigmas[KernelCount] = {1.0f, 2.0f, 4.0f};
    // One entry for the centre plus one for every two further taps: 15 taps give 1 + 7 = 8, and
    // the last pair reads w[13] and w[14].
    const int32_t pairs[KernelCount] = {3, 5, 8};
    for (int32_t j = 0; j < KernelCount; ++j) {
        float* w = m_kernels[j];
        // Clears the whole row, so that the entries beyond the kernel's own taps read as 0.
        for (int32_t i = 0; i < KernelWeights; ++i)
            w[i] = 0.0f;
        for (int32_t i = 0; i < KernelPairs; ++i)
            m_pairs[j][i] = 0.0f;
        const int32_t n = taps[j];
        float sum = 0.0f;
        for (int32_t i = 0; i < n; ++i) {
            w[i] = std::exp(-static_cast<float>(i * i) / (2.0f * sigmas[j] * sigmas[j]));
            if (i > 0)
                sum += w[i];
        }
        // The centre weight counts half: the shader applies it on both sides.
        const float s = w[0] * 0.5f + 2.0f * sum;
        for (int32_t i = 0; i < n; ++i)
            w[i] /= s;
        m_pairs[j][0] = w[0];
        for (int32_t k = 1; k < pairs[j]; ++k)
            m_pairs[j][k] = (w[2 * k - 1] + w[2 * k]) * 0.5f;
    }
}

// Each side is treated on its own: 1920 x 1080 gives 960 x 540, but 1280 x 720 gives 640 x 480,
// which changes the aspect ratio.
void PostProcessingPipeline::GetHalfSize(uint32_t width, uint32_t height, uint32_t& halfWidth, uint32_t& halfHeight)
{
    halfWidth = width >= 1282 ? width / 2 : 640;
    halfHeight = height >= 962 ? height / 2 : 480;
}

bool PostProcessingPipeline::CreateTarget(int32_t target, uint32_t width, uint32_t height, uint32_t format,
                                          uint32_t multiSampleType)
{
    return GraphicsDevice::CreateRenderTarget(width, height, 1, format, multiSampleType, m_targets[target]) ==
        platform::GpuResult::Ok;
}

// The slots are overwritten without being released, so ReleaseTargets must run before a second
// call. The steps are chained through ok: after the first failure nothing more is created, and the
// end of the function releases what was made.
bool PostProcessingPipeline::CreateTargets()
{
    for (int32_t i = 0; i < TargetCount; ++i) {
        m_targets[i] = RenderTarget{};
        m_aliased[i] = false;
    }
    const uint32_t w = GraphicsDevice::GetBackBufferWidth();
    const uint32_t h = GraphicsDevice::GetBackBufferHeight();
    uint32_t halfWidth = 0;
    uint32_t halfHeight = 0;
    GetHalfSize(w, h, halfWidth, halfHeight);

    bool ok = CreateTarget(SceneColor, w, h, SrgbArgb) && CreateTarget(SceneDepth, w, h, platform::GPU_FORMAT_D24S8);

    // The option's number is itself the multisample type. A value the adapter does not list makes
    // the whole call fail; it does not fall back to no anti-aliasing.
    const int32_t antiAliasing = StaticConfig::AntiAliasing().GetInt();
    if (ok && antiAliasing != 0) {
        uint32_t modes[GraphicsDevice::MsaaModeCapacity];
        uint32_t count = 0;
        GraphicsDevice::GetMsaaModes(platform::GPU_FORMAT_A8R8G8B8, modes, count);
        bool listed = false;
        for (uint32_t i = 0; i < count; ++i)
            listed = listed || modes[i] == static_cast<uint32_t>(antiAliasing);
        const uint32_t type = static_cast<uint32_t>(antiAliasing);
        ok = listed && CreateTarget(MainColor, w, h, SrgbArgb, type) &&
            CreateTarget(MainDepth, w, h, platform::GPU_FORMAT_D24S8, type);
    } else if (ok) {
        // Without multisampling the scene is drawn straight into the targets that are sampled
        // later. Both slots then describe the same resource, and the flags keep it from being
        // released twice.
        m_targets[MainColor] = m_targets[SceneColor];
        m_targets[MainDepth] = m_targets[SceneDepth];
        m_aliased[MainColor] = m_aliased[MainDepth] = true;
    }

    ok = ok && CreateTarget(ShadowMap, ShadowMapSize, ShadowMapSize, platform::GPU_FORMAT_D16) &&
        CreateTarget(ShadowColor, ShadowMapSize, ShadowMapSize, platform::GPU_FORMAT_NULL);
    ok = ok && CreateTarget(Translucent, w, h, platform::GPU_FORMAT_A16B16G16R16F) &&
        CreateTarget(Composite, w, h, SrgbArgb);

    if (ok && GraphicsDevice::HasDepthTexture()) {
        ok = CreateTarget(HalfResolutionDepth, halfWidth, halfHeight, platform::GPU_FORMAT_D24S8) &&
            CreateTarget(HalfResolutionEffects, halfWidth, halfHeight, platform::GPU_FORMAT_A16B16G16R16F) &&
            CreateTarget(Distortion, halfWidth, halfHeight, platform::GPU_FORMAT_A8R8G8B8) &&
            CreateTarget(LinearDepth, halfWidth, halfHeight, platform::GPU_FORMAT_R32F) &&
            CreateTarget(OcclusionB, halfWidth, halfHeight, platform::GPU_FORMAT_A8R8G8B8) &&
            CreateTarget(OcclusionA, halfWidth, halfHeight, platform::GPU_FORMAT_A8R8G8B8);
    } else if (ok) {
        // Without depth textures the half-resolution effects go into the full-size scene colour
        // and distortion is full size too. The half-resolution depth, linear depth and both
        // occlusion slots stay empty here.
        m_targets[HalfResolutionEffects] = m_targets[SceneColor];
        m_aliased[HalfResolutionEffects] = true;
        ok = CreateTarget(Distortion, w, h, platform::GPU_FORMAT_A8R8G8B8);
    }

    ok = ok && CreateTarget(BloomA, halfWidth, halfHeight, platform::GPU_FORMAT_A16B16G16R16F) &&
        CreateTarget(BloomB, halfWidth, halfHeight, platform::GPU_FORMAT_A16B16G16R16F);
    // The luminance slots are consecutive in Target, so adding the level picks the slot: level 3
    // is 512 >> 3 = 64 pixels square.
    for (int32_t level = 0; ok && level < LuminanceLevels; ++level) {
        const uint32_t size = LargestLuminance >> level;
        ok = CreateTarget(Luminance512 + level, size, size, platform::GPU_FORMAT_A16B16G16R16F);
    }
    if (!ok)
        ReleaseTargets();
    return ok;
}

// An alias is only forgotten, since the slot it was copied from releases the resource.
void PostProcessingPipeline::ReleaseTargets()
{
    for (int32_t i = 0; i < TargetCount; ++i) {
        if (m_aliased[i])
            m_targets[i] = RenderTarget{};
        else
            GraphicsDevice::ReleaseRenderTarget(m_targets[i]);
        m_aliased[i] = false;
    }
}

void PostProcessingPipeline::UpdateLens(View& view)
{
    const float fieldOfView = view.GetFieldOfView();
    // Written as a negated range so that a NaN field of view is turned away as well.
    if (view.IsOrthographic() || !(fieldOfView > 0.0f && fieldOfView < kPi))
        return;
    PostProcessingLens& lens = m_lens;
    const float H = lens.m_filmHeight;
    const float N = lens.m_fStop;
    const float C = lens.m_circleOfConfusion;
    const float P = lens.m_pupilMagnification;
    const float S = lens.m_focusDistance;
    const float F = H / std::tan(fieldOfView * 0.5f) * 0.5f;
    // A lens cannot focus nearer than its focal length.
    if (!(S > F) || P == 0.0f)
        return;
    const float m = F / (S - F);
    const float g = (m / P + 1.0f) * N * C;
    const float k = N * C / (m * F);
    const float front = g / (m * m * (k + 1.0f));
    const float behind = g / (m * m * (1.0f - k));
    const float imageDistance = (m + 1.0f) * F;
    const float narrowed = 2.0f * std::atan(H / imageDistance * 0.5f);
    // The checks come before the first write, so a rejected view leaves both the lens and itself
    // unchanged.
    if (!std::isfinite(m) || !std::isfinite(imageDistance) || !std::isfinite(narrowed))
        return;
    lens.m_focalLength = F;
    lens.m_depthOfFieldFront = front;
    lens.m_depthOfFieldBehind = behind;
    lens.m_magnification = m;
    lens.m_imageDistance = imageDistance;
    lens.m_nearFocusLimit = S - front;
    lens.m_farFocusLimit = S + behind;
    view.SetFieldOfView(narrowed);
}

// Runs once per CameraLens object, so later calls do not wipe lens values that a level's record
// has written since.
void CameraLens::InitializeDefaults()
{
    if (m_initialized)
        return;
    m_initialized = true;
    PostProcessingPipeline::Instance().ResetLensDefaults();
}
