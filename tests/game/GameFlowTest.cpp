#include "support/EngineTestFixture.h"

#include "characters/CharacterEntity.h"
#include "characters/cameras/CameraBehaviorEntity.h"
#include "core/DynamicEntityID.h"
#include "core/Memory.h"
#include "core/Thread.h"
#include "engine/database/AssetDatabase.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/EntityTypeRegistry.h"
#include "engine/events/Event.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventHandler.h"
#include "engine/events/EventSystem.h"
#include "engine/scene/SceneManager.h"
#include "game/GameAssetTypes.h"
#include "game/KTGame.h"
#include "gameplay/ProjectileManagerEntity.h"
#include "physics/PhysicsWorldManager.h"
#include "platform/os/Files.h"
#include "render/EffectList.h"
#include "render/ParticleEffect.h"
#include "script/ScriptManager.h"
#include "support/DatabaseWriter.h"
#include "support/GameDatabaseWriter.h"
#include "support/RegistryDocumentWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Logs the game's events by name, with the state they found.
class EventLog : public EventHandler {
public:
    EventLog(std::vector<std::string>& log, const char* name) : m_log(log), m_name(name) { }
    void Invoke(const EventPayload&) override
    {
        const KTGame* game = KTGame::Instance();
        m_log.push_back(m_name + " " + std::to_string(game != nullptr ? game->GetState() : -1));
    }
    bool Matches(const EventHandler* candidate) const override { return candidate == this; }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

// The engine with the real asset database, scene, scripts and physics, the game object, started
// in a data folder holding an engine database and the game database.
class GameFlowTest : public EngineTest {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/gameflow-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        platform::Files::SetRoot(m_folder.c_str());
        AssetDatabase::ResetForTests();
        SceneManager::ResetForTests();
        EventSystem::ResetForTests();
        EntityClassChannel::ForgetAllForTests();
        EntityTypeRegistry::Shutdown();
        EngineTest::SetUp();
        RegisterSubsystemAssetTypes();
        m_services.m_soundEntity = &m_soundEntity;
    }

