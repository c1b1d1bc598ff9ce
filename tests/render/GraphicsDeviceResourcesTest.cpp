/*
 * Tests the GraphicsDevice layer against a headless device that records its calls as text and
 * counts its live objects. The fixture starts the layer on a new headless system, and the tests
 * then create resources, change states, resolve and draw through the layer's static functions.
 * Results are read back from the device's state, its list of draws or the call log, which is
 * cleared before the step being checked. Because the layer's state is static, it is reset before
 * and after each fixture test. Several tests end by requiring that no live objects remain.
 */
#include "platform/gpu/headless/Gpu.h"
#include "render/GraphicsDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using CallList = std::vector<std::string>;
using platform::GpuResult;

// Runs without the fixture: the count is worked out from the arguments alone, with no device
// created.
TEST(GraphicsDevicePrimitives, CountFollowsTheTypeAndCount)
{
    const struct
    {
        // Strips and fans give n - 2, lists divide and drop the remainder (7 / 3 is 2, 5 / 2 is
        // 2), and points give n. The strip rows with 2 and 0 vertices matter because n is
        // unsigned: 0 - 2 would wrap to a huge count. Line strips and the unknown type 9 are
        // expected to give 0.
        uint32_t type, n, primitives;
    } cases[] = {
        {platform::GPU_PT_TRIANGLESTRIP, 4, 2},
        {platform::GPU_PT_TRIANGLESTRIP, 2, 0},
        {platform::GPU_PT_TRIANGLESTRIP, 0, 0},
        {platform::GPU_PT_TRIANGLEFAN, 5, 3},
        {platform::GPU_PT_TRIANGLELIST, 7, 2},
        {platform::GPU_PT_LINELIST, 5, 2},
        {platform::GPU_PT_LINESTRIP, 3, 0},
        {platform::GPU_PT_POINTLIST, 3, 3},
        {9, 30, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GraphicsDevice::PrimitiveCount(c.type, c.n), c.primitives) << c.type << " " << c.n;
}

// Gives each test a created device with an empty call log, and owns the headless system for the
// length of the test.
class GraphicsDeviceResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_system = new platform::HeadlessGpuSystem();
        // Set before the layer starts, so that the support is in place when the device is created;
        // the depth resolve test needs HasDepthResolve to be true.
        m_system->SetFormatSupported(platform::GPU_FORMAT_RESZ, true);
        GraphicsDevice::ResetForTests(m_system);
        GraphicsDevice::Init();
        // A failed assertion here keeps the test body from running, so the tests can use the
        // device without checking it.
        ASSERT_TRUE(GraphicsDevice::CreateOrReset(DisplayModeRequest{640, 480, 60, 1}));
        m_system->ClearCalls();
    }
    void TearDown() override
    {
        // The layer is reset first, while the system it was using still exists; the test gives up
        // its own hold on the system last.
        GraphicsDevice::ResetForTests();
        m_system->Release();
    }
    // Dereferences the system's device, so it may be called only once SetUp has created one.
    platform::HeadlessGpuDevice& Gpu() { return *m_system->GetDevice(); }

    static uint32_t SrgbTagOf(const platform::GpuResource* resource)
    {
        // 99 stands for a missing tag. It differs from both 0 and 1, so an untagged resource fails
        // either comparison instead of passing as a linear one.
        uint32_t tag = 99;
        uint32_t size = sizeof(tag);
        return resource->GetPrivateData(GraphicsDevice::SrgbTag, &tag, size) == GpuResult::Ok ? tag : 99;
    }

    platform::HeadlessGpuSystem* m_system = nullptr;
};

