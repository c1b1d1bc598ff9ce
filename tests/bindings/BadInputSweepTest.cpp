#include "BindingTestSupport.h"

#include "audio/SoundEmitterEntity.h"
#include "characters/Player.h"
#include "core/DynamicEntityID.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/LuaEventArgs.h"
#include "game/LevelSelection.h"
#include "game/LevelStats.h"
#include "game/ScoreRankingManager.h"
#include "game/VRLevelSelection.h"
#include "game/VRLevelStats.h"
#include "game/VRScenarioManager.h"
#include "support/ScopedEnv.h"

#include <memory>
#include <string>

namespace {

class LocalEntity : public Entity {
public:
    bool IsLocalNetworkObject() const override { return true; }
};

// Every command of the module and every method of the objects the test has, called with no
// arguments and with 1 to 12 copies of each bad value: nil, a number, a non-numeric string,
// a table, a userdata of the wrong type, the value of an entity that is gone, NaN and 2^31.
// Each call either raises a Lua error with a message or returns; the run is checked by the
// sanitizers.
class BadInputSweepTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        Player::ClearPlayerTables();
        m_player.Initialize(Player::KindLocalHuman);
        EntityData data;
        DynamicEntityID::MakeDynamic(data.m_id);
        m_entity.Initialize(data);
        EntityHandle* handle = EntityHandle::Register(&m_entity, data.m_id);
        SetGlobalObject("handle", handle, "EntityHandle *");
        SetGlobalObject("entity", &m_entity, "Entity *");
        SetGlobalObject("player", &m_player, "Player *");
        SetGlobalObject("args", &m_args, "LuaEventArgs *");

        // A value whose entity is destroyed, and a handle that no longer holds an entity.
        auto gone = std::make_unique<Entity>();
        EntityData goneData;
        DynamicEntityID::MakeDynamic(goneData.m_id);
        gone->Initialize(goneData);
        m_goneId = goneData.m_id;
        SetGlobalObject("stale", gone.get(), "Entity *");
        SetGlobalObject("staleHandle", EntityHandle::Register(gone.get(), m_goneId), "EntityHandle *");
        EntityHandle::ClearHandle(m_goneId);
        gone.reset();
        // The match, campaign, statistics and emitter objects; the save and profile files of a
        // temporary data home.
        EntityData matchData;
        DynamicEntityID::MakeDynamic(matchData.m_id);
        m_match.Initialize(matchData);
        EntityHandle::Register(&m_match, matchData.m_id);
        SetGlobalObject("match", &m_match, "VRScenarioManager *");
        SetGlobalObject("selection", &m_selection, "LevelSelection *");
        SetGlobalObject("vrSelection", &m_vrSelection, "VRLevelSelection *");
        SetGlobalObject("levelStats", &m_levelStats, "LevelStats *");
        SetGlobalObject("vrStats", &m_vrStats, "VRLevelStats *");
        SoundEmitterEntityData emitterData;
        DynamicEntityID::MakeDynamic(emitterData.m_id);
        m_emitter.Initialize(emitterData);
        SetGlobalObject("emitter", &m_emitter, "SoundEmitterEntity *");
        // The class metatables, for their method tables.
        lua_pushstring(L(), "SWIG");
        lua_rawget(L(), LUA_REGISTRYINDEX);
        lua_setglobal(L(), "classes");
    }
    void TearDown() override
    {
        BindingTest::TearDown();
        m_emitter.Uninitialize();
        m_match.Uninitialize();
        EntityHandle::ClearHandle(m_match.GetEntityID());
        // The leaderboard requests the sweep queued end (there is no store).
        for (int i = 0; i < 2 * ScoreRankingManager::RingSize && ScoreRankingManager::Instance().IsReadingScores(); ++i)
            ScoreRankingManager::Instance().Update();
        EntityHandle::ClearHandle(m_entity.GetEntityID());
        Player::ClearPlayerTables();
    }
    LocalEntity m_entity;
    Player m_player;
    LuaEventArgs m_args;
    EntityID m_goneId;
    TempFolder m_dataHome;
    ScopedEnv m_dataHomeVariable{"XDG_DATA_HOME", m_dataHome.Path()};
    VRScenarioManager m_match;
    LevelSelection m_selection{"Mission A", "a.tga"};
    VRLevelSelection m_vrSelection{"Mission B", "b.tga", true, 1, 2};
    LevelStats m_levelStats{"Mission A"};
    VRLevelStats m_vrStats{"Mission B"};
    SoundEmitterEntity m_emitter;
};

constexpr const char* Sweep = R"(
local bad = { function() return nil end, function() return 5 end, function() return 'abc' end,
              function() return {} end, function() return Engine.GetInputManager() end,
              function() return stale end, function() return staleHandle end,
              function() return 0/0 end, function() return 2^31 end }
-- Unsigned parameters refuse a negative number.
bad[#bad + 1] = function() return -1 end
local skip = { SetPointerPosition = true, ShowPointer = true }
local names = {}
for name, f in pairs(Engine) do
    if type(f) == 'function' and not skip[name] then names[#names + 1] = name end
end
table.sort(names)
for _, name in ipairs(names) do
    try(Engine[name], nil, nil)
    for _, make in ipairs(bad) do try(Engine[name], nil, make) end
    -- The script heap is a fixed size: the garbage of each function goes before the next.
    collectgarbage('collect')
end
local objects = { Vector = Engine.Vector(1, 2, 3), Matrix = Engine.Matrix(Engine.Vector()),
                  EntityID = Engine.EntityID(), Registry = Engine.GetRegistry(),
                  InputManager = Engine.GetInputManager(), SceneManager = Engine.GetSceneManager(),
                  Player = player, Entity = entity, NetworkObject = entity, LuaEventArgs = args,
                  ScenarioManager = match, VRScenarioManager = match, SaveDataManager = Engine.GetSaveDataManager(),
                  ScoreRankingManager = Engine.ScoreRankingManager_Instance(), NetworkServer = Engine.GetNetworkServer(),
                  LevelSelection = selection, VRLevelSelection = vrSelection, LevelStats = levelStats,
                  VRLevelStats = vrStats, ProgressionManager = Engine.GetProgressionManager(),
                  StatsManager = Engine.GetStatsManager(), AchievementManager = Engine.AchievementManager_Instance(),
                  SoundEmitterEntity = emitter }
local methods = 0
for class, object in pairs(objects) do
    for name, f in pairs(classes[class]['.fn']) do
        methods = methods + 1
        try(f, nil, nil)
        try(f, object, nil)
        for _, make in ipairs(bad) do try(f, object, make) try(f, nil, make) end
        collectgarbage('collect')
    end
end
return calls, errors, methods
)";

TEST_F(BadInputSweepTest, EveryRowAndMethodRefusesOrAnswersNeutrally)
{
    SweepCounts counts;
    ASSERT_TRUE(RunBadValueSweep(L(), 12, Sweep, counts));
    EXPECT_GT(counts.m_calls, 10000);
    EXPECT_GT(counts.m_errors, counts.m_calls / 2);
    EXPECT_GT(counts.m_members, 90);
    // The objects are as they were where it matters: the entity is still there.
    EXPECT_EQ(EntityHandle::Get(m_entity.GetEntityID())->GetEntity(), &m_entity);
}

} // namespace
