#pragma once

#include "ScriptedGame.h"
#include "game/GameServiceTable.h"
#include "support/EngineTestFixture.h"

#include "bindings/EngineModule.h"
#include "core/Thread.h"
#include "engine/database/AssetDatabase.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/EntityTypeRegistry.h"
#include "engine/events/EventSystem.h"
#include "engine/scene/SceneManager.h"
#include "game/CampaignTable.h"
#include "game/GameAssetTypes.h"
#include "game/InputScriptRun.h"
#include "game/KTGame.h"
#include "game/ProgressionManager.h"
#include "game/SaveDataManager.h"
#include "game/ScriptInputBridge.h"
#include "game/StatsManager.h"
#include "input/InputActionRegistry.h"
#include "input/InputManager.h"
#include "physics/PhysicsWorldManager.h"
#include "platform/input/ScriptedInputBackend.h"
#include "platform/os/Files.h"
#include "render/EffectList.h"
#include "render/RenderCommands.h"
#include "script/ScriptGlobalsInput.h"
#include "script/ScriptManager.h"
#include "support/BuildPaths.h"
#include "support/ControlOptionDefaults.h"
#include "support/DatabaseWriter.h"
#include "support/DefaultSoundWriter.h"
#include "support/GameDatabaseWriter.h"
#include "support/InventoryDocumentWriter.h"
#include "support/RegistryDocumentWriter.h"
#include "support/ScopedEnv.h"
#include "ui/UILocalize.h"
#include "ui/UIManager.h"
#include "ui/UITextItem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <concepts>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

// The laid-out text of the item, its pieces joined.
inline std::u16string ShownText(UITextItem& item)
{
    VisualText& visual = item.GetVisualText();
    visual.Layout();
    std::u16string text;
    for (int32_t i = 0; i < visual.GetLineCount(); ++i) {
        const VisualText::Line& line = visual.GetLine(i);
        for (uint32_t k = 0; k < line.m_pieceCount; ++k) {
            const VisualText::Piece& piece = line.m_pieces[k];
            for (int32_t c = 0; c < piece.m_length; ++c)
                text += visual.IsWide() ? visual.GetWide(piece)[c]
                                        : static_cast<char16_t>(static_cast<uint8_t>(visual.GetNarrow(piece)[c]));
        }
    }
    return text;
}

// The game object on the default game database, as the game runs it: a data folder of its own,
// a home folder of its own (saves, profile, store), the asset, scene, event and effect
// singletons fresh, the input layer on a scripted backend with the control options at their
// defaults, the module "Engine" open for the scripts, and the services table the game gives the
// engine. SetUp prepares all that; a test writes its databases, then starts the engine;
// TearDown shuts it down and puts every singleton back. Whole runs inside one test call
// Prepare and Finish themselves, each run on a fresh game object.
class DefaultGameTest : public EngineTest {
public:
    // What the game database holds besides Sector_1 and the front end.
    struct Contents
    {
        const char* startLevel = GameDatabaseWriter::Sector1Name;
        const char* startCheckpoint = GameDatabaseWriter::Sector1Checkpoint;
        // Without the HUD, Sector_1's level start creates Player1; with it, the level script does.
        bool withHud = false;
        // Sector_1's level script (tools/mission/Sector_1.lua).
        bool withLevelScript = false;
        // A level script of the test's own in its place.
        const char* levelScript = nullptr;
        bool withInventory = false;
        bool withSounds = false;
        // Lua run after the level script's own, in its chunk (a test's scaffolding over it).
        const char* levelScriptTail = "";
    };

protected:
    void SetUp() override { Prepare(); }
    void TearDown() override { Finish(); }

