/*
 * Measures what 200 animated models cost per tick against a plain loop doing the same maths on the
 * same clip. One shared fixture builds the clip, tree and skinned model in memory, loads them
 * through the engine's own loaders and starts the models, keeping a bare copy of each one's
 * playback state for the loop. Two benchmarks time the sides separately, and a third alternates
 * them within each iteration. Playback state lives in the fixture and is not reset between
 * benchmarks, so each carries on from wherever the last one left the poses.
 */
#include "anim/AnimAsset.h"
#include "anim/AnimTreeData.h"
#include "anim/AnimatedModelEntity.h"
#include "anim/AnimatedModelEntityData.h"
#include "bench/BenchClock.h"
#include "bench/anim/ModelBenchBaseline.h"
#include "core/AssetReference.h"
#include "core/DynamicEntityID.h"
#include "engine/database/AssetTypeTable.h"
#include "render/ModelAsset.h"
#include "support/AnimPackfileWriter.h"
#include "support/AnimTreeWriter.h"
#include "support/GraphicsAssetWriter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace kit = platform::anim;

constexpr int32_t BoneCount = 40;
constexpr int32_t EntityCount = 200;
// 31 keys bound 30 intervals, so over the one-second clip a key falls every 1/30 s, the same
// length as FrameStep.
constexpr int32_t FrameCount = 31;
constexpr float FrameStep = 1.0f / 30.0f;

class Lookup final : public AssetKeyLookup {
public:
    AssetHandle FindAssetByKey(uint32_t key) override
    {
        // find rather than operator[], so that asking for an unknown key returns null and adds no
        // entry to the map.
        auto it = m_assets.find(key);
        return it != m_assets.end() ? it->second : nullptr;
    }
    std::map<uint32_t, void*> m_assets;
};

// A view that owns nothing: it holds the vectors' raw pointers, so it holds good only until one of
// them is resized or destroyed. Without a gpu vector those two fields stay as AssetData
// initialises them.
AssetData DataOf(std::vector<uint8_t>& cpu, std::vector<uint8_t>* gpu = nullptr)
{
    AssetData data;
    data.m_cpu = cpu.data();
    data.m_cpuSize = static_cast<uint32_t>(cpu.size());
    if (gpu != nullptr) {
        data.m_gpu = gpu->data();
        data.m_gpuSize = static_cast<uint32_t>(gpu->size());
    }
    return data;
}

// One looping one-second clip over a skinned model of 40 bones (each bone's parent before
// it), its tree (the clip straight into the output), and 200 animated models playing it from
// random phases, each allocated on its own; beside them the same clip's keys, parents and
// inverse bind matrices for the plain loop.
struct Fixture
{
    Lookup lookup;
    // The views, the lookup and the entity records all point straight into these buffers, so they
    // must not grow or move once loaded.
    std::vector<uint8_t> clip;
    std::vector<uint8_t> tree;
    GraphicsAssetWriter::Bytes model;
    std::vector<std::unique_ptr<AnimatedModelEntity>> entities;

    std::vector<kit::QsTransform> keys;
    std::vector<kit::QsTransform> motion;
    bench_baseline::Clip baselineClip{};
    std::vector<int16_t> parents;
    std::vector<bench_baseline::Matrix4> inverseBinds;
    struct Plain
    {
        bench_baseline::Control control;
        std::vector<bench_baseline::Key> local;
        std::vector<bench_baseline::Matrix4> model;
        std::vector<bench_baseline::Matrix4> skins;
        bench_baseline::Matrix4 world;
    };
    // Held by pointer, so each plain copy is a separate allocation, as each entity is.
    std::vector<std::unique_ptr<Plain>> plain;

