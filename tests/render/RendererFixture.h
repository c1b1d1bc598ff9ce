#pragma once

#include "engine/app/EngineSettings.h"
#include "engine/app/RenderThread.h"
#include "engine/scene/SceneLights.h"
#include "engine/scene/Viewport.h"
#include "platform/gpu/headless/Gpu.h"
#include "render/GraphicsDevice.h"
#include "render/PostProcessingPipeline.h"
#include "render/Renderer.h"
#include "support/SceneTestFixture.h"

#include <string>
#include <vector>

// What a render instance saw when it was drawn.
struct DrawRecord
{
    std::string m_name;
    bool m_shadow = false;
    bool m_colorPass = false;
    const platform::GpuSurface* m_target = nullptr;
    const platform::GpuSurface* m_depth = nullptr;
    platform::GpuViewport m_viewport;
    uint32_t m_zWrite = 0;
    uint32_t m_colorWrite = 0;
};

// A box of half size 1 at a point, entered by its submit operations into the list it is
// given (by squared distance from the view submitted to, or by its key for the interface
// list), casting shadows when asked; it records its draws.
class TestInstance : public RenderInstance {
public:
    TestInstance(std::string name, const Vector& position, int32_t list, std::vector<DrawRecord>* log,
                 platform::HeadlessGpuSystem* system)
        : m_name(std::move(name)), m_list(list), m_log(log), m_system(system)
    {
        m_world = Matrix::Identity;
        m_world.SetTranslationFromVector(position);
    }

    // World-space bounds, as an effect's: the world matrix stays the identity.
    Aabb GetBounds() const override { return Aabb{m_world.GetTranslation(), m_bounds.m_halfExtents}; }
    void Submit() override
    {
        ++m_submits;
        Renderer& renderer = Renderer::Instance();
        if (m_list == Renderer::ListInterface)
            renderer.GetList(m_list).Add(this, m_key);
        else if (m_list >= 0)
            renderer.GetList(m_list).AddByDistance(this, DistanceSquaredFrom(renderer.GetMainView()));
    }
    void SubmitShadow(int32_t cascade) override
    {
        Renderer& renderer = Renderer::Instance();
        if (m_castsShadow)
            renderer.GetList(Renderer::ListShadow0 + cascade)
                .AddByDistance(this, DistanceSquaredFrom(renderer.GetCascadeView(cascade)));
    }
    void Draw() override { Record(false); }
    void DrawShadow() override { Record(true); }

    float DistanceSquaredFrom(const View& view) const
    {
        return Vector::Subtract(m_world.GetTranslation(), view.GetPosition()).LengthSquared();
    }

    std::string m_name;
    int32_t m_list;
    uint32_t m_key = 0;
    bool m_castsShadow = false;
    int32_t m_submits = 0;
    Aabb m_bounds{{0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 0.0f}};
    Matrix m_world;

private:
    void Record(bool shadow)
    {
        platform::HeadlessGpuDevice* gpu = m_system->GetDevice();
        DrawRecord record;
        record.m_name = m_name;
        record.m_shadow = shadow;
        record.m_colorPass = Renderer::Instance().IsColorPass();
        record.m_target = gpu->GetBoundRenderTarget(0);
        record.m_depth = gpu->GetBoundDepthStencil();
        record.m_viewport = gpu->GetViewport();
        record.m_zWrite = gpu->GetRenderState(platform::GPU_RS_ZWRITEENABLE);
        record.m_colorWrite = gpu->GetRenderState(platform::GPU_RS_COLORWRITEENABLE);
        m_log->push_back(record);
    }

    std::vector<DrawRecord>* m_log;
    platform::HeadlessGpuSystem* m_system;
};

// A light of the exterior list whose direction the test sets; it counts its updates.
class TestLight : public Light {
public:
    void Update() override { ++m_updates; }
    int32_t m_updates = 0;
};

// The renderer over a headless device at 1280 x 720 in a fresh scene with a main viewport,
// and the frame driven as the engine drives it, on the real render thread.
class RendererFixture : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        m_system = new platform::HeadlessGpuSystem();
        m_system->SetModes({{640, 480, 60, platform::GPU_FORMAT_X8R8G8B8},
                            {1280, 720, 60, platform::GPU_FORMAT_X8R8G8B8},
                            {1920, 1080, 60, platform::GPU_FORMAT_X8R8G8B8}});
        GraphicsDevice::ResetForTests(m_system);
        Renderer::ResetForTests();
        PostProcessingPipeline::ResetForTests();
        EngineSettings::ScreenWidth().GetValue()->SetInt(1280);
        EngineSettings::ScreenHeight().GetValue()->SetInt(720);
        EngineSettings::RefreshRate().GetValue()->SetInt(60);
        GraphicsDevice::Init();
        m_viewport = SceneManager::Instance().CreateViewport("Main");
    }

    void TearDown() override
    {
        StopRenderThread();
        for (TestInstance* instance : m_registered)
            SceneManager::Instance().GetOctree().RemoveRenderable(instance);
        m_registered.clear();
        Renderer::Instance().ReleaseDeviceResources();
        PostProcessingPipeline::ResetForTests();
        Renderer::ResetForTests();
        Renderer::SetExitFunctionForTests(nullptr);
        GraphicsDevice::ResetForTests();
        m_system->Release();
        EngineSettings::BindDefaults();
        SceneTest::TearDown();
    }

    platform::HeadlessGpuDevice& Gpu() { return *m_system->GetDevice(); }

    // A test instance registered with the scene.
    TestInstance& AddInstance(const std::string& name, const Vector& position, int32_t list)
    {
        m_instances.push_back(std::make_unique<TestInstance>(name, position, list, &m_draws, m_system));
        TestInstance& instance = *m_instances.back();
        SceneManager::Instance().GetOctree().AddRenderable(&instance);
        m_registered.push_back(&instance);
        return instance;
    }

    void StartRenderThread()
    {
        m_thread.SetRenderer(&Renderer::Instance());
        ASSERT_TRUE(m_thread.Start(2, Thread::PriorityNormal, 64 * 1024, "Render"));
    }

    void StopRenderThread()
    {
        if (m_thread.IsRunning())
            m_thread.Join();
    }

    // One frame as the engine runs it: begin and gather, the render thread's frame, the end.
    void Frame()
    {
        Renderer& renderer = Renderer::Instance();
        m_draws.clear();
        renderer.BeginFrame(m_viewport);
        renderer.GatherVisible();
        if (m_thread.IsRunning()) {
            m_thread.Kick();
            m_thread.WaitForFrame();
        } else {
            renderer.RenderFrame();
        }
        renderer.EndFrame();
    }

    std::vector<std::string> Names(bool shadow) const
    {
        std::vector<std::string> names;
        for (const DrawRecord& record : m_draws)
            if (record.m_shadow == shadow)
                names.push_back(record.m_name);
        return names;
    }

    const platform::GpuSurface* TargetSurface(int32_t target) const
    {
        return PostProcessingPipeline::Instance().GetTarget(target).m_surface;
    }

    platform::HeadlessGpuSystem* m_system = nullptr;
    Viewport* m_viewport = nullptr;
    RenderThread m_thread;
    std::vector<DrawRecord> m_draws;
    std::vector<std::unique_ptr<TestInstance>> m_instances;
    std::vector<TestInstance*> m_registered;
};