TEST_F(GraphicsDeviceResourcesTest, PoolsFollowTheUsageAndSrgbIsATagOnTheResource)
{
    platform::GpuBuffer* managed = nullptr;
    platform::GpuBuffer* dynamic = nullptr;
    ASSERT_EQ(GraphicsDevice::CreateVertexBuffer(64, platform::GPU_USAGE_WRITEONLY, &managed), GpuResult::Ok);
    // The dynamic flag alone moves a buffer from the managed pool to the default pool.
    ASSERT_EQ(GraphicsDevice::CreateIndexBuffer(64, platform::GPU_USAGE_WRITEONLY | platform::GPU_USAGE_DYNAMIC,
                                                platform::GPU_FORMAT_INDEX16, &dynamic),
              GpuResult::Ok);
    EXPECT_EQ(managed->GetPool(), platform::GPU_POOL_MANAGED);
    EXPECT_EQ(dynamic->GetPool(), platform::GPU_POOL_DEFAULT);

    platform::GpuTexture* srgb = nullptr;
    platform::GpuTexture* plain = nullptr;
    platform::GpuTexture* system = nullptr;
    // The top bit of the format asks for sRGB. The layer strips it before the device sees the
    // format and stores it as a tag on the resource.
    ASSERT_EQ(GraphicsDevice::CreateTexture(4, 4, 1, 0, 0x80000000u | platform::GPU_FORMAT_A8R8G8B8, &srgb),
              GpuResult::Ok);
    ASSERT_EQ(GraphicsDevice::CreateCubeTexture(4, 1, 0, platform::GPU_FORMAT_DXT1, &plain), GpuResult::Ok);
    // Both bits are given at once: the system memory bit decides the pool even though the texture
    // is dynamic.
    ASSERT_EQ(GraphicsDevice::CreateTexture(4, 4, 1, GraphicsDevice::SystemMemoryUsage | platform::GPU_USAGE_DYNAMIC,
                                            platform::GPU_FORMAT_L8, &system),
              GpuResult::Ok);
    EXPECT_EQ(srgb->GetFormat(), platform::GPU_FORMAT_A8R8G8B8) << "the device gets the format without the bit";
    EXPECT_EQ(srgb->GetPool(), platform::GPU_POOL_MANAGED);
    EXPECT_EQ(system->GetPool(), platform::GPU_POOL_SYSTEMMEM);
    EXPECT_EQ(system->GetUsage(), platform::GPU_USAGE_DYNAMIC) << "the layer's own bit is taken out";
    EXPECT_EQ(SrgbTagOf(srgb), 1u);
    // A texture made without the bit still carries a tag, with the value 0.
    EXPECT_EQ(SrgbTagOf(plain), 0u);

    GraphicsDevice::SetTexture(1, srgb);
    EXPECT_EQ(Gpu().GetSamplerState(1, platform::GPU_SAMP_SRGBTEXTURE), 1u);
    // The same stage is used again on purpose. Binding a linear texture must switch the sampler
    // state back to 0, or the stage would go on decoding as sRGB.
    GraphicsDevice::SetTexture(1, plain);
    EXPECT_EQ(Gpu().GetSamplerState(1, platform::GPU_SAMP_SRGBTEXTURE), 0u);
    m_system->ClearCalls();
    // There is no resource to read a tag from, so the sampler state stays as the last texture left
    // it.
    GraphicsDevice::SetTexture(1, nullptr);
    EXPECT_EQ(m_system->GetCalls(), (CallList{"SetTexture 1 null"})) << "null unbinds only";

    // The vector type is spelled out because a braced list mixing buffer and texture pointers has
    // no common type to deduce.
    for (platform::GpuResource* resource : std::vector<platform::GpuResource*>{managed, dynamic, srgb, plain, system})
        GraphicsDevice::ReleaseResource(resource);
    EXPECT_EQ(m_system->GetLiveTextureCount() + m_system->GetLiveBufferCount(), 0);
}

