/*
 * Checks a match manager's rules for teams, scores, respawns, payload locks, match time, winners
 * and recharge station marks. The fixture adds seven craft and assigns them to teams; the tests
 * then drive the manager by direct calls or by events sent on its channel, and read the outcome
 * back through its getters. Kills and deaths are read by scoreboard row, respawn times by entity
 * handle. The edge cases in the table share the craft but start on a new manager, so limits and
 * queues set by one case do not reach the next.
 */
#include "ScenarioTestSupport.h"

#include "engine/events/Event.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventHandler.h"
#include "game/VRScenarioManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Counts the events it hears.
class Counter : public EventHandler {
public:
    // Keeps a reference to the caller's int, which therefore has to outlive the last event the
    // handler hears.
    explicit Counter(int& count) : m_count(count) { }
    void Invoke(const EventPayload&) override { ++m_count; }
    bool Matches(const EventHandler* candidate) const override { return candidate == this; }

private:
    int& m_count;
};

// A match with a craft of every player kind: the human and the scripted craft defend, the
// three AI drones and the network player attack, the ghost has no team.
class VRScenarioManagerTest : public ScenarioTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because Assign at the end goes through m_manager.
        ScenarioTest::SetUp();
        m_human = HandleOf(AddCraft("Ace", Player::KindLocalHuman, 0, 0, 0));
        m_scripted = HandleOf(AddCraft("Puppet", Player::KindScripted, 0, 0, 0));
        m_ghost = HandleOf(AddCraft("Ghost", Player::KindGhost, 0, 0, 0));
        m_remote = HandleOf(AddCraft("Remote", Player::KindNetworkHuman, 0, 0, 0));
        for (const char* name : {"Drone1", "Drone2", "Drone3"})
            m_drones.push_back(HandleOf(AddCraft(name, Player::KindAI, 0, 0, 0)));
        // The scoreboard tests compare these player names, so a change here has to be made there
        // too.
        Craft(m_human).GetPlayer()->SetName("Ace");
        Craft(m_remote).GetPlayer()->SetName("Remote");
        Assign();
    }

    std::unique_ptr<ScenarioManager> NewManager() override { return std::make_unique<VRScenarioManager>(); }
    // The cast is unchecked and holds because NewManager above builds a VRScenarioManager for the
    // fixture.
    VRScenarioManager& Vr() { return static_cast<VRScenarioManager&>(*m_manager); }
    static StubCraft& Craft(EntityHandle* handle) { return static_cast<StubCraft&>(*handle->GetEntity()); }

    // The second argument is the team: 1 defends, 2 attacks, 0 is none. The order matters too: the
    // human is assigned before the network player, which makes "Ace" scoreboard row 0 and "Remote"
    // row 1, the rows that Kills and Deaths are asked for.
    void Assign()
    {
        Vr().AssignPlayerToTeam(m_human, 1, 2);
        Vr().AssignPlayerToTeam(m_scripted, 1, 2);
        Vr().AssignPlayerToTeam(m_ghost, 0, 2);
        Vr().AssignPlayerToTeam(m_remote, 2, 2);
        for (EntityHandle* drone : m_drones)
            Vr().AssignPlayerToTeam(drone, 2, 2);
    }

    // A new manager in the old one's place, with every craft assigned again.
    void Restart()
    {
        // The old manager's handle is found through its entity ID, so it leaves the scene before
        // the object is destroyed. The new one is initialized before it is registered, since
        // registration asks it for its ID. The craft are not rebuilt, so a kind changed on a
        // player before the call is still there when Assign runs.
        SceneManager::Instance().RemoveEntity(EntityHandle::Get(m_manager->GetEntityID()));
        m_manager->Uninitialize();
        m_manager.reset();
        m_manager = NewManager();
        m_manager->Initialize(Record(ManagerName, 0, 0, 0));
        SceneManager::Instance().AddEntity(EntityHandle::Register(m_manager.get(), m_manager->GetEntityID()));
        Assign();
    }

    // Sends the event on the manager's channel with the handles' token words.
    void Send(const char* name, std::initializer_list<uint32_t> tokens)
    {
        // The block is sent with the written size and not its full 64 bytes, so a list with too
        // few tokens arrives as a truly short payload. StaleAndUnknownHandlesChangeNothing relies
        // on that.
        uint8_t block[64] = {};
        EventArgsWriter writer(block, sizeof(block));
        for (uint32_t token : tokens)
            EventArgs::PackToken(writer, token);
        Vr().GetChannel()->SendEvent(name, block, writer.GetSize());
    }
    void Kill(EntityHandle* victim, EntityHandle* killer)
    {
        // "PlayerKill" carries the victim first and the killer second.
        Send("PlayerKill", {victim->GetToken(), killer->GetToken()});
    }

    int32_t Kills(int32_t row)
    {
        int32_t kills = 0;
        int32_t deaths = 0;
        Vr().GetScenarioPlayerStats(row, kills, deaths);
        return kills;
    }
    int32_t Deaths(int32_t row)
    {
        int32_t kills = 0;
        int32_t deaths = 0;
        Vr().GetScenarioPlayerStats(row, kills, deaths);
        return deaths;
    }

    // Gives a handle for a new dynamic ID under which no entity was registered. The capacity tests
    // need a different handle from each call, or repeated entries would not fill the tables.
    static EntityHandle* Unbound()
    {
        EntityID id;
        DynamicEntityID::MakeDynamic(id);
        return EntityHandle::Get(id);
    }

    EntityHandle* m_human = nullptr;
    EntityHandle* m_scripted = nullptr;
    EntityHandle* m_ghost = nullptr;
    EntityHandle* m_remote = nullptr;
    std::vector<EntityHandle*> m_drones;
};

