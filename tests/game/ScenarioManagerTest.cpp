/*
 * Checks a live ScenarioManager through the calls a scenario makes on it, with stub crafts,
 * checkpoints and triggers standing in for the world. Spawn points, teams and tracked entities are
 * held by entity handle, and changes to them show at once in the queries. The living lists are
 * different: Tick builds them from the registered teams and each entity's state, so a test must
 * tick before it reads them. Spawn draws also depend on the shared random generator, which is
 * reseeded where the spread of results matters.
 */
#include "ScenarioTestSupport.h"

#include "core/Random.h"
#include "game/ScenarioManager.h"
#include "ui/UIManager.h"
#include "ui/UIRadar.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using ScenarioManagerTest = ScenarioTest;

TEST_F(ScenarioManagerTest, OneManagerIsCurrentWhileItLives)
{
    EXPECT_EQ(ScenarioManager::GetCurrent(), m_manager.get());
    EXPECT_TRUE(m_manager->IsA(ScenarioManager::TypeDescriptor()));
    EXPECT_TRUE(m_manager->IsA(ScriptEntity::TypeDescriptor()));
    EXPECT_EQ(m_manager->GetNetworkSetting(1), 10.0f);
    EXPECT_EQ(m_manager->GetNetworkFlag(), 1);
    // The manager is taken out of the scene and uninitialized before its memory is released, so
    // the scene is not left holding a destroyed entity.
    SceneManager::Instance().RemoveEntity(HandleOf(m_manager.get()));
    m_manager->Uninitialize();
    m_manager.reset();
    EXPECT_EQ(ScenarioManager::GetCurrent(), nullptr);
}

TEST_F(ScenarioManagerTest, AFreeSpawnPointOfTheTeamIsDrawnAndBlockedOnesAreNot)
{
    StubCheckpoint* near = AddCheckpoint("Near", 0, 0, 0);
    StubCheckpoint* far = AddCheckpoint("Far", 100, 0, 0);
    AddCheckpoint("Other team", 300, 0, 0);
    m_manager->RegisterSpawnPoint(HandleOf(near), 2);
    // The name differs in case from the checkpoint "Far", so the count of 3 below also proves that
    // lookup by name ignores case.
    m_manager->RegisterSpawnPoint("FAR", 2);
    m_manager->RegisterSpawnPoint("Other team", 1);
    ASSERT_EQ(m_manager->GetSpawnPointCount(), 3);
    // The craft stands 10 units from Near and 90 from Far, which blocks Near only.
    StubCraft* blocker = AddCraft("Blocker", Player::KindAI, 10, 0, 0);

    // One seed could land on Far by luck. If the blocked point were still a candidate, some of
    // twenty seeds would be expected to return x = 0.
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        Random::GetShared() = Random(seed);
        Matrix spawn;
        ASSERT_TRUE(m_manager->GetRandomSpawnPoint(2, nullptr, spawn)) << seed;
        EXPECT_EQ(spawn.GetTranslation().x, 100.0f) << seed;
    }
    // The respawning character does not block its own spawn.
    std::set<float> drawn;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        Random::GetShared() = Random(seed);
        Matrix spawn;
        ASSERT_TRUE(m_manager->GetRandomSpawnPoint(2, blocker, spawn));
        drawn.insert(spawn.GetTranslation().x);
    }
    // With its own craft ignored, both points are free, and both must turn up across the seeds. A
    // draw that always took the first free point would fail here.
    EXPECT_EQ(drawn, (std::set<float>{0.0f, 100.0f}));

    // This craft is 14.9 units from Far along y, so the blocking reach must cover that distance.
    // Near is still blocked by the first craft, which leaves team 2 with no free point.
    AddCraft("Second blocker", Player::KindAI, 100, 14.9f, 0);
    Matrix spawn;
    EXPECT_FALSE(m_manager->GetRandomSpawnPoint(2, nullptr, spawn));
    // Team 0 is no wildcard here: the free point of team 1 is not offered to it.
    EXPECT_FALSE(m_manager->GetRandomSpawnPoint(0, nullptr, spawn));
    (void)far;
}