    // The singletons fresh, the input layer and the scripts' module and input queries hooked up,
    // and a fresh game object on them. With an input script's run (loaded, and living until
    // Finish), the game plays it: its backend gives the input, each frame one fixed step.
    void Prepare(InputScriptRun* run = nullptr)
    {
        // The game object made with the fixture, or for the run before, goes before the resets
        // and a fresh one is made after them: its id and handle come from the fresh singletons,
        // and nothing of an earlier run carries over.
        std::destroy_at(&m_game);
        platform::Files::SetRoot(m_data.Path().c_str());
        AssetDatabase::ResetForTests();
        SceneManager::ResetForTests();
        EventSystem::ResetForTests();
        EntityClassChannel::ForgetAllForTests();
        EntityTypeRegistry::Shutdown();
        EffectList::ResetForTests();
        EngineTest::SetUp();
        RegisterSubsystemAssetTypes();
        RenderCommands::ResetForTests();
        m_services.m_soundEntity = &m_soundEntity;
        // The actions listed again (an engine shutdown empties the list), the control options
        // at their defaults again in the fresh Registry.
        InputActionRegistry::Instance().Shutdown();
        InputActionRegistry::Instance().Initialize();
        BindControlOptionDefaults();
        // The client area of the recording renderer's back buffer.
        m_input.clientRect = {0, 0, 960, 540};
        InputManager::Instance().SetBackend(&m_input);
        // The game's scripts reach the engine through the module and read the actions through
        // the bridge, as in the game.
        ScriptManager::Instance().SetModuleOpener(&luaopen_Engine);
        SetScriptInputQueries(&m_scriptInput);
        std::construct_at(&m_game, run);
        if (run != nullptr)
            run->Attach();
    }

    // The engine shut down, when it started.
    void StopEngine()
    {
        if (m_started)
            GetEngine().Shutdown();
        m_started = false;
    }

    // The engine shut down, the hooks undone, every singleton put back.
    void Finish()
    {
        StopEngine();
        ScriptManager::Instance().SetModuleOpener(nullptr);
        SetScriptInputQueries(nullptr);
        SaveDataManager::Instance().Clear();
        EngineTest::TearDown();
        // A restored save leaves its statistics in the managers, which outlive the test.
        ResetCampaignProgress();
        SaveDataManager::Instance().SetSaveSlot(-1);
        InstallService(&GameServiceTable::m_flow, nullptr);
        InputManager::Instance().SetBackend(nullptr);
        AssetDatabase::ResetForTests();
        SceneManager::ResetForTests();
        EntityTypeRegistry::Shutdown();
        EffectList::ResetForTests();
        RenderCommands::ResetForTests();
        platform::Files::SetRoot(nullptr);
    }

    // The engine database, whose Registry starts the named game database.
    void WriteEngineDatabase(const char* gameDatabase = GameDatabaseWriter::DatabaseName)
    {
        RegistryDocumentWriter registry;
        const RegistryDocumentWriter::NodeId startup = registry.AddKey(registry.RootKey(), "Startup");
        registry.AddString(startup, "Database", gameDatabase);
        registry.AddBoolWord(startup, "IsGame", 1);
        DatabaseWriter engine;
        engine.AddRegistryAsset(engine.AddSector(), "Engine", registry);
        ASSERT_TRUE(engine.WriteDatabase(m_data.Path(), "Engine"));
    }

    // The engine database and the default game database with the contents given.
    void WriteDatabases(const Contents& contents)
    {
        WriteEngineDatabase();
        std::string script;
        if (contents.levelScript != nullptr) {
            script = contents.levelScript;
        } else if (contents.withLevelScript) {
            script = GameDatabaseWriter::MissionScript(GameDatabaseWriter::LevelScriptName);
            ASSERT_FALSE(script.empty());
            script += contents.levelScriptTail;
        }
        DatabaseWriter game;
        GameDatabaseWriter::Add(game, contents.startLevel, contents.startCheckpoint, contents.withHud, script);
        if (contents.withInventory)
            InventorySceneWriter::Add(game, GameDatabaseWriter::LevelsSector);
        if (contents.withSounds)
            DefaultSoundWriter::Add(game, GameDatabaseWriter::LevelsSector);
        ASSERT_TRUE(game.WriteDatabase(m_data.Path(), GameDatabaseWriter::DatabaseName));
    }

#ifdef VR_DEFAULT_DATA
    // The default data tool's databases in the data folder; with everything, its sounds and
    // movies too.
    void CopyDefaultData(bool everything = false)
    {
        const std::filesystem::path from(VR_DEFAULT_DATA);
        const std::filesystem::path to(m_data.Path());
        std::error_code error;
        std::filesystem::copy(everything ? from : from / "Database", everything ? to : to / "Database",
                              std::filesystem::copy_options::recursive, error);
        ASSERT_FALSE(error) << "the default data of " << VR_DEFAULT_DATA << ": " << error.message();
    }
#endif