TEST_F(VRScenarioManagerTest, MatchRulesAtTheirEdges)
{
    struct Case
    {
        const char* what;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"a group of three respawns together on the tick after the third kill",
         [&] {
             // Two deaths are fewer than the group size of 3, so the first tick leaves both drones
             // queued with their time still unset, -1.
             Vr().SetAIRespawnGroupSize(3);
             Vr().SetAIRespawnDelay(2.0f, 4.0f);
             Kill(m_drones[0], m_human);
             Kill(m_drones[1], m_human);
             Vr().Tick(0.5f);
             EXPECT_EQ(Vr().GetRespawnQueueCount(), 2);
             EXPECT_EQ(Vr().GetRespawnTime(m_drones[0]), -1.0f);
             Kill(m_drones[2], m_human);
             Vr().Tick(0.5f);
             EXPECT_EQ(Vr().GetRespawnQueueCount(), 0);
             // The game time is now 0.5 + 0.5 = 1, and a delay of 2 to 4 seconds on top gives 3 to
             // 5. One delay is drawn for the whole group, which is why the three times are equal.
             const float time = Vr().GetRespawnTime(m_drones[0]);
             EXPECT_GE(time, 3.0f);
             EXPECT_LE(time, 5.0f);
             EXPECT_EQ(Vr().GetRespawnTime(m_drones[1]), time);
             EXPECT_EQ(Vr().GetRespawnTime(m_drones[2]), time);
         }},
        {"a queue of 32 ignores the 33rd entity and a second entry",
         [&] {
             for (int32_t i = 0; i < 33; ++i)
                 Vr().AddToRespawnQueue(Unbound());
             // The queue is already full, so the drone does not get in and there is nothing to
             // remove below.
             Vr().AddToRespawnQueue(m_drones[0]);
             EXPECT_EQ(Vr().GetRespawnQueueCount(), 32);
             EXPECT_FALSE(Vr().RemoveFromRespawnQueue(m_drones[0]));
         }},
        {"each entity respawns at most twice with the check",
         [&] {
             Vr().SetAIRespawnMaxCountEach(2);
             EXPECT_TRUE(Vr().ForceRespawn(m_drones[0], 10.0f, true));
             EXPECT_TRUE(Vr().ForceRespawn(m_drones[0], 11.0f, true));
             // Queued first to show that a refused respawn still takes the entity out of the
             // queue. The refusal leaves the time at 11 and the count at 2.
             Vr().AddToRespawnQueue(m_drones[0]);
             EXPECT_FALSE(Vr().ForceRespawn(m_drones[0], 12.0f, true));
             EXPECT_EQ(Vr().GetRespawnQueueCount(), 0);
             EXPECT_EQ(Vr().GetRespawnTime(m_drones[0]), 11.0f);
             EXPECT_EQ(Vr().GetRespawnCount(m_drones[0]), 2);
             // Without the check the limit does not count.
             EXPECT_TRUE(Vr().ForceRespawn(m_drones[0], 13.0f, false));
             // The limit is held per entity: the second drone still has both its respawns.
             EXPECT_TRUE(Vr().ForceRespawn(m_drones[1], 14.0f, true));
         }},
        {"the total limit refuses once reached",
         [&] {
             // This limit is shared: one respawn each by two different drones uses it up for the
             // third.
             Vr().SetAIRespawnMaxCountTotal(2);
             EXPECT_TRUE(Vr().ForceRespawn(m_drones[0], 1.0f, true));
             EXPECT_TRUE(Vr().ForceRespawn(m_drones[1], 1.0f, true));
             EXPECT_FALSE(Vr().ForceRespawn(m_drones[2], 1.0f, true));
             // An entity without a row is never limited.
             EXPECT_TRUE(Vr().CheckRespawnLimits(Unbound()));
         }},
        {"a respawn time never set does not allow a respawn, no row does",
         [&] {
             EXPECT_FALSE(Vr().CanRespawn(m_drones[0]));
             EXPECT_TRUE(Vr().CanRespawn(Unbound()));
             // With a row, the time has to be above 0 and not later than the game time. At game
             // time 0 a time of 1 is too early; after a tick of 1 second the two are equal, which
             // is enough. Setting 0 afterwards refuses again, although the game time is past it.
             Vr().SetRespawnTime(m_drones[0], 1.0f);
             EXPECT_FALSE(Vr().CanRespawn(m_drones[0]));
             Vr().Tick(1.0f);
             EXPECT_TRUE(Vr().CanRespawn(m_drones[0]));
             Vr().SetRespawnTime(m_drones[0], 0.0f);
             EXPECT_FALSE(Vr().CanRespawn(m_drones[0]));
         }},
        {"a lock destroyed without being registered is counted destroyed only",
         [&] {
             EntityHandle* registered = HandleOf(AddCheckpoint("Lock A", 0, 0, 0));
             EntityHandle* stray = HandleOf(AddCheckpoint("Lock B", 0, 0, 0));
             Vr().RegisterPayloadLockEntity(registered);
             // A second registration and a null are ignored, so one lock remains.
             Vr().RegisterPayloadLockEntity(registered);
             Vr().RegisterPayloadLockEntity(nullptr);
             EXPECT_EQ(Vr().GetPayloadLocksRemaining(), 1);
             Vr().PayloadLockEntityDestroyed(stray, m_human);
             EXPECT_EQ(Vr().GetPayloadLocksRemaining(), 1);
             EXPECT_EQ(Vr().GetDestroyedLockCount(), 1);
             // The first call counts the registered lock, the repeat for the same lock changes
             // nothing. With the stray that makes two destroyed, both credited to the human.
             Vr().PayloadLockEntityDestroyed(registered, m_human);
             Vr().PayloadLockEntityDestroyed(registered, nullptr);
             EXPECT_EQ(Vr().GetPayloadLocksRemaining(), 0);
             EXPECT_EQ(Vr().GetDestroyedLockCount(), 2);
             EXPECT_EQ(Vr().GetPayloadLocksDestroyed(m_human), 2);
         }},
        {"game time runs while paused and the end time stays",
         [&] {
             EXPECT_EQ(Vr().GetMatchDuration(), 900.0f);
             Vr().TickPaused(2.0f);
             Vr().Tick(1.0f);
             EXPECT_EQ(Vr().GetGameTime(), 3.0f);
             // The remaining time follows the network channel's clock, not the game time: 900 -
             // 100 = 800, with the 3 seconds ticked above left out. After 1100 seconds it would be
             // -200 and is held at 0.
             GameNetworkChannel::Instance().AdvanceTime(100.0f);
             EXPECT_EQ(Vr().GetMatchDuration(), 900.0f);
             EXPECT_EQ(Vr().GetMatchTimeRemaining(), 800.0f);
             GameNetworkChannel::Instance().AdvanceTime(1000.0f);
             EXPECT_EQ(Vr().GetMatchTimeRemaining(), 0.0f);
         }},
        {"player stats past the scoreboard are the invalid player's",
         [&] {
             ASSERT_EQ(Vr().GetScenarioPlayerCount(), 2);
             // Starting at 5 shows that the call writes zeros for an invalid row instead of
             // leaving the arguments alone.
             int32_t kills = 5;
             int32_t deaths = 5;
             EXPECT_STREQ(Vr().GetScenarioPlayerStats(2, kills, deaths), "<invalid player>");
             EXPECT_EQ(kills, 0);
             EXPECT_EQ(deaths, 0);
             Kill(m_remote, m_human);
             EXPECT_STREQ(Vr().GetScenarioPlayerStats(0, kills, deaths), "Ace");
             EXPECT_EQ(kills, 1);
             EXPECT_STREQ(Vr().GetScenarioPlayerStats(1, kills, deaths), "Remote");
             EXPECT_EQ(deaths, 1);
             EXPECT_STREQ(Vr().GetScenarioPlayerStats(-1, kills, deaths), "<invalid player>");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs before each case, so the limits, queue and counts a case expects are those of a
        // manager that has seen no events.
        Restart();
        c.run();
    }
}

TEST_F(VRScenarioManagerTest, OnlyTrulyHumanAndNetworkPlayersAreOnTheScoreboard)
{
    // Scripted mode changes only the current kind: the human stays on the board.
    Craft(m_human).GetPlayer()->SetCurrentKind(Player::KindScripted);
    // The reverse case: a drone whose current kind is human stays off the board.
    Craft(m_drones[0]).GetPlayer()->SetCurrentKind(Player::KindLocalHuman);
    // The board is filled as players are assigned, so the changed kinds have to go through a new
    // assignment to be tested.
    Restart();
    ASSERT_EQ(Vr().GetScenarioPlayerCount(), 2);
    int32_t kills = 0;
    int32_t deaths = 0;
    EXPECT_STREQ(Vr().GetScenarioPlayerStats(0, kills, deaths), "Ace");
    EXPECT_STREQ(Vr().GetScenarioPlayerStats(1, kills, deaths), "Remote");
    // Every assigned entity has a player row.
    EXPECT_EQ(Vr().GetRespawnTime(m_ghost), -1.0f);
    EXPECT_EQ(Vr().GetRespawnTime(m_scripted), -1.0f);
    // -1 means a row whose time was never set, 0 means no row at all. TablesStopAtTheirCapacities
    // tells the two apart the same way.
    EXPECT_EQ(Vr().GetRespawnTime(Unbound()), 0.0f);
}

TEST_F(VRScenarioManagerTest, TablesStopAtTheirCapacities)
{
    for (int32_t i = 0; i < 40; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "Pilot%d", i);
        Vr().AssignPlayerToTeam(HandleOf(AddCraft(name, Player::KindNetworkHuman, 0, 0, 0)), 2, 2);
    }
    // "Ace" and "Remote" hold two of the 32 places, so 30 of the 40 pilots fit. The other ten
    // still take a player row, which the sum below depends on.
    EXPECT_EQ(Vr().GetScenarioPlayerCount(), 32);
    std::vector<EntityHandle*> handles;
    // The player table holds 256 rows. The fixture's 7 craft and the 40 pilots use 47, so index
    // 208 is the last handle to get one.
    for (int32_t i = 0; i < 256; ++i)
        handles.push_back(Unbound());
    for (EntityHandle* handle : handles)
        Vr().AssignPlayerToTeam(handle, 1, 2);
    // 47 rows before these: 209 of them get a row, the rest none.
    EXPECT_EQ(Vr().GetRespawnTime(handles[208]), -1.0f);
    EXPECT_EQ(Vr().GetRespawnTime(handles[209]), 0.0f);
}

