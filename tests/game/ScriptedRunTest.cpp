#include "support/EngineTestFixture.h"

#include "bindings/EngineModule.h"
#include "core/Matrix.h"
#include "core/Random.h"
#include "core/RegistryHandle.h"
#include "engine/database/AssetDatabase.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/EntityTypeRegistry.h"
#include "engine/events/EventSystem.h"
#include "engine/scene/SceneManager.h"
#include "game/GameAssetTypes.h"
#include "game/InputScriptRun.h"
#include "game/KTGame.h"
#include "game/ScriptInputBridge.h"
#include "input/ControlActions.h"
#include "input/InputActionRegistry.h"
#include "input/InputManager.h"
#include "physics/PhysicsWorldManager.h"
#include "platform/os/Files.h"
#include "script/ScriptManager.h"
#include "support/DatabaseWriter.h"
#include "support/GameDatabaseWriter.h"
#include "support/RegistryDocumentWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The game object with a scripted run hooked into its start and its frames, as the game's own.
class ScriptedGame : public KTGame {
public:
    explicit ScriptedGame(InputScriptRun& run) : m_run(run) { }
    void PostInitialize(const EntityData* data) override
    {
        m_run.Start();
        KTGame::PostInitialize(data);
    }
    void EndFrame() override
    {
        KTGame::EndFrame();
        m_run.EndFrame();
    }

private:
    InputScriptRun& m_run;
};

// Where the craft are after a run, and what the run saw.
struct RunResult
{
    std::vector<float> m_places; // the world matrices of Player1 and Raider1, row by row
    int32_t m_runningFrame = 0; // the frame that reached the running state
    int32_t m_scriptErrors = 0;
    float m_engineTime = 0.0f;
};

// Whole runs of the game on the default game database, each from start-up to shutdown.
class ScriptedRunTest : public EngineTest {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/scriptedrun-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        RegistryDocumentWriter registry;
        const RegistryDocumentWriter::NodeId startup = registry.AddKey(registry.RootKey(), "Startup");
        registry.AddString(startup, "Database", GameDatabaseWriter::DatabaseName);
        registry.AddBoolWord(startup, "IsGame", 1);
        DatabaseWriter engine;
        engine.AddRegistryAsset(engine.AddSector(), "Engine", registry);
        ASSERT_TRUE(engine.WriteDatabase(m_folder, "Engine"));
        DatabaseWriter game;
        GameDatabaseWriter::Add(game, GameDatabaseWriter::Sector1Name, GameDatabaseWriter::Sector1Checkpoint, false);
        ASSERT_TRUE(game.WriteDatabase(m_folder, GameDatabaseWriter::DatabaseName));
    }

    void TearDown() override
    {
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    // Plays the input script for frames frames; atRunning runs once the level runs.
    RunResult Play(int32_t frames, const char* atRunning = nullptr, const char* script = VR_EXAMPLE_INPUT)
    {
        RunResult result;
        platform::Files::SetRoot(m_folder.c_str());
        AssetDatabase::ResetForTests();
        SceneManager::ResetForTests();
        EventSystem::ResetForTests();
        EntityClassChannel::ForgetAllForTests();
        EntityTypeRegistry::Shutdown();
        EngineTest::SetUp();
        RegisterSubsystemAssetTypes();
        Entity soundEntity;
        m_services.m_soundEntity = &soundEntity;
        GetInputActionRegistry().Shutdown();
        GetInputActionRegistry().Initialize();
        for (int32_t i = 0; i < ControlBindingOptionCount; ++i)
            for (int32_t slot = 1; slot <= ControlBindingSlotCount; ++slot) {
                const ControlBindingOption& option = GetControlBindingOption(i);
                const std::string name = std::string(option.m_action) + "Control" + std::to_string(slot);
                GetControlBindingOptionHandle(i, slot).BindString("Shared_Game_Data\\Options", name.c_str(),
                                                                  option.m_defaults[slot - 1]);
            }
        ScriptInputBridge scriptInput;
        ScriptManager::GetInstance().SetModuleOpener(&luaopen_Engine);
        SetScriptInputQueries(&scriptInput);
        // Draws from the generators before the run, which must not matter.
        Random::GetShared() = Random(static_cast<uint32_t>(std::rand()));

        InputScriptRun run;
        EXPECT_TRUE(run.Load(script));
        run.Install();
        GlobalEntityTypeRegistry entityTypes;
        {
            ScriptedGame game(run);
            EngineServices table = m_services.MakeTable();
            table.m_game = &game;
            table.m_assets = &AssetDatabase::Instance();
            table.m_scene = &GetSceneManager();
            table.m_script = &ScriptManager::GetInstance();
            table.m_physics = GetPhysicsWorldManager();
            table.m_entityTypes = &entityTypes;
            table.m_input = &GetInputManager();
            table.m_inputActions = &GetInputActionRegistry();
            GetEngine().SetServices(table);
            EXPECT_TRUE(GetEngine().Initialize());
            for (int32_t frame = 1; frame <= frames; ++frame) {
                EXPECT_EQ(run.GetFrame(), frame);
                GetEngine().Frame();
                if (result.m_runningFrame == 0 && game.GetState() == KTGame::StateRunning) {
                    result.m_runningFrame = frame;
                    if (atRunning != nullptr) {
                        EXPECT_TRUE(ScriptManager::GetInstance().RunString(atRunning));
                    }
                }
            }
            for (const char* name : {KTGame::PlayerName, GameDatabaseWriter::RaiderName}) {
                EntityHandle* handle = GetSceneManager().GetEntityFromLookup(name);
                Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
                EXPECT_NE(entity, nullptr) << name;
                Matrix world;
                if (entity != nullptr)
                    entity->GetWorldMatrix(world);
                const float* values = reinterpret_cast<const float*>(&world);
                result.m_places.insert(result.m_places.end(), values, values + 16);
            }
            result.m_scriptErrors = ScriptManager::GetInstance().GetErrorCount();
            result.m_engineTime = GetEngine().GetCurrentTime();
            GetEngine().Shutdown();
        }
        ScriptManager::GetInstance().SetModuleOpener(nullptr);
        SetScriptInputQueries(nullptr);
        EngineTest::TearDown();
        GetInputManager().SetBackend(nullptr);
        AssetDatabase::ResetForTests();
        SceneManager::ResetForTests();
        EntityTypeRegistry::Shutdown();
        platform::Files::SetRoot(nullptr);
        return result;
    }

    std::string m_folder;
};

