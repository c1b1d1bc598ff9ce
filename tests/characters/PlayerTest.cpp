/*
 * Tests the player object: which local slot and network index it gets, how its command names are
 * stored, how its look direction is smoothed, how its name is kept, and which script object runs
 * its commands. Slots, indices and command names live in tables shared by all players, so both
 * fixtures clear them before a test. The script tests add a runtime with two classes, Orders and
 * Pilot, whose Fly methods log different text, so the log shows which object was called.
 */
#include "characters/Player.h"
#include "script/ObjectScript.h"
#include "script/ScriptTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

class PlayerTest : public ::testing::Test {
protected:
    // The tables are static and outlive a single player, so slots or names left by one test would
    // shift the numbers the next one expects.
    void SetUp() override { Player::ClearPlayerTables(); }
    void TearDown() override { Player::ClearPlayerTables(); }
};

TEST_F(PlayerTest, LocalPlayersTakeTheFourSlotsAndAFifthHasNone)
{
    std::vector<std::unique_ptr<Player>> players;
    for (int32_t i = 0; i < 5; ++i) {
        players.push_back(std::make_unique<Player>());
        players.back()->Initialize(Player::KindLocalHuman);
    }
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(players[i]->GetLocalSlot(), i);
        EXPECT_EQ(players[i]->GetJoystickIndex(), i);
        EXPECT_EQ(Player::GetLocalPlayer(i), players[i].get());
    }
    // The fifth local player gets neither slot nor joystick, but it still takes the next network
    // index, 4, as that count is not bound to the four slots.
    EXPECT_EQ(players[4]->GetLocalSlot(), -1);
    EXPECT_EQ(players[4]->GetJoystickIndex(), -1);
    EXPECT_EQ(players[4]->GetNetworkIndex(), 4);

    // A freed slot goes to the next local player.
    players[1].reset();
    EXPECT_EQ(Player::GetLocalPlayer(1), nullptr);
    Player next;
    next.Initialize(Player::KindLocalHuman);
    EXPECT_EQ(next.GetLocalSlot(), 1);
}

TEST_F(PlayerTest, OnlyLocalAndNetworkPlayersTakeNetworkIndices)
{
    // The rows run in order against one shared count: the local human takes 0, the first network
    // human 1 and the second 2. The kinds between them get -1 and use up no number.
    const struct
    {
        int32_t kind;
        int32_t index;
    } cases[] = {{Player::KindAI, -1},          {Player::KindLocalHuman, 0}, {Player::KindScripted, -1},
                 {Player::KindNetworkHuman, 1}, {Player::KindGhost, -1},     {Player::KindNetworkHuman, 2}};
    // Keeps all players alive through the loop, so no index is given back while later ones are
    // handed out.
    std::vector<std::unique_ptr<Player>> players;
    for (const auto& c : cases) {
        players.push_back(std::make_unique<Player>());
        players.back()->Initialize(c.kind);
        EXPECT_EQ(players.back()->GetNetworkIndex(), c.index) << c.kind;
        EXPECT_EQ(players.back()->GetKind(), c.kind);
        EXPECT_EQ(players.back()->GetBaseKind(), c.kind);
    }
    EXPECT_EQ(players[3]->GetLocalSlot(), -1) << "a network player has no local slot";
}

TEST_F(PlayerTest, CommandNamesAreInternedAndTheSixtyFifthDistinctNameIsRefused)
{
    Player player;
    EXPECT_TRUE(player.EnqueueCommand("Fire"));
    EXPECT_TRUE(player.EnqueueCommand("Fire"));
    EXPECT_EQ(player.GetQueuedCommandCount(), 2);
    EXPECT_EQ(player.GetQueuedCommand(0), player.GetQueuedCommand(1)) << "one interned name";
    EXPECT_EQ(Player::GetCommandNameCount(), 1);

    // The longest name accepted has 31 characters; 32 is refused, and so is null.
    EXPECT_FALSE(player.EnqueueCommand(std::string(32, 'x').c_str()));
    EXPECT_TRUE(player.EnqueueCommand(std::string(31, 'x').c_str()));
    EXPECT_FALSE(player.EnqueueCommand(nullptr));
    // Starts from the number of names already interned and adds one new name per free entry, so
    // the table is exactly full afterwards.
    for (int32_t i = Player::GetCommandNameCount(); i < Player::CommandNameCapacity; ++i)
        EXPECT_TRUE(player.EnqueueCommand(("Command" + std::to_string(i)).c_str()));
    // A refused name must leave the queue as it was, not only return false.
    const int32_t before = player.GetQueuedCommandCount();
    EXPECT_FALSE(player.EnqueueCommand("OneTooMany"));
    EXPECT_EQ(player.GetQueuedCommandCount(), before);
    EXPECT_EQ(Player::GetCommandNameCount(), Player::CommandNameCapacity);
    EXPECT_TRUE(player.EnqueueCommand("Fire")) << "a known name still fits";
}

