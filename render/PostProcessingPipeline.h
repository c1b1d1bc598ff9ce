#pragma once

#include "core/AssetReference.h"
#include "core/Vector.h"
#include "engine/services/RenderServices.h"
#include "render/RenderTarget.h"

#include <cstdint>

class View;

namespace platform {
class GpuBuffer;
class GpuVertexDeclaration;
} // namespace platform

// The camera lens the renderer updates from the main view every frame (lengths in mm).
struct PostProcessingLens
{
    float m_focalLength = 50.0f;
    float m_imageDistance = 50.4202f;
    float m_fStop = 8.0f;
    // Set by the settings; not used here.
    float m_filmSpeed = 0.0f;
    float m_unused0 = 0.0f;
    float m_focusDistance = 6000.0f;
    float m_nearFocusLimit = 3818.74f;
    float m_farFocusLimit = 13992.5f;
    float m_depthOfFieldFront = 2181.26f;
    float m_depthOfFieldBehind = 7992.54f;
    float m_circleOfConfusion = 0.03f;
    float m_maxCircleOfConfusion = 0.0f;
    float m_hyperfocal = 10416.67f;
    float m_apertureDiameter = 50.0f / 8.0f;
    float m_pupilMagnification = 1.0f;
    float m_filmWidth = 36.0f;
    float m_filmHeight = 24.0f;
    float m_magnification = 0.0084034f;
    uint8_t m_flag = 0;
    float m_depthOfFieldScale = 0.0f;
    float m_unused1 = 0.0f;
};

// The settings a level's post-processing settings entity writes.
struct PostProcessingSettings
{
    float m_brightness = 0.0f;
    float m_contrast = 0.0f;
    float m_noise = 0.0f;
    float m_exposure = 1.0f;
    float m_maxExposure = 20.0f;
    float m_whitePoint = 1.0f;
    float m_lightAdaptationRate = 1.0f;
    float m_unused = 0.0f;
    float m_bloom = 1.0f;
    float m_brightPassThreshold = 0.9f;
    uint8_t m_enabled = 1;
    uint8_t m_ambientOcclusion = 0;
    float m_fogParticleIntensity = 0.0f;
    Vector m_fogWindDirection{0.0f, 0.0f, 0.0f, 0.0f};
    float m_fogStart = 0.0f;
    float m_fogEnd = 100.0f;
    Vector m_fogStartColor{0.0f, 0.0f, 0.0f, 0.0f};
    Vector m_fogEndColor{0.0f, 0.0f, 0.0f, 0.0f};
    float m_blueShiftStart = 0.0f;
    float m_blueShiftEnd = 100.0f;
    Vector m_blueShiftColor{0.0f, 0.0f, 0.0f, 0.0f};
    Vector m_colorFilter{0.0f, 0.0f, 0.0f, 0.0f};
};

// Every render target of the 3D frame, and the passes that turn the drawn scene into the
// final image: ambient occlusion, the composite of the opaque, translucent, half-resolution
// and occlusion images, the luminance measurement for exposure, bloom, and a final pass
// (tone mapping, colour grading, fog, depth of field, distortion) into the back buffer. Its
// draws are full-screen triangles with the eight shader assets ShaderNames. One per process
// (Get); the settings entity writes its settings, the renderer calls the rest.
class PostProcessingPipeline : public PostProcessingPipelineService {
public:
    // Flags: the settings' switches (fog is not consulted: the fog values are always sent),
    // then the passes of this frame that ran (cleared at the start of each render-thread
    // frame).
    enum Flags : uint32_t {
        FlagFog = 0x1,
        FlagBloom = 0x2,
        FlagToneMapping = 0x4,
        FlagDepthOfField = 0x8,
        FlagHighDynamicRange = 0x10,
        FlagDistortionPass = 0x40,
        FlagHalfResolutionPass = 0x400,
        // The scene and its translucent lists went straight into the back buffer.
        FlagSceneInBackBuffer = 0x40000000u,
        FlagTranslucentPass = 0x80000000u,
    };
    static constexpr uint32_t PassFlags =
        FlagDistortionPass | FlagHalfResolutionPass | FlagSceneInBackBuffer | FlagTranslucentPass;

    enum Target : int32_t {
        SceneColor,
        SceneDepth,
        MainColor,
        MainDepth,
        ShadowMap,
        ShadowColor,
        Translucent,
        Composite,
        HalfResolutionDepth,
        HalfResolutionEffects,
        Distortion,
        LinearDepth,
        OcclusionA,
        OcclusionB,
        BloomA,
        BloomB,
        // The luminance chain: 512 x 512 down to 1 x 1.
        Luminance512,
        Luminance1 = Luminance512 + 9,
        TargetCount,
    };
    static constexpr int32_t LuminanceLevels = 10;

    enum ShaderIndex : int32_t {
        ShaderQuarterScale,
        ShaderCopy,
        ShaderFinal,
        ShaderBlur5X,
        ShaderBlur9X,
        ShaderBlur15X,
        ShaderAlphaBlend,
        ShaderSsao,
        ShaderCount,
    };
    static const char* const ShaderNames[ShaderCount];