TEST_F(VRScenarioManagerTest, SelfKillsCountADeathOnOneEventAndAKillOnTheOther)
{
    Kill(m_human, m_human);
    EXPECT_EQ(Deaths(0), 1);
    EXPECT_EQ(Kills(0), 0);
    // Here the second token is the killer and the third the victim, the reverse of "PlayerKill";
    // the first does not affect the scores. The human as both gains a kill but no death, so the
    // deaths stay at 1 from the event before.
    Send("NetworkPlayerKill", {m_remote->GetToken(), m_human->GetToken(), m_human->GetToken()});
    EXPECT_EQ(Deaths(0), 1);
    EXPECT_EQ(Kills(0), 1);
    Send("NetworkPlayerKill", {0, m_remote->GetToken(), m_human->GetToken()});
    EXPECT_EQ(Kills(1), 1);
    EXPECT_EQ(Deaths(0), 2);

    // A human victim does not queue; an AI victim does, once.
    EXPECT_EQ(Vr().GetRespawnQueueCount(), 0);
    // Both kills score, taking the network player from 1 to 3, while the queue keeps a single
    // entry for the drone.
    Kill(m_drones[0], m_remote);
    Kill(m_drones[0], m_remote);
    EXPECT_EQ(Vr().GetRespawnQueueCount(), 1);
    EXPECT_EQ(Kills(1), 3);

    Send("TurretKill", {m_drones[1]->GetToken()});
    Send("TurretKill", {m_drones[1]->GetToken()});
    EXPECT_EQ(Vr().GetTurretKills(m_drones[1]), 2);
}

