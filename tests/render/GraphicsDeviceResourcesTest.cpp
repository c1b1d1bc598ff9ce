#include "platform/HeadlessGpu.h"
#include "render/GraphicsDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using CallList = std::vector<std::string>;

TEST(GraphicsDevicePrimitives, CountFollowsTheTypeAndIndexCount)
{
    const struct
    {
        uint32_t type, indices, primitives;
    } cases[] = {
        {platform::GPU_PT_TRIANGLESTRIP, 4, 2}, {platform::GPU_PT_TRIANGLESTRIP, 2, 0},
        {platform::GPU_PT_TRIANGLESTRIP, 0, 0}, {platform::GPU_PT_TRIANGLEFAN, 5, 3},
        {platform::GPU_PT_TRIANGLELIST, 7, 2},  {platform::GPU_PT_LINELIST, 5, 2},
        {platform::GPU_PT_LINESTRIP, 1, 0},     {platform::GPU_PT_LINESTRIP, 3, 2},
        {platform::GPU_PT_POINTLIST, 3, 3},     {9, 30, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GraphicsDevice::PrimitiveCount(c.type, c.indices), c.primitives) << c.type << " " << c.indices;
}

class GraphicsDeviceResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_system = new platform::HeadlessGpuSystem();
        GraphicsDevice::ResetForTests(m_system);
        GraphicsDevice::Init();
        ASSERT_TRUE(GraphicsDevice::CreateDevice(640, 480, 0));
        m_system->ClearCalls();
    }
    void TearDown() override
    {
        GraphicsDevice::ResetForTests();
        m_system->Release();
    }
    platform::HeadlessGpuDevice& Gpu() { return *m_system->GetDevice(); }

    platform::HeadlessGpuSystem* m_system = nullptr;
};

TEST_F(GraphicsDeviceResourcesTest, PoolsFollowTheDynamicBitAndSrgbIsKeptWithTheTexture)
{
    platform::GpuBuffer* managed = nullptr;
    platform::GpuBuffer* dynamic = nullptr;
    ASSERT_TRUE(GraphicsDevice::CreateVertexBuffer(64, platform::GPU_USAGE_WRITEONLY, &managed));
    ASSERT_TRUE(GraphicsDevice::CreateIndexBuffer(64, platform::GPU_USAGE_WRITEONLY | platform::GPU_USAGE_DYNAMIC,
                                                  platform::GPU_FORMAT_INDEX16, &dynamic));
    EXPECT_EQ(managed->GetPool(), platform::GPU_POOL_MANAGED);
    EXPECT_EQ(dynamic->GetPool(), platform::GPU_POOL_DEFAULT);

    platform::GpuTexture* srgb = nullptr;
    platform::GpuTexture* plain = nullptr;
    ASSERT_TRUE(GraphicsDevice::CreateTexture(4, 4, 1, 0, 0x80000000u | platform::GPU_FORMAT_A8R8G8B8, &srgb));
    ASSERT_TRUE(GraphicsDevice::CreateCubeTexture(4, 1, 0, platform::GPU_FORMAT_DXT1, &plain));
    EXPECT_EQ(srgb->GetFormat(), platform::GPU_FORMAT_A8R8G8B8) << "the device gets the format without the flag";
    GraphicsDevice::SetTexture(1, srgb);
    EXPECT_EQ(Gpu().GetSamplerState(1, platform::GPU_SAMP_SRGBTEXTURE), 1u);
    GraphicsDevice::SetTexture(1, plain);
    EXPECT_EQ(Gpu().GetSamplerState(1, platform::GPU_SAMP_SRGBTEXTURE), 0u);
    GraphicsDevice::SetTexture(1, nullptr);
    EXPECT_EQ(Gpu().GetTexture(1), nullptr);

    for (platform::GpuResource* resource : std::vector<platform::GpuResource*>{managed, dynamic, srgb, plain})
        resource->Release();
}

