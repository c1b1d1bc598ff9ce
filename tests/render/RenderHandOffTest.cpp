#include "ParticleFixture.h"

#include "engine/scene/RetireQueue.h"
#include "render/ModelRenderInstance.h"
#include "support/HandOffFrame.h"

#include <functional>
#include <memory>
#include <vector>

namespace {

// Model instances and model particles in front of the camera, framed as the engine frames
// them, with the world changed between the kick and the wait.
class RenderHandOffTest : public ParticleFixture {
protected:
    void SetUp() override
    {
        ParticleFixture::SetUp();
        m_viewport->GetView().SetCameraMatrix(Matrix::Identity);
        m_rock = Model("Rock");
        m_stone = Material("Stone", 0);
    }

    void TearDown() override
    {
        StopRenderThread();
        for (ModelRenderInstance* instance : m_models) {
            SceneManager::Instance().GetOctree().RemoveRenderable(instance);
            delete instance;
        }
        m_models.clear();
        ParticleFixture::TearDown();
    }

    // A model instance of the rock in the scene, at (x, 0, 20).
    ModelRenderInstance* AddModel(float x)
    {
        auto* instance = new ModelRenderInstance();
        instance->m_renderType = RenderInstance::RenderTypeDynamic;
        instance->SetModel(m_rock);
        instance->SetWorldMatrix(At(MakeVector(x, 0, 20)));
        SceneManager::Instance().GetOctree().AddRenderable(instance);
        m_models.push_back(instance);
        return instance;
    }

    // Takes the instance out of the scene and frees it as an entity's Uninitialize does.
    void Retire(ModelRenderInstance* instance)
    {
        SceneManager::Instance().GetOctree().RemoveRenderable(instance);
        RetireQueue::Instance().Delete(instance);
        std::erase(m_models, instance);
    }

    // An emitter of rock particles 20 ahead that lives on, each particle for 0.2 s.
    ParticleEmitter& RockEmitter(float birthRate)
    {
        ParticleEmitter& e = MakeEmitter(Definition("Rocks",
                                                    Def()
                                                        .Rates(birthRate, 1000.0f, 0.2f)
                                                        .Enum("EffectType", "Model")
                                                        .Reference("ModelAsset", "Rock.Model")
                                                        .Reference("SParamsAsset", "Stone.SParams")
                                                        .Vec("InitialVelocity", 1, 0, 0)
                                                        .Vec("RandomRotationMin", 0, 0, 1)
                                                        .Vec("RandomRotation", 0, 0, 1)));
        e.SetTransform(At(MakeVector(0, 0, 20)));
        return e;
    }

    // The sub-mesh draws (strips) the device saw since the last call.
    size_t TakeMeshDraws()
    {
        size_t count = 0;
        for (const platform::HeadlessDraw& draw : Gpu().GetDraws())
            if (draw.kind == platform::HeadlessDraw::Kind::Indexed && draw.type == platform::GPU_PT_TRIANGLESTRIP)
                ++count;
        Gpu().ClearDraws();
        m_system->ClearCalls();
        return count;
    }

    static Matrix At(const Vector& position)
    {
        Matrix m = Matrix::Identity;
        m.SetTranslationFromVector(position);
        return m;
    }