    // The three blur kernels (5, 9 and 15 taps) of 16 weights each, and their paired
    // weights, 8 per kernel.
    static constexpr int32_t KernelCount = 3;
    static constexpr int32_t KernelWeights = 16;
    static constexpr int32_t KernelPairs = 8;
    // The full-screen triangle's vertices: {x, y, u, v}.
    static constexpr uint32_t FullScreenStride = 16;

    // The pipeline, built on first use with the lens defaults.
    static PostProcessingPipeline& Instance();
    // Tests only: releases what the pipeline holds and makes a fresh one.
    static void ResetForTests();

    // PostProcessingPipelineService: Init; the full-screen vertex buffer and declaration;
    // ReleaseTargets.
    void Initialize() override { Init(); }
    void ReleaseDeviceObjects() override;
    void ReleaseTargets() override;

    // Looks up the shader assets, makes the full-screen declaration (once) and vertex
    // buffer, computes the blur kernels, sets the defaults of the settings from brightness
    // to ambient occlusion and clears the flags.
    void Init();
    // The targets of the table for the current back buffer; false (with none left made)
    // when one cannot be made or the "AntiAliasing" option names a multisample type the
    // adapter does not list for A8R8G8B8.
    bool CreateTargets();
    // The lens focused at the focus distance for the view's field of view; the view's
    // field of view becomes the focused lens's. A view without a usable field of view
    // (0 or less, or a half turn or more) changes nothing.
    void UpdateLens(View& view);
    void ResetLensDefaults();
    // Render thread: the scene depth halved into the half-resolution depth target.
    void DownsampleDepth();
    // Render thread: the passes after the scene, dt the render thread's frame time.
    void Apply(float dt);
    // True when nothing after the scene would read its colour but a composite that only lays
    // the translucent image over it: the final pass copies (or the pipeline is off), no
    // occlusion, no half-resolution or distortion items and no multisampled scene. The
    // scene and its translucent lists can then be drawn straight into the back buffer,
    // blended there as the composite would blend them, and the composite is left out.
    bool SceneGoesToBackBuffer(bool halfResolution, bool distortion) const;

    uint32_t GetFlags() const { return m_flags; }
    void SetFlag(uint32_t flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }
    void ClearPassFlags() { m_flags &= ~PassFlags; }

    PostProcessingSettings& GetSettings() { return m_settings; }
    const PostProcessingSettings& GetSettings() const { return m_settings; }
    PostProcessingLens& GetLens() { return m_lens; }
    const PostProcessingLens& GetLens() const { return m_lens; }

    // A target of the table; aliases (main colour and depth without anti-aliasing, the
    // half-resolution effects without depth textures) give the target they stand for.
    const RenderTarget& GetTarget(int32_t target) const { return m_targets[target]; }
    // The size of the half-resolution targets for the back buffer (never below 640 x 480).
    static void GetHalfSize(uint32_t width, uint32_t height, uint32_t& halfWidth, uint32_t& halfHeight);
    const float* GetKernel(int32_t j) const { return m_kernels[j]; }
    const float* GetKernelPairs(int32_t j) const { return m_pairs[j]; }
    AssetHandle GetShaderAsset(int32_t index) const { return m_shaders[index]; }
    platform::GpuBuffer* GetFullScreenBuffer() const { return m_fullScreenBuffer; }
    platform::GpuVertexDeclaration* GetFullScreenDeclaration() const { return m_fullScreenDeclaration; }

private:
    PostProcessingPipeline();

    bool CreateTarget(int32_t target, uint32_t width, uint32_t height, uint32_t format, uint32_t multiSampleType = 0);
    void ComputeKernels();
    // Binds the first vertex and pixel shaders of a technique of a shader asset (none when
    // the asset or technique is missing).
    void BindTechnique(int32_t shader, uint32_t technique);
    // Draws the full-screen triangle.
    void DrawFullScreen();
    void AmbientOcclusion();
    // True when the final pass would only copy the composite: enabled, with no bloom, tone
    // mapping, depth of field or distortion, and brightness and contrast 0.
    bool FinalPassCopies() const;
    // The composite, into the back buffer when toBackBuffer or the pipeline is disabled.
    void CompositeScene(bool toBackBuffer);
    void MeasureLuminance();
    void Bloom();
    void FinalPass(bool bloom);

    uint32_t m_flags = 0;
    PostProcessingSettings m_settings;
    PostProcessingLens m_lens;
    platform::GpuBuffer* m_fullScreenBuffer = nullptr;
    platform::GpuVertexDeclaration* m_fullScreenDeclaration = nullptr;
    AssetHandle m_shaders[ShaderCount] = {};
    float m_kernels[KernelCount][KernelWeights] = {};
    float m_pairs[KernelCount][KernelPairs] = {};
    RenderTarget m_targets[TargetCount];
    // Targets that stand for another and are not released on their own.
    bool m_aliased[TargetCount] = {};
};

// Engine start-up's lens step: the pipeline's lens defaults, once.
class CameraLens : public CameraLensService {
public:
    void InitializeDefaults() override;

private:
    bool m_initialized = false;
};
