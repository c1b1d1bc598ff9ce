/*
 * Drives the post-processing pipeline on a headless device and checks which full-screen draws it
 * issues, with which shader, technique, target, textures and constants. Fake shader assets carry
 * their own identity in their bytecode, so a recorded draw can be turned back into an asset name
 * and a technique number. The cases that draw go through Start, which loads those assets, runs
 * Init, creates the targets and clears the recorded draws, so that what is read afterwards comes
 * from the pass under test. The pipeline and the static configuration are shared by the whole
 * process, so the fixture resets both around each case.
 */
#include "render/PostProcessingPipeline.h"
#include "engine/entity/StaticConfig.h"
#include "engine/scene/View.h"

#include "GraphicsAssetFixture.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using PostProcessingPipelineWriter = GraphicsAssetWriter;
using Pipeline = PostProcessingPipeline;
using platform::HeadlessDraw;

// Has to stay above the highest technique a case expects, which is 8 in the depth downsampling,
// and fit in the one byte that carries it.
constexpr uint32_t Techniques = 10;

// What a full-screen draw drew with: the shader asset and technique (read back from the
// bytecode of its vertex shader) and the target.
struct FullScreenDraw
{
    // A name from Pipeline::ShaderNames, or "none" when the draw had no vertex shader bound.
    std::string m_shader;
    uint32_t m_technique;
    const platform::GpuSurface* m_target;

    // Targets compare by address, so an expectation has to be built from the surfaces that are
    // live when the draw is made.
    bool operator==(const FullScreenDraw& other) const
    {
        return m_shader == other.m_shader && m_technique == other.m_technique && m_target == other.m_target;
    }
};

// Lets a failed comparison print readable draws. The target is left out, so two draws that differ
// in their target alone print the same text.
std::ostream& operator<<(std::ostream& out, const FullScreenDraw& draw)
{
    return out << draw.m_shader << " " << draw.m_technique;
}

class PostProcessingPipelineTest : public GraphicsAssetFixture {
protected:
    // The base fixture comes first, because the device is created on the system it provides. The
    // 1280 x 720 mode is the one the expected target sizes and the source-size constants rely on.
    void SetUp() override
    {
        GraphicsAssetFixture::SetUp();
        StaticConfig::BindDefaults();
        PostProcessingPipeline::ResetForTests();
        ASSERT_TRUE(GraphicsDevice::CreateOrReset(DisplayModeRequest{1280, 720, 60, 1}));
    }

    // Undoes SetUp in reverse: the pipeline and the configuration are reset while the base fixture
    // is still standing.
    void TearDown() override
    {
        PostProcessingPipeline::ResetForTests();
        StaticConfig::BindDefaults();
        GraphicsAssetFixture::TearDown();
    }

    // The eight shader assets, each with ten techniques whose shaders carry the asset's
    // index and the technique number in their first two bytes.
    void LoadShaders()
    {
        DatabaseWriter db;
        const int32_t sector = db.AddSector();
        // The loop index is both the position in ShaderNames and the first bytecode byte, which is
        // how FullScreenDraws finds the name again.
        for (int32_t s = 0; s < Pipeline::ShaderCount; ++s) {
            PostProcessingPipelineWriter::Shader shader;
            shader.m_dimensionA = Techniques;
            shader.m_dimensionB = 1;
            for (uint32_t t = 0; t < Techniques; ++t) {
                // Vertex and pixel bytecode share the first two bytes and differ in the last two,
                // so the two stages never hold equal code.
                shader.m_vertex.push_back({static_cast<uint8_t>(s), static_cast<uint8_t>(t), 0, 0});
                shader.m_pixel.push_back({static_cast<uint8_t>(s), static_cast<uint8_t>(t), 1, 1});
                // Table entries count from 1: technique 0 names entry 1, whose bytecode carries
                // technique number 0.
                shader.m_vertexTable.push_back(t + 1);
                shader.m_pixelTable.push_back(t + 1);
            }
            PostProcessingPipelineWriter::Add(db, sector, Pipeline::ShaderNames[s],
                                              PostProcessingPipelineWriter::Write(shader));
        }
        ASSERT_TRUE(LoadDatabase(db, "Engine"));
    }