    // The services the game gives the engine, on the game object, over the recording ones.
    void InstallGameServices()
    {
        m_slots.Install(&ServiceTable::m_game, &m_game);
        m_slots.Install(&ServiceTable::m_assetsService, &AssetDatabase::Instance());
        m_slots.Install(&ServiceTable::m_sceneService, &SceneManager::Instance());
        m_slots.Install(&ServiceTable::m_scriptService, &ScriptManager::Instance());
        m_slots.Install(&ServiceTable::m_physicsService, GetPhysicsWorldManager());
        m_slots.Install(&ServiceTable::m_entityTypesService, &m_entityTypes);
        m_slots.Install(&ServiceTable::m_inputService, &InputManager::Instance());
        m_slots.Install(&ServiceTable::m_inputActionsService, &InputActionRegistry::Instance());
        m_slots.Install(&ServiceTable::m_localizationService, &UILocalize::Instance());
        // The game's UI manager: the level script's HUD goes with the engine's shutdown.
        m_slots.Install(&ServiceTable::m_uiManagerService, &UIManager::Instance().GetService());
        m_slots.Install(&ServiceTable::m_saveDataService, &SaveDataManager::Instance());
        // The game's managers, which the level adds to the scene: the engine's start-up gives
        // them fresh ids, below the level's.
        m_slots.Install(&ServiceTable::m_progressionService, &ProgressionManager::Instance().GetService());
        m_slots.Install(&ServiceTable::m_statsService, &StatsManager::Instance().GetService());
    }

    // The engine initialised on the services installed so far; false when it fails.
    bool StartInstalled()
    {
        m_started = GetEngine().Initialize();
        return m_started;
    }
    // The engine initialised on the game's services; false when it fails.
    bool Start()
    {
        InstallGameServices();
        return StartInstalled();
    }

    // One frame of the game; false once the engine stops.
    virtual bool Frame()
    {
        return GetEngine().Frame();
    }

    // Frames until the condition holds, at most that many; loads and saves run on threads, so
    // a short sleep follows each frame that leaves it false.
    template <std::invocable Condition> bool RunUntil(Condition done, int frames = 400)
    {
        for (int i = 0; i < frames && !done(); ++i) {
            if (!Frame())
                return done();
            if (!done())
                Thread::Sleep(2);
        }
        return done();
    }
    bool RunUntil(int32_t state, int frames = 400)
    {
        return RunUntil([this, state] { return m_game.GetState() == state; }, frames);
    }
    // Frames until the condition holds or the time is up: the save workers get that long on a
    // loaded machine.
    template <std::invocable Condition> bool RunUntilWithin(Condition done, std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < deadline)
            if (!Frame())
                break;
        return done();
    }

    static Entity* Named(const char* name)
    {
        EntityHandle* handle = SceneManager::Instance().GetEntityFromLookup(name);
        return handle != nullptr ? handle->GetEntity() : nullptr;
    }

    TempFolder m_data;
    TempFolder m_home;
    ScopedEnv m_homeVariable{"HOME", m_home.Path()};
    ScopedEnv m_dataHome{"XDG_DATA_HOME", m_home.Path() + "/data"};
    platform::ScriptedInputBackend m_input;
    ScriptInputBridge m_scriptInput;
    Entity m_soundEntity;
    GlobalEntityTypeRegistry m_entityTypes;
    // Rebuilt by each Prepare.
    ScriptedGame m_game;
    bool m_started = false;
};