TEST_F(PlayerTest, TheLookSmootherReachesItsTargetWithinItsTimeConstant)
{
    Player player;
    player.ResetCurrentLook(Vector(0.0f, 0.0f, 1.0f, 0.0f));
    player.SetDesiredLook(Vector(1.0f, 0.0f, 0.0f, 0.0f), nullptr);
    // The desired look is not the vector passed in: one call turns it a fifth of the 90 degrees
    // between the two directions. atan2(x, z) measures that angle from +z.
    const Vector desired = player.GetDesiredLook();
    // A fifth of the way from +z toward +x: 18 degrees.
    EXPECT_NEAR(std::atan2(desired.x, desired.z), 0.2f * 1.5707963f, 1e-3f);

    player.Update(0.03f);
    EXPECT_GT(std::fabs(player.GetCurrentLook().x - desired.x), 1e-3f) << "not there after 0.03 s";
    // Brings the total to 0.095 s, by which time the smoother has to have arrived.
    player.Update(0.065f);
    EXPECT_NEAR(player.GetCurrentLook().x, desired.x, 1e-5f);
    EXPECT_NEAR(player.GetCurrentLook().z, desired.z, 1e-5f);
}

TEST_F(PlayerTest, ANameIsCutToItsFieldAndNoneGivesTheUnnamedName)
{
    Player player;
    EXPECT_STREQ(player.GetName(), "<unnamed player>");
    player.SetName("Player1");
    EXPECT_STREQ(player.GetName(), "Player1");
    player.SetName(std::string(40, 'n').c_str());
    // One character of the field is kept for the terminator, so the 40 letters are cut to NameSize
    // - 1.
    EXPECT_EQ(std::string(player.GetName()), std::string(Player::NameSize - 1, 'n'));
    player.SetName(nullptr);
    EXPECT_STREQ(player.GetName(), "<unnamed player>");
}

// Players over a script runtime with a command script class and a script class.
class PlayerScriptTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        Player::ClearPlayerTables();
        Run("log = {} function Note(text) log[#log + 1] = text end");
        Load("Orders", Class("Orders", "function Orders:Fly() Note('Orders.Fly') end"));
        Load("Pilot", Class("Pilot", "function Pilot:Fly() Note('Pilot.Fly') end"));
    }
};

TEST_F(PlayerScriptTest, AScriptDrivenPlayerRunsCommandsOnItsScriptObjectAnyOtherOnItsCommandScript)
{
    ObjectScript context;
    Player player;
    player.Initialize(Player::KindAI);
    player.RunScriptCommand(&context, "Fly");
    EXPECT_EQ(Log(), "") << "no script object yet";
    player.GetFirstScript().Create("Orders");
    player.GetSecondScript().Create("Pilot");
    // The expected log follows the calls: as an AI player it runs Orders, as a scripted player
    // Pilot, and once the second script is released Orders again. The call before the scripts
    // exist and the unknown "Land" add nothing.
    player.RunScriptCommand(&context, "Fly");
    player.SetCurrentKind(Player::KindScripted);
    player.RunScriptCommand(&context, "Fly");
    // A script-driven player without its script object falls back on the command script.
    player.GetSecondScript().Release();
    player.RunScriptCommand(&context, "Fly");
    // A command the script does not define does nothing.
    player.RunScriptCommand(&context, "Land");
    EXPECT_EQ(Log(), "Orders.Fly Pilot.Fly Orders.Fly");
}

} // namespace