    Fixture()
    {
        // The fixed seed gives the same keys and starting phases on every run of a build, which
        // keeps runs comparable.
        std::mt19937 random(200);
        std::uniform_real_distribution<float> offset(-0.2f, 0.2f);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::uniform_real_distribution<float> phase(0.0f, 1.0f);
        SetAssetKeyLookup(&lookup);

        AnimPackfileWriter pack;
        AnimPackfileWriter::Skeleton skeleton;
        GraphicsAssetWriter::Model mesh;
        for (int32_t b = 0; b < BoneCount; ++b) {
            AnimPackfileWriter::Bone bone;
            bone.m_name = "bone" + std::to_string(b);
            // A binary tree: bones 1 and 2 hang from bone 0, 3 and 4 from bone 1, and bone 39 from
            // bone 19. The root's parent is -1.
            bone.m_parent = static_cast<int16_t>(b == 0 ? -1 : (b - 1) / 2);
            skeleton.m_bones.push_back(bone);
            parents.push_back(bone.m_parent);
            mesh.m_bones.push_back(bone.m_name);
            mesh.m_boneParents.push_back(bone.m_parent);
            // Bone b's inverse bind moves by -b along y, so bone 5 gets -5. Element 13 of the flat
            // array and m[3][1] below are the same cell, which gives both sides the same matrix.
            const float y = -static_cast<float>(b);
            mesh.m_boneInverseBinds.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, y, 0, 1});
            bench_baseline::Matrix4 inverse{};
            for (int i = 0; i < 4; ++i)
                inverse.m[i][i] = 1.0f;
            inverse.m[3][1] = y;
            inverseBinds.push_back(inverse);
        }
        pack.AddSkeleton(skeleton);
        AnimPackfileWriter::Animation animation = AnimPackfileWriter::Still(1.0f, FrameCount, BoneCount);
        for (kit::QsTransform& key : animation.m_keys) {
            key.m_translation = {offset(random), 1.0f + offset(random), offset(random), 0.0f};
            key.m_rotation = kit::Normalize({unit(random), unit(random), unit(random), unit(random)});
        }
        for (int32_t f = 0; f < FrameCount; ++f) {
            animation.m_motion.emplace_back();
            // The root moves one unit along z over the clip: frame 0 is at 0, frame 15 at 0.5 and
            // frame 30 at 1. The cast keeps this from being an integer division.
            animation.m_motion.back().m_translation.z = static_cast<float>(f) / (FrameCount - 1);
        }
        keys = animation.m_keys;
        motion = animation.m_motion;
        pack.AddAnimation(animation);
        // The identity mapping: track b drives bone b, so the plain loop can use the keys with no
        // remapping.
        std::vector<int16_t> tracks;
        for (int32_t b = 0; b < BoneCount; ++b)
            tracks.push_back(static_cast<int16_t>(b));
        pack.AddBinding({0, 0, 0, tracks, {}});
        const std::vector<uint8_t> packfile = pack.Write();
        const AnimAssetHeader header{0, 0, 0, static_cast<uint32_t>(packfile.size()), 1};
        // The asset is the header followed directly by the packfile bytes. It is completed before
        // Load and before its address goes into the lookup, as a later insert could move the
        // buffer.
        clip.resize(sizeof(header));
        std::memcpy(clip.data(), &header, sizeof(header));
        clip.insert(clip.end(), packfile.begin(), packfile.end());
        AnimAsset::Load(DataOf(clip));
        lookup.m_assets[MakeAssetKey(AssetTypeTable::TypeAnim, "Clip")] = clip.data();

        AnimTreeWriter writer;
        writer.Anim("Clip.Anim", 0);
        writer.Output(0);
        tree = writer.WriteAsset("Walk");
        AnimTreeData::Load(DataOf(tree));

        model = GraphicsAssetWriter::Write(mesh);
        ModelAsset::Load(DataOf(model.m_cpu, &model.m_gpu));

        // The cast relies on Key and QsTransform having the same layout. The clip borrows the
        // keys, so that vector must stay unchanged while the fixture lives.
        baselineClip.keys = reinterpret_cast<const bench_baseline::Key*>(keys.data());
        baselineClip.frameCount = FrameCount;
        baselineClip.trackCount = BoneCount;
        baselineClip.duration = 1.0f;

        for (int32_t e = 0; e < EntityCount; ++e) {
            AnimatedModelEntityData record;
            DynamicEntityID::MakeDynamic(record.m_id);
            record.m_modelAsset = model.m_cpu.data();
            record.m_animTreeAsset = tree.data();
            record.m_beginAnimated = 1;
            auto entity = std::make_unique<AnimatedModelEntity>();
            entity->Initialize(record);
            entity->PostInitialize(&record);
            // A start in [0, 1) spreads the models over the one-second clip. The entity reaches it
            // by one long tick and a commit, while the plain copy takes the same value in its
            // control.
            const float start = phase(random);
            entity->Tick(start);
            entity->SyncFromPhysics();
            entities.push_back(std::move(entity));

            auto copy = std::make_unique<Plain>();
            copy->control = {&baselineClip, start, 1.0f};
            copy->local.resize(BoneCount);
            copy->model.resize(BoneCount);
            copy->skins.resize(BoneCount);
            copy->world = {};
            for (int i = 0; i < 4; ++i)
                copy->world.m[i][i] = 1.0f;
            plain.push_back(std::move(copy));
        }
    }

    // The entities go first because they use the loaded assets. The assets are then unloaded in
    // the reverse of their load order, and the global lookup is cleared before the member it
    // points to is destroyed.
    ~Fixture()
    {
        for (auto& entity : entities)
            entity->Uninitialize();
        entities.clear();
        ModelAsset::Unload(DataOf(model.m_cpu, &model.m_gpu));
        AnimTreeData::Unload(DataOf(tree));
        AnimAsset::Unload(DataOf(clip));
        SetAssetKeyLookup(nullptr);
    }

    // Built on the first call and shared from then on. The benchmarks call it ahead of their
    // loops, so setup is not timed.
    static Fixture& Get()
    {
        static Fixture fixture;
        return fixture;
    }
};