TEST_F(ScenarioManagerTest, OnlyCheckpointsBecomeSpawnPointsAndTheyLeaveAsAsked)
{
    StubTrigger* trigger = AddTrigger("Gate");
    m_manager->RegisterSpawnPoint(HandleOf(trigger), 1);
    m_manager->RegisterSpawnPoint("Gate", 1);
    m_manager->RegisterSpawnPoint("Nobody", 1);
    // The cast selects the overload that takes a handle, since the method also accepts a name.
    m_manager->RegisterSpawnPoint(static_cast<EntityHandle*>(nullptr), 1);
    EXPECT_EQ(m_manager->GetSpawnPointCount(), 0);

    StubCheckpoint* a = AddCheckpoint("A", 0, 0, 0);
    StubCheckpoint* b = AddCheckpoint("B", 50, 0, 0);
    m_manager->RegisterSpawnPoint(HandleOf(a), 1);
    m_manager->RegisterSpawnPoint(HandleOf(b), 1);
    // Registered again: the team changes, no second entry.
    m_manager->RegisterSpawnPoint(HandleOf(a), 2);
    EXPECT_EQ(m_manager->GetSpawnPointCount(), 2);
    Matrix spawn;
    // A is now the only point of team 2, so the result is x = 0 whatever the generator yields.
    ASSERT_TRUE(m_manager->GetRandomSpawnPoint(2, nullptr, spawn));
    EXPECT_EQ(spawn.GetTranslation().x, 0.0f);

    // Unregistering a handle that was never a spawn point leaves the other entries alone.
    m_manager->UnregisterSpawnPoint(HandleOf(trigger));
    EXPECT_EQ(m_manager->GetSpawnPointCount(), 2);
    m_manager->UnregisterSpawnPoint("a");
    EXPECT_EQ(m_manager->GetSpawnPointCount(), 1);
    EXPECT_FALSE(m_manager->GetRandomSpawnPoint(2, nullptr, spawn));
    ASSERT_TRUE(m_manager->GetRandomSpawnPoint(1, nullptr, spawn));
    EXPECT_EQ(spawn.GetTranslation().x, 50.0f);

    // A spawn point whose entity has gone is never drawn.
    Remove(b);
    EXPECT_FALSE(m_manager->GetRandomSpawnPoint(1, nullptr, spawn));
}

TEST_F(ScenarioManagerTest, TheRegistryKeepsTwoHundredAndFiftySixEntitiesAndTheirLatestTeam)
{
    // One handle more than the registry holds, so the last one, index 256, has to be turned away.
    // No entities are created for these ids; the registry works on the handles alone.
    std::vector<EntityHandle*> handles;
    for (int32_t i = 0; i < ScenarioManager::MaxRegistered + 1; ++i) {
        EntityID id;
        DynamicEntityID::MakeDynamic(id);
        handles.push_back(EntityHandle::Get(id));
    }
    for (EntityHandle* handle : handles)
        m_manager->AssignPlayerToTeam(handle, 1, 2);
    EXPECT_EQ(m_manager->GetRegisteredCount(), 256);
    // The rejected handle reads as team 0, the same answer as for an entity that was never
    // assigned.
    EXPECT_EQ(m_manager->FindTeam(handles[256]), 0);
    // A full registry still accepts a change to an existing entry, which keeps its index 3.
    m_manager->AssignPlayerToTeam(handles[3], 2, 1);
    EXPECT_EQ(m_manager->GetRegisteredCount(), 256);
    EXPECT_EQ(m_manager->FindTeam(handles[3]), 2);
    int32_t team = 0;
    int32_t type = 0;
    EXPECT_EQ(m_manager->GetRegistered(3, team, type), handles[3]);
    EXPECT_EQ(team, 2);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(m_manager->GetRegistered(256, team, type), nullptr);
}

// FindTeam falls back to the local team only for the local player's handle, and only while the
// registry has no entry for it. Once assigned to team 1, the avatar no longer reports the local
// team 2.
TEST_F(ScenarioManagerTest, TheLocalPlayersAvatarTakesTheLocalTeamUntilItIsRegistered)
{
    StubCraft* avatar = AddCraft("Avatar", Player::KindLocalHuman, 0, 0, 0);
    StubCraft* other = AddCraft("Other", Player::KindAI, 0, 0, 0);
    m_world.m_localPlayer = HandleOf(avatar);
    m_manager->SetLocalPlayerTeam(2);
    EXPECT_EQ(m_manager->GetLocalPlayerTeam(), 2);
    EXPECT_EQ(m_manager->FindTeam(HandleOf(avatar)), 2);
    EXPECT_EQ(m_manager->FindTeam(HandleOf(other)), 0);
    EXPECT_EQ(m_manager->FindTeam(nullptr), 0);
    m_manager->AssignPlayerToTeam(HandleOf(avatar), 1, 2);
    EXPECT_EQ(m_manager->FindTeam(HandleOf(avatar)), 1);
}