    void TearDown() override
    {
        if (m_started)
            GetEngine().Shutdown();
        EngineTest::TearDown();
        AssetDatabase::ResetForTests();
        SceneManager::ResetForTests();
        EntityTypeRegistry::Shutdown();
        platform::Files::SetRoot(nullptr);
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    // The engine database names the game database; the game database is the default one unless
    // the test wrote its own.
    void WriteDatabases(const char* startLevel = GameDatabaseWriter::Sector1Name,
                        const char* startCheckpoint = GameDatabaseWriter::Sector1Checkpoint)
    {
        RegistryDocumentWriter registry;
        const RegistryDocumentWriter::NodeId startup = registry.AddKey(registry.RootKey(), "Startup");
        registry.AddString(startup, "Database", GameDatabaseWriter::DatabaseName);
        registry.AddBoolWord(startup, "IsGame", 1);
        DatabaseWriter engine;
        engine.AddRegistryAsset(engine.AddSector(), "Engine", registry);
        ASSERT_TRUE(engine.WriteDatabase(m_folder, "Engine"));
        DatabaseWriter game;
        GameDatabaseWriter::Add(game, startLevel, startCheckpoint);
        ASSERT_TRUE(game.WriteDatabase(m_folder, GameDatabaseWriter::DatabaseName));
    }

    void Start()
    {
        EngineServices table = m_services.MakeTable();
        table.m_game = &m_game;
        table.m_assets = &AssetDatabase::Instance();
        table.m_scene = &GetSceneManager();
        table.m_script = &ScriptManager::GetInstance();
        table.m_physics = GetPhysicsWorldManager();
        table.m_entityTypes = &m_entityTypes;
        GetEngine().SetServices(table);
        ASSERT_TRUE(GetEngine().Initialize());
        m_started = true;
        EventChannel* channel = m_game.GetChannel();
        ASSERT_NE(channel, nullptr);
        // Each logger runs before the game's own handler; the event owns it.
        for (const char* name : {"LoadLevel", "LevelLoaded", "SectorLoaded", "SectorUnloaded"})
            channel->FindEvent(name)->AddHandler(new EventLog(m_events, name));
    }

    // Frames until the state is reached (at most a few hundred, the loads run on a thread).
    bool RunUntil(int32_t state, int frames = 400)
    {
        for (int i = 0; i < frames && m_game.GetState() != state; ++i) {
            GetEngine().Frame();
            if (m_game.GetState() != state)
                Thread::Sleep(2);
        }
        return m_game.GetState() == state;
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
    std::vector<std::string> m_events;
};

TEST_F(GameFlowTest, TheDefaultGameDatabaseStartsSector1WithPlayer1AtItsCheckpoint)
{
    WriteDatabases();
    Start();
    EXPECT_EQ(m_game.GetState(), KTGame::StateLoadingDatabase);
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    EXPECT_STREQ(m_game.GetDatabaseName(), "Sector_1");
    EXPECT_STREQ(m_game.GetCheckpointName(), "Objective1_Spawn");
    EXPECT_STREQ(m_game.GetCurrentSector(), "Voidrunners");
    EXPECT_EQ(m_game.GetCurrentPage(), GameDatabaseWriter::Sector1Page);
    EXPECT_TRUE(m_game.AreGlobalVarsLoaded());

    Entity* player = Named(KTGame::PlayerName);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(m_game.GetLocalPlayerCharacter(), player);
    EXPECT_NE(Named(CameraBehaviorEntity::MainCameraName), nullptr);
    // The level's ids follow those of the objects that live for the whole run.
    EXPECT_EQ(m_game.GetHandle()->GetEntity(), &m_game);

    // The game database's arrival asks for the level; the level's arrival starts it.
    const std::vector<std::string> expected = {"LoadLevel 1", "SectorLoaded 2", "LevelLoaded 3", "SectorLoaded 4"};
    EXPECT_EQ(m_events, expected);
}

TEST_F(GameFlowTest, TheGameArenasFollowTheEngineArenaInTheReservedRange)
{
    WriteDatabases();
    Start();
    auto* reserved = static_cast<uint8_t*>(GetReservedAddressSpace());
    ASSERT_NE(reserved, nullptr);
    const MemoryArena& engine = GetEngine().GetEngineArena();
    EXPECT_EQ(engine.GetOverflowBase(), reserved);
    EXPECT_EQ(KTGame::GetGameArena().GetOverflowBase(), reserved + Engine::EngineArenaReservedSize);
    EXPECT_EQ(KTGame::GetGameArena().GetOverflowSize(), static_cast<int32_t>(KTGame::GameOverflowSize));
    EXPECT_EQ(KTGame::GetLevelArena().GetOverflowBase(),
              reserved + Engine::EngineArenaReservedSize + KTGame::GameOverflowSize);
    EXPECT_EQ(KTGame::GetGameArena().GetSize(), static_cast<int32_t>(KTGame::GameBlockSize));
    EXPECT_EQ(KTGame::GetLevelArena().GetSize(), static_cast<int32_t>(KTGame::LevelBlockSize));
    EXPECT_EQ(static_cast<uint8_t*>(KTGame::GetLevelArena().GetBuffer()),
              static_cast<uint8_t*>(KTGame::GetGameArena().GetBuffer()) + KTGame::GameBlockSize);
}

TEST_F(GameFlowTest, ARequestWhileRunningUnloadsAtOneEndOfFrameAndLoadsAtTheNext)
{
    WriteDatabases();
    Start();
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    ASSERT_NE(Named(KTGame::PlayerName), nullptr);
    EXPECT_GT(KTGame::GetLevelArena().GetUsed(), 0);
    m_events.clear();

    m_game.GetChannel()->SendEventEntityTwoStrings("LoadLevel", m_game.GetHandle(), "FrontEnd", "Checkpoint");
    EXPECT_EQ(m_game.GetState(), KTGame::StateLevelRequested);
    EXPECT_EQ(m_game.GetPendingPage(), GameDatabaseWriter::FrontEndPage);
    // A second request while one waits is dropped.
    m_game.GetChannel()->SendEventEntityTwoStrings("LoadLevel", m_game.GetHandle(), "Sector_1", "Objective1_Spawn");
    EXPECT_STREQ(m_game.GetPendingLevel(), "FrontEnd");

    GetEngine().Frame();
    EXPECT_EQ(m_game.GetState(), KTGame::StateLevelRequested) << "the first end of frame only unloads";
    EXPECT_FALSE(m_game.IsLevelLoaded());
    EXPECT_EQ(Named(KTGame::PlayerName), nullptr);
    EXPECT_EQ(Named(CameraBehaviorEntity::MainCameraName), nullptr);
    EXPECT_EQ(m_game.GetPlayerCount(), 0);
    EXPECT_EQ(KTGame::GetLevelArena().GetUsed(), 0);
    EXPECT_EQ(KTGame::GetLevelArena().GetOverflowUsed(), 0);
    EXPECT_FALSE(AssetDatabase::Instance().IsSectorLoaded("Voidrunners", GameDatabaseWriter::Sector1Page));

    GetEngine().Frame();
    EXPECT_EQ(m_game.GetState(), KTGame::StateLoadingLevel);
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    EXPECT_STREQ(m_game.GetDatabaseName(), "FrontEnd");
    EXPECT_STREQ(m_game.GetLastDatabaseName(), "Sector_1");
    // The fixed-camera checkpoint places no character.
    EXPECT_EQ(Named(KTGame::PlayerName), nullptr);
    EXPECT_EQ(m_game.GetLocalPlayerCharacter(), nullptr);
    auto* camera = dynamic_cast<CameraBehaviorEntity*>(Named(CameraBehaviorEntity::MainCameraName));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetCurrentBehavior(), static_cast<int32_t>(CameraType::Fixed));
    Matrix checkpoint;
    Named("Checkpoint")->GetWorldMatrix(checkpoint);
    const Vector at = camera->GetWorldMatrix().GetTranslation();
    EXPECT_NEAR(at.x, checkpoint.GetTranslation().x, 1e-4f);
    EXPECT_NEAR(at.z, checkpoint.GetTranslation().z, 1e-4f);
}

TEST_F(GameFlowTest, ReloadLevelRequestsTheCurrentLevelAgainAndKeepsTheSelection)
{
    WriteDatabases();
    Start();
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    m_game.GetChannel()->SendEventEntity("ReloadLevel", m_game.GetHandle());
    EXPECT_EQ(m_game.GetState(), KTGame::StateLevelRequested);
    EXPECT_STREQ(m_game.GetPendingSector(), "Voidrunners");
    EXPECT_STREQ(m_game.GetPendingLevel(), "Sector_1");
    EXPECT_STREQ(m_game.GetPendingCheckpoint(), "Objective1_Spawn");
    EXPECT_EQ(m_game.GetPendingPage(), GameDatabaseWriter::Sector1Page);
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    EXPECT_NE(Named(KTGame::PlayerName), nullptr);
    EXPECT_STREQ(m_game.GetDatabaseName(), "Sector_1");
}

// Requests the game cannot serve are ignored with one line on standard error, the state kept.
TEST_F(GameFlowTest, RefusedRequestsKeepTheStateAndSayWhy)
{
    WriteDatabases();
    Start();
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    const std::string longName(64, 'L');
    const struct
    {
        const char* level;
        const char* checkpoint;
        const char* line;
    } cases[] = {
        {"Sector_9", "Checkpoint", "no sector entity names the level \"Sector_9\""},
        {longName.c_str(), "Checkpoint", "level name"},
        {"FrontEnd", longName.c_str(), "checkpoint name"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        m_game.GetChannel()->SendEventEntityTwoStrings("LoadLevel", m_game.GetHandle(), c.level, c.checkpoint);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(m_game.GetState(), KTGame::StateRunning) << c.line;
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    testing::internal::CaptureStderr();
    m_game.GetChannel()->SendEventEntityString("LoadLevelSelection", m_game.GetHandle(), "Sector1StoryMission1");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(m_game.GetState(), KTGame::StateRunning);
    EXPECT_NE(err.find("no level selection"), std::string::npos) << err;
    EXPECT_STREQ(m_game.GetPendingLevel(), "Sector_1");
}

TEST_F(GameFlowTest, ALevelPageThatNeverArrivesLeavesTheGameWaiting)
{
    // The game database names a level whose page the database does not hold.
    RegistryDocumentWriter registry;
    const RegistryDocumentWriter::NodeId startup = registry.AddKey(registry.RootKey(), "Startup");
    registry.AddString(startup, "Database", "Broken");
    registry.AddString(startup, "Level", "Missing");
    DatabaseWriter engine;
    engine.AddRegistryAsset(engine.AddSector(), "Engine", registry);
    ASSERT_TRUE(engine.WriteDatabase(m_folder, "Engine"));
    DatabaseWriter game;
    SceneWriter scene;
    uint32_t serial = 1;
    GameDatabaseWriter::AddLevelSector(scene, serial, "Missing", "Broken", 5);
    scene.AddToDatabase(game, game.AddSector(), "Levels");
    ASSERT_TRUE(game.WriteDatabase(m_folder, "Broken"));
    testing::internal::CaptureStderr();
    Start();
    EXPECT_FALSE(RunUntil(KTGame::StateRunning, 20));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(m_game.GetState(), KTGame::StateLoadingLevel);
    EXPECT_NE(err.find("page 5 of Broken"), std::string::npos) << err;
}

TEST(GameFlowChannelTest, TheChannelDeclaresItsTwentyOneEventsInOrderUnderTheGameChannel)
{
    // The database holds a channel of the event system; it goes first.
    AssetDatabase::ResetForTests();
    EventSystem::ResetForTests();
    EntityClassChannel::ForgetAllForTests();
    const std::vector<std::string> expected = {"LoadDatabase",
                                               "LoadLevel",
                                               "LoadLevelSelection",
                                               "ReloadLevel",
                                               "LoadSector",
                                               "UnloadSector",
                                               "GenerateLevel",
                                               "GenerateLevelFromSelection",
                                               "UpdateMixGroupVolumes",
                                               "UpdateVideoSettings",
                                               "UpdateInputSensitivity",
                                               "UpdateControllerConfiguration",
                                               "UpdateMouseAndKeyboardConfiguration",
                                               "WarpPlayer",
                                               "CreateAvatar",
                                               "LevelLoaded",
                                               "SectorLoaded",
                                               "SectorUnloaded",
                                               "NPCEncounteredChange",
                                               "Pause",
                                               "ScreenResolutionChanged"};
    std::vector<std::string> names;
    for (int32_t i = 0; i < KTGame::EventCount; ++i)
        names.push_back(KTGame::GetEventName(i));
    EXPECT_EQ(names, expected);
    EXPECT_EQ(KTGame::GetEventName(KTGame::EventCount), nullptr);
    EventChannel* channel = KTGame::ChannelInstance()->GetChannel();
    ASSERT_NE(channel, nullptr);
    EXPECT_STREQ(channel->GetName(), "KTGameEntityChannel");
    EXPECT_STREQ(channel->GetParent()->GetName(), "GameEntityChannel");
    for (const std::string& name : expected)
        EXPECT_NE(channel->FindEvent(name.c_str()), nullptr) << name;
}

TEST(GameFlowMessageTest, TheFilterAdmitsGameMessagesAndTheTickDropsThem)
{
    KTGame game;
    EntityData data(game.GetEntityID());
    game.Initialize(data);
    auto message = [](uint16_t magic, uint32_t type) {
        std::vector<uint8_t> bytes(20, 0);
        bytes[0] = 0;
        bytes[1] = 0;
        bytes[2] = static_cast<uint8_t>(magic >> 8);
        bytes[3] = static_cast<uint8_t>(magic);
        bytes[4] = static_cast<uint8_t>(type >> 24);
        bytes[7] = static_cast<uint8_t>(type);
        return bytes;
    };
    for (uint32_t type = 0; type <= 20; ++type) {
        const bool accepted = type != 3 && type != 6 && type != 11 && type <= 18;
        const std::vector<uint8_t> bytes = message(0x9A35, type);
        EXPECT_EQ(game.FilterMessage(bytes.data(), static_cast<uint32_t>(bytes.size())), accepted) << type;
    }
    const std::vector<uint8_t> other = message(0x9A36, 12);
    EXPECT_FALSE(game.FilterMessage(other.data(), static_cast<uint32_t>(other.size())));
    EXPECT_EQ(game.GetQueuedMessageCount(), 16);
    game.Tick(0.0f);
    EXPECT_EQ(game.GetQueuedMessageCount(), 0);
    game.Uninitialize();
}

// Records the blocks of one event.
class BlockLog : public EventHandler {
public:
    void Invoke(const EventPayload& payload) override
    {
        const auto* bytes = static_cast<const uint8_t*>(payload.m_block);
        m_blocks.emplace_back(bytes, bytes + payload.m_size);
    }
    bool Matches(const EventHandler* candidate) const override { return candidate == this; }
    std::vector<std::vector<uint8_t>> m_blocks;
};

TEST_F(GameFlowTest, Player1sLightShotFromAttackWeaponsHitsTheHull)
{
    WriteDatabases();
    Start();
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    auto* weapons = dynamic_cast<ProjectileManagerEntity*>(Named(GameDatabaseWriter::AttackWeaponsName));
    Entity* player = Named(KTGame::PlayerName);
    Entity* hull = Named("Hull");
    ASSERT_NE(weapons, nullptr);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(hull, nullptr);
    auto* hits = new BlockLog();
    hull->GetChannel()->FindEvent("OnProjectileCollisionDetected")->AddHandler(hits);

    Matrix at;
    player->GetWorldMatrix(at);
    Matrix target;
    hull->GetWorldMatrix(target);
    const Vector from = at.GetTranslation();
    Matrix muzzle(Vector(0.0f, 1.0f, 0.0f, 0.0f), Vector::Subtract(target.GetTranslation(), from));
    muzzle.SetTranslationFromVector(from);
    EntityHandle* shooter = GetSceneManager().GetEntity(player->GetEntityID());
    ASSERT_TRUE(
        weapons->FireProjectile(GameDatabaseWriter::AttackLightShot, &muzzle, 1, shooter, nullptr, nullptr, 0.0f));
    const uint32_t token = weapons->GetPool(0)->m_order[0]->m_token;
    for (int i = 0; i < 30 && hits->m_blocks.empty(); ++i)
        GetEngine().Frame();
    ASSERT_EQ(hits->m_blocks.size(), 1u);
    uint32_t word = 0;
    std::memcpy(&word, hits->m_blocks[0].data() + 4, sizeof(word));
    EXPECT_EQ(word, token);
    bool hitEffect = false;
    for (const EffectNode* node = EffectList::Get().GetLiveHead(); node != nullptr; node = node->m_next)
        hitEffect = hitEffect || dynamic_cast<ParticleEffect*>(node->m_effect) != nullptr;
    EXPECT_TRUE(hitEffect);
}

} // namespace
