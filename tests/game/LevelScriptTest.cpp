#include "DefaultGameFixture.h"

#include "anim/ModelEntity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "game/KTGame.h"
#include "gameplay/PathAttachEmitterEntities.h"
#include "render/BeamEffect.h"
#include "render/EffectList.h"
#include "render/ModelRenderInstance.h"
#include "script/Lua.h"
#include "script/ScriptGlobalsGame.h"
#include "script/ScriptManager.h"
#include "support/GameDatabaseWriter.h"
#include "ui/UIManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The game started on the default game database with Sector_1's level script and its HUD, with
// the UI manager the game runs (the script starts the HUD's UI script on it).
class LevelScriptTest : public DefaultGameTest {
protected:
    void SetUp() override
    {
        DefaultGameTest::SetUp();
        WriteDatabases({.withHud = true, .withLevelScript = true});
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

TEST_F(LevelScriptTest, Sector1sScriptDrivesTheSparksTheHullABeamAndAShotItHears)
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

} // namespace