TEST_F(ScenarioManagerTest, LivingListsHoldEnabledEntitiesWithAnIntegerAliveOfTheirTeamAndType)
{
    struct Case
    {
        const char* name;
        int32_t team;
        int32_t targetType;
        // Other values are stored as an integer. The 7 in the table shows that any nonzero integer
        // counts as alive, not just 1.
        int32_t alive; // -1: no variable, 2: a float variable holding 1.0
        bool enabled;
        bool listed;
    };
    const Case cases[] = {
        {"flight defender", 1, 2, 1, true, true}, {"fixed attacker", 2, 1, 7, true, true},
        {"no team flight", 0, 2, 1, true, true},  {"dead", 1, 2, 0, true, false},
        {"float alive", 1, 2, 2, true, false},    {"no variable", 1, 2, -1, true, false},
        {"disabled", 1, 2, 1, false, false},      {"other target type", 1, 3, 1, true, false},
    };
    float x = 0.0f;
    for (const Case& c : cases) {
        StubCraft* craft = AddCraft(c.name, Player::KindAI, x, 5, 0);
        // A value of -1 passes both branches and leaves the craft without the variable, while 0
        // creates one that reads as dead.
        if (c.alive == 2)
            craft->CreateNetVarFloat("Alive", 1.0f);
        else if (c.alive >= 0)
            craft->CreateNetVarInt("Alive", c.alive);
        craft->SetFlag(Entity::FlagEnabled, c.enabled);
        m_manager->AssignPlayerToTeam(HandleOf(craft), c.team, c.targetType);
        x += 10.0f;
    }
    m_manager->Tick(0.1f);
    // Crafts were placed 10 units apart in table order, so retracing x gives the position that
    // each listed entry must report.
    x = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool found = false;
        // All valid lists are searched, so a craft filed under the wrong team or type is found and
        // fails the checks below.
        for (int32_t team = 0; team < 3; ++team)
            for (int32_t type = 1; type <= 2; ++type)
                for (int32_t i = 0; i < m_manager->GetLivingCount(team, type); ++i) {
                    Vector at;
                    EntityHandle* handle = m_manager->GetLiving(team, type, i, at);
                    if (handle == nullptr || std::string(handle->GetEntity()->GetName()) != c.name)
                        continue;
                    found = true;
                    EXPECT_EQ(team, c.team);
                    EXPECT_EQ(type, c.targetType);
                    EXPECT_EQ(at.x, x);
                    EXPECT_EQ(at.y, 5.0f);
                }
        EXPECT_EQ(found, c.listed);
        x += 10.0f;
    }
    // Five of the cases are team 1 with type 2, but only "flight defender" is both enabled and
    // alive by an integer.
    EXPECT_EQ(m_manager->GetLivingCount(1, 2), 1);
    // A team or type outside the lists gives a count of 0.
    EXPECT_EQ(m_manager->GetLivingCount(3, 1), 0);
    EXPECT_EQ(m_manager->GetLivingCount(1, 0), 0);
}

TEST_F(ScenarioManagerTest, ACharacterLeavesTheLivingListsAtTheTickAfterItsAliveGoesFalse)
{
    StubCraft* craft = AddCraft("Craft", Player::KindAI, 0, 0, 0);
    const int32_t alive = craft->CreateNetVarInt("Alive", 1);
    m_manager->AssignPlayerToTeam(HandleOf(craft), 2, 2);
    m_manager->Tick(0.1f);
    EXPECT_EQ(m_manager->GetLivingCount(2, 2), 1);
    ASSERT_TRUE(craft->SetNetVarInt(alive, 0));
    // The list is a snapshot from the last Tick, so the change of the variable does not show yet.
    EXPECT_EQ(m_manager->GetLivingCount(2, 2), 1);
    m_manager->Tick(0.1f);
    EXPECT_EQ(m_manager->GetLivingCount(2, 2), 0);

    // An entity that has gone is skipped by the lists and the enemy search.
    ASSERT_TRUE(craft->SetNetVarInt(alive, 1));
    m_manager->Tick(0.1f);
    Vector at;
    ASSERT_EQ(m_manager->GetLiving(2, 2, 0, at), HandleOf(craft));
    Remove(craft);
    // GetLiving notices the missing entity at once, before the next Tick drops it from the count.
    // Callers must therefore handle null even for an index below the count.
    EXPECT_EQ(m_manager->GetLiving(2, 2, 0, at), nullptr);
    m_manager->Tick(0.1f);
    EXPECT_EQ(m_manager->GetLivingCount(2, 2), 0);
    EntityHandle* enemies[4];
    EXPECT_EQ(m_manager->GetEnemiesOfTeam(1, enemies, 4), 0);
}

