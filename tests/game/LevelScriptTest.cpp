#include "DefaultGameFixture.h"

#include "anim/ModelEntity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "game/KTGame.h"
#include "gameplay/PathAttachEmitterEntities.h"
#include "gameplay/ProjectileManagerEntity.h"
#include "render/BeamEffect.h"
#include "render/EffectList.h"
#include "render/ModelRenderInstance.h"
#include "script/Lua.h"
#include "script/ScriptGlobalsGame.h"
#include "script/ScriptManager.h"
#include "support/GameDatabaseWriter.h"
#include "ui/UIManager.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

namespace {

// A test's scaffolding over Sector_1's level script: on the level's first frame it restarts the
// sparks, tints the hull, draws a beam from the hull to Player1 and turns Player1 to the hull;
// on the next Player1 fires its light shot, whose hit on the hull it hears.
constexpr const char* Scaffolding = R"(
local LevelTick = Sector_1.Tick
function Sector_1:Tick(dt)
    LevelTick(self, dt)
    if self.weapons ~= nil then
        ShotsFired = self.weapons:FireWeapon("AttackLight", self.playerHandle, 1)
        self.weapons = nil
        LevelScriptStarted = true
    end
    if self.started then return end
    local scene = Engine.GetSceneManager()
    local hullHandle = scene:GetEntityFromLookup("Hull")
    local playerHandle = scene:GetEntityFromLookup("Player1")
    local hull = Engine.CastToModelEntity(hullHandle)
    local player = Engine.CastToCharacterEntity(playerHandle)
    local weapons = Engine.CastToProjectileManagerEntity(scene:GetEntityFromLookup("AttackWeapons"))
    if hull == nil or player == nil or weapons == nil then return end
    self.started = true
    local sparks = Engine.CastToParticleEmitterEntity(Engine.GetParticleEmitterEntityByName("Sparks"))
    if sparks ~= nil then
        sparks:Stop()
        sparks:Start()
    end
    hull:SetColor0(1.0, 0.26, 0.07)
    local from, to = Engine.Vector(), Engine.Vector()
    hull:GetPosition(from)
    player:GetPosition(to)
    HullBeam = Engine.CreateBeamEffect(from, to, 0.05)
    Engine.RegisterEventHandler(hull:GetChannelName(), "OnProjectileCollisionDetected")
    local facing = Engine.Matrix()
    Engine.GetMatrixPointingAtEntity(facing, hull, player)
    Engine.RespawnCharacter(player, facing)
    self.weapons = weapons
    self.playerHandle = playerHandle
end

function Sector_1:OnEvent(channel, event)
    if event ~= "OnProjectileCollisionDetected" then return end
    local args = Engine.GetReceiveEventArgs()
    args:GetEntityHandle()
    local shot = args:GetProjectile()
    if shot ~= nil then
        HullHits = (HullHits or 0) + 1
        HullDamage = shot.m_adjustedDamage
    end
end
)";

// The game started on the default game database with Sector_1's level script (and the test's
// scaffolding over it) and its HUD, with the UI manager the game runs (the script starts the
// HUD's UI script on it).
class LevelScriptTest : public DefaultGameTest {
protected:
    void SetUp() override
    {
        DefaultGameTest::SetUp();
        WriteDatabases({.withHud = true, .withLevelScript = true, .levelScriptTail = Scaffolding});
        ASSERT_TRUE(Start());
    }

    // A global of the script state as text: a number, a boolean, or "nil".
    static std::string Global(const char* name)
    {
        lua_State* L = ScriptManager::Instance().GetState();
        lua_getglobal(L, name);
        std::string text = lua_isnil(L, -1) ? "nil"
            : lua_isboolean(L, -1)          ? (lua_toboolean(L, -1) ? "true" : "false")
            : lua_isnumber(L, -1)           ? lua_tostring(L, -1)
                                            : lua_typename(L, lua_type(L, -1));
        lua_pop(L, 1);
        return text;
    }
};

TEST_F(LevelScriptTest, ItsNativesDriveTheSparksTheHullABeamAndAShotItHears)
{
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    for (int i = 0; i < 60 && Global("HullHits") == "nil"; ++i)
        GetEngine().Frame();

    // Every step of the script ran: both of its frames to their ends, the hit handler through.
    EXPECT_EQ(Global("LevelScriptStarted"), "true");
    EXPECT_EQ(Global("ShotsFired"), "1");
    EXPECT_EQ(Global("HullHits"), "1");
    // The light shot's base damage, as the shot carried it.
    EXPECT_EQ(Global("HullDamage"), "10");

    // The sparks play again, the hull is tinted and the beam joins the hull to Player1.
    EntityHandle* sparks = ScriptGlobals::GetParticleEmitterEntityByName(GameDatabaseWriter::SparksName);
    ASSERT_NE(sparks, nullptr);
    auto* emitter = dynamic_cast<ParticleEmitterEntity*>(sparks->GetEntity());
    ASSERT_NE(emitter, nullptr);
    EXPECT_TRUE(emitter->IsEmitterOn());
    EXPECT_NE(EffectList::Instance().Find(emitter->GetEffect()), nullptr);
    auto* hull = dynamic_cast<ModelEntity*>(Named("Hull"));
    ASSERT_NE(hull, nullptr);
    ASSERT_NE(hull->GetRenderInstance(), nullptr);
    EXPECT_FLOAT_EQ(hull->GetRenderInstance()->m_color0.y, 0.26f);
    const int32_t beam = std::atoi(Global("HullBeam").c_str());
    EXPECT_GT(beam, 0);
    EXPECT_NE(dynamic_cast<BeamEffect*>(EffectList::Instance().Find(beam)), nullptr);
}