TEST_F(GraphicsDeviceResourcesTest, UploadCopiesEveryLevelOrRefusesAShortSource)
{
    platform::GpuTexture* texture = nullptr;
    ASSERT_TRUE(GraphicsDevice::CreateTexture(4, 2, 2, 0, platform::GPU_FORMAT_A8R8G8B8, &texture));
    std::vector<uint8_t> pixels(32 + 8);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i);
    EXPECT_FALSE(GraphicsDevice::UploadTextureData(texture, pixels.data(), 39));
    EXPECT_TRUE(static_cast<platform::HeadlessTexture*>(texture)->GetBytes().empty()) << "nothing copied";
    EXPECT_TRUE(GraphicsDevice::UploadTextureData(texture, pixels.data(), 40));
    EXPECT_EQ(static_cast<platform::HeadlessTexture*>(texture)->GetBytes(), pixels);

    platform::GpuBuffer* buffer = nullptr;
    ASSERT_TRUE(GraphicsDevice::CreateVertexBuffer(8, 0, &buffer));
    EXPECT_FALSE(GraphicsDevice::UploadTextureData(buffer, pixels.data(), 7));
    EXPECT_TRUE(GraphicsDevice::UploadTextureData(buffer, pixels.data(), 40));
    EXPECT_EQ(static_cast<platform::HeadlessBuffer*>(buffer)->GetBytes(),
              std::vector<uint8_t>(pixels.begin(), pixels.begin() + 8));
    texture->Release();
    buffer->Release();
}

TEST_F(GraphicsDeviceResourcesTest, DrawIndexedSkipsDrawsWithoutAWholePrimitive)
{
    platform::GpuBuffer* indices = nullptr;
    ASSERT_TRUE(GraphicsDevice::CreateIndexBuffer(8, 0, platform::GPU_FORMAT_INDEX16, &indices));
    GraphicsDevice::SetIndices(indices);
    m_system->ClearCalls();
    GraphicsDevice::DrawIndexed(platform::GPU_PT_TRIANGLESTRIP, 0, 0, 4, 0, 2);
    GraphicsDevice::DrawIndexed(platform::GPU_PT_TRIANGLESTRIP, 0, 0, 4, 0, 4);
    EXPECT_EQ(m_system->GetCalls(), (CallList{"DrawIndexedPrimitive 5 0 0 4 0 2"}));
    indices->Release();
}

TEST_F(GraphicsDeviceResourcesTest, AReleasedDeclarationIsNotReleasedAgainAtShutdown)
{
    const platform::VertexElement elements[] = {
        {0, 0, platform::GPU_DECLTYPE_FLOAT3, 0, platform::GPU_DECLUSAGE_POSITION, 0}, platform::GPU_DECL_END};
    platform::GpuVertexDeclaration* first = nullptr;
    platform::GpuVertexDeclaration* second = nullptr;
    ASSERT_TRUE(GraphicsDevice::CreateVertexDeclaration(elements, &first));
    ASSERT_TRUE(GraphicsDevice::CreateVertexDeclaration(elements, &second));
    GraphicsDevice::ReleaseVertexDeclaration(first);
    EXPECT_EQ(m_system->GetLiveDeclarationCount(), 1);
    GraphicsDevice::Shutdown();
    EXPECT_EQ(m_system->GetLiveDeclarationCount(), 0);
    m_system->ClearCalls();
    // Shutdown released the second one already.
    GraphicsDevice::ReleaseVertexDeclaration(second);
    EXPECT_TRUE(m_system->GetCalls().empty());
}

TEST(GraphicsDeviceWithoutDevice, CreatesNothing)
{
    GraphicsDevice::ResetForTests(nullptr);
    platform::GpuTexture* texture = reinterpret_cast<platform::GpuTexture*>(1);
    platform::GpuBuffer* buffer = reinterpret_cast<platform::GpuBuffer*>(1);
    platform::GpuShader* shader = reinterpret_cast<platform::GpuShader*>(1);
    const uint8_t code[4] = {1, 2, 3, 4};
    EXPECT_FALSE(GraphicsDevice::CreateTexture(4, 4, 1, 0, platform::GPU_FORMAT_A8R8G8B8, &texture));
    EXPECT_EQ(texture, nullptr);
    EXPECT_FALSE(GraphicsDevice::CreateVertexBuffer(16, 0, &buffer));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_FALSE(GraphicsDevice::CreatePixelShader(code, 4, &shader));
    EXPECT_EQ(shader, nullptr);
    GraphicsDevice::SetTexture(0, nullptr);
    GraphicsDevice::DrawIndexed(platform::GPU_PT_TRIANGLELIST, 0, 0, 3, 0, 3);
}

} // namespace
