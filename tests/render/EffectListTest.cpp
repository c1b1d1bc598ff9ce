/*
 * Checks how the effect list hands out handles, updates, moves, finishes and releases effects, and
 * which vertex declarations it owns. Most tests use a scripted effect that writes each call to a
 * log, so the order of the list's calls can be compared as a whole. A frame is Update followed by
 * EndFrame: Update moves tracked effects and sets finished ones aside, and EndFrame releases them.
 * Nodes come from a fixed pool, so the tests also look at what is given back after a release, a
 * clear or a failed spawn.
 */
#include "EffectFixture.h"

#include <string>
#include <vector>

namespace {

// An effect of the test's own that finishes when told to and logs what the list does to it.
class ScriptedEffect : public Effect {
public:
    // The log is borrowed and must outlive the effect, which writes to it even while being
    // released.
    explicit ScriptedEffect(std::vector<std::string>* log) : m_log(log) { }
    void Update(float) override
    {
        m_log->push_back("update");
        ++m_updates;
        // Finishing inside the update lets a test tell this case from an effect that was already
        // finished when the update began.
        if (m_finishOnUpdate)
            m_finished = true;
    }
    bool IsFinished() const override { return m_finished; }
    void Stop() override { m_finished = true; }
    void SetTransform(const Matrix& transform) override
    {
        m_transform = transform;
        ++m_moves;
    }
    void Sweep() override { m_log->push_back("sweep"); }
    // The effect deletes itself, so it has to be made with new, and a test's pointer to it is dead
    // once the list has released it.
    void Release() override
    {
        m_log->push_back("release");
        delete this;
    }

    std::vector<std::string>* m_log;
    bool m_finished = false;
    bool m_finishOnUpdate = false;
    int32_t m_updates = 0;
    int32_t m_moves = 0;
    Matrix m_transform = Matrix::Identity;
};

// Bones: "Hand" of the skinned entity is found, any other bone of it is missing.
class TestBones : public EffectBoneSource {
public:
    // The three results lead the list to three behaviours: without a skeleton it falls back to the
    // entity's world matrix, with a missing bone it leaves the effect alone, and with a found bone
    // it uses the matrix in out. Only the last one writes out.
    Result GetBoneMatrix(Entity& entity, const char* bone, Matrix& out) override
    {
        m_asked.push_back(bone);
        if (&entity != m_skinned)
            return Result::NoSkeleton;
        if (std::string(bone) != "Hand")
            return Result::Missing;
        out = Matrix::Identity;
        out.SetTranslationFromVector(MakeVector(0, 2, 0));
        return Result::Found;
    }
    // While this is null, every entity counts as having no skeleton.
    Entity* m_skinned = nullptr;
    std::vector<std::string> m_asked;
};

class EffectListTest : public EffectFixture {
protected:
    // The bone source is a local of the test body and is already destroyed when this runs, so the
    // list has to drop its pointer before anything else.
    void TearDown() override
    {
        EffectList::Instance().SetBoneSource(nullptr);
        EffectList::ResetForTests();
        EffectFixture::TearDown();
    }

    // The maker stores the pointer as it returns it, because SpawnWith only gives back a handle.
    // If the list has no free node the maker is not called: the result is null and the handle 0.
    ScriptedEffect* Scripted(int32_t& handle)
    {
        ScriptedEffect* made = nullptr;
        handle = EffectList::Instance().SpawnWith([&]() -> Effect* { return made = new ScriptedEffect(&m_log); });
        return made;
    }