// A level script whose Tick never returns.
constexpr const char* EndlessLevelScript = R"(
Sector_1 = {}
Sector_1.__index = Sector_1
function Sector_1:New() return setmetatable({}, self) end
function Sector_1:Tick(dt)
    EndlessTicks = (EndlessTicks or 0) + 1
    while true do end
end
)";

class EndlessTickTest : public LevelScriptTest {
protected:
    void SetUp() override
    {
        DefaultGameTest::SetUp();
        WriteDatabases({.levelScript = EndlessLevelScript});
        ASSERT_TRUE(Start());
    }
};

// Each frame's Tick fails at the instruction budget with one line, and the next frame comes and
// calls it again.
TEST_F(EndlessTickTest, EachFramesTickEndsAtTheBudgetAndTheFramesGoOn)
{
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    for (int i = 0; i < 30 && Global("EndlessTicks") == "nil"; ++i)
        GetEngine().Frame();
    ASSERT_NE(Global("EndlessTicks"), "nil");
    const int ticks = std::atoi(Global("EndlessTicks").c_str());
    const int32_t errors = ScriptManager::Instance().GetErrorCount();
    ::testing::internal::CaptureStderr();
    GetEngine().Frame();
    GetEngine().Frame();
    const std::string lines = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::atoi(Global("EndlessTicks").c_str()), ticks + 2);
    EXPECT_EQ(ScriptManager::Instance().GetErrorCount(), errors + 2);
    EXPECT_NE(lines.find(":Tick: [string \"Sector_1_Chunk\"]:7: the call ran past its budget"), std::string::npos)
        << lines;
}

// The game's own level: the player flies from the first frame, and with no input the craft
// keeps the checkpoint's heading, fires nothing and no beam is drawn.
class GameLevelScriptTest : public LevelScriptTest {
protected:
    void SetUp() override
    {
        DefaultGameTest::SetUp();
        WriteDatabases({.withHud = true, .withLevelScript = true});
        ASSERT_TRUE(Start());
    }
};

TEST_F(GameLevelScriptTest, TheLevelsFirstFramesWithNoInputFireNothingAndDrawNoBeam)
{
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    // The level script spawns Player1 on the level's first frame.
    ASSERT_TRUE(GetEngine().Frame());
    EntityHandle* own = SceneManager::Instance().GetEntityFromLookup(KTGame::PlayerName);
    ASSERT_NE(own, nullptr);
    auto* weapons = dynamic_cast<ProjectileManagerEntity*>(Named(GameDatabaseWriter::AttackWeaponsName));
    ASSERT_NE(weapons, nullptr);
    for (int frame = 0; frame < 60; ++frame) {
        ASSERT_TRUE(GetEngine().Frame());
        for (int32_t type = 0; type < weapons->GetNumTypes(); ++type) {
            const ProjectileManagerEntity::Pool* pool = weapons->GetPool(type);
            for (int32_t i = 0; pool != nullptr && i < pool->m_count; ++i)
                EXPECT_FALSE(pool->m_records[i].IsActive() && pool->m_records[i].m_pOwner == own)
                    << "a shot of the player's at frame " << frame;
        }
        for (const EffectNode* node = EffectList::Instance().GetLiveHead(); node != nullptr; node = node->m_next)
            EXPECT_EQ(dynamic_cast<const BeamEffect*>(node->m_effect), nullptr) << "a beam at frame " << frame;
    }
    EXPECT_EQ(Global("ShotsFired"), "nil");
    EXPECT_EQ(Global("HullBeam"), "nil");
    // The heading the checkpoint gives, not turned by anything.
    Matrix world;
    Named(KTGame::PlayerName)->GetWorldMatrix(world);
    const float* m = reinterpret_cast<const float*>(&world);
    const Vector forward(m[8], m[9], m[10], 0.0f);
    const std::array<float, 3>& look = GameDatabaseWriter::SpawnLook;
    const Vector spawnLook = Vector::Normalize(Vector(look[0], look[1], look[2], 0.0f));
    EXPECT_GT(Vector::Dot(Vector::Normalize(forward), spawnLook), 0.999f);
}

} // namespace
