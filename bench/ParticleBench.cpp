/*
 * Times one frame of the engine's particle effect against the same frame computed by plain
 * emitters. A single Fixture, built the first time a benchmark asks for it, writes two particle
 * documents in memory, loads them, spawns the effect and sets up the plain side with the same
 * numbers. RunEmitters and RunPlain each advance their own side by one frame and write into one
 * shared vertex buffer. The benchmarks run either side alone or both in each iteration, and the
 * particles keep their state from one benchmark to the next.
 */
#include "bench/BenchClock.h"
#include "bench/render/ParticleBaseline.h"
#include "core/AssetReference.h"
#include "core/NamedHeapManager.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/scene/SceneManager.h"
#include "render/EffectList.h"
#include "render/ParticleAssets.h"
#include "render/ParticleEffect.h"
#include "render/ParticleEmitter.h"
#include "support/ParticleDocumentWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int EmitterCount = 20;
constexpr uint32_t Particles = 2048;
constexpr float FrameTime = 1.0f / 30.0f;
constexpr float Lifetime = 2.0f;
// 2048 * 6 * 24 = 294,912 bytes. Both sides step through the buffer by this fixed stride however
// many particles are alive, so emitter 3 starts at byte 884,736.
constexpr uint32_t BytesPerEmitter = Particles * 6 * 24;

// One particle system of 20 emitters of one definition ("Smoke"): 2,048 particles born
// steadily over their 2 s life, random velocity, gravity, and a size and a colour track of
// two keys; spawned through the effect list, so effect and emitters come from their pools.
// Beside it, 20 plain emitters doing the same work. Both run 4 s before they are timed, so
// every emitter is full and particles die and are born every frame.
struct Fixture : AssetKeyLookup
{
    // Owns the loaded assets' bytes. The handles in m_byKey point into these vectors' buffers, so
    // a vector must neither grow nor go away once Load has returned its handle.
    std::list<std::vector<uint8_t>> m_assets;
    std::map<uint32_t, AssetHandle> m_byKey;
    ParticleEffect* m_effect = nullptr;
    std::vector<std::unique_ptr<PlainEmitter>> m_plain;
    std::vector<uint8_t> m_vertices = std::vector<uint8_t>(size_t{EmitterCount} * BytesPerEmitter);
    Matrix m_camera;

    Fixture()
    {
        NamedHeapManager::Instance().CreateGameHeaps();
        SceneManager::Instance().Initialize();
        // Installed before the loads below, and "Smoke" is loaded before the system that names it,
        // so a lookup of its key from then on finds the entry.
        SetAssetKeyLookup(this);
        m_camera = Matrix(Vector::UnitY, Vector::UnitZ);
        m_camera.SetTranslationFromVector(MakeVector(0.0f, 0.0f, -20.0f));

        using namespace particle_documents;
        const auto fields = [](DocumentWriter& doc, NodeId root) {
            // The time between two births: 2 s / 2048 is about 0.00098 s, or some 34 births in a
            // frame of 1/30 s. The plain emitters get the same quotient as m_interval.
            doc.AddSingle(root, "BirthRate", Lifetime / Particles);
            doc.AddSingle(root, "ParticleLifetime", Lifetime);
            doc.AddVector3(root, "RandomVelocity", 1.0f, 1.0f, 1.0f);
            doc.AddVector3(root, "Gravity", 0.0f, -1.0f, 0.0f);
            doc.AddSingle(root, "Weight", 1.0f);
        };
        const std::vector<Track> tracks = {
            Track("SizeKeyframeData", {{0.0f, Float("Size", 1.0f)}, {Lifetime, Float("Size", 3.0f)}}),
            Track("ColorKeyframeData",
                  {{0.0f, Int("Color", static_cast<int32_t>(0xFFFFFF80u))},
                   {Lifetime, Int("Color", static_cast<int32_t>(0x00FF0080u))}}),
        };
        Load(AssetTypeTable::TypePrtEff, "Smoke", Definition(fields, tracks));
        DocumentWriter system("ParticleEmitter");
        const NodeId list = system.AddEnumerable(system.Root(), "Effects");
        for (int i = 0; i < EmitterCount; ++i)
            system.SetString(system.AddObject(list, "Element", "JX.Utility.IntermediateAsset"), "Smoke.PrtEff");
        const AssetHandle smoke = Load(AssetTypeTable::TypePrtEmit, "SmokeSystem", system);
        m_effect = static_cast<ParticleEffect*>(
            EffectList::Instance().Find(EffectList::Instance().Spawn(smoke, Matrix::Identity)));
        // Every effect frame dereferences m_effect, so a failed spawn ends the process here.
        if (m_effect == nullptr)
            std::abort();

        for (int i = 0; i < EmitterCount; ++i) {
            m_plain.push_back(std::make_unique<PlainEmitter>());
            PlainEmitter& e = *m_plain.back();
            e.m_interval = Lifetime / Particles;
            e.m_lifetime = Lifetime;
            // Has to match the Gravity, Weight and RandomVelocity fields of the document above; if
            // only one side is changed, the two no longer do the same work.
            e.m_acceleration = MakeVector(0.0f, -1.0f, 0.0f);
            e.m_randomVelocity = MakeVector(1.0f, 1.0f, 1.0f);
        }
        // 120 frames of 1/30 s are two full lifetimes.
        for (int frame = 0; frame < 120; ++frame) {
            RunEmitters();
            RunPlain();
        }
    }

