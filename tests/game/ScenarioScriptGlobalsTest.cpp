/*
 * Checks what the script globals and the game flow services answer when they go through the
 * scenario manager in the scene. The tests put craft and spawn points into the scene, register
 * them with m_manager, and then call the global under test. Results come back through a returned
 * handle, a distance out parameter, a proposed matrix or the manager's own player list. The first
 * test also takes the manager away to pin the answers given without one.
 */
#include "ScenarioTestSupport.h"

#include "game/KTGame.h"
#include "game/VRScenarioManager.h"
#include "script/ScriptCamera.h"
#include "script/ScriptGlobalsGame.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

// The script globals reading the game's scenario through the game's world and script services.
class ScenarioScriptGlobalsTest : public ScenarioTest {
protected:
    std::unique_ptr<ScenarioManager> NewManager() override { return std::make_unique<VRScenarioManager>(); }

    // A craft of the team facing +z, alive by its first net variable.
    EntityHandle* Pilot(const char* name, int32_t team, float x, float y, float z, int32_t alive = 1)
    {
        StubCraft* craft = AddCraft(name, Player::KindAI, x, y, z);
        // The value 0 is what makes "Dead ahead" at z 15 lose to the living "Ahead" at z 50.
        craft->CreateNetVarInt("Alive", alive);
        m_manager->AssignPlayerToTeam(HandleOf(craft), team, 2);
        return HandleOf(craft);
    }
};

TEST_F(ScenarioScriptGlobalsTest, TheFrontQueryFindsTheNearestLivingEnemyAhead)
{
    EntityHandle* me = Pilot("Me", 1, 0, 0, 0);
    Pilot("Wingman", 1, 0, 0, 10);
    Pilot("Behind", 2, 0, 0, -20);
    Pilot("Dead ahead", 2, 0, 0, 15, 0);
    EntityHandle* ahead = Pilot("Ahead", 2, 0, 0, 50);
    Pilot("Far ahead", 2, 0, 0, 80);

    float distance = 0.0f;
    EXPECT_EQ(ScriptGlobals::GetClosestEnemyInFrontOfMe(me, 0.9f, distance), ahead);
    // The distance is that of "Behind", 20 units back, and not the 50 of the craft returned.
    EXPECT_FLOAT_EQ(distance, 20.0f);

    // The firing cone reads the living lists of the last tick.
    m_manager->Tick(0.1f);
    EXPECT_EQ(ScriptGlobals::GetClosestEnemyInFiringCone(me, 1, 2, 1000.0f, MakeVector(0, 0, 1), 0.9f, distance),
              ahead);
    EXPECT_FLOAT_EQ(distance, 20.0f);

    // Without a scenario manager nothing is found.
    SceneManager::Instance().RemoveEntity(HandleOf(m_manager.get()));
    // The handle is looked up by the manager's ID, so the scene lets go of it while the manager
    // still exists.
    m_manager->Uninitialize();
    // TearDown skips its own manager steps when the pointer is null.
    m_manager.reset();
    // Cleared so that the FLT_MAX expected below must have been written by one of the queries.
    distance = 0.0f;
    EXPECT_EQ(ScriptGlobals::GetClosestEnemyInFrontOfMe(me, 0.9f, distance), nullptr);
    EXPECT_EQ(ScriptGlobals::GetClosestEnemyInFiringCone(me, 1, 2, 1000.0f, MakeVector(0, 0, 1), 0.9f, distance),
              nullptr);
    EXPECT_EQ(distance, FLT_MAX);
}

TEST_F(ScenarioScriptGlobalsTest, ResetToRandomSpawnPointMovesTheCraftToAClearPointOfItsTeam)
{
    EntityHandle* me = Pilot("Me", 2, 0, 0, 0);
    m_manager->RegisterSpawnPoint(HandleOf(AddCheckpoint("Defenders", 300, 0, 0)), 1);
    // With one point a team the random draw has one outcome: 500 for team 2, 300 for a wrong team.
    m_manager->RegisterSpawnPoint(HandleOf(AddCheckpoint("Attackers", 500, 0, 0)), 2);
    ScriptGlobals::ResetToRandomSpawnPoint(me->GetEntity());
    Matrix proposed;
    me->GetEntity()->GetProposedWorldMatrix(proposed);
    EXPECT_EQ(proposed.GetTranslation().x, 500.0f);

    // A blocked point leaves the craft where it was.
    Pilot("Camper", 1, 505, 0, 0);
    auto* craft = static_cast<StubCraft*>(me->GetEntity());
    // The first reset left 500 here; back at identity, an x of 0 proves that the refused reset
    // wrote nothing.
    craft->SetProposedWorldMatrix(Matrix::Identity);
    ScriptGlobals::ResetToRandomSpawnPoint(craft);
    craft->GetProposedWorldMatrix(proposed);
    EXPECT_EQ(proposed.GetTranslation().x, 0.0f);
}

TEST_F(ScenarioScriptGlobalsTest, TheLocalAvatarSpawnsAtAPointOfTheLocalTeamAndJoinsIt)
{
    GameFlowServices flow;
    Matrix world;
    EXPECT_FALSE(flow.DrawScenarioSpawnPoint(world));
    m_manager->SetLocalPlayerTeam(2);
    m_manager->RegisterSpawnPoint(HandleOf(AddCheckpoint("Defenders", 300, 0, 0)), 1);
    m_manager->RegisterSpawnPoint(HandleOf(AddCheckpoint("Attackers", 500, 0, 0)), 2);
    ASSERT_TRUE(flow.DrawScenarioSpawnPoint(world));
    EXPECT_EQ(world.GetTranslation().x, 500.0f);

    EntityHandle* avatar = HandleOf(AddCraft("Avatar", Player::KindLocalHuman, 500, 0, 0));
    flow.AddScenarioLocalPlayer(avatar);
    int32_t team = 0;
    int32_t type = 0;
    ASSERT_EQ(m_manager->GetRegistered(0, team, type), avatar);
    EXPECT_EQ(team, 2);
    EXPECT_EQ(type, 2);
    // The downcast holds because NewManager made a VRScenarioManager; m_manager itself is typed as
    // the base.
    EXPECT_EQ(static_cast<VRScenarioManager&>(*m_manager).GetScenarioPlayerCount(), 1);
}

} // namespace