TEST_F(ScriptedRunTest, TwoRunsOfTheSameInputEndWithTheCraftInTheSamePlaces)
{
    constexpr int32_t Frames = 120;
    const RunResult first = Play(Frames);
    const RunResult second = Play(Frames);
    ASSERT_GT(first.m_runningFrame, 0) << "the level runs";
    EXPECT_EQ(first.m_runningFrame, second.m_runningFrame) << "the loads end on the same frame";
    ASSERT_EQ(first.m_places.size(), second.m_places.size());
    for (size_t i = 0; i < first.m_places.size(); ++i)
        EXPECT_EQ(first.m_places[i], second.m_places[i]) << "value " << i;
    EXPECT_NEAR(first.m_engineTime, Frames * InputScriptRun::StepSeconds, 1e-4f) << "one fixed step a frame";
    EXPECT_EQ(first.m_scriptErrors, 0);

    // The input matters: without the thrust and the turns the player ends elsewhere.
    const std::string empty = m_folder + "/empty.input";
    std::fclose(std::fopen(empty.c_str(), "w"));
    const RunResult idle = Play(Frames, nullptr, empty.c_str());
    ASSERT_EQ(idle.m_places.size(), first.m_places.size());
    EXPECT_NE(std::vector<float>(idle.m_places.begin() + 12, idle.m_places.begin() + 15),
              std::vector<float>(first.m_places.begin() + 12, first.m_places.begin() + 15));
}

TEST_F(ScriptedRunTest, ALuaErrorEveryFrameIsCountedAndTheGameGoesOn)
{
    constexpr int32_t Frames = 60;
    // The game tick's global function fails each frame after doing its work.
    const char* failing = "local tick = TickGlobalVars "
                          "TickGlobalVars = function(dt) if tick then tick(dt) end error('tick fault') end";
    const RunResult faulty = Play(Frames, failing);
    ASSERT_GT(faulty.m_runningFrame, 0);
    EXPECT_EQ(faulty.m_scriptErrors, Frames - faulty.m_runningFrame);
    const RunResult clean = Play(Frames);
    EXPECT_EQ(clean.m_scriptErrors, 0);
    EXPECT_EQ(faulty.m_places, clean.m_places) << "the craft fly on as in a run without the fault";
}

} // namespace
