/*
 * Checks how characters and scenario objectives reach the radar, and how human players also get a
 * stats block. Each test places craft, sets the teams in the scenario world where it needs them,
 * and asks UIManager to track or stop tracking; the outcome is read from the used blips and from
 * the stats blocks by id. The UI state gates the avatar events, while direct calls to
 * TrackCharacter and TrackAllCharacters work with no state machine started. Teams have to be set
 * before tracking, because the blocks and blip kinds checked here follow from them.
 */
#include "HudTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using UICharacterTrackingTest = HudTest;

Vector PlaceOf(UICharacterStats* stats)
{
    return stats->GetPosition();
}

TEST_F(UICharacterTrackingTest, CharactersJoiningTheSceneAreTrackedOnlyOnTheHudScreens)
{
    FlightCharacterEntity* player = Player1();
    FlightCharacterEntity* enemy = Craft("Enemy", Vector(0.0f, 0.0f, 50.0f, 1.0f), Player::KindNetworkHuman);
    StartScenario(1);
    // Local team 1 against team 2 makes the enemy an opponent, which is why block 52 and blip kind
    // 3 are expected below.
    m_scenario.m_registry = {{HandleOf(player), 1, 2}, {HandleOf(enemy), 2, 2}};
    UIManager& ui = UIManager::Instance();
    StateMachine* machine = StartMachine();
    ASSERT_NE(machine, nullptr);
    ASSERT_STREQ(machine->GetCurrentState()->GetName(), "UI_Menu");

    // On the menu the avatar handler must leave both the radar and the stats blocks untouched.
    ui.OnCreateAvatar(HandleOf(enemy));
    EXPECT_TRUE(UsedBlips().empty());
    EXPECT_EQ(ui.FindCharacterStats(52), nullptr);

    EnterState(machine, "UI_HUD");
    ui.TrackAllCharacters();
    const std::vector<UIEntityRadarComponent*> blips = UsedBlips();
    ASSERT_EQ(blips.size(), 1u) << "the local player is never tracked";
    // Blip ids start at 101 and count up, so one tracked craft leaves 102 as the next id.
    EXPECT_EQ(blips[0]->GetId(), 101);
    EXPECT_EQ(blips[0]->GetEntityHandle(), HandleOf(enemy));
    EXPECT_EQ(blips[0]->GetBlipKind(), 3);
    UICharacterStats* stats = ui.FindCharacterStats(52);
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->GetCharacter(), HandleOf(enemy));
    EXPECT_EQ(stats->GetSide(), UICharacterStats::SideOtherTeam);
    EXPECT_EQ(stats->GetFrame()->GetParent(), ui.FindFrame(1));
    const Vector at = PlaceOf(stats);
    EXPECT_EQ((std::vector<float>{at.x, at.y, at.z}), (std::vector<float>{0.0f, 100.0f, 0.0f}));
    EXPECT_EQ(ui.GetNextTrackingId(), 102);

    // The event goes through the scene's channel instead of a direct handler call, so this also
    // covers UIManager's subscription. The second blip shows that the win screen accepts newcomers
    // as well; the local player and null then leave the count at two.
    FlightCharacterEntity* late = Craft("Late", Vector(0.0f, 0.0f, 60.0f, 1.0f));
    EnterState(machine, "UI_WinScreen");
    SceneManager::Instance().GetChannel()->SendEventEntity("TemplateEntityCreated", HandleOf(late));
    EXPECT_EQ(UsedBlips().size(), 2u);
    ui.OnCreateAvatar(HandleOf(player));
    ui.OnCreateAvatar(nullptr);
    EXPECT_EQ(UsedBlips().size(), 2u);
}

TEST_F(UICharacterTrackingTest, HumanPlayersShareThreeStatsBlocksByTeam)
{
    FlightCharacterEntity* player = Player1();
    std::vector<FlightCharacterEntity*> enemies;
    // Three enemies compete for two blocks: the first gets 52, the second 53, and the third
    // replaces the second in 53.
    for (const char* name : {"EnemyA", "EnemyB", "EnemyC"})
        enemies.push_back(Craft(name, Vector(0.0f, 0.0f, 50.0f, 1.0f), Player::KindNetworkHuman));
    FlightCharacterEntity* ally = Craft("Ally", Vector(0.0f, 0.0f, 50.0f, 1.0f), Player::KindNetworkHuman);
    FlightCharacterEntity* drone = Craft("Drone", Vector(0.0f, 0.0f, 50.0f, 1.0f), Player::KindAI);
    StartScenario(1);
    // The drone is on the local team but is an AI, so it gets a blip of the team's kind and no
    // stats block.
    m_scenario.m_registry = {{HandleOf(player), 1, 2}, {HandleOf(ally), 1, 2}, {HandleOf(drone), 1, 2}};
    for (FlightCharacterEntity* enemy : enemies)
        m_scenario.m_registry.push_back({HandleOf(enemy), 2, 2});
    UIManager& ui = UIManager::Instance();

    // The order of this list matters: it fixes the blip ids 101 to 105 and decides which enemy
    // ends up holding block 53.
    for (FlightCharacterEntity* craft : {enemies[0], enemies[1], enemies[2], ally, drone})
        ui.TrackCharacter(HandleOf(craft));
    UICharacterStats* first = ui.FindCharacterStats(52);
    UICharacterStats* shared = ui.FindCharacterStats(53);
    UICharacterStats* own = ui.FindCharacterStats(51);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(first->GetCharacter(), HandleOf(enemies[0]));
    EXPECT_EQ(shared->GetCharacter(), HandleOf(enemies[2])) << "the third enemy took over block 53";
    EXPECT_EQ(own->GetCharacter(), HandleOf(ally));
    EXPECT_FLOAT_EQ(PlaceOf(shared).y, 140.0f);
    EXPECT_FLOAT_EQ(PlaceOf(own).y, -45.0f);
    EXPECT_EQ(own->GetSide(), UICharacterStats::SideOwnTeam);

    const std::vector<UIEntityRadarComponent*> blips = UsedBlips();
    ASSERT_EQ(blips.size(), 5u);
    const std::vector<int32_t> kinds = {3, 3, 3, 1, 1};
    for (size_t i = 0; i < blips.size(); ++i) {
        EXPECT_EQ(blips[i]->GetId(), 101 + static_cast<int32_t>(i));
        EXPECT_EQ(blips[i]->GetBlipKind(), kinds[i]);
    }

    // Stopping by handle, by block id and by the handle of a craft without a block each removes
    // one blip, from five down to two. EnemyB and EnemyC remain: EnemyB lost its block to EnemyC
    // but kept its blip.
    ui.StopTrackingCharacter(HandleOf(ally), true);
    EXPECT_EQ(ui.FindCharacterStats(51), nullptr);
    EXPECT_EQ(UsedBlips().size(), 4u);
    ui.StopTrackingCharacter(52);
    EXPECT_EQ(ui.FindCharacterStats(52), nullptr);
    EXPECT_EQ(UsedBlips().size(), 3u);
    ui.StopTrackingCharacter(HandleOf(drone));
    EXPECT_EQ(UsedBlips().size(), 2u) << "a craft without a stats block leaves the radar too";
}