// Each format of the block table uploads ceil(w / block width) x ceil(h / block height) x
// block bytes per level (sizes halved, never below 1), and refuses a source a byte short.
TEST_F(GraphicsDeviceResourcesTest, UploadsCopyEachLevelByTheFormatsBlock)
{
    using namespace platform;
    struct Case
    {
        uint32_t format;
        uint32_t bytes; // of a 6 x 5 texture with 3 levels (6 x 5, 3 x 2, 1 x 1)
    };
    // The three levels hold 30 + 6 + 1 = 37 texels, which the one-texel formats multiply by their
    // size. DXT blocks cover 4 x 4 texels, giving 2 x 2, 1 and 1 blocks, 6 in all. The formats
    // that pair texels use blocks 2 wide and 1 high: 3 x 5, 2 x 2 and 1 x 1 make 20 blocks of four
    // bytes.
    const Case cases[] = {
        {GPU_FORMAT_R8G8B8, 3 * (30 + 6 + 1)},
        {GPU_FORMAT_A8R8G8B8, 4 * 37},
        {GPU_FORMAT_X8R8G8B8, 4 * 37},
        {GPU_FORMAT_A8B8G8R8, 4 * 37},
        {GPU_FORMAT_X8B8G8R8, 4 * 37},
        {GPU_FORMAT_G16R16, 4 * 37},
        {GPU_FORMAT_G16R16F, 4 * 37},
        {GPU_FORMAT_R5G6B5, 2 * 37},
        {GPU_FORMAT_X1R5G5B5, 2 * 37},
        {GPU_FORMAT_A1R5G5B5, 2 * 37},
        {GPU_FORMAT_A4R4G4B4, 2 * 37},
        {GPU_FORMAT_A8R3G3B2, 2 * 37},
        {GPU_FORMAT_X4R4G4B4, 2 * 37},
        {GPU_FORMAT_R16F, 2 * 37},
        {GPU_FORMAT_A8L8, 2 * 37},
        {GPU_FORMAT_L16, 2 * 37},
        {GPU_FORMAT_R3G3B2, 37},
        {GPU_FORMAT_A8, 37},
        {GPU_FORMAT_L8, 37},
        {GPU_FORMAT_A16B16G16R16F, 8 * 37},
        {GPU_FORMAT_DXT1, 8 * (4 + 1 + 1)},
        {GPU_FORMAT_DXT2, 16 * 6},
        {GPU_FORMAT_DXT3, 16 * 6},
        {GPU_FORMAT_DXT4, 16 * 6},
        {GPU_FORMAT_DXT5, 16 * 6},
        {GPU_FORMAT_YUY2, 4 * (15 + 4 + 1)},
        {GPU_FORMAT_UYVY, 4 * 20},
        {GPU_FORMAT_R8G8_B8G8, 4 * 20},
        {GPU_FORMAT_G8R8_G8B8, 4 * 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DescribeGpuFormat(c.format));
        GpuTexture* texture = nullptr;
        ASSERT_EQ(GraphicsDevice::CreateTexture(6, 5, 3, 0, c.format, &texture), GpuResult::Ok);
        std::vector<uint8_t> source(c.bytes);
        // Neighbouring bytes differ by 7, wrapping at 256, so a shifted or swapped row shows up in
        // the comparison.
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<uint8_t>(i * 7 + 1);
        // The whole size must be checked before the first level is written. For DXT1 the levels
        // take 32, 8 and 8 bytes, so 47 bytes would still fill the first two, yet nothing may be
        // copied.
        EXPECT_FALSE(GraphicsDevice::UploadTextureData(texture, source.data(), c.bytes - 1));
        EXPECT_TRUE(static_cast<HeadlessTexture*>(texture)->GetBytes().empty()) << "nothing copied";
        // The refusal leaves the texture usable: the same one takes the full data.
        EXPECT_TRUE(GraphicsDevice::UploadTextureData(texture, source.data(), c.bytes));
        EXPECT_EQ(static_cast<HeadlessTexture*>(texture)->GetBytes(), source);
        texture->Release();
    }

    // A cube runs each face through all its levels; data given at creation is uploaded.
    std::vector<uint8_t> faces(6 * (16 + 4));
    // A face takes 16 bytes for its 2 x 2 level and 4 for its 1 x 1 level. The 120 values are all
    // different, so faces or levels in the wrong order cannot pass.
    for (size_t i = 0; i < faces.size(); ++i)
        faces[i] = static_cast<uint8_t>(i);
    GpuTexture* cube = nullptr;
    ASSERT_EQ(GraphicsDevice::CreateCubeTexture(2, 2, 0, GPU_FORMAT_A8R8G8B8, &cube, faces.data(),
                                                static_cast<uint32_t>(faces.size())),
              GpuResult::Ok);
    EXPECT_EQ(static_cast<HeadlessTexture*>(cube)->GetBytes(), faces);
    cube->Release();

    // Formats without a block (here R32F) upload nothing; buffers take their length.
    GpuTexture* floats = nullptr;
    ASSERT_EQ(GraphicsDevice::CreateTexture(2, 2, 1, 0, GPU_FORMAT_R32F, &floats), GpuResult::Ok);
    // The 120 bytes are far more than the 16 this texture would need, so the refusal comes from
    // the format and not from the size.
    EXPECT_FALSE(GraphicsDevice::UploadTextureData(floats, faces.data(), static_cast<uint32_t>(faces.size())));
    floats->Release();
    GpuBuffer* buffer = nullptr;
    ASSERT_EQ(GraphicsDevice::CreateVertexBuffer(8, 0, &buffer), GpuResult::Ok);
    EXPECT_FALSE(GraphicsDevice::UploadTextureData(buffer, faces.data(), 7));
    // Extra source bytes are allowed: of the 40 offered, the buffer takes the first 8, while 7
    // were too few.
    EXPECT_TRUE(GraphicsDevice::UploadTextureData(buffer, faces.data(), 40));
    EXPECT_EQ(static_cast<HeadlessBuffer*>(buffer)->GetBytes(), std::vector<uint8_t>(faces.begin(), faces.begin() + 8));
    buffer->Release();
}

