/*
 * Checks the life of particle effects and the fixed pools they come from. A spawn takes a node, an
 * effect and one emitter for each definition that is found, and returns a handle, or 0 when
 * something does not fit. Updates move the particles on, and the sweep at the end of the frame
 * takes out what has finished, so counts are read after EndFrame. The pools are shared by all
 * effects, which is why the tests compare free counts to find anything that was not given back.
 */
#include "ParticleFixture.h"

#include <string>
#include <vector>

namespace {

class ParticleEffectTest : public ParticleFixture {
protected:
    // Gives null once the effect behind the handle has been released; tests use that to see that
    // it is gone.
    static ParticleEffect* EffectOf(int32_t handle)
    {
        return static_cast<ParticleEffect*>(EffectList::Instance().Find(handle));
    }
    // Walks the emitters' links, so the result shows their order as well as their number.
    static std::vector<const ParticleSystemAsset*> Definitions(const ParticleEffect& effect)
    {
        std::vector<const ParticleSystemAsset*> out;
        for (const ParticleEmitter* e = effect.GetEmitters(); e != nullptr; e = e->m_next)
            out.push_back(e->GetDefinition());
        return out;
    }
};

// The slots come back in the reverse order of their release: b is freed before a, so a is handed
// out first.
TEST(FixedPoolTest, SlotsAreReusedNewestFreedFirstAndForeignStorageIsIgnored)
{
    static FixedPool<int64_t, 3> pool;
    pool.ResetForTests();
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    void* c = pool.Allocate();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(pool.Allocate(), nullptr) << "full";
    EXPECT_EQ(pool.GetFreeCount(), 0);
    pool.Free(b);
    pool.Free(a);
    EXPECT_EQ(pool.GetFreeCount(), 2);
    EXPECT_EQ(pool.Allocate(), a);
    EXPECT_EQ(pool.Allocate(), b);
    int64_t foreign = 0;
    pool.Free(&foreign);
    // Lies inside the pool's storage but not at the start of a slot, so a check of the address
    // range alone would accept it.
    pool.Free(static_cast<char*>(a) + 1);
    EXPECT_EQ(pool.GetFreeCount(), 0) << "storage not of the pool is not taken";
    EXPECT_EQ(pool.GetHandedOut(), 3);
}

TEST_F(ParticleEffectTest, EmittersFollowTheSystemsOrder)
{
    // The rates differ so that the three definitions differ; the order is then compared by the
    // definitions' addresses.
    const AssetHandle first = Definition("First", Def().Rates(-1.0f, 1.0f, 1.0f));
    const AssetHandle second = Definition("Second", Def().Rates(-2.0f, 1.0f, 1.0f));
    const AssetHandle third = Definition("Third", Def().Rates(-3.0f, 1.0f, 1.0f));
    const int32_t handle =
        EffectList::Instance().Spawn(System("Three", {"First", "Missing", "Second", "Third"}), Matrix::Identity);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(Definitions(*EffectOf(handle)),
              (std::vector<const ParticleSystemAsset*>{DefinitionOf(first), DefinitionOf(second), DefinitionOf(third)}))
        << "a reference to no loaded definition gets no emitter";
}

TEST_F(ParticleEffectTest, TransformGravityAndObjectAlphaReachEveryEmitter)
{
    Definition("Heavy", Def().Rates(-1.0f, 1.0f, 1.0f).Single("Weight", 2.0f));
    Definition("Light", Def().Rates(-1.0f, 1.0f, 1.0f).Single("Weight", 0.5f));
    Matrix at = Matrix::Identity;
    at.SetTranslationFromVector(MakeVector(1, 2, 3));
    ParticleEffect* effect = EffectOf(EffectList::Instance().Spawn(System("Pair", {"Heavy", "Light"}), at));
    ASSERT_NE(effect, nullptr);
    effect->SetGravity(MakeVector(0, -10, 0));
    // Gravity times each definition's weight: -10 * 2 = -20 and -10 * 0.5 = -5, in the order in
    // which the system names them.
    const float expected[2] = {-20.0f, -5.0f};
    int i = 0;
    for (const ParticleEmitter* e = effect->GetEmitters(); e != nullptr; e = e->m_next, ++i) {
        EXPECT_FLOAT_EQ(e->GetAcceleration().y, expected[i]);
        EXPECT_FLOAT_EQ(e->GetEmitterWorldMatrix().m[3][2], 3.0f) << "the spawn transform";
    }
    EXPECT_FLOAT_EQ(effect->GetTransform().m[3][1], 2.0f);

    // The object alpha reaches every emitter, from 1 after creation.
    for (const ParticleEmitter* e = effect->GetEmitters(); e != nullptr; e = e->m_next)
        EXPECT_EQ(e->GetObjectAlpha(), 1.0f);
    effect->SetObjectAlpha(0.25f);
    for (const ParticleEmitter* e = effect->GetEmitters(); e != nullptr; e = e->m_next)
        EXPECT_EQ(e->GetObjectAlpha(), 0.25f);
}

TEST_F(ParticleEffectTest, StopRemovesEveryParticleAndEmitterAtTheNextSweep)
{
    Definition("Cloud", Def().Rates(-500.0f, 10.0f, 10.0f));
    Definition("Drizzle", Def().Rates(0.1f, 10.0f, 10.0f));
    EffectList& list = EffectList::Instance();
    const int32_t handle = list.Spawn(System("Storm", {"Cloud", "Drizzle"}), Matrix::Identity);
    list.Update(0.5f);
    ParticleEffect* effect = EffectOf(handle);
    // The negative rate of -500 acts as a burst of 500 particles, all present after the first
    // update.
    ASSERT_EQ(effect->GetEmitters()->GetParticleCount(), 500u);
    // The effect stays valid until the sweep in EndFrame and must not be used after it, since its
    // slot is then back in the pool.
    effect->Stop();
    list.EndFrame();
    EXPECT_EQ(list.GetNodesInUse(), 0) << "the effect finished and was released";
    EXPECT_EQ(ParticleEffect::GetFreeEffects(), ParticleEffect::EffectCapacity);
    EXPECT_EQ(ParticleEffect::GetFreeEmitters(), ParticleEffect::EmitterCapacity);
    EXPECT_EQ(SceneManager::Instance().GetOctree().GetRenderableCount(), 0) << "the emitters left the scene";
}

// Updates end at 0.5, 1.0, 1.5 and 2.0. The first emitter's 0.75 has passed by the second of them
// and the other's 1.75 by the fourth, which gives 2, 1, 1 and 0.
TEST_F(ParticleEffectTest, EmittersLeaveOnceTheirEmissionAndParticlesAreOver)
{
    Definition("Short", Def().Rates(-1.0f, 0.5f, 0.75f));
    Definition("Long", Def().Rates(-1.0f, 0.5f, 1.75f));
    EffectList& list = EffectList::Instance();
    const int32_t handle = list.Spawn(System("Both", {"Short", "Long"}), Matrix::Identity);
    std::vector<size_t> emitters;
    for (int frame = 0; frame < 4; ++frame) {
        list.Update(0.5f);
        list.EndFrame();
        // Looked up again in each frame, because the last sweep releases the effect and a kept
        // pointer would lead to a freed slot.
        ParticleEffect* effect = EffectOf(handle);
        emitters.push_back(effect != nullptr ? Definitions(*effect).size() : 0);
    }
    EXPECT_EQ(emitters, (std::vector<size_t>{2, 1, 1, 0}));
    EXPECT_EQ(list.GetNodesInUse(), 0);
}

TEST_F(ParticleEffectTest, The1025thEffectFailsUntilOneIsReleasedAndThenTakesItsSlot)
{
    Definition("Spark", Def().Rates(-1.0f, 10.0f, 10.0f));
    const AssetHandle system = System("Sparks", {"Spark"});
    EffectList& list = EffectList::Instance();
    std::vector<int32_t> handles;
    for (int32_t i = 0; i < ParticleEffect::EffectCapacity; ++i) {
        handles.push_back(list.Spawn(system, Matrix::Identity));
        ASSERT_NE(handles.back(), 0) << i;
    }
    EXPECT_EQ(list.Spawn(system, Matrix::Identity), 0);
    EXPECT_EQ(ParticleEffect::GetFreeEffects(), 0);

    ParticleEffect* released = EffectOf(handles[100]);
    released->Stop();
    // Stop alone frees nothing; the slot returns to the pool in this sweep.
    list.EndFrame();
    // A node is free now; with the effect pool used up again the spawn gives its node back.
    ParticleEffect* taken = ParticleEffect::Allocate();
    ASSERT_EQ(taken, released);
    EXPECT_EQ(list.Spawn(system, Matrix::Identity), 0);
    // The failed spawn had taken the free node before it found no effect, so this count shows that
    // the node was given back.
    EXPECT_EQ(list.GetNodesInUse(), ParticleEffect::EffectCapacity - 1);
    taken->Release();
    const int32_t again = list.Spawn(system, Matrix::Identity);
    ASSERT_NE(again, 0);
    EXPECT_EQ(EffectOf(again), released) << "the freed slot is taken again";
}

// Fills the emitter pool with effects of five. What is left over is fewer than five, so the next
// spawn runs out partway and has to undo everything it took: emitters, effect, node and places in
// the octree.
TEST_F(ParticleEffectTest, AnEffectWhoseEmittersDoNotFitReleasesItselfAndNothingMore)
{
    Definition("Spark", Def().Rates(-1.0f, 10.0f, 10.0f));
    const AssetHandle five = System("Five", {"Spark", "Spark", "Spark", "Spark", "Spark"});
    EffectList& list = EffectList::Instance();
    const int32_t fit = ParticleEffect::EmitterCapacity / 5;
    for (int32_t i = 0; i < fit; ++i)
        ASSERT_NE(list.Spawn(five, Matrix::Identity), 0) << i;
    // Taken before the failing spawn, to show that emitters already added to the scene are removed
    // again.
    const int32_t octree = SceneManager::Instance().GetOctree().GetRenderableCount();
    ASSERT_EQ(ParticleEffect::GetFreeEmitters(), ParticleEffect::EmitterCapacity - fit * 5);

    EXPECT_EQ(list.Spawn(five, Matrix::Identity), 0);
    EXPECT_EQ(ParticleEffect::GetFreeEmitters(), ParticleEffect::EmitterCapacity - fit * 5)
        << "the emitter made before the pool ran out went back";
    EXPECT_EQ(ParticleEffect::GetFreeEffects(), ParticleEffect::EffectCapacity - fit);
    EXPECT_EQ(list.GetNodesInUse(), fit);
    EXPECT_EQ(SceneManager::Instance().GetOctree().GetRenderableCount(), octree);

    // Clear releases every effect but keeps counting handles from where it was, so the next spawn
    // gets this one.
    const int32_t next = list.GetNextHandle();
    list.Clear();
    EXPECT_EQ(ParticleEffect::GetFreeEmitters(), ParticleEffect::EmitterCapacity);
    EXPECT_EQ(list.Spawn(five, Matrix::Identity), next) << "a failed spawn takes no handle";
}

} // namespace
