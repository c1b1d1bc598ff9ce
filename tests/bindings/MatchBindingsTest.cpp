/*
 * Runs short Lua snippets against a scenario manager and compares their results as text, so
 * argument checks, overload choice and result conversion are tested together with the scenario
 * rules behind them. The fixture builds the scene first, then the script state, then the globals,
 * and takes the script state down before the scene. Snippets of one table run in order against the
 * same manager, so a row may rely on what an earlier row set. What a script can't read back is
 * checked afterwards on the C++ object.
 */
#include "BindingTestSupport.h"

#include "tests/game/ScenarioTestSupport.h"

#include "game/VRScenarioManager.h"

#include <string>

namespace {

// The module "Engine" over a match: the game's scenario manager with a human and a network
// craft on the scoreboard, two AI drones and a checkpoint. Globals: mgr (the manager as
// scripts get it), and a handle per entity.
class MatchBindingsTest : public ScenarioTest {
protected:
    // The opener is set before Initialize so that the state comes up with Engine in it; the cast
    // at the end already calls into the module.
    void SetUp() override
    {
        ScenarioTest::SetUp();
        m_slots.Install(&ServiceTable::m_scriptService, &Scripts());
        Scripts().SetModuleOpener(&luaopen_Engine);
        Scripts().Initialize();
        ASSERT_NE(L(), nullptr);

        // The order of adding matters: RespawnRules takes m_entities[2] and m_entities[3] as the
        // drones, so the two human craft have to come first.
        StubCraft* ace = AddCraft("Ace", Player::KindLocalHuman, 0, 0, 0);
        ace->GetPlayer()->SetName("Ace");
        StubCraft* remote = AddCraft("Remote", Player::KindNetworkHuman, 0, 0, 0);
        remote->GetPlayer()->SetName("Remote");
        // Ace goes to team 1 and Remote to team 2, the side that DeclareAttackersWin names as
        // winner; the attackers' timer of 7 in RespawnRules reaches Remote through this. The
        // drones get no team here.
        Vr().AssignPlayerToTeam(HandleOf(ace), 1, 2);
        Vr().AssignPlayerToTeam(HandleOf(remote), 2, 2);
        SetGlobal("ace", HandleOf(ace));
        SetGlobal("remote", HandleOf(remote));
        SetGlobal("drone1", HandleOf(AddCraft("Drone1", Player::KindAI, 0, 0, 0)));
        SetGlobal("drone2", HandleOf(AddCraft("Drone2", Player::KindAI, 0, 0, 0)));
        SetGlobal("checkpoint", HandleOf(AddCheckpoint("Gate", 0, 0, 0)));
        SetGlobal("managerHandle", HandleOf(m_manager.get()));
        ASSERT_EQ(LuaError(L(), "mgr = Engine.CastToVRScenarioManager(managerHandle)"), "");
    }

    void TearDown() override
    {
        // The state closes while the manager and entities its globals point to still exist. The
        // script manager is a singleton, so the opener is cleared or it would carry over into the
        // next test.
        Scripts().Shutdown();
        Scripts().SetModuleOpener(nullptr);
        ScenarioTest::TearDown();
    }

    std::unique_ptr<ScenarioManager> NewManager() override { return std::make_unique<VRScenarioManager>(); }
    // The unchecked cast holds because NewManager above makes the manager a VRScenarioManager.
    VRScenarioManager& Vr() { return static_cast<VRScenarioManager&>(*m_manager); }

