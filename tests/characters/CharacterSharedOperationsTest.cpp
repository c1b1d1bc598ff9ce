/*
 * Tests the parts of a character that lean on its skeleton and its scripts: bone matrices in model
 * or world space, the pose buffer swap when physics is synced, and the release of its Lua objects.
 * The fixture first registers scripts, a state machine and a two-bone model under names, and
 * AddBony then writes a record that refers to those names, so an asset must be in place before the
 * character is built.
 */
#include "CharacterTestSupport.h"

#include "anim/ModelTestSupport.h"

#include "anim/SkeletonPose.h"

#include <string>
#include <vector>

namespace {

const char* const BonyId = "00000022-0000-0000-0000-000000000d01";
const char* const CharacterSharedOperationsIdleId = "00000022-0000-0000-0000-000000000da1";

class CharacterSharedOperationsTest : public CharacterTest {
protected:
    void SetUp() override
    {
        // The base must run first: it makes the Lua state the scripts load into and puts m_lookup
        // in front of the asset search.
        CharacterTest::SetUp();
        Load("Brain", Class("Brain"));
        Load("Decider", Class("Decider"));
        Load("Scripted", Class("Scripted"));
        Load("Orders", Class("Orders"));
        AddMachine("Mind", {{"Idle", CharacterSharedOperationsIdleId, true, "", {}}});

        // "bone0" at the origin and its child "bone1" one unit along x.
        m_lookup.m_assets[MakeAssetKey(AssetTypeFromName("Model"), "Bony")] = m_models.Chain(2);
    }

    // A character (an AI unless given) of the boned model at (0, 0, 5) with every script.
    CharacterEntity* AddBony(const char* player = "AI")
    {
        return AddCharacter("Bony", BonyId, Vector(0.0f, 0.0f, 5.0f, 1.0f),
                            [=](DocumentWriter& doc, const Parts& parts) {
                                // The parts follow the type chain: parts[0] is the character's own
                                // part and parts[1] the model's, so the model reference goes on
                                // the second one.
                                doc.AddEnum(parts[0], "PlayerType", player);
                                doc.AddAssetReference(parts[0], "StateMachineAsset", "Mind.SMachine");
                                doc.AddAssetReference(parts[0], "ObjectScriptAsset", "Brain.Lua");
                                doc.AddAssetReference(parts[0], "AIDecisionScriptAsset", "Decider.Lua");
                                doc.AddAssetReference(parts[0], "ScriptedModeScriptAsset", "Scripted.Lua");
                                doc.AddAssetReference(parts[0], "CommandScriptAsset", "Orders.Lua");
                                doc.AddAssetReference(parts[1], "ModelAsset", "Bony.Model");
                            });
    }