TEST_F(GraphicsDeviceResourcesTest, RenderTargetKindsFollowTheFormatAndMultisampling)
{
    using namespace platform;
    // One request and what it should become: whether a texture is made as well as a surface, and
    // the format and usage the device sees.
    struct Case
    {
        const char* name;
        uint32_t levels;
        uint32_t format;
        uint32_t multisample;
        bool texture;
        uint32_t deviceFormat;
        uint32_t usage;
    };
    // A single-sampled D24S8 request becomes an INTZ texture, so the depth can be sampled.
    // Multisampled targets and the NULL format get a surface without a texture. Asking for more
    // than one level adds automatic mip generation.
    const Case cases[] = {
        {"D24S8 with INTZ", 1, GPU_FORMAT_D24S8, 0, true, GPU_FORMAT_INTZ, GPU_USAGE_DEPTHSTENCIL},
        {"D24S8 multisampled", 1, GPU_FORMAT_D24S8, 4, false, GPU_FORMAT_D24S8, GPU_USAGE_DEPTHSTENCIL},
        {"D16", 1, GPU_FORMAT_D16, 0, true, GPU_FORMAT_D16, GPU_USAGE_DEPTHSTENCIL},
        {"D24X8", 1, GPU_FORMAT_D24X8, 0, true, GPU_FORMAT_D24X8, GPU_USAGE_DEPTHSTENCIL},
        {"NULL", 1, GPU_FORMAT_NULL, 0, false, GPU_FORMAT_NULL, GPU_USAGE_RENDERTARGET},
        {"colour", 1, GPU_FORMAT_A16B16G16R16F, 0, true, GPU_FORMAT_A16B16G16R16F, GPU_USAGE_RENDERTARGET},
        {"colour multisampled", 1, GPU_FORMAT_A8R8G8B8, 2, false, GPU_FORMAT_A8R8G8B8, GPU_USAGE_RENDERTARGET},
        {"mip chain", 4, GPU_FORMAT_A8R8G8B8, 0, true, GPU_FORMAT_A8R8G8B8,
         GPU_USAGE_RENDERTARGET | GPU_USAGE_AUTOGENMIPMAP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderTarget target;
        // The sRGB bit is set in all cases, so the format check below also proves that it was
        // removed before reaching the device.
        ASSERT_EQ(GraphicsDevice::CreateRenderTarget(64, 32, c.levels, GraphicsDevice::SrgbFormatBit | c.format,
                                                     c.multisample, target),
                  GpuResult::Ok);
        ASSERT_NE(target.m_surface, nullptr);
        EXPECT_EQ(target.m_texture != nullptr, c.texture);
        GpuSurfaceDesc desc;
        target.m_surface->GetDesc(desc);
        EXPECT_EQ(desc.format, c.deviceFormat);
        EXPECT_EQ(desc.multiSampleType, c.multisample);
        EXPECT_EQ(desc.pool, GPU_POOL_DEFAULT);
        EXPECT_EQ(desc.usage, c.usage);
        // The surface and the texture are separate resources, so each needs the tag.
        EXPECT_EQ(SrgbTagOf(target.m_surface), 1u);
        if (target.m_texture) {
            EXPECT_EQ(SrgbTagOf(target.m_texture), 1u);
            // Any level count other than 1 in the table yields the full chain: the row asking for
            // 4 gets the 7 levels from 64 x 32 down to 1 x 1.
            EXPECT_EQ(target.m_texture->GetLevelCount(), c.levels == 1 ? 1u : GpuFullMipCount(64, 32));
        }
        // Clears the surface pointer in the caller's struct as well as releasing, so the target
        // cannot be used by mistake afterwards.
        GraphicsDevice::ReleaseRenderTarget(target);
        EXPECT_EQ(target.m_surface, nullptr);
        EXPECT_EQ(m_system->GetLiveDefaultResourceCount(), 0) << "both references released";
    }

    // Without a depth-texture format a D24S8 target is a plain surface.
    m_system->SetFormatSupported(GPU_FORMAT_INTZ, false);
    // The device is set up again after the change in format support, so that the layer takes the
    // change into account.
    ASSERT_TRUE(GraphicsDevice::CreateOrReset(DisplayModeRequest{640, 480, 60, 1}));
    RenderTarget plain;
    ASSERT_EQ(GraphicsDevice::CreateRenderTarget(64, 32, 1, GPU_FORMAT_D24S8, 0, plain), GpuResult::Ok);
    EXPECT_EQ(plain.m_texture, nullptr);
    GraphicsDevice::ReleaseRenderTarget(plain);

    // A refused target leaves nothing behind.
    RenderTarget refused;
    // A sample count of 3 is refused by the device; the target must keep its null surface and hold
    // no half-made resource.
    EXPECT_NE(GraphicsDevice::CreateRenderTarget(64, 32, 1, GPU_FORMAT_A8R8G8B8, 3, refused), GpuResult::Ok);
    EXPECT_EQ(refused.m_surface, nullptr);
    EXPECT_EQ(m_system->GetLiveDefaultResourceCount(), 0);
}

TEST_F(GraphicsDeviceResourcesTest, PushedStatesComeBackNewestFirstAndTheStackStopsAt64)
{
    using namespace platform;
    // A known value under the pushes, so the last pop has something definite to restore.
    GraphicsDevice::SetRenderState(GPU_RS_ZENABLE, 1);
    ASSERT_TRUE(GraphicsDevice::PushRenderState(GPU_RS_ZENABLE, 0));
    ASSERT_TRUE(GraphicsDevice::PushSamplerState(3, GPU_SAMP_ADDRESSU, GPU_TADDRESS_CLAMP));
    // The same state is pushed twice with a sampler state in between. If the pops ran oldest
    // first, the depth test would end at 0 instead of 1.
    ASSERT_TRUE(GraphicsDevice::PushRenderState(GPU_RS_ZENABLE, 7));
    EXPECT_EQ(Gpu().GetRenderState(GPU_RS_ZENABLE), 7u);
    EXPECT_EQ(Gpu().GetSamplerState(3, GPU_SAMP_ADDRESSU), static_cast<uint32_t>(GPU_TADDRESS_CLAMP));
    m_system->ClearCalls();
    GraphicsDevice::PopStates(3);
    // The leading 7 in the render state entries is the number of GPU_RS_ZENABLE, not the value
    // pushed above. The pops restore 0, then the address mode sampler 3 had before, then 1.
    EXPECT_EQ(m_system->GetCalls(), (CallList{"SetRenderState 7 0", "SetSamplerState 3 1 1", "SetRenderState 7 1"}));
    EXPECT_EQ(Gpu().GetRenderState(GPU_RS_ZENABLE), 1u);
    EXPECT_EQ(GraphicsDevice::GetStateStackDepth(), 0);

    // Fills the stack with the values 1 to 64, so the state shows which push was the last to take
    // effect.
    for (int32_t i = 0; i < GraphicsDevice::StateStackSize; ++i)
        ASSERT_TRUE(GraphicsDevice::PushRenderState(GPU_RS_ALPHAREF, static_cast<uint32_t>(i + 1)));
    EXPECT_FALSE(GraphicsDevice::PushRenderState(GPU_RS_ALPHAREF, 1000));
    EXPECT_EQ(Gpu().GetRenderState(GPU_RS_ALPHAREF), 64u) << "a refused push sets nothing";
    // Asking for more pops than there are entries stops at the empty stack. The alpha reference
    // ends at 0, its value before the first push.
    GraphicsDevice::PopStates(100);
    EXPECT_EQ(Gpu().GetRenderState(GPU_RS_ALPHAREF), 0u);
    EXPECT_EQ(GraphicsDevice::GetStateStackDepth(), 0);

    // A create or reset starts an empty stack.
    ASSERT_TRUE(GraphicsDevice::PushRenderState(GPU_RS_ALPHAREF, 5));
    // One entry is still on the stack here; the create drops it, so a later pop cannot bring back
    // a value from before the reset.
    ASSERT_TRUE(GraphicsDevice::CreateOrReset(DisplayModeRequest{640, 480, 60, 1}));
    EXPECT_EQ(GraphicsDevice::GetStateStackDepth(), 0);
}

TEST_F(GraphicsDeviceResourcesTest, ColourResolvesCopyOnlyWhatNeedsCopying)
{
    using namespace platform;
    RenderTarget texture;
    RenderTarget multisampled;
    ASSERT_EQ(GraphicsDevice::CreateRenderTarget(64, 64, 1, GPU_FORMAT_A8R8G8B8, 0, texture), GpuResult::Ok);
    ASSERT_EQ(GraphicsDevice::CreateRenderTarget(64, 64, 1, GPU_FORMAT_A8R8G8B8, 4, multisampled), GpuResult::Ok);
    // The end of the expected StretchRect entry: the destination surface and the closing number,
    // which is 2 for colour and 1 for the depth copy in the next test.
    std::string into = " ";
    into += DescribeGpuObject(texture.m_surface);
    into += " 2";

    GraphicsDevice::SetRenderTarget(0, &texture);
    m_system->ClearCalls();
    // The source is whatever is bound at target 0. The layer has to fetch it to see that it is the
    // destination's own surface, hence the single call in the log.
    GraphicsDevice::ResolveTarget(0, nullptr, &texture, nullptr);
    EXPECT_EQ(m_system->GetCalls(), (CallList{"GetRenderTarget 0"})) << "a target into itself copies nothing";

    GraphicsDevice::SetRenderTarget(0, &multisampled);
    m_system->ClearCalls();
    GraphicsDevice::ResolveTargets(&texture, nullptr);
    // Entry 161 is the multisample state: resolving both targets turns it off first, and
    // EnableMultisample below turns it on again. The null depth destination adds no calls.
    EXPECT_EQ(m_system->GetCalls(),
              (CallList{"SetRenderState 161 0", "GetRenderTarget 0",
                        "StretchRect " + DescribeGpuObject(multisampled.m_surface) + into}));
    GraphicsDevice::EnableMultisample();
    EXPECT_EQ(Gpu().GetRenderState(GPU_RS_MULTISAMPLEANTIALIAS), 1u);

    GraphicsDevice::ReleaseRenderTarget(texture);
    GraphicsDevice::ReleaseRenderTarget(multisampled);
    // Every reference the resolves took was given back.
    EXPECT_EQ(m_system->GetLiveDefaultResourceCount(), 0);
}

// The bound depth buffer decides the path: a multisampled one goes through a draw, a
// single-sampled one through a surface copy.
TEST_F(GraphicsDeviceResourcesTest, DepthResolvesDrawWithTheResolveShadersOrCopyOutsideTheScene)
{
    using namespace platform;
    RenderTarget depth;
    RenderTarget multisampledDepth;
    RenderTarget destination;
    ASSERT_EQ(GraphicsDevice::CreateRenderTarget(64, 64, 1, GPU_FORMAT_D24S8, 0, depth), GpuResult::Ok);
    ASSERT_EQ(GraphicsDevice::CreateRenderTarget(64, 64, 1, GPU_FORMAT_D24S8, 4, multisampledDepth), GpuResult::Ok);
    ASSERT_EQ(GraphicsDevice::CreateRenderTarget(64, 64, 1, GPU_FORMAT_D24S8, 0, destination), GpuResult::Ok);
    // Stops the test early if the layer has no depth resolve, since the draw checked below would
    // not take place.
    ASSERT_TRUE(GraphicsDevice::HasDepthResolve());

    // Multisampled with the resolve: one point drawn with the resolve shaders, states restored.
    GraphicsDevice::SetDepthStencil(&multisampledDepth);
    // Depth testing is switched on beforehand so that its restoration can be seen after the
    // resolve has changed states for its own draw.
    GraphicsDevice::SetRenderState(GPU_RS_ZENABLE, 1);
    Gpu().ClearDraws();
    // ResolveDepth takes the place of a target index and selects the bound depth buffer as the
    // source.
    GraphicsDevice::ResolveTarget(GraphicsDevice::ResolveDepth, nullptr, &destination, nullptr);
    ASSERT_EQ(Gpu().GetDraws().size(), 1u);
    const HeadlessDraw& draw = Gpu().GetDraws()[0];
    EXPECT_EQ(draw.kind, HeadlessDraw::Kind::PrimitiveUP);
    EXPECT_EQ(draw.type, static_cast<uint32_t>(GPU_PT_POINTLIST));
    EXPECT_EQ(draw.vertices.size(), 8u);
    EXPECT_NE(draw.vertexShader, nullptr);
    EXPECT_NE(draw.pixelShader, nullptr);
    // A RESZ resolve writes into the depth texture bound at stage 0, so the destination has to be
    // there rather than set as a target.
    EXPECT_EQ(Gpu().GetTexture(0), destination.m_texture);
    EXPECT_EQ(Gpu().GetRenderState(GPU_RS_ZENABLE), 1u);
    // 15 is all four colour channels, so the resolve has not left colour writes disabled for later
    // draws.
    EXPECT_EQ(Gpu().GetRenderState(GPU_RS_COLORWRITEENABLE), 15u);
    EXPECT_EQ(GraphicsDevice::GetStateStackDepth(), 0);

    // Without multisampling: a copy between surfaces, made outside the scene.
    GraphicsDevice::SetDepthStencil(&depth);
    m_system->ClearCalls();
    GraphicsDevice::ResolveTarget(GraphicsDevice::ResolveDepth, nullptr, &destination, nullptr);
    // The full log fixes the order: the scene is closed before the copy and opened again after it,
    // because depth surfaces cannot be copied inside a scene.
    EXPECT_EQ(m_system->GetCalls(),
              (CallList{"GetDepthStencilSurface", "EndScene",
                        "StretchRect " + DescribeGpuObject(depth.m_surface) + " " +
                            DescribeGpuObject(destination.m_surface) + " 1",
                        "BeginScene"}));
    // The caller's scene must go on after the resolve, or the draws that follow would fall outside
    // it.
    EXPECT_TRUE(Gpu().IsInScene());

    // A destination point places a rectangle of the source's size there.
    m_system->ClearCalls();
    const int32_t point[2] = {8, 4};
    GraphicsDevice::ResolveTarget(GraphicsDevice::ResolveDepth, nullptr, &destination, point);
    // The same number of calls as the plain copy above: a destination point changes the rectangle
    // and adds no step.
    EXPECT_EQ(m_system->GetCalls().size(), 4u);
    // The loop goes over pointers because ReleaseRenderTarget changes the struct it is given.
    for (RenderTarget* target : {&depth, &multisampledDepth, &destination})
        GraphicsDevice::ReleaseRenderTarget(*target);
    EXPECT_EQ(m_system->GetLiveDefaultResourceCount(), 0);
}

TEST_F(GraphicsDeviceResourcesTest, ViewportsSetTheirScissorAndDrawsCountTheirPrimitives)
{
    using namespace platform;
    GraphicsDevice::SetViewport(GpuViewport{1024, 0, 1024, 512, 0.0f, 1.0f});
    // The viewport holds a position and a size while the scissor holds edges, so the right edge is
    // 1024 + 1024 = 2048. The left edge is not 0, which would hide a width passed as an edge.
    EXPECT_EQ(m_system->GetCalls(), (CallList{"SetViewport 1024 0 1024 512", "SetScissorRect 1024 0 2048 512"}));

    GpuBuffer* indices = nullptr;
    GpuBuffer* vertices = nullptr;
    // Eight bytes hold four 16-bit indices, and 64 bytes at a stride of 16 hold four vertices,
    // enough for the draws below.
    ASSERT_EQ(GraphicsDevice::CreateIndexBuffer(8, 0, GPU_FORMAT_INDEX16, &indices), GpuResult::Ok);
    ASSERT_EQ(GraphicsDevice::CreateVertexBuffer(64, 0, &vertices), GpuResult::Ok);
    GraphicsDevice::SetIndices(indices);
    GraphicsDevice::SetStreamSource(0, vertices, 0, 16);
    m_system->ClearCalls();
    // The last argument counts indices, not primitives. Two indices make no strip triangle, so
    // this draw must not reach the device.
    GraphicsDevice::DrawIndexed(GPU_PT_TRIANGLESTRIP, 0, 0, 4, 0, 2);
    GraphicsDevice::DrawIndexed(GPU_PT_TRIANGLESTRIP, 0, 0, 4, 0, 4);
    GraphicsDevice::Draw(GPU_PT_TRIANGLELIST, 0, 3);
    GraphicsDevice::Draw(GPU_PT_LINESTRIP, 0, 3);
    // Two of the four draws remain: four strip indices give 2 triangles and three list vertices
    // give 1. The line strip counts as 0 primitives and is dropped like the first draw.
    EXPECT_EQ(m_system->GetCalls(), (CallList{"DrawIndexedPrimitive 5 0 0 4 0 2", "DrawPrimitive 4 0 1"}));
    indices->Release();
    vertices->Release();
}

TEST_F(GraphicsDeviceResourcesTest, AReleasedDeclarationIsNotReleasedAgainAtShutdown)
{
    // The list ends with GPU_DECL_END because the create call is given no element count.
    const platform::VertexElement elements[] = {
        {0, 0, platform::GPU_DECLTYPE_FLOAT3, 0, platform::GPU_DECLUSAGE_POSITION, 0}, platform::GPU_DECL_END};
    platform::GpuVertexDeclaration* first = nullptr;
    platform::GpuVertexDeclaration* second = nullptr;
    ASSERT_EQ(GraphicsDevice::CreateVertexDeclaration(elements, &first), GpuResult::Ok);
    ASSERT_EQ(GraphicsDevice::CreateVertexDeclaration(elements, &second), GpuResult::Ok);
    // Released through the layer and not directly, so that the layer forgets it; otherwise
    // Shutdown would release the same object a second time.
    GraphicsDevice::ReleaseVertexDeclaration(first);
    EXPECT_EQ(m_system->GetLiveDeclarationCount(), 2) << "the depth resolve holds one";
    // Takes care of the declaration still held by the test and the one held by the depth resolve.
    GraphicsDevice::Shutdown();
    EXPECT_EQ(m_system->GetLiveDeclarationCount(), 0);
    m_system->ClearCalls();
    // Shutdown released the second one already.
    GraphicsDevice::ReleaseVertexDeclaration(second);
    EXPECT_TRUE(m_system->GetCalls().empty());
}

} // namespace