    static ScriptManager& Scripts() { return ScriptManager::Instance(); }
    static lua_State* L() { return Scripts().GetState(); }
    // A failed ASSERT_TRUE returns from this helper only: the global stays unset and the caller
    // goes on.
    static void SetGlobal(const char* name, EntityHandle* handle)
    {
        ASSERT_TRUE(PushEngineObject(L(), handle, "EntityHandle *"));
        lua_setglobal(L(), name);
    }
    static void ExpectCases(std::initializer_list<SnippetCase> cases)
    {
        for (const SnippetCase& c : cases)
            EXPECT_EQ(LuaEval(L(), c.m_code), c.m_expected) << c.m_code;
    }
};

TEST_F(MatchBindingsTest, CastsTestTheClass)
{
    ExpectCases({
        {"Engine.CastToScenarioManager(managerHandle) ~= nil, Engine.CastToVRScenarioManager(managerHandle) ~= nil",
         "true true"},
        {"Engine.CastToScenarioManager(checkpoint), Engine.CastToVRScenarioManager(ace), "
         "Engine.CastToVRScenarioManager(nil)",
         "nil nil nil"},
        // A VRScenarioManager answers the methods of its bases.
        {"mgr:FindTeam(remote), mgr:GetName()", "2 VR Scenario Manager"},
    });
}

TEST_F(MatchBindingsTest, WinnerClockAndScoreboard)
{
    // A draw and an undecided match both answer 0 as the winner, so only IsMatchOver below shows
    // that the declarations took effect.
    ExpectCases({
        {"mgr:GetWinningTeam()", "0"},
        {"(function() mgr:DeclareAttackersWin() return mgr:GetWinningTeam() end)()", "2"},
        {"(function() mgr:DeclareDefendersWin() return mgr:GetWinningTeam() end)()", "1"},
        {"(function() mgr:DeclareMatchIsADraw() return mgr:GetWinningTeam() end)()", "0"},
        {"mgr:GetScenarioPlayerCount()", "2"},
        // Rows from 1.
        {"mgr:GetScenarioPlayerStats(1)", "Ace 0 0"},
        {"mgr:GetScenarioPlayerStats(2)", "Remote 0 0"},
        {"mgr:GetScenarioPlayerStats(0)", "<invalid player> 0 0"},
        {"mgr:GetScenarioPlayerStats(3)", "<invalid player> 0 0"},
        {"mgr:GetScenarioPlayerStats(-5)", "<invalid player> 0 0"},
        {"mgr:GetMatchDuration(), mgr:GetGameTime()", "900 0"},
    });
    EXPECT_TRUE(Vr().IsMatchOver());
    // Moves the clock by 1000, past the duration of 900: the remaining time has to read 0, not
    // -100.
    GameNetworkChannel::Instance().AdvanceTime(1000.0f);
    ExpectCases({{"mgr:GetMatchTimeRemaining()", "0"}});
}

TEST_F(MatchBindingsTest, RespawnRules)
{
    // A drone without a team may respawn at once (0, true). On team 2 it gets -1 and false until a
    // delay is set and ForceRespawn gives it a time.
    ExpectCases({
        {"mgr:GetRespawnTime(drone1), mgr:CanRespawn(drone1)", "0 true"},
        {"(function() mgr:AssignPlayerToTeam(drone1, 2, 2) mgr:AssignPlayerToTeam(drone2, 2, 2) "
         "return mgr:GetRespawnTime(drone1), mgr:CanRespawn(drone1) end)()",
         "-1 false"},
        // One delay argument: every AI delay is that long.
        {"(function() mgr:SetAIRespawnConditions_Delay(4) return mgr:ForceRespawn(drone1), "
         "mgr:GetRespawnTime(drone1) end)()",
         "true 4"},
        {"(function() mgr:SetAIRespawnConditions_Delay(2, 3) mgr:ForceRespawn(drone2) "
         "local t = mgr:GetRespawnTime(drone2) return t >= 2 and t <= 3 end)()",
         "true"},
        {"(function() mgr:SetRespawnTimer_Attackers(7) mgr:ResetRespawnTime(remote) "
         "return mgr:GetRespawnTime(remote) end)()",
         "7"},
        {"(function() mgr:SetRespawnTime(ace, 0.5) return mgr:GetRespawnTime(ace), mgr:CanRespawn(ace) end)()",
         "0.5 false"},
        // Limits: one respawn each, checked.
        {"(function() mgr:SetAIRespawnConditions_MaxCountEach(1) "
         "return mgr:ForceRespawn(drone1, 0, true), mgr:ForceRespawn(drone1, 0, true) end)()",
         "true false"},
        {"mgr:SetAIRespawnConditions_GroupSize(-1)", "error: number must not be negative"},
        {"mgr:SetAIRespawnConditions_MaxCountTotal(-0.5)", "error: number must not be negative"},
    });
    // Indices 2 and 3 are drone1 and drone2. Of the two queued only drone2 comes back, hence the
    // answer 1.
    Vr().AddToRespawnQueue(HandleOf(m_entities[2].get()));
    Vr().AddToRespawnQueue(HandleOf(m_entities[3].get()));
    // Count 0 releases the whole queue; drone1 has had its one respawn and is refused all the same.
    ExpectCases({{"mgr:RespawnGroup(0)", "1"}});
    // A refused entry leaves the queue as well, otherwise drone1 would keep the count at 1.
    EXPECT_EQ(Vr().GetRespawnQueueCount(), 0);
}

TEST_F(MatchBindingsTest, SpawnPointsPayloadLocksAndTracking)
{
    ExpectCases({
        {"(function() mgr:RegisterSpawnPoint(checkpoint, 1) mgr:RegisterSpawnPoint('Gate', 2) "
         "mgr:RegisterSpawnPoint(ace, 1) mgr:RegisterSpawnPoint(nil, 1) mgr:UnregisterSpawnPoint(nil) end)()",
         ""},
        {"(function() mgr:RegisterPayloadLockEntity(checkpoint) "
         "mgr:RegisterPayloadLockEntity(Engine.GetSceneManager():GetEntityFromLookup('Gate')) "
         "mgr:RegisterPayloadLockEntity(nil) end)()",
         ""},
        {"(function() mgr:RegisterTrackedEntity(checkpoint, 7) mgr:SetLocalPlayerTeam(2) "
         "return mgr:GetLocalPlayerTeam() end)()",
         "2"},
        {"mgr:RegisterSpawnPoint(1)",
         "error: Wrong arguments for overloaded function 'ScenarioManager_RegisterSpawnPoint'\n"
         "  Possible C/C++ prototypes are:\n"
         "    RegisterSpawnPoint(ScenarioManager *,char const *,int)\n"
         "    RegisterSpawnPoint(ScenarioManager *,EntityHandle *,int)\n"},
        {"mgr:AssignPlayerToTeam(ace, 1, 'x')",
         "error: Error in AssignPlayerToTeam (arg 4), expected 'ScenarioTargetType' got 'string'"},
        {"mgr.FindTeam(5, ace)", "error: Error in FindTeam (arg 1), expected 'ScenarioManager const *' got 'number'"},
    });
    // The handle and the name 'Gate' lead to the same checkpoint, so it counts once; ace, which is
    // a craft, and nil add nothing.
    EXPECT_EQ(m_manager->GetSpawnPointCount(), 1);
    // Again one entity registered twice, by its handle and by the handle the scene lookup gives,
    // and a nil that is ignored.
    EXPECT_EQ(Vr().GetPayloadLocksRemaining(), 1);
    EXPECT_EQ(m_manager->GetTrackedCount(), 1);
}

} // namespace
