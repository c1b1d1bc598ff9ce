#include "bench/BenchClock.h"
#include "bench/render/DirectDraws.h"
#include "bench/render/SortKeys.h"
#include "core/DynamicEntityID.h"
#include "core/NamedHeapManager.h"
#include "core/Random.h"
#include "engine/entity/StaticConfig.h"
#include "engine/scene/SceneLights.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Viewport.h"
#include "platform/gpu/headless/Gpu.h"
#include "render/GraphicsDevice.h"
#include "render/PostProcessingPipeline.h"
#include "render/Renderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int InstanceCount = 2000;

// While set, the instances note each draw they issue, in order (the baseline's plan).
std::vector<const Matrix*>* g_drawCapture = nullptr;

// A drawable as a model's mesh is to the renderer: bounds and a world matrix, entered into
// the opaque, blended or fading list by squared distance (and into the shadow lists when it
// casts), drawn with its world matrix and one indexed draw.
class BenchInstance final : public RenderInstance {
public:
    BenchInstance(const Vector& position, int32_t list, bool castsShadow) : m_list(list), m_castsShadow(castsShadow)
    {
        m_world = Matrix::Identity;
        m_world.SetTranslationFromVector(position);
    }
    Matrix GetWorldMatrix() const override { return m_world; }
    Aabb GetBounds() const override { return m_bounds; }
    void Submit() override
    {
        Renderer& renderer = Renderer::Instance();
        const Vector offset =
            Vector::Subtract(m_cachedWorldMatrix.GetTranslation(), renderer.GetMainView().GetPosition());
        renderer.GetList(m_list).AddByDistance(this, offset.LengthSquared());
    }
    void SubmitShadow(int32_t cascade) override
    {
        if (!m_castsShadow)
            return;
        Renderer& renderer = Renderer::Instance();
        const Vector offset =
            Vector::Subtract(m_cachedWorldMatrix.GetTranslation(), renderer.GetCascadeView(cascade).GetPosition());
        renderer.GetList(Renderer::ListShadow0 + cascade).AddByDistance(this, offset.LengthSquared());
    }
    void Draw() override
    {
        if (g_drawCapture)
            g_drawCapture->push_back(&m_cachedWorldMatrix);
        GraphicsDevice::SetVertexShaderConstantF(0, &m_cachedWorldMatrix.m[0][0], 4);
        GraphicsDevice::DrawIndexed(platform::GPU_PT_TRIANGLELIST, 0, 0, 24, 0, 36);
    }
    void DrawShadow() override
    {
        if (g_drawCapture)
            g_drawCapture->push_back(nullptr);
        GraphicsDevice::DrawIndexed(platform::GPU_PT_TRIANGLELIST, 0, 0, 24, 0, 36);
    }

private:
    Aabb m_bounds{{0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 0.0f}};
    Matrix m_world;
    int32_t m_list;
    bool m_castsShadow;
};

class BenchSun : public Light { };

struct Fixture
{
    platform::HeadlessGpuSystem* m_system = new platform::HeadlessGpuSystem();
    Viewport* m_viewport = nullptr;
    BenchSun m_sun;
    std::vector<std::unique_ptr<BenchInstance>> m_instances;
    // Allocations between the instances, so they lie apart as pooled objects of a level do.
    std::vector<std::unique_ptr<uint8_t[]>> m_spacers;

    Fixture()
    {
        NamedHeapManager::Instance().CreateGameHeaps();
        SceneManager& scene = SceneManager::Instance();
        scene.Initialize();
        m_viewport = scene.CreateViewport("Main");
        GraphicsDevice::ResetForTests(m_system);
        GraphicsDevice::Init();
        StaticConfig::ScreenWidth().GetValue()->SetInt(1280);
        StaticConfig::ScreenHeight().GetValue()->SetInt(720);
        StaticConfig::RefreshRate().GetValue()->SetInt(60);
        Renderer& renderer = Renderer::Instance();
        if (!renderer.InitDevice())
            std::abort();
        PostProcessingPipeline::Instance().Init();

        LevelShadowSettings settings;
        const float distances[4] = {25.0f, 60.0f, 150.0f, 500.0f};
        for (int k = 0; k < 4; ++k)
            settings.m_cascadeDistances[k] = distances[k];
        settings.m_shadowFadeDistance = 20.0f;
        renderer.SetLevelShadowSettings(&settings);
        m_sun.m_activation = Light::ActivationExterior;
        m_sun.m_shaderVectors[0] = Vector::Normalize(Vector(0.3f, 0.9f, -0.2f, 0.0f));
        DynamicEntityID::MakeDynamic(m_sun.m_entityId);
        scene.AddLight(&m_sun);
        scene.SetLevelTimeOfDayLight(&m_sun.m_entityId);

        Random random;
        auto next = [&random](float lo, float hi) {
            return lo + (hi - lo) * static_cast<float>(random.Next()) / static_cast<float>(Random::MaxValue);
        };
        for (int i = 0; i < InstanceCount; ++i) {
            const Vector position(next(-150.0f, 150.0f), next(-80.0f, 80.0f), next(5.0f, 500.0f), 1.0f);
            const int roll = i % 20;
            const int32_t list = roll < 17 ? Renderer::ListOpaque
                : roll < 19                ? Renderer::ListBlended
                                           : Renderer::ListFading;
            m_instances.push_back(std::make_unique<BenchInstance>(position, list, i % 2 == 0));
            m_spacers.push_back(std::make_unique<uint8_t[]>(96 + 32 * (i % 5)));
            scene.GetOctree().AddRenderable(m_instances.back().get());
        }
    }

    static Fixture& Get()
    {
        static Fixture fixture;
        return fixture;
    }