TEST_F(VRScenarioManagerTest, StaleAndUnknownHandlesChangeNothing)
{
    EntityHandle* gone = HandleOf(AddCraft("Gone", Player::KindLocalHuman, 0, 0, 0));
    Vr().AssignPlayerToTeam(gone, 1, 2);
    // Taken while the craft still exists, so that the token sent later is one that was valid once.
    const uint32_t staleToken = gone->GetToken();
    ASSERT_EQ(Vr().GetScenarioPlayerCount(), 3);
    Remove(gone->GetEntity());

    // The two sides of a kill are counted apart: a stale victim still gives the human a kill, and
    // a missing killer still gives the human a death. The three events after these add nothing.
    Send("PlayerKill", {staleToken, m_human->GetToken()});
    Send("PlayerKill", {m_human->GetToken()});
    Send("NetworkPlayerKill", {0, staleToken, staleToken});
    Send("TurretKill", {staleToken});
    Send("TurretKill", {});
    EXPECT_EQ(Kills(0), 1);
    EXPECT_EQ(Deaths(0), 1);
    int32_t kills = 0;
    int32_t deaths = 0;
    EXPECT_STREQ(Vr().GetScenarioPlayerStats(2, kills, deaths), "<invalid player>");
    EXPECT_EQ(kills, 0);
    EXPECT_EQ(deaths, 0);

    Vr().SetRespawnTime(Unbound(), 5.0f);
    Vr().SetRespawnTime(nullptr, 5.0f);
    EXPECT_FALSE(Vr().RemoveFromRespawnQueue(nullptr));
    // An empty queue gives 0 respawns, even though count 0 asks for the whole queue.
    EXPECT_EQ(Vr().RespawnGroup(0, 1.0f, true), 0);
}