    // Kept in the fixture so that it outlives the characters, which TearDown removes before
    // members are destroyed.
    anim_tree_test::ChainModels m_models;
};

TEST_F(CharacterSharedOperationsTest, BoneMatricesComeFromTheSkeletonInModelOrWorldSpace)
{
    CharacterEntity* bony = AddBony();
    ASSERT_NE(bony, nullptr);
    ASSERT_NE(bony->GetAnimTreeSlots().GetPose(), nullptr);
    struct Case
    {
        const char* name;
        bool world;
        bool found;
        Vector translation;
    };
    // In world space the model's position is added: "bone1" at (1, 0, 0) on a model at (0, 0, 5)
    // gives (1, 0, 5). The upper-case name checks that case is ignored.
    const Case cases[] = {
        {"bone1", false, true, Vector(1.0f, 0.0f, 0.0f, 1.0f)},
        {"BONE1", false, true, Vector(1.0f, 0.0f, 0.0f, 1.0f)},
        {"bone0", true, true, Vector(0.0f, 0.0f, 5.0f, 1.0f)},
        {"bone1", true, true, Vector(1.0f, 0.0f, 5.0f, 1.0f)},
        // Neither the skeleton nor a playing tree has it: the model's origin.
        {"nosuchbone", false, false, Vector(0.0f, 0.0f, 0.0f, 1.0f)},
        {"nosuchbone", true, false, Vector(0.0f, 0.0f, 5.0f, 1.0f)},
        {nullptr, false, false, Vector(0.0f, 0.0f, 0.0f, 1.0f)},
    };
    for (const Case& c : cases) {
        const Matrix bone = bony->GetBoneMatrix(c.name, c.world);
        const Vector t = bone.GetTranslation();
        const std::string label = std::string(c.name != nullptr ? c.name : "null") + (c.world ? " world" : "");
        EXPECT_NEAR(t.x, c.translation.x, 1e-5f) << label;
        EXPECT_NEAR(t.y, c.translation.y, 1e-5f) << label;
        EXPECT_NEAR(t.z, c.translation.z, 1e-5f) << label;
        EXPECT_FLOAT_EQ(t.w, c.translation.w) << label;
        EXPECT_FLOAT_EQ(bone.m[1][1], 1.0f) << label;
        // The matrix alone can't tell a miss from a hit: "bone0" and "nosuchbone" both give (0, 0,
        // 5) in world space. HasBone separates them.
        EXPECT_EQ(bony->HasBone(c.name), c.found) << label;
    }
}

TEST_F(CharacterSharedOperationsTest, TheCommitSwapsThePoseBuffersOfAnEnabledCharacter)
{
    // A human commits whenever the step ends.
    CharacterEntity* bony = AddBony("Human");
    ASSERT_NE(bony, nullptr);
    SkeletonPose* pose = bony->GetAnimTreeSlots().GetPose();
    ASSERT_NE(pose, nullptr);
    struct Case
    {
        const char* name;
        bool enabled;
        bool swapped;
    };
    const Case cases[] = {{"enabled", true, true}, {"disabled", false, false}};
    for (const Case& c : cases) {
        bony->Enable(c.enabled);
        // Both pointers are read again on each pass, since the enabled pass has just exchanged
        // them. With buffers A and B, the first commit turns current A, proposed B into B, A, and
        // the disabled pass must leave B, A.
        const auto* current = pose->m_currentPose;
        const auto* proposed = pose->m_proposedPose;
        bony->SyncFromPhysics();
        EXPECT_EQ(pose->m_currentPose == proposed, c.swapped) << c.name;
        EXPECT_EQ(pose->m_proposedPose == current, c.swapped) << c.name;
    }
}

TEST_F(CharacterSharedOperationsTest, ReleasingTheScriptsFreesTheCharactersOwnLuaObjectsOnly)
{
    CharacterEntity* bony = AddBony();
    ASSERT_NE(bony, nullptr);
    const std::string object = bony->GetLuaObjectName(nullptr);
    const std::string decision = bony->GetLuaObjectName("AIDecision");
    // Scripted mode puts another object behind the same "AIDecision" key, so its name can be read
    // just while the mode is on. The names are copied into strings to remain usable after the
    // release.
    bony->SetScriptedModeActive(true);
    const std::string scripted = bony->GetLuaObjectName("AIDecision");
    bony->SetScriptedModeActive(false);
    const std::string command = bony->GetPlayer()->GetFirstScript().GetName();
    // rfind with position 0 matches at the start alone, so this is a prefix test. It proves that
    // the four names come from four different scripts before their globals are checked.
    ASSERT_EQ(object.rfind("Brain_", 0), 0u);
    ASSERT_EQ(decision.rfind("Decider_", 0), 0u);
    ASSERT_EQ(scripted.rfind("Scripted_", 0), 0u);
    ASSERT_EQ(command.rfind("Orders_", 0), 0u);

    bony->ReleaseScripts();
    // The scripted object must go too, although its mode was switched off before the release.
    for (const std::string& name : {object, decision, scripted})
        EXPECT_TRUE(GlobalIsNil(name)) << name;
    EXPECT_STREQ(bony->GetLuaObjectName("AIDecision"), "");
    // The player's scripts are the player's.
    EXPECT_FALSE(GlobalIsNil(command));
    // Released twice (as Uninitialize does after it) is harmless.
    bony->ReleaseScripts();
}

} // namespace
