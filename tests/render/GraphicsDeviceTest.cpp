#include "render/GraphicsDevice.h"
#include "engine/app/Engine.h"
#include "engine/app/EngineSettings.h"
#include "platform/HeadlessGpu.h"
#include "render/Renderer.h"
#include "support/FakeMessageBox.h"
#include "support/RecordingServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

class GraphicsDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineSettings::BindDefaults();
        m_system = new platform::HeadlessGpuSystem();
        GraphicsDevice::ResetForTests(m_system);
        Renderer::ResetForTests();
    }

    void TearDown() override
    {
        Renderer::ResetForTests();
        GraphicsDevice::ResetForTests();
        m_system->Release();
    }

    // The system's calls from the first one starting with the prefix.
    Calls CallsFrom(const std::string& prefix) const
    {
        Calls calls;
        for (const std::string& call : m_system->GetCalls()) {
            if (calls.empty() && call.compare(0, prefix.size(), prefix) != 0)
                continue;
            calls.push_back(call);
        }
        return calls;
    }

    platform::HeadlessGpuSystem* m_system = nullptr;
};

TEST_F(GraphicsDeviceTest, TheRendererReadsTheDesktopAndTheModeList)
{
    m_system->SetDesktopMode({2560, 1440, 144, platform::GPU_FORMAT_X8R8G8B8});
    m_system->SetModes(
        {{1280, 720, 60, platform::GPU_FORMAT_X8R8G8B8}, {2560, 1440, 144, platform::GPU_FORMAT_X8R8G8B8}});
    Renderer& renderer = Renderer::Get();
    renderer.InitGraphics();

    platform::DisplayMode desktop;
    ASSERT_TRUE(renderer.GetAdapterDisplayMode(desktop));
    EXPECT_EQ(desktop.width, 2560u);
    int32_t count = 0;
    const platform::DisplayMode* modes = renderer.GetDisplayModes(count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(modes[1].refreshRate, 144u);
}

TEST_F(GraphicsDeviceTest, WithoutAGraphicsSystemNoDeviceIsMade)
{
    GraphicsDevice::ResetForTests(nullptr);
    int32_t count = -1;
    EXPECT_EQ(GraphicsDevice::GetDisplayModes(count), nullptr);
    EXPECT_EQ(count, 0);
    platform::DisplayMode desktop;
    EXPECT_FALSE(Renderer::Get().GetAdapterDisplayMode(desktop));
    EXPECT_FALSE(GraphicsDevice::CreateDevice(640, 480, 60));
}

TEST_F(GraphicsDeviceTest, TheBackBufferSizeIsTheDevicesOnceItIsMade)
{
    Renderer& renderer = Renderer::Get();
    renderer.InitGraphics();
    EXPECT_EQ(renderer.GetBackBufferWidth(), 0u);
    EXPECT_EQ(renderer.GetAspectRatio(), 0.0f);
    EngineSettings::ScreenWidth().GetValue()->SetInt(1280);
    EngineSettings::ScreenHeight().GetValue()->SetInt(720);
    ASSERT_TRUE(renderer.InitDevice());
    EXPECT_EQ(renderer.GetBackBufferWidth(), 1280u);
    EXPECT_EQ(renderer.GetBackBufferHeight(), 720u);
    EXPECT_FLOAT_EQ(renderer.GetAspectRatio(), 1280.0f / 720.0f);
    EXPECT_EQ(renderer.GetDevice(), m_system->GetDevice());
    renderer.ShutdownGraphics();
    EXPECT_EQ(renderer.GetBackBufferWidth(), 0u);
    EXPECT_EQ(renderer.GetDevice(), nullptr);
}

TEST_F(GraphicsDeviceTest, LostDeviceIsRestoredAtTheNextFrameOnceResettable)
{
    Renderer& renderer = Renderer::Get();
    renderer.InitGraphics();
    ASSERT_TRUE(renderer.InitDevice());
    platform::HeadlessGpuDevice* gpu = m_system->GetDevice();
    ASSERT_NE(gpu, nullptr);
    EXPECT_EQ(gpu->GetPresentParameters().backBufferWidth, 640u);

    renderer.EndFrame();
    EXPECT_EQ(gpu->GetPresentCount(), 1u);

    gpu->MakeLost();
    renderer.EndFrame();
    EXPECT_FALSE(GraphicsDevice::IsReady());

    // Still lost: the frame draws nothing and presents nothing.
    renderer.BeginFrame(nullptr);
    renderer.EndFrame();
    EXPECT_FALSE(GraphicsDevice::IsReady());

    gpu->MakeResettable();
    renderer.BeginFrame(nullptr);
    EXPECT_TRUE(GraphicsDevice::IsReady());
    renderer.EndFrame();
    EXPECT_EQ(gpu->GetPresentCount(), 2u);
    EXPECT_EQ(CallsFrom("Reset"), (Calls{"Reset 640x480 0 windowed", "Present"}));

    // Marked not ready (as on activation), a working device is simply taken back.
    renderer.MarkDeviceNotReady();
    EXPECT_FALSE(GraphicsDevice::IsReady());
    renderer.BeginFrame(nullptr);
    EXPECT_TRUE(GraphicsDevice::IsReady());
    renderer.ShutdownGraphics();
}

TEST_F(GraphicsDeviceTest, ShutdownReleasesDeclarationsAndTheDevice)
{
    GraphicsDevice::Init();
    ASSERT_TRUE(GraphicsDevice::CreateDevice(1280, 720, 60));
    const platform::VertexElement elements[] = {
        {0, 0, platform::GPU_DECLTYPE_FLOAT3, 0, platform::GPU_DECLUSAGE_POSITION, 0}, platform::GPU_DECL_END};
    platform::GpuVertexDeclaration* declaration = nullptr;
    ASSERT_TRUE(GraphicsDevice::CreateVertexDeclaration(elements, &declaration));
    ASSERT_NE(declaration, nullptr);
    EXPECT_EQ(m_system->GetLiveDeclarationCount(), 1);

    GraphicsDevice::Shutdown();
    EXPECT_EQ(m_system->GetLiveDeclarationCount(), 0);
    EXPECT_EQ(m_system->GetLiveDeviceCount(), 0);
    EXPECT_FALSE(GraphicsDevice::IsReady());
}

// The engine's start-up on the renderer: the device fails once at the picked mode and is
// then made at 640 x 480; the overlay's declaration is made on it and released before it.
TEST_F(GraphicsDeviceTest, EngineRetriesTheDeviceAt640x480)
{
    m_system->SetDesktopMode({1920, 1080, 60, platform::GPU_FORMAT_X8R8G8B8});
    m_system->SetModes({{1280, 720, 60, platform::GPU_FORMAT_X8R8G8B8}});
    m_system->FailNextDeviceCreations(1);
    Renderer& renderer = Renderer::Get();
    RecordingServices services;
    EngineServices table = services.MakeTable();
    table.m_renderer = &renderer;
    FakeMessageBox boxes;

    Engine::ResetForTests();
    EngineSettings::BindDefaults();
    EngineSettings::FPSLock().GetValue()->SetFloat(0.0f);
    Engine::Instance().SetServices(table);
    ASSERT_TRUE(Engine::Instance().Initialize());
    EXPECT_TRUE(boxes.GetBoxes().empty());
    EXPECT_EQ(
        CallsFrom("CreateDevice"),
        (Calls{"CreateDevice 1280x720 0 windowed", "CreateDevice 640x480 0 windowed", "CreateVertexDeclaration"}));
    EXPECT_NE(Engine::Instance().GetOverlayVertexDeclaration(), nullptr);

    Engine::Instance().Frame();
    EXPECT_EQ(m_system->GetDevice()->GetPresentCount(), 1u);
    EXPECT_EQ(renderer.GetFramesRendered(), 1u);

    m_system->ClearCalls();
    Engine::Instance().Shutdown();
    EXPECT_EQ(m_system->GetCalls(), (Calls{"ReleaseVertexDeclaration", "ReleaseDevice"}));
    EXPECT_EQ(m_system->GetLiveDeclarationCount(), 0);
    EXPECT_EQ(m_system->GetLiveDeviceCount(), 0);
    Engine::ResetForTests();
}

} // namespace