TEST_F(VRScenarioManagerTest, RespawnTimeReachesTheNetVariableOnlyOnALocalObject)
{
    StubCraft& local = Craft(m_drones[0]);
    StubCraft& remote = Craft(m_drones[1]);
    // The three drones cover a local float, a float on an object that is not local, and an int of
    // the same name. The first alone may be written; the manager's own rows take 7.5 for all
    // three.
    remote.m_local = false;
    const int32_t localIndex = local.CreateNetVarFloat("RespawnTime", 0.0f);
    const int32_t remoteIndex = remote.CreateNetVarFloat("RespawnTime", 0.0f);
    Craft(m_drones[2]).CreateNetVarInt("RespawnTime", 0);

    for (EntityHandle* drone : m_drones)
        Vr().SetRespawnTime(drone, 7.5f);
    EXPECT_EQ(local.GetNetVarFloat(localIndex), 7.5f);
    // Bit 0 of m_changed has to be set by the write, so storing the value directly would not be
    // enough.
    EXPECT_NE(local.GetNetVariable(localIndex).m_changed & 1, 0);
    EXPECT_EQ(remote.GetNetVarFloat(remoteIndex), 0.0f);
    EXPECT_EQ(Craft(m_drones[2]).GetNetVarInt("RespawnTime"), 0);
    for (EntityHandle* drone : m_drones)
        EXPECT_EQ(Vr().GetRespawnTime(drone), 7.5f);
}