    // Passing false skips the assets but still runs Init and creates the targets, which gives a
    // pipeline whose passes find no shaders.
    Pipeline& Start(bool shaders = true)
    {
        if (shaders)
            LoadShaders();
        Pipeline& pipeline = Pipeline::Instance();
        pipeline.Init();
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns a reference.
        EXPECT_TRUE(pipeline.CreateTargets());
        // Draws and calls recorded during setup are dropped, so a test may count from zero and
        // take the first draw as the pass's own.
        Gpu().ClearDraws();
        m_system->ClearCalls();
        return pipeline;
    }

    std::vector<FullScreenDraw> FullScreenDraws() const
    {
        // Keeps the order of submission, which lets a test compare the whole sequence of passes
        // with one expected vector.
        std::vector<FullScreenDraw> draws;
        for (const HeadlessDraw& draw : m_system->GetDevice()->GetDraws()) {
            if (draw.kind != HeadlessDraw::Kind::Primitive)
                continue;
            // The cast gives null for a draw without a vertex shader, and the entry then stays
            // "none" with technique 0.
            const auto* shader = dynamic_cast<const platform::HeadlessShader*>(draw.vertexShader);
            std::string name = "none";
            uint32_t technique = 0;
            if (shader) {
                // Reverses LoadShaders: byte 0 indexes the asset names and byte 1 is the
                // technique. Bytecode from another source would give a meaningless index here.
                name = Pipeline::ShaderNames[shader->GetBytecode()[0]];
                technique = shader->GetBytecode()[1];
            }
            draws.push_back(FullScreenDraw{name, technique, draw.renderTarget});
        }
        return draws;
    }

    const platform::GpuSurface* Surface(int32_t target) const
    {
        // Looks the target up at the time of the call, so after the targets are released or
        // created again an earlier result must not be reused.
        return Pipeline::Instance().GetTarget(target).m_surface;
    }
    const platform::GpuTexture* Texture(int32_t target) const
    {
        return Pipeline::Instance().GetTarget(target).m_texture;
    }
    const platform::GpuSurface* BackBuffer() const { return m_system->GetDevice()->GetBackBuffer(); }

    // The luminance chain: a copy into 512 x 512, then steps down to 1 x 1.
    std::vector<FullScreenDraw> Luminance(uint32_t lastTechnique = 3) const
    {
        // Technique 1 makes the first copy. The levels after it are consecutive target indices
        // from Luminance512 on and use technique 3, except that the last one takes lastTechnique.
        std::vector<FullScreenDraw> draws = {{"PPP_Copy", 1, Surface(Pipeline::Luminance512)}};
        for (int32_t level = 1; level < Pipeline::LuminanceLevels; ++level)
            draws.push_back({"PPP_Copy", level == Pipeline::LuminanceLevels - 1 ? lastTechnique : 3u,
                             Surface(Pipeline::Luminance512 + level)});
        return draws;
    }

    std::vector<float> Register(uint32_t reg)
    {
        // Copies the four components out, so the result stays as it was when a later pass
        // overwrites the register.
        return std::vector<float>(Gpu().GetPixelConstant(reg), Gpu().GetPixelConstant(reg) + 4);
    }
};

// Each side is halved and raised to its minimum separately. For 1280 x 720 the width gives 640,
// while the height gives 360 and is raised to 480. Odd sizes round down: 1281 x 961 gives 640 x
// 480.
TEST(PostProcessingHalfSize, HalfTargetsAreNeverBelow640x480)
{
    const struct
    {
        uint32_t width, height, halfWidth, halfHeight;
    } cases[] = {{1280, 720, 640, 480},
                 {1920, 1080, 960, 540},
                 {1282, 962, 641, 481},
                 {1281, 961, 640, 480},
                 {2560, 1600, 1280, 800}};
    for (const auto& c : cases) {
        uint32_t w = 0;
        uint32_t h = 0;
        Pipeline::GetHalfSize(c.width, c.height, w, h);
        EXPECT_EQ(w, c.halfWidth) << c.width;
        EXPECT_EQ(h, c.halfHeight) << c.height;
    }
}