    // Gives null for an unknown key. Load enters an asset only after its loader has returned, so
    // an asset can't find itself while it loads.
    AssetHandle FindAssetByKey(uint32_t key) override
    {
        const auto found = m_byKey.find(key);
        return found != m_byKey.end() ? found->second : nullptr;
    }

    AssetHandle Load(uint32_t type, const char* name, const DocumentWriter& doc)
    {
        const std::vector<uint8_t> body = doc.Write();
        // A 12-byte header, zero but for the body's size in its first four bytes, then the
        // document. A body of 100 bytes stores 100 in the header, while AssetData is given 112.
        std::vector<uint8_t>& bytes = m_assets.emplace_back(12, 0);
        const auto size = static_cast<uint32_t>(body.size());
        std::memcpy(bytes.data(), &size, 4);
        bytes.insert(bytes.end(), body.begin(), body.end());
        const AssetData data{bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, 0};
        if (type == AssetTypeTable::TypePrtEff)
            ParticleSystemAsset::Load(data);
        else
            ParticleEmitterAsset::Load(data);
        // The pointer is taken after the insert, which may have moved the buffer.
        m_byKey[MakeAssetKey(type, name)] = bytes.data();
        return bytes.data();
    }

    static Fixture& Get()
    {
        static Fixture fixture;
        return fixture;
    }

    // A frame of the effect: its update and sweep, then each emitter's vertices.
    uint32_t RunEmitters()
    {
        m_effect->Update(FrameTime);
        m_effect->Sweep();
        uint32_t particles = 0;
        uint8_t* out = m_vertices.data();
        // Nothing here checks the buffer's end: it holds EmitterCount strides, so the effect must
        // not have more emitters than that.
        for (ParticleEmitter* e = m_effect->GetEmitters(); e != nullptr; e = e->m_next) {
            e->WriteVertices(out, m_camera);
            particles += e->GetParticleCount();
            out += BytesPerEmitter;
        }
        benchmark::DoNotOptimize(m_vertices.data());
        return particles;
    }

    uint32_t RunPlain()
    {
        uint32_t particles = 0;
        uint8_t* out = m_vertices.data();
        for (const std::unique_ptr<PlainEmitter>& e : m_plain) {
            // Makes the compiler assume the emitter may be read or changed elsewhere, so it can't
            // carry known values over from an earlier frame.
            benchmark::DoNotOptimize(e.get());
            PlainSimulate(*e, FrameTime);
            PlainWriteVertices(*e, m_camera, out);
            particles += e->m_count;
            out += BytesPerEmitter;
        }
        benchmark::DoNotOptimize(m_vertices.data());
        return particles;
    }
};

// Frames of one side: the particle count of the last is reported.
template <uint32_t (Fixture::*Frame)()> void RunFrames(benchmark::State& state)
{
    Fixture& fixture = Fixture::Get();
    uint32_t particles = 0;
    for (auto _ : state)
        particles = (fixture.*Frame)();
    state.counters["particles"] = particles;
    // Multiplies the last frame's count by the iterations, which holds because the warmed-up
    // emitters keep a steady number of particles.
    state.SetItemsProcessed(state.iterations() * particles);
}

void BM_ParticleEmitters(benchmark::State& state)
{
    RunFrames<&Fixture::RunEmitters>(state);
}
BENCHMARK(BM_ParticleEmitters)->Unit(benchmark::kMicrosecond);

void BM_PlainParticleLoop(benchmark::State& state)
{
    RunFrames<&Fixture::RunPlain>(state);
}
BENCHMARK(BM_PlainParticleLoop)->Unit(benchmark::kMicrosecond);

// A frame of each in every iteration, taking turns at going first.
void BM_ParticleEmittersBesidePlainLoop(benchmark::State& state)
{
    Fixture& fixture = Fixture::Get();
    uint32_t particles = 0;
    // Only the effect's count is reported; the plain side's is dropped.
    TimeBeside(
        state, 1, [&] { particles = fixture.RunEmitters(); }, [&] { fixture.RunPlain(); });
    state.counters["particles"] = particles;
}
BENCHMARK(BM_ParticleEmittersBesidePlainLoop)->Unit(benchmark::kMicrosecond);

} // namespace