TEST_F(VRScenarioManagerTest, ResetRespawnTimeTakesTheTeamsDelayAndLeavesGroupedAIAlone)
{
    Vr().SetRespawnTimerDefenders(4.0f);
    Vr().SetRespawnTimerAttackers(6.0f);
    // Puts the game time at 1, so a defender gets 1 + 4 = 5 and an attacker 1 + 6 = 7. The ghost,
    // on team 0, gets the defenders' delay.
    Vr().Tick(1.0f);
    Vr().ResetRespawnTime(m_human);
    Vr().ResetRespawnTime(m_remote);
    Vr().ResetRespawnTime(m_ghost);
    Vr().ResetRespawnTime(m_drones[0]);
    EXPECT_EQ(Vr().GetRespawnTime(m_human), 5.0f);
    EXPECT_EQ(Vr().GetRespawnTime(m_remote), 7.0f);
    EXPECT_EQ(Vr().GetRespawnTime(m_ghost), 5.0f);
    EXPECT_EQ(Vr().GetRespawnTime(m_drones[0]), 7.0f);

    // With groups of two, an AI drone's time is left at -1 for the queue to settle. The network
    // player is no AI and still gets the attackers' 7.
    Vr().SetAIRespawnGroupSize(2);
    Vr().ResetRespawnTime(m_drones[1]);
    Vr().ResetRespawnTime(m_remote);
    EXPECT_EQ(Vr().GetRespawnTime(m_drones[1]), -1.0f);
    EXPECT_EQ(Vr().GetRespawnTime(m_remote), 7.0f);
}

TEST_F(VRScenarioManagerTest, GroupRespawnsTakeTheFirstQueuedAtTheTimeAsked)
{
    Vr().Tick(2.0f);
    for (EntityHandle* drone : m_drones)
        Vr().AddToRespawnQueue(drone);
    // The asked time of 0 comes out as the current game time, 2. The two drones queued first are
    // taken and the third waits.
    EXPECT_EQ(Vr().RespawnGroup(2, 0.0f, false), 2);
    EXPECT_EQ(Vr().GetRespawnTime(m_drones[0]), 2.0f);
    EXPECT_EQ(Vr().GetRespawnTime(m_drones[1]), 2.0f);
    EXPECT_EQ(Vr().GetRespawnTime(m_drones[2]), -1.0f);
    EXPECT_EQ(Vr().GetRespawnQueueCount(), 1);

    Vr().AddToRespawnQueue(m_drones[0]);
    Vr().SetAIRespawnMaxCountEach(1);
    // Uses up the drone's limit of 1; its group respawn above was made without the check and does
    // not stand in the way.
    Vr().ForceRespawn(m_drones[0], 1.0f, true);
    // Queued again so that the group call meets a drone at its limit: the third drone respawns at
    // 9, this one is refused and keeps its time of 1, and the result is 1.
    Vr().AddToRespawnQueue(m_drones[0]);
    // Count 0 takes the whole queue; a refused entity leaves it all the same.
    EXPECT_EQ(Vr().RespawnGroup(0, 9.0f, true), 1);
    EXPECT_EQ(Vr().GetRespawnQueueCount(), 0);
    EXPECT_EQ(Vr().GetRespawnTime(m_drones[2]), 9.0f);
    EXPECT_EQ(Vr().GetRespawnTime(m_drones[0]), 1.0f);
}

TEST_F(VRScenarioManagerTest, RandomAIDelaySpreadsOverItsRange)
{
    // A fixed seed makes the 200 draws the same on each run, so the bounds on the spread below
    // cannot fail by chance.
    Random::GetShared() = Random(7);
    Vr().SetAIRespawnDelay(2.0f, 6.0f);
    // Both start outside the range on the far side, so the first draw replaces them.
    float low = 10.0f;
    float high = 0.0f;
    for (int i = 0; i < 200; ++i) {
        const float delay = Vr().GetRandomAIDelay();
        ASSERT_GE(delay, 2.0f);
        ASSERT_LE(delay, 6.0f);
        low = std::min(low, delay);
        high = std::max(high, delay);
    }
    EXPECT_LT(low, 2.5f);
    EXPECT_GT(high, 5.5f);

    // With one argument the range closes to a single value. The negative time below then asks for
    // a delay from now: 1 + 4 = 5.
    Vr().SetAIRespawnDelay(4.0f);
    EXPECT_EQ(Vr().GetRandomAIDelay(), 4.0f);
    Vr().Tick(1.0f);
    EXPECT_TRUE(Vr().ForceRespawn(m_drones[0], -1.0f, false));
    EXPECT_EQ(Vr().GetRespawnTime(m_drones[0]), 5.0f);
}