// The search reads the registry, not the living lists: no Tick runs here and the crafts have no
// "Alive" variable, yet they are found. Results come in order of registration.
TEST_F(ScenarioManagerTest, EnemiesOfATeamAreEveryoneElseAndOfTeamZeroEveryone)
{
    StubCraft* a = AddCraft("A", Player::KindAI, 0, 0, 0);
    StubCraft* b = AddCraft("B", Player::KindAI, 0, 0, 0);
    StubCraft* c = AddCraft("C", Player::KindAI, 0, 0, 0);
    m_manager->AssignPlayerToTeam(HandleOf(a), 1, 2);
    m_manager->AssignPlayerToTeam(HandleOf(b), 2, 2);
    m_manager->AssignPlayerToTeam(HandleOf(c), 0, 1);
    EntityHandle* out[4] = {};
    ASSERT_EQ(m_manager->GetEnemiesOfTeam(1, out, 4), 2);
    EXPECT_EQ(out[0], HandleOf(b));
    EXPECT_EQ(out[1], HandleOf(c));
    // Team 0 has no allies, so even C, itself on team 0, is included.
    EXPECT_EQ(m_manager->GetEnemiesOfTeam(0, out, 4), 3);
    // The last argument caps both the entries written and the count returned, so 2 does not reveal
    // that a third enemy exists.
    EXPECT_EQ(m_manager->GetEnemiesOfTeam(0, out, 2), 2);
}

TEST_F(ScenarioManagerTest, TrackedEntitiesKeepOneEntryWithTheLatestKind)
{
    StubCraft* a = AddCraft("A", Player::KindAI, 0, 0, 0);
    StubCraft* b = AddCraft("B", Player::KindAI, 0, 0, 0);
    StubCraft* c = AddCraft("C", Player::KindAI, 0, 0, 0);
    m_manager->RegisterTrackedEntity(HandleOf(a), 3);
    m_manager->RegisterTrackedEntity(HandleOf(b), 5);
    m_manager->RegisterTrackedEntity(HandleOf(c), 7);
    m_manager->RegisterTrackedEntity(HandleOf(a), 9);
    m_manager->RegisterTrackedEntity(nullptr, 1);
    // Four valid calls and one null leave three entries, because the second call for A updates its
    // entry in place.
    ASSERT_EQ(m_manager->GetTrackedCount(), 3);
    int32_t kind = 0;
    EXPECT_EQ(m_manager->GetTracked(0, kind), HandleOf(a));
    EXPECT_EQ(kind, 9);
    // Each tracked entity has one blip on the HUD radar, of its latest kind.
    auto blipsOf = [](EntityHandle* handle) { return static_cast<int32_t>(RadarKindsOf(handle).size()); };
    EXPECT_EQ(RadarKindsOf(HandleOf(a)), std::vector<int32_t>{9});
    EXPECT_EQ(RadarKindsOf(HandleOf(b)), std::vector<int32_t>{5});

    m_manager->UnregisterTrackedEntity(HandleOf(a));
    EXPECT_EQ(blipsOf(HandleOf(a)), 0);
    ASSERT_EQ(m_manager->GetTrackedCount(), 2);
    // Removal moves the last entry into the gap: A, B, C becomes C, B. Indices are not stable
    // across an unregister.
    EXPECT_EQ(m_manager->GetTracked(0, kind), HandleOf(c));
    EXPECT_EQ(kind, 7);
    EXPECT_EQ(m_manager->GetTracked(2, kind), nullptr);
    // An index past the end also resets the kind, so the 7 from the previous call does not linger.
    EXPECT_EQ(kind, 0);

    Remove(c);
    EXPECT_EQ(m_manager->GetTracked(0, kind), nullptr);
    m_manager->UnregisterTrackedEntity(HandleOf(b));
    EXPECT_EQ(blipsOf(HandleOf(b)), 0);
}

} // namespace
