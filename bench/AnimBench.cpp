/*
 * Measures the animation library's sampling and blending of 100 skeletons against a plain loop
 * that does the same work on the same keys. One shared Fixture builds the clips, the skeletons and
 * both sets of controls; SkeletonsFrame and PlainFrame each advance their own set by one frame
 * step and write their own poses. Two benchmarks time one side alone and the third runs both in
 * every iteration. The controls keep their times between iterations and benchmarks, so playback
 * carries on instead of starting over.
 */
#include "bench/BenchClock.h"
#include "bench/anim/AnimBenchBaseline.h"
#include "platform/anim/AnimatedSkeleton.h"
#include "platform/anim/Animation.h"
#include "platform/anim/Control.h"
#include "platform/anim/Pose.h"
#include "platform/anim/Skeleton.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

namespace kit = platform::anim;

constexpr int32_t BoneCount = 75;
constexpr int32_t ControlCount = 4;
constexpr int32_t SkeletonCount = 100;
// 31 key frames enclose 30 steps of 1/30 second, which makes exactly the one-second length the
// clips are created with.
constexpr int32_t FrameCount = 31;
constexpr float FrameStep = 1.0f / 30.0f;

// Four random components are scaled to unit length, as a rotation needs.
kit::Quaternion RandomRotation(std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    return kit::Normalize({unit(random), unit(random), unit(random), unit(random)});
}

// Four one-second clips over every bone, and per skeleton its own animated skeleton, four
// controls at random phases and a pose, each allocated on its own as the game's players are.
struct Fixture
{
    kit::Skeleton* skeleton = nullptr;
    std::vector<kit::Animation*> animations;
    std::vector<kit::AnimationBinding*> bindings;
    struct Character
    {
        std::unique_ptr<kit::AnimatedSkeleton> animated;
        std::vector<std::unique_ptr<kit::AnimationControl>> controls;
        std::unique_ptr<kit::Pose> pose;
        std::vector<bench_baseline::Control> baselineControls;
        std::vector<bench_baseline::Key> baselinePose;
    };
    std::vector<std::unique_ptr<Character>> characters;
    // The baseline controls point at these elements, so the vector must not grow once the first
    // character is built.
    std::vector<bench_baseline::Clip> clips;

    Fixture()
    {
        // The fixed seed gives every run the same keys and phases, so results can be compared
        // between runs.
        std::mt19937 random(75);
        std::uniform_real_distribution<float> offset(-0.2f, 0.2f);
        std::uniform_real_distribution<float> phase(0.0f, 1.0f);
        skeleton = kit::Skeleton::Create(BoneCount, 0);
        // The bones form a binary tree: bones 1 and 2 hang from 0, bones 5 and 6 from 2, and bone
        // 74 from 36. Each parent has a lower index than its child.
        for (int32_t b = 1; b < BoneCount; ++b)
            skeleton->SetParent(b, (b - 1) / 2);
        for (int32_t a = 0; a < ControlCount; ++a) {
            kit::Animation* animation = kit::Animation::Create(1.0f, FrameCount, BoneCount, 0, false);
            for (int32_t f = 0; f < FrameCount; ++f) {
                kit::QsTransform* keys = animation->AccessTransformKeys(f);
                for (int32_t b = 0; b < BoneCount; ++b) {
                    keys[b].m_translation = {offset(random), 1.0f + offset(random), offset(random), 0.0f};
                    keys[b].m_rotation = RandomRotation(random);
                }
            }
            kit::AnimationBinding* binding = kit::AnimationBinding::Create(animation, kit::BlendHint::Normal);
            // Track and bone numbers are the same, so the baseline can go through the tracks
            // without a mapping.
            for (int32_t b = 0; b < BoneCount; ++b)
                binding->SetTransformTrackBone(b, static_cast<int16_t>(b));
            animations.push_back(animation);
            bindings.push_back(binding);
            bench_baseline::Clip clip;
            // The baseline reads the library's own keys and no copy. One pointer stands for all 31
            // * 75 = 2325 of them, which counts on the frames lying one after another and on both
            // key types having the same layout; the assertion below checks their size. The
            // animation must outlive the clip.
            clip.keys = reinterpret_cast<const bench_baseline::Key*>(animation->AccessTransformKeys(0));
            clip.frameCount = FrameCount;
            clip.trackCount = BoneCount;
            clip.duration = 1.0f;
            clips.push_back(clip);
        }
        for (int32_t s = 0; s < SkeletonCount; ++s) {
            auto character = std::make_unique<Character>();
            character->animated = std::make_unique<kit::AnimatedSkeleton>(*skeleton);
            for (int32_t c = 0; c < ControlCount; ++c) {
                auto control = std::make_unique<kit::AnimationControl>(*bindings[c]);
                // Both sides get the same phase, so they start at the same place in each clip.
                const float start = phase(random);
                control->SetLocalTime(start);
                // Four controls at 0.25 add up to a weight of 1.
                control->SetMasterWeight(0.25f);
                // The skeleton is given a plain pointer while the character owns the control.
                // Moving the unique_ptr into the vector leaves the control at its address.
                character->animated->AddAnimationControl(control.get());
                character->controls.push_back(std::move(control));
                character->baselineControls.push_back({&clips[c], start, 0.25f});
            }
            character->pose = std::make_unique<kit::Pose>(*skeleton);
            character->baselinePose.resize(BoneCount);
            characters.push_back(std::move(character));
        }
    }
    // The characters go first because their controls were built on the bindings and their poses on
    // the skeleton; the bindings go before the animations they were created from. The skeleton is
    // given up through its reference count and not deleted.
    ~Fixture()
    {
        characters.clear();
        for (kit::AnimationBinding* binding : bindings)
            delete binding;
        for (kit::Animation* animation : animations)
            delete animation;
        skeleton->RemoveReference();
    }