TEST_F(VRScenarioManagerTest, DeclaringAWinnerEndsTheMatchAndSaysSo)
{
    int completions = 0;
    Event* complete = Vr().GetChannel()->FindEvent("MatchComplete");
    ASSERT_NE(complete, nullptr);
    complete->AddHandler(new Counter(completions));
    for (const char* name : VRScenarioManager::Events)
        EXPECT_NE(Vr().GetChannel()->FindEvent(name), nullptr) << name;

    EXPECT_EQ(Vr().GetWinningTeam(), 0);
    EXPECT_FALSE(Vr().IsMatchOver());
    Vr().DeclareAttackersWin();
    EXPECT_EQ(Vr().GetWinningTeam(), 2);
    Vr().DeclareDefendersWin();
    EXPECT_EQ(Vr().GetWinningTeam(), 1);
    // A draw reads as team 0, the same as a match still running, so IsMatchOver is what tells them
    // apart. A later declaration replaces the earlier winner and raises "MatchComplete" again,
    // hence three completions.
    Vr().DeclareMatchIsADraw();
    EXPECT_EQ(Vr().GetWinningTeam(), 0);
    EXPECT_TRUE(Vr().IsMatchOver());
    EXPECT_EQ(completions, 3);
    EXPECT_NE(Vr().GetFlags() & Entity::FlagTicksPaused, 0u);
    EXPECT_TRUE(Vr().IsA(VRScenarioManager::TypeDescriptor()));
    EXPECT_TRUE(Vr().IsA(ScenarioManager::TypeDescriptor()));
    EXPECT_TRUE(Vr().IsA(ScriptEntity::TypeDescriptor()));
}

TEST_F(VRScenarioManagerTest, TheNearestEnabledRechargeStationIsMarked)
{
    StubCheckpoint* far = AddCheckpoint("Far station", 100, 0, 0);
    StubCheckpoint* near = AddCheckpoint("Near station", 10, 0, 0);
    StubCheckpoint* off = AddCheckpoint("Off station", 1, 0, 0);
    StubCheckpoint* other = AddCheckpoint("Beacon", 0, 0, 0);
    // This station is closer to the point than the other two, so it would be marked if the enabled
    // flag were not looked at.
    off->SetFlag(Entity::FlagEnabled, false);
    Vr().RegisterTrackedEntity(HandleOf(far), 8);
    Vr().RegisterTrackedEntity(HandleOf(near), 7);
    Vr().RegisterTrackedEntity(HandleOf(off), 7);
    Vr().RegisterTrackedEntity(HandleOf(other), 3);
    const auto kinds = [&] {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < Vr().GetTrackedCount(); ++i) {
            int32_t kind = 0;
            Vr().GetTracked(i, kind);
            out.push_back(kind);
        }
        return out;
    };
    // The radar's blips follow: one per station, of its entry's kind.
    const auto blips = [&] {
        std::vector<int32_t> out;
        // Visits the stations in the order they were registered, so the result can be compared
        // with kinds() directly. A leftover second blip on a station would make the list longer
        // and fail the comparison.
        for (StubCheckpoint* station : {far, near, off, other})
            for (int32_t kind : RadarKindsOf(HandleOf(station)))
                out.push_back(kind);
        return out;
    };
    const Vector point = MakeVector(0, 0, 0);
    // Kind 8 is the marked station and 7 an unmarked one. The mark moves from the far station,
    // registered with it, to the near one at distance 10; the beacon of kind 3 is at the point
    // itself but is no candidate.
    Vr().MarkNearestRechargeStation(&point);
    EXPECT_EQ(kinds(), (std::vector<int32_t>{7, 8, 7, 3}));
    EXPECT_EQ(blips(), kinds());
    // Without a point the mark is taken off and no station gets it.
    Vr().MarkNearestRechargeStation(nullptr);
    EXPECT_EQ(kinds(), (std::vector<int32_t>{7, 7, 7, 3}));
    EXPECT_EQ(blips(), kinds());
}

} // namespace