// One tick of 200 animated models: advance the tree, blend its pose into the skeleton pose,
// write the skin matrices, move by the root motion, then the commit that swaps the poses.
void ModelsTick(Fixture& f)
{
    for (auto& entity : f.entities) {
        entity->Tick(FrameStep);
        entity->SyncFromPhysics();
    }
    benchmark::ClobberMemory();
}

// All the models are set up alike, so the first answers for the rest. On false the caller must
// return without running its loop, since models with no playing tree would time less work.
bool TreesPlay(benchmark::State& state, Fixture& f)
{
    if (f.entities.front()->IsAnimTreePlaying() && f.entities.front()->GetSkeletonPose() != nullptr)
        return true;
    state.SkipWithError("the trees do not play");
    return false;
}

void BM_AnimatedModelTicks(benchmark::State& state)
{
    Fixture& f = Fixture::Get();
    if (!TreesPlay(state, f))
        return;
    for (auto _ : state)
        ModelsTick(f);
    // Items are model ticks, 200 an iteration, so 30 iterations count as 6000.
    state.SetItemsProcessed(state.iterations() * EntityCount);
}
BENCHMARK(BM_AnimatedModelTicks);

// The same maths as one plain loop: sample the clip, model space, skin matrices, root motion
// from the clip's motion keys over the step.
void PlainTick(Fixture& f)
{
    const auto* motion = reinterpret_cast<const bench_baseline::Key*>(f.motion.data());
    for (auto& copy : f.plain) {
        bench_baseline::Control* control = &copy->control;
        // Makes the compiler assume the control may have changed, so it cannot work out the pose
        // ahead of time.
        benchmark::DoNotOptimize(control);
        // Read before sampling, which moves localTime on by the step. The root motion below needs
        // both ends of the interval.
        const float before = control->localTime;
        bench_baseline::SampleAndCombine(control, 1, FrameStep, copy->local.data(), BoneCount);
        const bench_baseline::Matrix4 step =
            bench_baseline::MotionBetween(motion, FrameCount, f.baselineClip.duration, before, control->localTime);
        bench_baseline::ModelSpaceAndSkin(copy->local.data(), f.parents.data(), f.inverseBinds.data(), BoneCount,
                                          copy->model.data(), copy->skins.data(), step, copy->world);
        benchmark::DoNotOptimize(copy->skins.data());
    }
    benchmark::ClobberMemory();
}

void BM_PlainSkinLoop(benchmark::State& state)
{
    Fixture& f = Fixture::Get();
    for (auto _ : state)
        PlainTick(f);
    state.SetItemsProcessed(state.iterations() * EntityCount);
}
BENCHMARK(BM_PlainSkinLoop);

// A tick of each in every iteration, taking turns at going first.
void BM_AnimatedModelTicksBesidePlainSkinLoop(benchmark::State& state)
{
    Fixture& f = Fixture::Get();
    if (!TreesPlay(state, f))
        return;
    // The models are "ours" and the loop is the baseline, so a ratio above 1 means the models cost
    // more. A median of 0.0002 s over 200 models is reported as 1000 ns each. Each side advances
    // its own playback state, so neither disturbs the other's poses.
    TimeBeside(
        state, EntityCount, [&] { ModelsTick(f); }, [&] { PlainTick(f); });
}
BENCHMARK(BM_AnimatedModelTicksBesidePlainSkinLoop);

} // namespace
