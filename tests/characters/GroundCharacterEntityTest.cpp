/*
 * Tests how a ground character passes between falling, jumping and its numbered movement modes,
 * and when its state machine is told to follow the fall link. Setup loads a Walker script and
 * three machines that share the same states and differ only in the one they start in. Each walker
 * is built on one of these machines, or on none. A stub script function writes every followed link
 * to the note log, which the falling test empties before its calls and compares afterwards.
 */
#include "CharacterTestSupport.h"

#include "characters/GroundCharacterEntity.h"

#include <string>
#include <vector>

namespace {

const char* const GroundCharacterEntityWalkerId = "00000022-0000-0000-0000-000000000b01";
const char* const GroundCharacterEntityIdleId = "00000022-0000-0000-0000-000000000ba1";
const char* const GroundCharacterEntityFallId = "00000022-0000-0000-0000-000000000ba2";
const char* const GroundCharacterEntityDieId = "00000022-0000-0000-0000-000000000ba3";

class GroundCharacterEntityTest : public CharacterTest {
protected:
    void SetUp() override
    {
        CharacterTest::SetUp();
        Load("Walker", Class("Walker"));
        // Stands in for the script function that follows a link, so a followed link shows up as
        // text such as "follow fall" in the log.
        Run("function FollowLink_Engine(link) Note('follow ' .. link) end");
        // The same states, entered at each of them.
        const char* const entries[] = {"Idle", "Fall", "Die"};
        // Gives StartIdle, StartFall and StartDie. The flag is true for the one state whose name
        // equals the entry, so each machine has exactly one start state.
        for (const char* entry : entries) {
            AddMachine(std::string("Start") + entry,
                       {{"Idle", GroundCharacterEntityIdleId, std::string(entry) == "Idle", "", {}},
                        {"Fall", GroundCharacterEntityFallId, std::string(entry) == "Fall", "", {}},
                        {"Die", GroundCharacterEntityDieId, std::string(entry) == "Die", "", {}}});
        }
    }

    // A human ground character whose machine (when named) has started.
    GroundCharacterEntity* AddWalker(const std::string& machine)
    {
        auto* walker = Add<GroundCharacterEntity>(
            "Walker",
            {"JX.Data.Level.GroundCharacterEntityData", CharacterEntityData::TypeName, "JX.Data.Level.ModelEntityData"},
            GroundCharacterEntityWalkerId, Vector(0.0f, 0.0f, 0.0f, 1.0f),
            [=](DocumentWriter& doc, const Parts& parts) {
                doc.AddEnum(parts[1], "PlayerType", "Human");
                doc.AddSingle(parts[1], "YPivotOffset", 0.25f);
                // An empty name leaves the reference out, which gives a walker with no state
                // machine at all.
                if (!machine.empty())
                    doc.AddAssetReference(parts[1], "StateMachineAsset", (machine + ".SMachine").c_str());
                doc.AddAssetReference(parts[1], "ObjectScriptAsset", "Walker.Lua");
            });
        if (walker != nullptr && !machine.empty())
            walker->StartStateMachine(true);
        return walker;
    }
};

TEST_F(GroundCharacterEntityTest, FallingFollowsTheFallLinkOnceFromAnyOtherState)
{
    struct Case
    {
        const char* machine;
        std::vector<int32_t> values;
        const char* calls;
        bool falling;
        int32_t mode;
    };
    // With {1, 0, 1} the link is followed twice, because the 0 ends the fall and the second 1
    // begins a new one. With {1, 1} the second call finds the character already falling and adds
    // nothing. A machine already in Fall or Die follows no link, yet the character still counts as
    // falling.
    const Case cases[] = {
        {"StartIdle", {1}, "follow fall", true, GroundCharacterEntity::ModeFall},
        {"StartIdle", {1, 1}, "follow fall", true, GroundCharacterEntity::ModeFall},
        {"StartIdle", {1, 0, 1}, "follow fall follow fall", true, GroundCharacterEntity::ModeFall},
        {"StartFall", {1}, "", true, GroundCharacterEntity::ModeFall},
        {"StartDie", {1}, "", true, GroundCharacterEntity::ModeFall},
        // Any other value follows the link but leaves the character not falling.
        {"StartIdle", {2}, "follow fall", false, 0},
        {"StartIdle", {0}, "", false, 0},
        {"", {1}, "", true, GroundCharacterEntity::ModeFall},
    };
    for (const Case& c : cases) {
        GroundCharacterEntity* walker = AddWalker(c.machine);
        ASSERT_NE(walker, nullptr) << c.machine;
        // Throws away whatever was noted while the walker was created and started, so the
        // comparison sees the SetFalling calls alone.
        Take();
        for (int32_t value : c.values)
            walker->SetFalling(value);
        EXPECT_EQ(Take(), c.calls) << c.machine << " " << c.values.size();
        EXPECT_EQ(walker->IsFalling(), c.falling) << c.machine;
        EXPECT_EQ(walker->GetMovementMode(), c.mode) << c.machine;
        // Every case creates its walker with the same name and ID, so the previous one has to go
        // first.
        RemoveEntity(walker);
    }
}

TEST_F(GroundCharacterEntityTest, MovementModesAndTheirZeroArguments)
{
    GroundCharacterEntity* walker = AddWalker("");
    ASSERT_NE(walker, nullptr);
    EXPECT_TRUE(walker->IsMovementMode0());
    EXPECT_FLOAT_EQ(walker->GetGroundRayLength(), 3.5f);
    EXPECT_FLOAT_EQ(walker->GetYPivotOffset(), 0.25f);
    const Vector velocity = walker->GetLinearVelocity();
    EXPECT_EQ(velocity.x, 0.0f);
    EXPECT_EQ(velocity.y, 0.0f);
    EXPECT_EQ(velocity.z, 0.0f);

    walker->SetJumpVelocity(4.0f);
    // Turning the jump on keeps the velocity set beforehand; turning it off puts the mode back to
    // 0 and clears the velocity as well.
    walker->SetJumpMode(1);
    EXPECT_TRUE(walker->IsJumpMode());
    EXPECT_FLOAT_EQ(walker->GetJumpVelocity(), 4.0f);
    walker->SetJumpMode(0);
    EXPECT_TRUE(walker->IsMovementMode0());
    EXPECT_FLOAT_EQ(walker->GetJumpVelocity(), 0.0f);

    struct Case
    {
        const char* name;
        void (GroundCharacterEntity::*set)(int32_t);
        int32_t argument;
        int32_t mode;
    };
    const Case cases[] = {
        {"mode 3 on", &GroundCharacterEntity::SetMovementMode3, 1, GroundCharacterEntity::Mode3},
        {"mode 3 off", &GroundCharacterEntity::SetMovementMode3, 0, 0},
        {"mode 4 on", &GroundCharacterEntity::SetMovementMode4, 1, GroundCharacterEntity::Mode4},
        {"mode 4 off falls", &GroundCharacterEntity::SetMovementMode4, 0, GroundCharacterEntity::ModeFall},
    };
    // The cases share one walker and run in order, so each "off" case starts from the mode its
    // "on" case left. Leaving mode 3 gives 0, while leaving mode 4 gives ModeFall.
    for (const Case& c : cases) {
        (walker->*c.set)(c.argument);
        EXPECT_EQ(walker->GetMovementMode(), c.mode) << c.name;
    }
}

} // namespace