TEST_F(UICharacterTrackingTest, WithoutAScenarioEveryTeamIsZeroAndDeadHandlesAreIgnored)
{
    Player1();
    FlightCharacterEntity* other = Craft("Other", Vector(0.0f, 0.0f, 50.0f, 1.0f), Player::KindNetworkHuman);
    FlightCharacterEntity* gone = Craft("Gone", Vector(0.0f, 0.0f, 50.0f, 1.0f));
    // The handle is taken before the removal, so that a dead one can be passed in below.
    EntityHandle* goneHandle = HandleOf(gone);
    RemoveEntity(gone);
    UIManager& ui = UIManager::Instance();
    ui.TrackAllCharacters();
    const std::vector<UIEntityRadarComponent*> blips = UsedBlips();
    ASSERT_EQ(blips.size(), 1u);
    // The stats side and the blip differ here: equal teams of 0 select the own-team block 51, yet
    // the blip kind is 3, as for an opponent.
    EXPECT_EQ(blips[0]->GetBlipKind(), 3);
    EXPECT_EQ(ui.FindCharacterStats(51)->GetCharacter(), HandleOf(other)) << "team 0 equals team 0";

    UICharacterStats* given = ui.FindCharacterStats(51);
    // For a dead handle the block passed in comes back unchanged; with no block passed, a refused
    // handle gives null.
    EXPECT_EQ(ui.TrackCharacter(goneHandle, given), given);
    EXPECT_EQ(ui.TrackCharacter(nullptr), nullptr);
    EXPECT_EQ(UsedBlips().size(), 1u);
    EXPECT_EQ(ui.TrackCharacter(HandleOf(m_tuning)), nullptr) << "not a flight character";
}

TEST_F(UICharacterTrackingTest, TheIdFormCreatesTheBlockWhereTheScriptSays)
{
    Player1();
    FlightCharacterEntity* other = Craft("Other", Vector(0.0f, 0.0f, 50.0f, 1.0f), Player::KindNetworkHuman);
    UIManager& ui = UIManager::Instance();
    UIFrame* panel = ui.CreateFrame(7);
    // Block 60 does not exist yet, so this call creates it under the panel instead of using the
    // team's usual block.
    UICharacterStats* stats = ui.TrackCharacter(HandleOf(other), 60, panel);
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->GetId(), 60);
    EXPECT_EQ(stats->GetFrame()->GetParent(), panel);
    EXPECT_EQ(stats->GetCharacter(), HandleOf(other));
    EXPECT_EQ(ui.FindCharacterStats(51), nullptr) << "a given block is used as it is";
    ui.StopTrackingCharacter(stats);
    EXPECT_EQ(ui.FindCharacterStats(60), nullptr);
    EXPECT_TRUE(UsedBlips().empty());
}

TEST_F(UICharacterTrackingTest, TrackAllCharactersAddsTheScenarioObjectivesAfterTheCharacters)
{
    Player1();
    FlightCharacterEntity* enemy = Craft("Enemy", Vector(0.0f, 0.0f, 50.0f, 1.0f));
    ModelEntity* goal = AddMarker("Goal", Vector(0.0f, 0.0f, 80.0f, 1.0f));
    StartScenario(1);
    // The kind 8 set here comes back as the blip's kind. The enemy is tracked first and takes 101,
    // so the goal gets 102.
    m_scenario.m_tracked = {{HandleOf(goal), 8}};
    UIManager::Instance().TrackAllCharacters();
    const std::vector<UIEntityRadarComponent*> blips = UsedBlips();
    ASSERT_EQ(blips.size(), 2u);
    EXPECT_EQ(blips[0]->GetEntityHandle(), HandleOf(enemy));
    EXPECT_EQ(blips[1]->GetEntityHandle(), HandleOf(goal));
    EXPECT_EQ(blips[1]->GetId(), 102);
    EXPECT_EQ(blips[1]->GetBlipKind(), 8);
}

} // namespace