    // Shared by all scripted effects of a test, and destroyed only after TearDown has reset the
    // list.
    std::vector<std::string> m_log;
};

TEST_F(EffectListTest, SixDeclarationsWithTheirElements)
{
    struct Element
    {
        uint16_t offset;
        uint8_t type;
        uint8_t usage;
    };
    using namespace platform;
    // Rows stand in the order of the Declaration values, since the loop casts its index to that
    // type. Offsets add up the sizes before them: FLOAT3 takes 12 bytes, FLOAT2 8 and COLOR 4, so
    // in the last row the colour starts at 12 + 12 + 8 = 32.
    const std::vector<Element> expected[EffectList::DeclarationCount] = {
        {{0, GPU_DECLTYPE_FLOAT3, GPU_DECLUSAGE_POSITION}, {12, GPU_DECLTYPE_COLOR, GPU_DECLUSAGE_COLOR}},
        {{0, GPU_DECLTYPE_FLOAT3, GPU_DECLUSAGE_POSITION}, {12, GPU_DECLTYPE_FLOAT2, GPU_DECLUSAGE_TEXCOORD}},
        {{0, GPU_DECLTYPE_FLOAT3, GPU_DECLUSAGE_POSITION},
         {12, GPU_DECLTYPE_FLOAT2, GPU_DECLUSAGE_TEXCOORD},
         {20, GPU_DECLTYPE_COLOR, GPU_DECLUSAGE_COLOR}},
        {{0, GPU_DECLTYPE_FLOAT3, GPU_DECLUSAGE_POSITION},
         {12, GPU_DECLTYPE_FLOAT3, GPU_DECLUSAGE_TEXCOORD},
         {24, GPU_DECLTYPE_COLOR, GPU_DECLUSAGE_COLOR}},
        {{0, GPU_DECLTYPE_FLOAT3, GPU_DECLUSAGE_POSITION},
         {12, GPU_DECLTYPE_FLOAT3, GPU_DECLUSAGE_NORMAL},
         {24, GPU_DECLTYPE_FLOAT2, GPU_DECLUSAGE_TEXCOORD}},
        {{0, GPU_DECLTYPE_FLOAT3, GPU_DECLUSAGE_POSITION},
         {12, GPU_DECLTYPE_FLOAT3, GPU_DECLUSAGE_NORMAL},
         {24, GPU_DECLTYPE_FLOAT2, GPU_DECLUSAGE_TEXCOORD},
         {32, GPU_DECLTYPE_COLOR, GPU_DECLUSAGE_COLOR}},
    };
    for (int32_t d = 0; d < EffectList::DeclarationCount; ++d) {
        const GpuVertexDeclaration* declaration =
            EffectList::Instance().GetDeclaration(static_cast<EffectList::Declaration>(d));
        ASSERT_NE(declaration, nullptr) << d;
        const std::vector<VertexElement>& elements = declaration->GetElements();
        // ASSERT, because the loop below indexes both vectors by the expected size.
        ASSERT_EQ(elements.size(), expected[d].size()) << d;
        for (size_t i = 0; i < expected[d].size(); ++i) {
            EXPECT_EQ(elements[i].stream, 0) << d;
            EXPECT_EQ(elements[i].offset, expected[d][i].offset) << d << " " << i;
            EXPECT_EQ(elements[i].type, expected[d][i].type) << d << " " << i;
            EXPECT_EQ(elements[i].usage, expected[d][i].usage) << d << " " << i;
            EXPECT_EQ(elements[i].usageIndex, 0) << d << " " << i;
        }
    }
    EXPECT_EQ(EffectList::Instance().GetShader(), nullptr) << "no database holds \"CodeEffects\"";
    EffectList::Instance().Shutdown();
    EXPECT_EQ(EffectList::Instance().GetDeclaration(EffectList::PositionColor), nullptr);
}

TEST_F(EffectListTest, HandlesCountFromOneAndANullAssetUsesNoNode)
{
    Definition("Spark", Def().Rates(-1.0f, 1.0f, 1.0f));
    const AssetHandle system = System("Sparks", {"Spark"});
    EffectList& list = EffectList::Instance();
    // The refused spawn uses up no handle either: the next one still gets 1.
    EXPECT_EQ(list.Spawn(nullptr, Matrix::Identity), 0);
    EXPECT_EQ(list.GetNodesInUse(), 0);
    EXPECT_EQ(list.Spawn(system, Matrix::Identity), 1);
    EXPECT_EQ(list.Spawn(system, Matrix::Identity), 2);
    EXPECT_EQ(list.GetNodesInUse(), 2);
    EXPECT_EQ(list.GetLiveHead()->m_handle, 2) << "the newest heads the live list";

    list.Clear();
    EXPECT_EQ(list.GetNodesInUse(), 0);
    EXPECT_EQ(ParticleEffect::GetFreeEffects(), ParticleEffect::EffectCapacity);
    EXPECT_EQ(ParticleEffect::GetFreeEmitters(), ParticleEffect::EmitterCapacity);
    // Since counting goes on after Clear, the old handles 1 and 2 do not come to name a new
    // effect.
    EXPECT_EQ(list.Spawn(system, Matrix::Identity), 3) << "the counter is not reset";
}

TEST_F(EffectListTest, AnEffectThatFinishesIsNotUpdatedAgainAndGoesAtTheEndOfTheFrame)
{
    EffectList& list = EffectList::Instance();
    int32_t handle = 0;
    ScriptedEffect* effect = Scripted(handle);
    effect->m_finishOnUpdate = true;
    list.Update(0.1f);
    EXPECT_EQ(effect->m_updates, 1);
    list.EndFrame();
    // The effect was still live when Update reached it, so it gets its one update and a sweep
    // before the release.
    EXPECT_EQ(m_log, (std::vector<std::string>{"update", "sweep", "release"}));
    EXPECT_EQ(list.GetNodesInUse(), 0);
    EXPECT_FALSE(list.SetTracking(handle, nullptr, nullptr)) << "a finished effect's handle is refused";

    m_log.clear();
    ScriptedEffect* stopped = Scripted(handle);
    stopped->Stop();
    list.Update(0.1f);
    EXPECT_EQ(list.GetFinishedHead()->m_handle, handle) << "finished before its update: moved, not updated";
    EXPECT_EQ(list.GetLiveHead(), nullptr);
    list.EndFrame();
    // An effect that was finished beforehand gets neither update nor sweep, only the release.
    EXPECT_EQ(m_log, (std::vector<std::string>{"release"}));
}

TEST_F(EffectListTest, ASystemWithoutEmittersIsFinishedFromTheStart)
{
    const AssetHandle empty = System("Empty", {});
    EffectList& list = EffectList::Instance();
    // The spawn itself succeeds and takes a node; the effect is merely finished already, and
    // EndFrame releases it without any Update.
    ASSERT_EQ(list.Spawn(empty, Matrix::Identity), 1);
    EXPECT_TRUE(list.Find(1)->IsFinished());
    list.EndFrame();
    EXPECT_EQ(list.GetNodesInUse(), 0);
    EXPECT_EQ(ParticleEffect::GetFreeEffects(), ParticleEffect::EffectCapacity);
}

TEST_F(EffectListTest, TrackingFollowsTheEntityOrItsBone)
{
    TestBones bones;
    EffectList& list = EffectList::Instance();
    list.SetBoneSource(&bones);
    PlacedEntity* ship = Placed("Ship");
    ship->m_world.SetTranslationFromVector(MakeVector(5, 0, 0));
    PlacedEntity* pilot = Placed("Pilot");
    bones.m_skinned = pilot;

    struct Case
    {
        const char* what;
        PlacedEntity* entity;
        const char* bone;
        int32_t moves;
        float x;
        float y;
    };
    // The ship stands at x = 5 and the bone at y = 2, so the resulting position tells which matrix
    // was used. The pilot's own world matrix is the identity.
    const Case cases[] = {
        {"the world matrix", ship, nullptr, 1, 5.0f, 0.0f},
        {"a bone name on an entity without a skeleton", ship, "Hand", 1, 5.0f, 0.0f},
        {"the bone", pilot, "Hand", 1, 0.0f, 2.0f},
        {"a missing bone leaves the effect where it is", pilot, "Foot", 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        int32_t handle = 0;
        ScriptedEffect* effect = Scripted(handle);
        ASSERT_TRUE(list.SetTracking(handle, HandleOf(c.entity), c.bone));
        list.Update(0.1f);
        EXPECT_EQ(effect->m_moves, c.moves) << c.what;
        // Row 3 of the matrix holds the translation. In the missing bone case it keeps the
        // identity's zeros.
        EXPECT_FLOAT_EQ(effect->m_transform.m[3][0], c.x) << c.what;
        EXPECT_FLOAT_EQ(effect->m_transform.m[3][1], c.y) << c.what;
        effect->Stop();
        // This Update sets the stopped effect aside and EndFrame releases it, so the next case
        // starts with an empty list.
        list.Update(0.1f);
        list.EndFrame();
    }

    int32_t handle = 0;
    ScriptedEffect* effect = Scripted(handle);
    const std::string sixty(60, 'b');
    ASSERT_TRUE(list.SetTracking(handle, HandleOf(ship), sixty.c_str()));
    // Of 60 characters 47 are kept, and the stored name still ends in a null, or it could not be
    // read as a string here.
    EXPECT_EQ(std::string(list.GetLiveHead()->m_boneName), sixty.substr(0, 47));
    EXPECT_FALSE(list.SetTracking(handle + 1, HandleOf(ship), nullptr));

    // Only the registration goes; the object itself stays alive in the fixture. The list must
    // therefore resolve the handle on each update and not keep a pointer.
    EntityHandle::ClearHandle(ship->GetEntityID());
    const int32_t moves = effect->m_moves;
    list.Update(0.1f);
    EXPECT_EQ(effect->m_moves, moves) << "an entity that is gone moves nothing";
}

TEST_F(EffectListTest, TheNodePoolRefusesThe1025thEffect)
{
    EffectList& list = EffectList::Instance();
    int32_t handle = 0;
    for (int32_t i = 0; i < EffectList::NodeCapacity; ++i)
        ASSERT_NE(Scripted(handle), nullptr);
    // Counts calls of the maker, which shows that the list takes a node before it makes the
    // effect.
    int made = 0;
    EXPECT_EQ(list.SpawnWith([&]() -> Effect* {
        ++made;
        return new ScriptedEffect(&m_log);
    }),
              0);
    EXPECT_EQ(made, 0) << "no node, so nothing is made";
    Definition("Spark", Def().Rates(-1.0f, 1.0f, 1.0f));
    EXPECT_EQ(list.Spawn(System("Sparks", {"Spark"}), Matrix::Identity), 0);
    // The particle effect pool is untouched too: a refused spawn takes nothing from it.
    EXPECT_EQ(ParticleEffect::GetFreeEffects(), ParticleEffect::EffectCapacity);

    EXPECT_EQ(list.SpawnWith([]() -> Effect* { return nullptr; }), 0);
    list.Clear();
    // The pool is empty of effects now, so this 0 comes from the maker's null and not from a lack
    // of nodes, as it did before the Clear.
    EXPECT_EQ(list.SpawnWith([]() -> Effect* { return nullptr; }), 0) << "a failed make gives its node back";
    EXPECT_EQ(list.GetNodesInUse(), 0);
}

} // namespace
