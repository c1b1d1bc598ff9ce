#include "support/EngineTestFixture.h"

#include "anim/ModelEntity.h"
#include "bindings/EngineModule.h"
#include "core/Thread.h"
#include "engine/database/AssetDatabase.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/EntityTypeRegistry.h"
#include "engine/events/EventSystem.h"
#include "engine/scene/SceneManager.h"
#include "game/GameAssetTypes.h"
#include "game/KTGame.h"
#include "gameplay/PathAttachEmitterEntities.h"
#include "physics/PhysicsWorldManager.h"
#include "platform/os/Files.h"
#include "render/BeamEffect.h"
#include "render/EffectList.h"
#include "render/ModelRenderInstance.h"
#include "render/RenderCommands.h"
#include "script/Lua.h"
#include "script/ScriptGlobalsGame.h"
#include "script/ScriptManager.h"
#include "support/DatabaseWriter.h"
#include "support/GameDatabaseWriter.h"
#include "support/RegistryDocumentWriter.h"
#include "ui/UIManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string ReadLevelScript()
{
    std::ifstream file(std::string(VR_MISSION_FOLDER) + "/" + GameDatabaseWriter::LevelScriptName + ".lua");
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The game started on the default game database with Sector_1's level script, in a data folder
// of its own, with the UI manager the game runs (the script starts the HUD's UI script on it)
// and the module "Engine" open for the scripts.
class LevelScriptTest : public EngineTest {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/levelscript-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        platform::Files::SetRoot(m_folder.c_str());
        AssetDatabase::ResetForTests();
        SceneManager::ResetForTests();
        EventSystem::ResetForTests();
        EntityClassChannel::ForgetAllForTests();
        EntityTypeRegistry::Shutdown();
        EffectList::ResetForTests();
        EngineTest::SetUp();
        RegisterSubsystemAssetTypes();
        m_services.m_soundEntity = &m_soundEntity;
        RenderCommands::ResetForTests();

        RegistryDocumentWriter registry;
        const RegistryDocumentWriter::NodeId startup = registry.AddKey(registry.RootKey(), "Startup");
        registry.AddString(startup, "Database", GameDatabaseWriter::DatabaseName);
        registry.AddBoolWord(startup, "IsGame", 1);
        DatabaseWriter engine;
        engine.AddRegistryAsset(engine.AddSector(), "Engine", registry);
        ASSERT_TRUE(engine.WriteDatabase(m_folder, "Engine"));
        const std::string script = ReadLevelScript();
        ASSERT_FALSE(script.empty());
        DatabaseWriter game;
        GameDatabaseWriter::Add(game, GameDatabaseWriter::Sector1Name, GameDatabaseWriter::Sector1Checkpoint, true,
                                script);
        ASSERT_TRUE(game.WriteDatabase(m_folder, GameDatabaseWriter::DatabaseName));

        ScriptManager::GetInstance().SetModuleOpener(&luaopen_Engine);
        EngineServices table = m_services.MakeTable();
        table.m_game = &m_game;
        table.m_assets = &AssetDatabase::Instance();
        table.m_scene = &GetSceneManager();
        table.m_script = &ScriptManager::GetInstance();
        table.m_physics = GetPhysicsWorldManager();
        table.m_entityTypes = &m_entityTypes;
        table.m_uiManager = &GetUIManager().GetService();
        GetEngine().SetServices(table);
        ASSERT_TRUE(GetEngine().Initialize());
        m_started = true;
    }

    void TearDown() override
    {
        if (m_started)
            GetEngine().Shutdown();
        ScriptManager::GetInstance().SetModuleOpener(nullptr);
        EngineTest::TearDown();
        AssetDatabase::ResetForTests();
        SceneManager::ResetForTests();
        EntityTypeRegistry::Shutdown();
        EffectList::ResetForTests();
        RenderCommands::ResetForTests();
        platform::Files::SetRoot(nullptr);
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    bool RunUntil(int32_t state, int frames = 400)
    {
        for (int i = 0; i < frames && m_game.GetState() != state; ++i) {
            GetEngine().Frame();
            if (m_game.GetState() != state)
                Thread::Sleep(2);
        }
        return m_game.GetState() == state;
    }

    // A global of the script state as text: a number, a boolean, or "nil".
    static std::string Global(const char* name)
    {
        lua_State* L = ScriptManager::GetInstance().GetState();
        lua_getglobal(L, name);
        std::string text = lua_isnil(L, -1) ? "nil"
            : lua_isboolean(L, -1)          ? (lua_toboolean(L, -1) ? "true" : "false")
            : lua_isnumber(L, -1)           ? lua_tostring(L, -1)
                                            : lua_typename(L, lua_type(L, -1));
        lua_pop(L, 1);
        return text;
    }

    Entity* Named(const char* name) const
    {
        EntityHandle* handle = GetSceneManager().GetEntityFromLookup(name);
        return handle != nullptr ? handle->GetEntity() : nullptr;
    }

    std::string m_folder;
    Entity m_soundEntity;
    bool m_started = false;
    GlobalEntityTypeRegistry m_entityTypes;
    KTGame m_game;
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
    EXPECT_NE(EffectList::Get().Find(emitter->GetEffect()), nullptr);
    auto* hull = dynamic_cast<ModelEntity*>(Named("Hull"));
    ASSERT_NE(hull, nullptr);
    ASSERT_NE(hull->GetRenderInstance(), nullptr);
    EXPECT_FLOAT_EQ(hull->GetRenderInstance()->m_color0.y, 0.55f);
    const int32_t beam = std::atoi(Global("HullBeam").c_str());
    EXPECT_GT(beam, 0);
    EXPECT_NE(dynamic_cast<BeamEffect*>(EffectList::Get().Find(beam)), nullptr);
}

} // namespace