    AssetHandle m_rock = nullptr;
    AssetHandle m_stone = nullptr;
    std::vector<ModelRenderInstance*> m_models;
};

TEST_F(RenderHandOffTest, WhatTheUpdateReleasesAfterTheGatherIsDrawnAndFreedAfterTheWait)
{
    struct Case
    {
        const char* what;
        std::function<void(ModelRenderInstance*)> release;
    };
    const Case cases[] = {
        {"freed as an entity's Uninitialize frees it", [&](ModelRenderInstance* m) { Retire(m); }},
        {"given another model", [&](ModelRenderInstance* m) { m->SetModel(nullptr); }},
        {"given the same model again", [&](ModelRenderInstance* m) { m->SetModel(m_rock); }},
    };
    for (const Case& c : cases) {
        ModelRenderInstance* model = AddModel(0.0f);
        TakeMeshDraws();
        RunHandOffFrame(m_viewport, nullptr, [&] {
            c.release(model);
            EXPECT_GT(RetireQueue::Instance().GetQueuedCount(), 0u) << c.what;
        });
        EXPECT_EQ(TakeMeshDraws(), 2u) << c.what << ": both meshes drawn as gathered";
        EXPECT_EQ(RetireQueue::Instance().GetQueuedCount(), 0u) << c.what;
        for (ModelRenderInstance* left : std::vector<ModelRenderInstance*>(m_models))
            Retire(left);
    }
}

TEST_F(RenderHandOffTest, AModelDrawsWithWhatItHadWhenItWasGathered)
{
    ModelRenderInstance* model = AddModel(0.0f);
    model->m_color0 = Vector(0.25f, 0.5f, 0.75f, 1.0f);
    Renderer& renderer = Renderer::Instance();
    renderer.BeginFrame(m_viewport);
    renderer.GatherVisible();
    // What an update does to a moving model particle after the gather.
    model->m_color0 = Vector(1.0f, 0.0f, 0.0f, 1.0f);
    model->SetWorldMatrix(At(MakeVector(5, 0, 20)));
    model->m_materials[0] = nullptr;

    const RenderList& opaque = renderer.GetList(Renderer::ListOpaque);
    ASSERT_EQ(opaque.GetCount(), 2);
    auto* mesh = static_cast<MeshInstance*>(opaque.GetItem(0).m_object);
    m_system->ClearCalls();
    mesh->Draw();
    EXPECT_FLOAT_EQ(Gpu().GetPixelConstant(ModelRenderInstance::Color0Register)[0], 0.25f);
    EXPECT_FLOAT_EQ(Gpu().GetVertexConstant(0)[3], 0.0f) << "the world matrix's x translation as gathered";
    renderer.EndFrame();

    // Next frame it takes what it has now.
    renderer.BeginFrame(m_viewport);
    renderer.GatherVisible();
    static_cast<MeshInstance*>(renderer.GetList(Renderer::ListOpaque).GetItem(0).m_object)->Draw();
    EXPECT_FLOAT_EQ(Gpu().GetPixelConstant(ModelRenderInstance::Color0Register)[0], 1.0f);
    EXPECT_FLOAT_EQ(Gpu().GetVertexConstant(0)[3], 5.0f);
    renderer.EndFrame();
}

TEST_F(RenderHandOffTest, ModelParticlesThatDieWhileTheFrameIsDrawnAreFreedAfterIt)
{
    ParticleEmitter& e = RockEmitter(-4.0f);
    e.Update(0.1f);
    ASSERT_EQ(e.GetParticleCount(), 4u);
    TakeMeshDraws();
    RunHandOffFrame(m_viewport, nullptr, [&] {
        e.Update(0.15f);
        e.Sweep();
        EXPECT_EQ(e.GetParticleCount(), 0u);
    });
    EXPECT_EQ(TakeMeshDraws(), 8u) << "four particles of two meshes, drawn as gathered";
    EXPECT_EQ(RetireQueue::Instance().GetQueuedCount(), 0u);
}

// Debug builds end the process when a render instance is freed past the queue while the
// render thread may draw it.
TEST(RenderHandOffDeathTest, FreeingARenderInstanceInsideTheDrawWindowEndsTheProcess)
{
#ifdef NDEBUG
    GTEST_SKIP() << "checked in debug builds";
#endif
    EXPECT_DEATH(
        {
            RetireQueue::Instance().OpenDrawWindow();
            delete new ModelRenderInstance();
        },
        "freed while the render thread draws");
    EXPECT_DEATH(
        {
            RetireQueue::Instance().OpenDrawWindow();
            delete[] new MeshInstance[2];
        },
        "freed while the render thread draws");
    // Outside the window, and through the queue inside it, nothing ends.
    delete new ModelRenderInstance();
    RetireQueue::Instance().OpenDrawWindow();
    RetireQueue::Instance().Delete(new ModelRenderInstance());
    EXPECT_EQ(RetireQueue::Instance().GetQueuedCount(), 1u);
    RetireQueue::Instance().CloseDrawWindow();
    EXPECT_EQ(RetireQueue::Instance().GetQueuedCount(), 0u);
}

// The game's frame on the real render thread, with model particles born, moved and killed,
// models swapped and model instances freed and made while it draws; meant for the thread
// sanitizer as much as for the address sanitizer.
class FrameStressTest : public RenderHandOffTest { };

TEST_F(FrameStressTest, ModelParticlesSwapsAndReleasesWhileTheRenderThreadDraws)
{
    std::vector<ParticleEmitter*> emitters;
    for (int i = 0; i < 20; ++i)
        AddModel(static_cast<float>(i % 5) - 2.0f);
    StartRenderThread();
    size_t drawn = 0;
    int framesWithParticles = 0;
    for (int frame = 0; frame < 200; ++frame) {
        RunHandOffFrame(m_viewport, &m_thread, [&] {
            // A burst of rocks every tenth frame, each living 12 frames.
            if (frame % 10 == 0)
                emitters.push_back(&RockEmitter(-16.0f));
            bool particles = false;
            for (ParticleEmitter* e : emitters) {
                e->Update(1.0f / 60.0f);
                e->Sweep();
                particles = particles || e->GetParticleCount() > 0;
            }
            framesWithParticles += particles ? 1 : 0;
            for (int i = 0; i < 5; ++i)
                m_models[static_cast<size_t>((frame + i) % 20)]->SetModel(frame % 2 == 0 ? nullptr : m_rock);
            Retire(m_models.front());
            AddModel(static_cast<float>(frame % 5) - 2.0f);
        });
        drawn += TakeMeshDraws();
    }
    StopRenderThread();
    EXPECT_GT(framesWithParticles, 100);
    EXPECT_GT(drawn, 200u * 20u) << "the models and particles were drawn";
    EXPECT_EQ(RetireQueue::Instance().GetQueuedCount(), 0u);
}

} // namespace