// Walks one pipeline through three configurations: plain, without depth textures, and
// multisampled. Each ends with a release and a count of live resources, so a leak shows in the
// configuration that caused it.
TEST_F(PostProcessingPipelineTest, TargetsFollowTheTableAndAreReleasedOnce)
{
    using namespace platform;
    Pipeline& pipeline = Pipeline::Instance();
    // Creating targets needs neither Init nor shader assets, so this case does not go through
    // Start.
    ASSERT_TRUE(pipeline.CreateTargets());
    struct Case
    {
        int32_t target;
        uint32_t width, height, format;
        bool texture;
    };
    const Case cases[] = {
        {Pipeline::SceneColor, 1280, 720, GPU_FORMAT_A8R8G8B8, true},
        {Pipeline::SceneDepth, 1280, 720, GPU_FORMAT_INTZ, true},
        {Pipeline::ShadowMap, 2048, 2048, GPU_FORMAT_D16, true},
        {Pipeline::ShadowColor, 2048, 2048, GPU_FORMAT_NULL, false},
        {Pipeline::Translucent, 1280, 720, GPU_FORMAT_A16B16G16R16F, true},
        {Pipeline::Composite, 1280, 720, GPU_FORMAT_A8R8G8B8, true},
        {Pipeline::HalfResolutionDepth, 640, 480, GPU_FORMAT_INTZ, true},
        {Pipeline::HalfResolutionEffects, 640, 480, GPU_FORMAT_A16B16G16R16F, true},
        {Pipeline::Distortion, 640, 480, GPU_FORMAT_A8R8G8B8, true},
        {Pipeline::LinearDepth, 640, 480, GPU_FORMAT_R32F, true},
        {Pipeline::OcclusionA, 640, 480, GPU_FORMAT_A8R8G8B8, true},
        {Pipeline::OcclusionB, 640, 480, GPU_FORMAT_A8R8G8B8, true},
        {Pipeline::BloomA, 640, 480, GPU_FORMAT_A16B16G16R16F, true},
        {Pipeline::BloomB, 640, 480, GPU_FORMAT_A16B16G16R16F, true},
        {Pipeline::Luminance512, 512, 512, GPU_FORMAT_A16B16G16R16F, true},
        {Pipeline::Luminance1, 1, 1, GPU_FORMAT_A16B16G16R16F, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const RenderTarget& target = pipeline.GetTarget(c.target);
        // Stops the test here on a missing surface, because the description below is read through
        // the pointer.
        ASSERT_NE(target.m_surface, nullptr);
        // ShadowColor is the row without a texture: it is a surface to render to and cannot be
        // sampled.
        EXPECT_EQ(target.m_texture != nullptr, c.texture);
        GpuSurfaceDesc desc;
        target.m_surface->GetDesc(desc);
        // Width, height and format are compared as one vector, so a mismatch prints the three
        // values together.
        EXPECT_EQ((std::vector<uint32_t>{desc.width, desc.height, desc.format}),
                  (std::vector<uint32_t>{c.width, c.height, c.format}));
    }
    EXPECT_EQ(pipeline.GetTarget(Pipeline::MainColor).m_surface, Surface(Pipeline::SceneColor))
        << "without anti-aliasing the main targets are the scene targets";
    pipeline.ReleaseTargets();
    EXPECT_EQ(m_system->GetLiveDefaultResourceCount(), 0);
    EXPECT_EQ(pipeline.GetTarget(Pipeline::SceneColor).m_surface, nullptr);

    // Without depth textures there is no half-resolution depth, linear depth or occlusion;
    // the half-resolution effects draw into the scene colour, the distortion at full size.
    m_system->SetFormatSupported(GPU_FORMAT_INTZ, false);
    // The targets were released above, so none of them is alive while the device is reset with the
    // changed format support.
    ASSERT_TRUE(GraphicsDevice::CreateOrReset(DisplayModeRequest{1280, 720, 60, 1}));
    ASSERT_TRUE(pipeline.CreateTargets());
    for (int32_t target :
         {Pipeline::HalfResolutionDepth, Pipeline::LinearDepth, Pipeline::OcclusionA, Pipeline::OcclusionB})
        EXPECT_EQ(pipeline.GetTarget(target).m_surface, nullptr) << target;
    // Two target slots now hold the same surface. The release below has to cope with that and
    // still bring the live count to exactly zero.
    EXPECT_EQ(pipeline.GetTarget(Pipeline::HalfResolutionEffects).m_surface, Surface(Pipeline::SceneColor));
    GpuSurfaceDesc desc;
    pipeline.GetTarget(Pipeline::Distortion).m_surface->GetDesc(desc);
    // The full 1280 instead of the 640 that the table above expects for the distortion target.
    EXPECT_EQ(desc.width, 1280u);
    EXPECT_EQ(pipeline.GetTarget(Pipeline::SceneDepth).m_texture, nullptr);
    pipeline.ReleaseTargets();
    EXPECT_EQ(m_system->GetLiveDefaultResourceCount(), 0);

    // With anti-aliasing the main targets are multisampled ones of their own.
    StaticConfig::AntiAliasing().GetValue()->SetInt(8);
    // The device is not reset for this step, so the sample count takes effect through
    // CreateTargets alone. Depth textures are still unsupported here.
    ASSERT_TRUE(pipeline.CreateTargets());
    pipeline.GetTarget(Pipeline::MainDepth).m_surface->GetDesc(desc);
    EXPECT_EQ(desc.multiSampleType, 8u);
    EXPECT_NE(pipeline.GetTarget(Pipeline::MainColor).m_surface, Surface(Pipeline::SceneColor));
    pipeline.ReleaseTargets();
    StaticConfig::AntiAliasing().GetValue()->SetInt(6);
    EXPECT_FALSE(pipeline.CreateTargets()) << "a type the adapter does not list";
    // A failed creation must not leave the targets it had already made behind, since the caller
    // gets no usable set to release.
    EXPECT_EQ(m_system->GetLiveDefaultResourceCount(), 0);
}

// Settings and flags are changed before Init, so the checks prove that Init writes the defaults
// and does not merely find them.
TEST_F(PostProcessingPipelineTest, InitMakesTheTriangleTheKernelsAndTheDefaults)
{
    Pipeline& pipeline = Pipeline::Instance();
    pipeline.GetSettings().m_exposure = 3.0f;
    pipeline.SetFlag(Pipeline::FlagBloom, true);
    pipeline.Init();
    EXPECT_EQ(pipeline.GetSettings().m_exposure, 1.0f);
    EXPECT_EQ(pipeline.GetSettings().m_brightPassThreshold, 0.9f);
    EXPECT_EQ(pipeline.GetFlags(), 0u);

    const auto* buffer = static_cast<const platform::HeadlessBuffer*>(pipeline.GetFullScreenBuffer());
    ASSERT_NE(buffer, nullptr);
    // Three vertices of four floats, x, y, u and v, make 12 floats or 48 bytes.
    std::vector<float> vertices(12);
    std::memcpy(vertices.data(), buffer->GetBytes().data(), 48);
    // One triangle with corners (-1, 1), (3, 1) and (-1, -3) covers the whole clip square. Along
    // the top edge u runs from 0 to 2 while x runs from -1 to 3, so u is exactly 1 at the right
    // screen edge, x = 1.
    EXPECT_EQ(vertices, (std::vector<float>{-1, 1, 0, 0, 3, 1, 2, 0, -1, -3, 0, 2}));
    const std::vector<platform::VertexElement>& elements = pipeline.GetFullScreenDeclaration()->GetElements();
    ASSERT_EQ(elements.size(), 2u);
    // The texture coordinate follows the two position floats, 2 * 4 = 8 bytes into the vertex.
    EXPECT_EQ(elements[1].offset, 8u);
    EXPECT_EQ(elements[1].usage, platform::GPU_DECLUSAGE_TEXCOORD);
    const platform::GpuVertexDeclaration* declaration = pipeline.GetFullScreenDeclaration();
    // A second Init must reuse the declaration and must not add another live vertex buffer.
    pipeline.Init();
    EXPECT_EQ(pipeline.GetFullScreenDeclaration(), declaration) << "the declaration is made once";
    EXPECT_EQ(m_system->GetLiveBufferCount(), 1);

    // 5 taps at sigma 1: exp(-i^2 / 2) over 0.5 + 2 (w1 + .. + w4); pairs average two taps.
    const float s = 0.5f + 2.0f * (std::exp(-0.5f) + std::exp(-2.0f) + std::exp(-4.5f) + std::exp(-8.0f));
    EXPECT_NEAR(pipeline.GetKernel(0)[0], 1.0f / s, 1e-6f);
    // The sum s is about 2.00663, and tap 1 is exp(-0.5) / s = 0.60653 / 2.00663 = 0.30226.
    EXPECT_NEAR(pipeline.GetKernel(0)[1], 0.30226f, 1e-4f);
    // Five taps fill indices 0 to 4, and the entry after them has to be zero.
    EXPECT_EQ(pipeline.GetKernel(0)[5], 0.0f);
    // Pair 1 averages taps 1 and 2: (0.30226 + 0.06744) / 2 is about 0.1849. The centre tap is in
    // neither of them.
    EXPECT_NEAR(pipeline.GetKernelPairs(0)[1], 0.18486f, 1e-4f);
    EXPECT_EQ(pipeline.GetKernelPairs(0)[3], 0.0f);
    // Index 14 is the last of 15 taps. With the centre apart, the other 14 make 7 pairs, so index
    // 7 is the last of 8.
    EXPECT_GT(pipeline.GetKernel(2)[14], 0.0f) << "15 taps";
    EXPECT_GT(pipeline.GetKernelPairs(2)[7], 0.0f) << "8 pairs";
    pipeline.ReleaseDeviceObjects();
    EXPECT_EQ(m_system->GetLiveBufferCount(), 0);
}

// The expected numbers follow the thin lens relations for a focus distance of 6000 and a focal
// length of 12.
TEST_F(PostProcessingPipelineTest, TheLensFocusesForTheViewsFieldOfView)
{
    Pipeline& pipeline = Pipeline::Instance();
    View view;
    pipeline.UpdateLens(view);
    // A reference to the pipeline's own lens, so the checks after the second UpdateLens see its
    // current values, while the copy named before keeps the earlier ones.
    const PostProcessingLens& lens = pipeline.GetLens();
    EXPECT_NEAR(lens.m_focalLength, 12.0f, 1e-4f);
    const float m = 12.0f / 5988.0f;
    // Magnification is the focal length over the focus distance less the focal length: 12 / (6000
    // - 12), about 0.002. The image distance is then 12 * 1.002, about 12.024.
    EXPECT_NEAR(lens.m_magnification, m, 1e-7f);
    EXPECT_NEAR(lens.m_imageDistance, (m + 1.0f) * 12.0f, 1e-4f);
    EXPECT_LT(view.GetFieldOfView(), View::DefaultFieldOfView) << "the focused lens narrows the view";
    // Together with the line above this bounds the change: the view gets narrower, but by less
    // than one percent.
    EXPECT_GT(view.GetFieldOfView(), View::DefaultFieldOfView * 0.99f);
    EXPECT_NEAR(lens.m_nearFocusLimit, 6000.0f - lens.m_depthOfFieldFront, 1e-2f);
    EXPECT_NEAR(lens.m_farFocusLimit, 6000.0f + lens.m_depthOfFieldBehind, 1e-2f);

    // A field of view of 0 focuses nothing: lens and view stay as they were.
    const PostProcessingLens before = lens;
    View flat;
    flat.SetFieldOfView(0.0f);
    pipeline.UpdateLens(flat);
    EXPECT_EQ(flat.GetFieldOfView(), 0.0f);
    EXPECT_EQ(lens.m_focalLength, before.m_focalLength);
    EXPECT_EQ(lens.m_imageDistance, before.m_imageDistance);
}

// The shortest path through Apply: one draw, with no composite target in between.
TEST_F(PostProcessingPipelineTest, WithEverythingOffTheSceneIsCopiedStraightToTheBackBuffer)
{
    Pipeline& pipeline = Start();
    pipeline.Apply(0.03f);
    // The final pass would only copy the composite, and no tone mapping reads the luminance.
    EXPECT_EQ(FullScreenDraws(), (std::vector<FullScreenDraw>{{"PPP_Copy", 0, BackBuffer()}}));
    const HeadlessDraw& copy = Gpu().GetDraws().front();
    // Stage 4 is where the copy shader finds its source image.
    EXPECT_EQ(copy.textures[4], Texture(Pipeline::SceneColor));
    // Zero means that every state block pushed during the pass was popped again.
    EXPECT_EQ(GraphicsDevice::GetStateStackDepth(), 0);
}

// One switch is on in each round, so a failure names the switch that did not bring the final pass
// back. The depth-of-field row needs both its flag and a circle of confusion limit.
TEST_F(PostProcessingPipelineTest, EachGradingSwitchBringsTheFinalPassBackAndToneMappingTheLuminance)
{
    const struct
    {
        const char* name;
        uint32_t flag;
        float brightness, contrast, maxCircleOfConfusion;
        bool luminance;
    } cases[] = {
        {"bloom", Pipeline::FlagBloom, 0.0f, 0.0f, 0.0f, false},
        {"tone mapping", Pipeline::FlagToneMapping, 0.0f, 0.0f, 0.0f, true},
        {"distortion", Pipeline::FlagDistortionPass, 0.0f, 0.0f, 0.0f, false},
        {"depth of field", Pipeline::FlagDepthOfField, 0.0f, 0.0f, 4.0f, false},
        {"brightness", 0, 0.1f, 0.0f, 0.0f, false},
        {"contrast", 0, 0.0f, -0.2f, 0.0f, false},
    };
    Pipeline& pipeline = Start();
    for (const auto& c : cases) {
        Gpu().ClearDraws();
        // The brightness and contrast rows carry no flag, so their nonzero setting alone has to
        // bring the final pass back.
        pipeline.SetFlag(c.flag, true);
        // The three values are written in every round, which also puts the previous row's value
        // back to zero.
        pipeline.GetSettings().m_brightness = c.brightness;
        pipeline.GetSettings().m_contrast = c.contrast;
        pipeline.GetLens().m_maxCircleOfConfusion = c.maxCircleOfConfusion;
        pipeline.Apply(0.03f);
        const std::vector<FullScreenDraw> draws = FullScreenDraws();
        // Guards front() and back(), and asks for at least the composite and the final pass.
        ASSERT_GE(draws.size(), 2u) << c.name;
        // With a final pass to come, the scene goes into the composite target, because the final
        // pass samples that image and writes the back buffer.
        EXPECT_EQ(draws.front(), (FullScreenDraw{"PPP_Copy", 0, Surface(Pipeline::Composite)})) << c.name;
        EXPECT_EQ(draws.back().m_shader, "PostProcessingPipeline") << c.name;
        EXPECT_EQ(draws.back().m_target, BackBuffer()) << c.name;
        const HeadlessDraw& final = Gpu().GetDraws().back();
        EXPECT_EQ(final.textures[0], Texture(Pipeline::Composite)) << c.name;
        // The luminance texture is bound whether or not this round measured it.
        EXPECT_EQ(final.textures[5], Texture(Pipeline::Luminance1)) << c.name;
        EXPECT_EQ(final.depthStencil, nullptr) << c.name;
        // Looks for the copy into the 512 x 512 target, the first step of the luminance chain, as
        // the sign that luminance was measured.
        const bool measured = std::find(draws.begin(), draws.end(), Luminance().front()) != draws.end();
        EXPECT_EQ(measured, c.luminance) << c.name;
        EXPECT_EQ(GraphicsDevice::GetStateStackDepth(), 0) << c.name;
        EXPECT_EQ(Gpu().GetSamplerState(0, platform::GPU_SAMP_ADDRESSU),
                  static_cast<uint32_t>(platform::GPU_TADDRESS_WRAP))
            << c.name << ": the final pass's stage 0 states are restored";
        // Switched off again, so the next row starts without this flag.
        pipeline.SetFlag(c.flag, false);
    }
}

// Fixes the order of the passes: occlusion, compositing, luminance, bloom and the final pass.
// Later passes sample what earlier ones drew, so the order matters as much as the set.
TEST_F(PostProcessingPipelineTest, EveryPassRunsWhenEverySwitchIsOn)
{
    Pipeline& pipeline = Start();
    for (uint32_t flag :
         {Pipeline::FlagBloom, Pipeline::FlagToneMapping, Pipeline::FlagDepthOfField, Pipeline::FlagHighDynamicRange,
          Pipeline::FlagTranslucentPass, Pipeline::FlagHalfResolutionPass, Pipeline::FlagDistortionPass})
        pipeline.SetFlag(flag, true);
    pipeline.GetSettings().m_ambientOcclusion = 1;
    pipeline.GetLens().m_maxCircleOfConfusion = 4.0f;
    pipeline.Apply(0.03f);

    std::vector<FullScreenDraw> expected = {
        {"PPP_SSAO", 1, Surface(Pipeline::LinearDepth)},
        {"PPP_SSAO", 0, Surface(Pipeline::OcclusionA)},
        {"PPP_Blur5X", 1, Surface(Pipeline::OcclusionB)},
        {"PPP_Blur5X", 1, Surface(Pipeline::OcclusionA)},
        // Translucent, occlusion and half resolution: index 1 + 2 + 4.
        {"PPP_AlphaBlend", 6, Surface(Pipeline::Composite)},
    };
    // The luminance chain comes after the composite and before the bloom passes.
    for (const FullScreenDraw& draw : Luminance())
        expected.push_back(draw);
    // The bright image goes into BloomA and is blurred into BloomB and back, so the result ends in
    // BloomA, the texture the final pass is checked for below. The occlusion blur swaps its two
    // targets in the same way.
    expected.push_back({"PPP_QuarterScale", 0, Surface(Pipeline::BloomA)});
    expected.push_back({"PPP_Blur5X", 1, Surface(Pipeline::BloomB)});
    expected.push_back({"PPP_Blur5X", 1, Surface(Pipeline::BloomA)});
    // Technique 3 is distortion, 2, plus depth of field, 1.
    expected.push_back({"PostProcessingPipeline", 3, BackBuffer()});
    EXPECT_EQ(FullScreenDraws(), expected);

    const HeadlessDraw& final = Gpu().GetDraws().back();
    EXPECT_EQ(final.textures[1], Texture(Pipeline::BloomA));
    EXPECT_EQ(final.textures[2], Texture(Pipeline::SceneDepth));
    EXPECT_EQ(final.textures[4], Texture(Pipeline::Distortion));
    EXPECT_TRUE(Gpu().GetPixelBool(0)) << "bloom";
    EXPECT_FALSE(Gpu().GetPixelBool(1));
    EXPECT_TRUE(Gpu().GetPixelBool(2)) << "tone mapping";
    EXPECT_TRUE(Gpu().GetPixelBool(4)) << "high dynamic range";
    // Kernel weights reach the shaders in two forms: averaged pairs in the pixel constants and
    // single taps in the vertex constants.
    EXPECT_EQ(Register(100)[0], pipeline.GetKernelPairs(0)[0]);
    EXPECT_EQ(Gpu().GetVertexConstant(212)[0], pipeline.GetKernel(0)[0]);
    EXPECT_EQ(Gpu().GetVertexConstant(224)[1], 1.0f) << "the last blur runs vertically";

    // Without its depth-of-field limit the final pass keeps the distortion only.
    Gpu().ClearDraws();
    // The depth-of-field flag stays set, but a limit of 1 does not count as blur, so the technique
    // falls from 3 to 2.
    pipeline.GetLens().m_maxCircleOfConfusion = 1.0f;
    pipeline.Apply(0.03f);
    EXPECT_EQ(FullScreenDraws().back(), (FullScreenDraw{"PostProcessingPipeline", 2, BackBuffer()}));
}

// With the pipeline disabled there is no final pass, so the composite goes straight to the back
// buffer. The technique is the index of the layers less one: translucent alone is 1 - 1 = 0, where
// the three layers of the case above give 7 - 1 = 6.
TEST_F(PostProcessingPipelineTest, ADisabledPipelineCompositesIntoTheBackBufferOnly)
{
    Pipeline& pipeline = Start();
    pipeline.GetSettings().m_enabled = 0;
    pipeline.GetSettings().m_ambientOcclusion = 1;
    pipeline.SetFlag(Pipeline::FlagTranslucentPass, true);
    pipeline.Apply(0.03f);
    EXPECT_EQ(FullScreenDraws(), (std::vector<FullScreenDraw>{{"PPP_AlphaBlend", 0, BackBuffer()}}))
        << "the translucent image alone: occlusion needs the pipeline enabled";
    // Searching backwards from position 0 tests for a prefix: the result is 0 when the call starts
    // with the word and npos otherwise.
    for (const std::string& call : m_system->GetCalls())
        EXPECT_NE(call.rfind("StretchRect ", 0), 0u) << "nothing copies the back buffer into the composite: " << call;
}

TEST_F(PostProcessingPipelineTest, ConstantsCarryTheSettingsAndNoInfiniteValue)
{
    Pipeline& pipeline = Start();
    // A reference to the live settings, so each change below takes effect at the next Apply.
    PostProcessingSettings& settings = pipeline.GetSettings();
    settings.m_brightness = 0.1f;
    settings.m_contrast = 0.2f;
    settings.m_noise = 0.3f;
    settings.m_fogStart = 10.0f;
    settings.m_fogEnd = 50.0f;
    settings.m_colorFilter = Vector(0.5f, 0.6f, 0.7f, 0.0f);
    // The rate times the 0.25 step is 2.5, which is past 1 and so reaches the clamp.
    settings.m_lightAdaptationRate = 10.0f;
    // Zero stands for no maximum. Its reciprocal would be infinite, so the constant has to be a
    // plain 0.
    settings.m_maxExposure = 0.0f;
    pipeline.GetLens().m_maxCircleOfConfusion = 4.0f;
    pipeline.Apply(0.25f);
    // Exact comparison is right here, because the settings pass into the constants without
    // arithmetic.
    EXPECT_EQ(Register(108)[0], 0.1f);
    EXPECT_EQ(Register(108)[3], 0.3f);
    EXPECT_EQ(Register(109), (std::vector<float>{0.5f, 0.6f, 0.7f, 0.0f}));
    EXPECT_EQ(Register(110)[2], 10.0f);
    // The fog constant holds the start and the length of the range, not its end: 50 - 10 = 40.
    EXPECT_EQ(Register(110)[3], 40.0f);
    EXPECT_EQ(Register(111), (std::vector<float>{0.0f, 4.0f, 1.0f, 1.0f})) << "adaptation clamped to 1";
    EXPECT_EQ(Register(107), (std::vector<float>{0.9f, 1.0f, 1.0f, 0.0f})) << "no maximum exposure: 0, not infinity";

    // A focus distance of 0 or at the focal length makes no infinite depth-of-field scale.
    for (float focus : {0.0f, 50.0f}) {
        pipeline.GetLens().m_focusDistance = focus;
        pipeline.Apply(0.25f);
        for (float value : Register(110))
            EXPECT_TRUE(std::isfinite(value)) << focus;
    }

    // A light adaptation rate of 0 ends the luminance chain with the fixed technique.
    Gpu().ClearDraws();
    pipeline.SetFlag(Pipeline::FlagToneMapping, true);
    settings.m_lightAdaptationRate = 0.0f;
    pipeline.Apply(0.25f);
    // Entry 0 is the composite copy and the luminance levels follow from entry 1, so index
    // LuminanceLevels is the last level, 1 x 1. Its technique is 5 here instead of the usual 3.
    const std::vector<FullScreenDraw> draws = FullScreenDraws();
    EXPECT_EQ(draws[Pipeline::LuminanceLevels], (FullScreenDraw{"PPP_Copy", 5, Surface(Pipeline::Luminance1)}));
}

// Missing assets must not stop the pipeline: the same draws are issued with no shader bound.
TEST_F(PostProcessingPipelineTest, MissingShadersLeaveThePassesWithoutShaders)
{
    Pipeline& pipeline = Start(false);
    pipeline.SetFlag(Pipeline::FlagToneMapping, true);
    pipeline.Apply(0.03f);
    const std::vector<FullScreenDraw> draws = FullScreenDraws();
    // One composite copy, one draw for each luminance level, and the final pass that tone mapping
    // asks for.
    ASSERT_EQ(draws.size(), 1u + Pipeline::LuminanceLevels + 1u);
    for (const FullScreenDraw& draw : draws)
        EXPECT_EQ(draw.m_shader, "none");
}

TEST_F(PostProcessingPipelineTest, DepthIsHalvedIntoTheHalfResolutionDepth)
{
    Pipeline& pipeline = Start();
    // Read before the pass, so the check below compares with the value that was really in force.
    const uint32_t zFunc = Gpu().GetRenderState(platform::GPU_RS_ZFUNC);
    pipeline.DownsampleDepth();
    // The effects target is bound as the colour target, while the result that matters goes to the
    // half-resolution depth bound beside it.
    ASSERT_EQ(FullScreenDraws(),
              (std::vector<FullScreenDraw>{{"PPP_Copy", 8, Surface(Pipeline::HalfResolutionEffects)}}));
    const HeadlessDraw& draw = Gpu().GetDraws().front();
    EXPECT_EQ(draw.depthStencil, Surface(Pipeline::HalfResolutionDepth));
    EXPECT_EQ(draw.textures[4], Texture(Pipeline::SceneDepth));
    // The size and its reciprocals are those of the full-size source, 1280 x 720, not of the
    // half-size target.
    EXPECT_EQ(Register(200), (std::vector<float>{1280.0f, 720.0f, 1.0f / 1280.0f, 1.0f / 720.0f}));
    EXPECT_EQ(Register(93)[0], 1.0f) << "the depth decode constant";
    EXPECT_EQ(Gpu().GetRenderState(platform::GPU_RS_ZFUNC), zFunc) << "the pushed states come back";
    // 15 is 1 + 2 + 4 + 8, so writing is on for the four colour channels.
    EXPECT_EQ(Gpu().GetRenderState(platform::GPU_RS_COLORWRITEENABLE), 15u);
    EXPECT_EQ(GraphicsDevice::GetStateStackDepth(), 0);
}

} // namespace