    // The fixture is built on the first call, which each benchmark makes before its timing loop,
    // so the set-up is not measured there.
    static Fixture& Get()
    {
        static Fixture fixture;
        return fixture;
    }
};

static_assert(sizeof(bench_baseline::Key) == sizeof(kit::QsTransform));

// One frame of 100 skeletons: step the four controls, sample and combine them into the pose.
void SkeletonsFrame(Fixture& f)
{
    for (auto& character : f.characters) {
        character->animated->StepDeltaTime(FrameStep);
        character->animated->SampleAndCombineAnimations(*character->pose);
        // Together with the clobber after the loop, this keeps the compiler from dropping work
        // whose result nobody reads.
        benchmark::DoNotOptimize(character->pose->AccessFloatSlotValues());
    }
    benchmark::ClobberMemory();
}

void BM_AnimatedSkeletons(benchmark::State& state)
{
    Fixture& f = Fixture::Get();
    for (auto _ : state)
        SkeletonsFrame(f);
    // An item is one skeleton, so the reported rate is skeletons per second and not frames.
    state.SetItemsProcessed(state.iterations() * SkeletonCount);
}
BENCHMARK(BM_AnimatedSkeletons);

// The same work as a plain loop of lerps and normalised lerps over the same keys.
void PlainFrame(Fixture& f)
{
    for (auto& character : f.characters) {
        bench_baseline::Control* controls = character->baselineControls.data();
        // Hiding the pointer from the optimiser stops it from fitting the loop to values it
        // already knows.
        benchmark::DoNotOptimize(controls);
        // Stepping and sampling happen in this one call, where the library needs two.
        bench_baseline::SampleAndCombine(controls, ControlCount, FrameStep, character->baselinePose.data(), BoneCount);
        benchmark::DoNotOptimize(character->baselinePose.data());
    }
    benchmark::ClobberMemory();
}

void BM_PlainLerpLoop(benchmark::State& state)
{
    Fixture& f = Fixture::Get();
    for (auto _ : state)
        PlainFrame(f);
    state.SetItemsProcessed(state.iterations() * SkeletonCount);
}
BENCHMARK(BM_PlainLerpLoop);

// A frame of each in every iteration, taking turns at going first.
void BM_AnimatedSkeletonsBesidePlainLerpLoop(benchmark::State& state)
{
    // Both sides run close together in time, so a change in the machine's speed touches them
    // alike. The skeleton count is handed over as the number of items in a frame.
    Fixture& f = Fixture::Get();
    TimeBeside(
        state, SkeletonCount, [&] { SkeletonsFrame(f); }, [&] { PlainFrame(f); });
}
BENCHMARK(BM_AnimatedSkeletonsBesidePlainLerpLoop);

} // namespace