    // One frame on one thread: begin, gather (visibility, cascades, sorts), the render
    // thread's work recorded by the headless device, the end with its Present.
    void RunFrame()
    {
        Renderer& renderer = Renderer::Instance();
        renderer.BeginFrame(m_viewport);
        renderer.GatherVisible();
        renderer.RenderFrame();
        renderer.EndFrame();
        m_system->ClearCalls();
        m_system->GetDevice()->ClearDraws();
    }
};

void BM_HeadlessFrame(benchmark::State& state)
{
    Fixture& fixture = Fixture::Get();
    for (auto _ : state)
        fixture.RunFrame();
    int64_t items = 0;
    for (int32_t i = 0; i < Renderer::ListCount; ++i)
        items += Renderer::Instance().GetList(i).GetCount();
    state.counters["listed"] = static_cast<double>(items);
    state.SetItemsProcessed(state.iterations() * InstanceCount);
}
BENCHMARK(BM_HeadlessFrame)->Unit(benchmark::kMicrosecond);

// The same frame's draws by the simplest means: every draw the frame issues (shadow casters
// cascade by cascade, the opaque list, the blended list, each fading instance twice), in the
// order the lists hold them, straight to the same device with the same world matrices, then
// Present. What the frame does beyond this (visibility, lists, sorts, pass and state set-up,
// post-processing) is what the ratio of the two measures.
// The frame's draws, captured once, with their matrices side by side in draw order.
struct CapturedDraws
{
    std::vector<Matrix> matrices;
    std::vector<DirectDraw> draws;
};

void Capture(Fixture& fixture, CapturedDraws& out)
{
    std::vector<const Matrix*> order;
    g_drawCapture = &order;
    fixture.RunFrame();
    g_drawCapture = nullptr;
    out.matrices.clear();
    out.matrices.reserve(order.size());
    for (const Matrix* world : order)
        out.matrices.push_back(world ? *world : Matrix::Identity);
    out.draws.assign(order.size(), DirectDraw{});
    for (size_t i = 0; i < order.size(); ++i)
        out.draws[i].m_world = order[i] ? &out.matrices[i].m[0][0] : nullptr;
}

void DirectFrame(Fixture& fixture, std::vector<DirectDraw>& draws)
{
    benchmark::DoNotOptimize(draws.data());
    IssueDirectDraws(GraphicsDevice::GetDevice(), draws);
    fixture.m_system->ClearCalls();
    fixture.m_system->GetDevice()->ClearDraws();
}

void BM_DirectDraws(benchmark::State& state)
{
    Fixture& fixture = Fixture::Get();
    std::vector<const Matrix*> order;
    g_drawCapture = &order;
    fixture.RunFrame();
    g_drawCapture = nullptr;
    // The matrices side by side, in draw order, as the plainest renderer would hold them.
    std::vector<Matrix> matrices;
    matrices.reserve(order.size());
    for (const Matrix* world : order)
        matrices.push_back(world ? *world : Matrix::Identity);
    std::vector<DirectDraw> draws(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        draws[i].m_world = order[i] ? &matrices[i].m[0][0] : nullptr;
    platform::GpuDevice* device = GraphicsDevice::GetDevice();
    for (auto _ : state) {
        benchmark::DoNotOptimize(draws.data());
        IssueDirectDraws(device, draws);
        fixture.m_system->ClearCalls();
        fixture.m_system->GetDevice()->ClearDraws();
    }
    state.counters["draws"] = static_cast<double>(draws.size());
    state.SetItemsProcessed(state.iterations() * InstanceCount);
}
BENCHMARK(BM_DirectDraws)->Unit(benchmark::kMicrosecond);

// The bare sort of the same frame's keys, one part of the frame: each list's items, in the
// order they were submitted (the instances' registration order), copied and sorted.
void BM_SortSameKeys(benchmark::State& state)
{
    Fixture& fixture = Fixture::Get();
    fixture.RunFrame();
    std::map<const RenderInstance*, size_t> order;
    for (size_t i = 0; i < fixture.m_instances.size(); ++i)
        order[fixture.m_instances[i].get()] = i;
    std::vector<std::vector<RenderItem>> gathered;
    size_t total = 0;
    for (int32_t i = 0; i < Renderer::ListCount; ++i) {
        const RenderList& list = Renderer::Instance().GetList(i);
        std::vector<RenderItem> items(list.GetItems().GetItems(), list.GetItems().GetItems() + list.GetCount());
        std::stable_sort(items.begin(), items.end(), [&order](const RenderItem& a, const RenderItem& b) {
            return order[a.m_object] < order[b.m_object];
        });
        total += items.size();
        gathered.push_back(std::move(items));
    }
    std::vector<std::vector<RenderItem>> lists;
    for (auto _ : state) {
        lists = gathered;
        for (std::vector<RenderItem>& items : lists) {
            benchmark::DoNotOptimize(items.data());
            SortRenderItemsByKey(items);
        }
        benchmark::ClobberMemory();
    }
    state.counters["listed"] = static_cast<double>(total);
    state.SetItemsProcessed(state.iterations() * InstanceCount);
}
BENCHMARK(BM_SortSameKeys)->Unit(benchmark::kMicrosecond);

// The frame and its direct draws in every iteration, taking turns at going first.
void BM_HeadlessFrameBesideDirectDraws(benchmark::State& state)
{
    Fixture& fixture = Fixture::Get();
    CapturedDraws captured;
    Capture(fixture, captured);
    TimeBeside(
        state, InstanceCount, [&] { fixture.RunFrame(); }, [&] { DirectFrame(fixture, captured.draws); });
    state.counters["draws"] = static_cast<double>(captured.draws.size());
}
BENCHMARK(BM_HeadlessFrameBesideDirectDraws)->Unit(benchmark::kMicrosecond);

} // namespace
