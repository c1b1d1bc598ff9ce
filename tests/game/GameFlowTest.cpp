/*
 * Plays the game's level flow end to end: tests write databases into a data folder, start the
 * engine and step frames until the game object reaches a state, then check what exists. Requests
 * go in through channel events, scripted input and direct calls, while installed services and
 * event handlers record what comes out. The logs show the state as a number: 1 loading the
 * database, 2 level requested, 3 loading the level, 4 running. Tests of the channel, the save
 * buffers and the network messages do without the fixture. Later tests cover weapons, the profile
 * file, object scripts and an enemy craft.
 */
#include "DefaultGameFixture.h"

#include "bindings/EngineModule.h"
#include "characters/CharacterEntity.h"
#include "characters/FlightCharacterEntity.h"
#include "characters/FlightCharacterPrototypeEntity.h"
#include "characters/TestCharacterPrototypeEntity.h"
#include "characters/cameras/CameraBehaviorEntity.h"
#include "core/DynamicEntityID.h"
#include "core/Memory.h"
#include "core/Registry.h"
#include "core/RegistryHandle.h"
#include "core/RegistryValue.h"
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
#include "engine/services/EngineContext.h"
#include "game/GameAssetTypes.h"
#include "game/GameServiceTable.h"
#include "game/KTGame.h"
#include "game/NetworkMessagePump.h"
#include "game/ProfileDataJob.h"
#include "game/ScriptInputBridge.h"
#include "gameplay/ProjectileManagerEntity.h"
#include "input/ControlActions.h"
#include "input/InputActionRegistry.h"
#include "input/InputManager.h"
#include "physics/PhysicsWorldManager.h"
#include "platform/input/ScriptedInputBackend.h"
#include "platform/os/Files.h"
#include "platform/store/StorePlatform.h"
#include "render/EffectList.h"
#include "render/ParticleEffect.h"
#include "script/ScriptGlobalsInput.h"
#include "script/ScriptManager.h"
#include "support/DatabaseWriter.h"
#include "support/DefaultSceneWriter.h"
#include "support/FlightCraftPhysics.h"
#include "support/GameDatabaseWriter.h"
#include "support/RegistryDocumentWriter.h"
#include "support/ScopedEnv.h"
#include "ui/UIManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Logs the game's events by name, with the state they found.
class EventLog : public EventHandler {
public:
    // The log is held by reference and has to outlive the handler, while the name is copied into a
    // string of its own.
    EventLog(std::vector<std::string>& log, const char* name) : m_log(log), m_name(name) { }
    void Invoke(const EventPayload&) override
    {
        // The state is read at the moment of the call, so a handler placed before the game's own
        // shows the state the event found. "LoadLevel 1" is a request that arrived in state 1, and
        // -1 stands for no game object.
        const KTGame* game = KTGame::Instance();
        m_log.push_back(m_name + " " + std::to_string(game != nullptr ? game->GetState() : -1));
    }
    // A handler matches by address, so two logs on the same event stay distinct.
    bool Matches(const EventHandler* candidate) const override { return candidate == this; }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

// Keeps the byte of each "Pause" (own handle, byte).
class PauseLog : public EventHandler {
public:
    explicit PauseLog(std::vector<int>& pauses) : m_pauses(pauses) { }
    void Invoke(const EventPayload& payload) override
    {
        // The handle fills the first four bytes, so the byte sits at offset 4 and a block has to
        // be at least 5 bytes long. Shorter blocks are ignored.
        if (payload.m_size >= 5)
            m_pauses.push_back(static_cast<const uint8_t*>(payload.m_block)[4]);
    }
    bool Matches(const EventHandler* candidate) const override { return candidate == this; }

private:
    std::vector<int>& m_pauses;
};

// Keeps the crash comment it is given.
class CommentStore : public platform::StorePlatform {
public:
    // The store answers that it is ready and that a user is logged on, and does nothing else
    // besides keeping the comment.
    bool Init() override { return true; }
    void RunCallbacks() override { }
    void Shutdown() override { }
    void SetWarningMessageHook(WarningMessageHook) override { }
    void SetOverlayNotificationPosition(int) override { }
    std::string GetUserDataFolder() const override { return ""; }
    bool IsLoggedOn() const override { return true; }
    uint64_t GetUserId() const override { return 1; }
    // The text is copied, so it can be read after the caller's buffer has gone.
    void SetMiniDumpComment(const char* comment) override { m_comment = comment; }
    bool WriteMiniDump(uint32_t, void*, uint32_t) override { return true; }
    const char* GetLastMiniDumpPath() const override { return "crash.txt"; }

    std::string m_comment;
};

// The engine with the real asset database, scene, scripts and physics, the game object, started
// in a data folder holding an engine database and the game database, one game pad on user 0
// besides the keyboard and the mouse.
class GameFlowTest : public DefaultGameTest {
protected:
    void SetUp() override
    {
        // The pad is put in before the base set-up, so whatever the base reads from the input
        // already includes it.
        m_input.controllers = {{true, 0, false}};
        m_input.gamepads[0] = {};
        DefaultGameTest::SetUp();
    }

    // This hides the base class's Start, which returns a bool. A failed ASSERT in here returns
    // from this helper alone: the failure is recorded, but the test body goes on.
    void Start()
    {
        ASSERT_TRUE(DefaultGameTest::Start());
        // The loggers go on after the base start, so events sent during it are not in m_events.
        // The first one the tests see is the request for the start level.
        EventChannel* channel = m_game.GetChannel();
        ASSERT_NE(channel, nullptr);
        // Each logger runs before the game's own handler; the event owns it.
        for (const char* name : {"LoadLevel", "LevelLoaded", "SectorLoaded", "SectorUnloaded"})
            channel->FindEvent(name)->AddHandler(new EventLog(m_events, name));
    }

    std::vector<std::string> m_events;
};

TEST_F(GameFlowTest, TheDefaultGameDatabaseStartsSector1WithPlayer1AtItsCheckpoint)
{
    // Empty options give the default start: Sector_1 at its checkpoint, with a player.
    WriteDatabases({});
    Start();
    // Start returns while the database is still loading. The rest of the way takes frames, which
    // RunUntil steps.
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
    // The numbers show when the state changes. The request is logged in 1 and has moved the game
    // to 2 before the database's own SectorLoaded goes out. In the same way the level page's
    // SectorLoaded is logged last and in state 4, so the level has already started when that event
    // is sent.
    EXPECT_EQ(m_events, expected);
}

TEST_F(GameFlowTest, StartingAtTheFrontEndGoesThroughTheFourStatesToItsFixedCamera)
{
    WriteDatabases({.startLevel = GameDatabaseWriter::FrontEndName, .startCheckpoint = "Checkpoint"});
    Start();
    EXPECT_EQ(m_game.GetState(), KTGame::StateLoadingDatabase);
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    EXPECT_STREQ(m_game.GetDatabaseName(), "FrontEnd");
    EXPECT_STREQ(m_game.GetCheckpointName(), "Checkpoint");
    EXPECT_EQ(m_game.GetCurrentPage(), GameDatabaseWriter::FrontEndPage);
    EXPECT_EQ(Named(KTGame::PlayerName), nullptr);
    auto* camera = dynamic_cast<CameraBehaviorEntity*>(Named(CameraBehaviorEntity::MainCameraName));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetCurrentBehavior(), static_cast<int32_t>(CameraType::Fixed));
    // The log is the same as for Sector_1: starting at the front end skips no step.
    const std::vector<std::string> expected = {"LoadLevel 1", "SectorLoaded 2", "LevelLoaded 3", "SectorLoaded 4"};
    EXPECT_EQ(m_events, expected);
}

TEST_F(GameFlowTest, TheGameArenasFollowTheEngineArenaInTheReservedRange)
{
    WriteDatabases({});
    Start();
    auto* reserved = static_cast<uint8_t*>(GetReservedAddressSpace());
    ASSERT_NE(reserved, nullptr);
    const MemoryArena& engine = GetEngine().GetEngineArena();
    EXPECT_EQ(engine.GetOverflowBase(), reserved);
    // The overflow ranges lie end to end in the reserved space: the engine's at offset 0, the
    // game's at EngineArenaReservedSize, the level's at that plus GameOverflowSize. Changing a
    // size moves the ranges behind it.
    EXPECT_EQ(KTGame::GetGameArena().GetOverflowBase(), reserved + Engine::EngineArenaReservedSize);
    EXPECT_EQ(KTGame::GetGameArena().GetOverflowSize(), static_cast<int32_t>(KTGame::GameOverflowSize));
    EXPECT_EQ(KTGame::GetLevelArena().GetOverflowBase(),
              reserved + Engine::EngineArenaReservedSize + KTGame::GameOverflowSize);
    EXPECT_EQ(KTGame::GetGameArena().GetSize(), static_cast<int32_t>(KTGame::GameBlockSize));
    EXPECT_EQ(KTGame::GetLevelArena().GetSize(), static_cast<int32_t>(KTGame::LevelBlockSize));
    // The main blocks are neighbours too: the level's begins GameBlockSize bytes after the start
    // of the game's, with no gap.
    EXPECT_EQ(static_cast<uint8_t*>(KTGame::GetLevelArena().GetBuffer()),
              static_cast<uint8_t*>(KTGame::GetGameArena().GetBuffer()) + KTGame::GameBlockSize);
}

TEST_F(GameFlowTest, ARequestWhileRunningUnloadsAtOneEndOfFrameAndLoadsAtTheNext)
{
    WriteDatabases({});
    Start();
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    ASSERT_NE(Named(KTGame::PlayerName), nullptr);
    EXPECT_GT(KTGame::GetLevelArena().GetUsed(), 0);
    m_events.clear();

    // The request is handled within the send. State and pending names are checked below before a
    // frame has run.
    m_game.GetChannel()->SendEventEntityTwoStrings("LoadLevel", m_game.GetHandle(), "FrontEnd", "Checkpoint");
    EXPECT_EQ(m_game.GetState(), KTGame::StateLevelRequested);
    EXPECT_EQ(m_game.GetPendingPage(), GameDatabaseWriter::FrontEndPage);
    // A second request while one waits is dropped.
    m_game.GetChannel()->SendEventEntityTwoStrings("LoadLevel", m_game.GetHandle(), "Sector_1", "Objective1_Spawn");
    EXPECT_STREQ(m_game.GetPendingLevel(), "FrontEnd");

    // The end of this frame takes the old level down completely: player, camera, player count,
    // level arena and sector page. The arena reads zero, overflow included, before the new level's
    // page is loaded into it.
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
    // The page streams on its own thread and may already have arrived within this frame.
    EXPECT_GE(m_game.GetState(), KTGame::StateLoadingLevel) << "the second end of frame starts the load";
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
    // The fixed camera stands where the checkpoint stands. The comparison covers x and z and
    // leaves the height out.
    const Vector at = camera->GetWorldMatrix().GetTranslation();
    EXPECT_NEAR(at.x, checkpoint.GetTranslation().x, 1e-4f);
    EXPECT_NEAR(at.z, checkpoint.GetTranslation().z, 1e-4f);
}

// The campaign's one entry: "Mission" plays Sector_1 from its checkpoint.
class OneSelection : public GameFlowServices {
public:
    bool FindLevelSelection(const char* name, char* level, char* checkpoint, int32_t& difficulty) override
    {
        // A name other than "Mission" is answered with false, and the outputs stay untouched.
        if (std::string(name) != "Mission")
            return false;
        // Both output buffers are written with a limit of KTGame::NameSize bytes, so a longer name
        // would be cut and still be terminated.
        std::snprintf(level, KTGame::NameSize, "%s", GameDatabaseWriter::Sector1Name);
        std::snprintf(checkpoint, KTGame::NameSize, "%s", GameDatabaseWriter::Sector1Checkpoint);
        difficulty = -1;
        return true;
    }
};

TEST_F(GameFlowTest, ReloadLevelRequestsTheCurrentLevelAgainAndKeepsTheSelection)
{
    // The service is static because the table keeps a pointer to it, and the fixture's tear-down,
    // which unloads the level, runs after the test body's locals are gone.
    static OneSelection selections;
    InstallService(&GameServiceTable::m_flow, &selections);
    WriteDatabases({});
    Start();
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    m_game.GetChannel()->SendEventEntityString("LoadLevelSelection", m_game.GetHandle(), "Mission");
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    EXPECT_STREQ(m_game.GetMissionName(), "Mission");
    EXPECT_STREQ(m_game.GetLastMissionName(), "");
    // The reload fills the pending names from the current level and copies the mission name into
    // the last one while keeping it as the current one. Both therefore read "Mission" before a
    // frame has run.
    m_game.GetChannel()->SendEventEntity("ReloadLevel", m_game.GetHandle());
    EXPECT_STREQ(m_game.GetMissionName(), "Mission");
    EXPECT_STREQ(m_game.GetLastMissionName(), "Mission");
    EXPECT_EQ(m_game.GetState(), KTGame::StateLevelRequested);
    EXPECT_STREQ(m_game.GetPendingSector(), "Voidrunners");
    EXPECT_STREQ(m_game.GetPendingLevel(), "Sector_1");
    EXPECT_STREQ(m_game.GetPendingCheckpoint(), "Objective1_Spawn");
    EXPECT_EQ(m_game.GetPendingPage(), GameDatabaseWriter::Sector1Page);
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    EXPECT_NE(Named(KTGame::PlayerName), nullptr);
    EXPECT_STREQ(m_game.GetDatabaseName(), "Sector_1");
    EXPECT_STREQ(m_game.GetMissionName(), "Mission");
}

// Logs the level flow's calls into the event log, each with what the scene holds then: the
// main camera, "Player1", and whether "GlobalVars" ran.
class FlowLog : public GameFlowServices {
public:
    void BuildCampaignTable() override { Note("BuildCampaignTable"); }
    void ApplyDifficulty(int32_t difficulty) override { Note("ApplyDifficulty " + std::to_string(difficulty)); }
    void ApplyMixGroupVolumes() override { Note("ApplyMixGroupVolumes"); }
    void CancelSaveOperation() override { Note("CancelSaveOperation"); }
    void StopAllSounds() override { Note("StopAllSounds"); }
    void StopUIScript() override { Note("StopUIScript"); }

private:
    // The suffixes come in a fixed order, and each is added only if its condition holds during the
    // call. "ApplyDifficulty 2 camera vars" thus means that the camera exists, the global scripts
    // have run and there is no player yet.
    void Note(const std::string& call)
    {
        SceneManager& scene = SceneManager::Instance();
        const KTGame* game = KTGame::Instance();
        m_log->push_back(call + (scene.GetEntityFromLookup(CameraBehaviorEntity::MainCameraName) ? " camera" : "") +
                         (scene.GetEntityFromLookup(KTGame::PlayerName) ? " player" : "") +
                         (game != nullptr && game->AreGlobalVarsLoaded() ? " vars" : ""));
    }

public:
    // Note uses this pointer without a check, so it has to be set before the service is installed.
    // It points to the fixture's m_events, which still exists while the tear-down unloads the
    // level.
    std::vector<std::string>* m_log = nullptr;
};

TEST_F(GameFlowTest, LevelStartAndUnloadRunTheirStepsInOrder)
{
    static FlowLog flow;
    flow.m_log = &m_events;
    InstallService(&GameServiceTable::m_flow, &flow);
    WriteDatabases({});
    Start();
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    // The camera before the campaign, the global scripts and the player before the volumes,
    // which the restored profile settings apply and the level start once more.
    const std::string volumes = "ApplyMixGroupVolumes camera player vars";
    std::vector<std::string> expected = {"LoadLevel 1",   "SectorLoaded 2", "BuildCampaignTable camera",
                                         volumes,         volumes,          "LevelLoaded 3",
                                         "SectorLoaded 4"};
    EXPECT_EQ(m_events, expected);

    // A level asked for with a difficulty: the unload, then a start that applies it once the
    // level's scripts ran and before the player exists.
    m_events.clear();
    m_game.OnGenerateLevel(m_game.GetHandle(), "Sector_1", "Objective1_Spawn", 2);
    // One frame is enough for the unload, and the load has not begun at its end. Clearing the log
    // afterwards keeps the two halves apart.
    GetEngine().Frame();
    // The three stopping calls come while camera, player and global scripts are still there, and
    // SectorUnloaded follows them. Its state is 2, since the game still counts as having a level
    // requested.
    expected = {"CancelSaveOperation camera player vars", "StopAllSounds camera player vars",
                "StopUIScript camera player vars", "SectorUnloaded 2"};
    EXPECT_EQ(m_events, expected);
    m_events.clear();
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    expected = {"BuildCampaignTable camera",
                "ApplyDifficulty 2 camera vars",
                volumes,
                volumes,
                "LevelLoaded 3",
                "SectorLoaded 4"};
    EXPECT_EQ(m_events, expected);
}

// The heading of a look row about the world up: 0 along +z, growing toward +x.
float Heading(const Vector& look)
{
    // The arguments are x and z, not the usual y and x: a look of (0,0,1) gives 0, (1,0,0) gives
    // pi/2 and (-1,0,0) gives -pi/2. The result jumps between pi and -pi, so callers have to wrap
    // a difference of two headings.
    return std::atan2(look.x, look.z);
}

TEST_F(GameFlowTest, TheDefaultBindingsFlyPlayer1BehindTheFlightCamera)
{
    WriteDatabases({});
    Start();
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    auto* craft = dynamic_cast<FlightCharacterEntity*>(Named(KTGame::PlayerName));
    ASSERT_NE(craft, nullptr);
    auto* camera = dynamic_cast<CameraBehaviorEntity*>(Named(CameraBehaviorEntity::MainCameraName));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetCurrentBehavior(), static_cast<int32_t>(CameraType::Flight));
    EXPECT_EQ(camera->GetTargetEntity(), SceneManager::Instance().GetEntityFromLookup(KTGame::PlayerName));

    namespace K = platform::KeyCode;
    namespace B = platform::GamepadButton;
    const struct
    {
        const char* name;
        // A plain function pointer takes lambdas without captures, so the input backend is passed
        // in as an argument.
        void (*hold)(platform::ScriptedInputBackend&);
        float turn; // +1 right, -1 left
        float roll; // the input's roll sign
        bool thrust;
    } cases[] = {
        {"keys right and space",
         [](platform::ScriptedInputBackend& in) {
             in.SetKey(K::Right, true);
             in.SetKey(K::Space, true);
         },
         1.0f, 0.0f, true},
        {"key left", [](platform::ScriptedInputBackend& in) { in.SetKey(K::Left, true); }, -1.0f, 0.0f, false},
        {"mouse to the right", [](platform::ScriptedInputBackend& in) { in.mouse.x = 40; }, 1.0f, 0.0f, false},
        {"pad right shoulder, A and the left stick to the left",
         [](platform::ScriptedInputBackend& in) {
             in.gamepads[0].state.buttons = B::RightShoulder | B::A;
             in.gamepads[0].state.thumbLX = -32767;
         },
         1.0f, 1.0f, true},
    };
    Matrix world;
    for (const auto& c : cases) {
        // Everything let go, the craft coasts first.
        std::fill(std::begin(m_input.keys), std::end(m_input.keys), uint8_t{0});
        // The pad's state is cleared along with the keys, as a stick or button left from an
        // earlier case would steer this one.
        m_input.gamepads[0].state = {};
        for (int i = 0; i < 10; ++i)
            GetEngine().Frame();
        // Heading and speed are taken after the coasting frames, so the checks measure what this
        // case's input adds.
        const float heading = Heading(craft->GetWorldMatrix(world).GetLook());
        const float speed = craft->GetForwardSpeed();
        for (int i = 0; i < 20; ++i) {
            // The input is set again before every frame, so it is there for all 20 even if a poll
            // uses some of it up, as it may with mouse movement.
            c.hold(m_input);
            GetEngine().Frame();
        }
        // An angle of exactly zero counts as a left turn here, so the check for -1 says less than
        // the one for +1. The measured heading below settles the direction.
        EXPECT_EQ(craft->GetInputAngles().y > 0.0f ? 1.0f : -1.0f, c.turn) << c.name;
        // This asks only whether the roll is positive. A negative roll would read 0, just like
        // none.
        EXPECT_EQ(craft->GetInputAngles().z > 0.0f ? 1.0f : 0.0f, c.roll) << c.name;
        float turned = Heading(craft->GetWorldMatrix(world).GetLook()) - heading;
        // The wrap keeps a turn across the jump small: from 3.1 to -3.1 the plain difference is
        // -6.2, and the remainder by 2 pi makes it about 0.08.
        turned = std::remainder(turned, 2.0f * static_cast<float>(M_PI));
        // Multiplying by the expected sign lets one limit serve both directions: a left turn of
        // -0.3 times -1 gives 0.3, which passes.
        EXPECT_GT(turned * c.turn, 0.05f) << c.name;
        if (c.thrust) {
            EXPECT_FLOAT_EQ(craft->GetInputMovement().z, 1.0f) << c.name;
            EXPECT_GT(craft->GetForwardSpeed(), speed + 1.0f) << c.name;
        } else {
            EXPECT_EQ(craft->GetInputMovement().z, 0.0f) << c.name;
        }
    }
    // The chase camera stays behind the craft, looking along its way.
    craft->GetWorldMatrix(world);
    const Vector toCraft = Vector::Subtract(world.GetTranslation(), camera->GetCameraPosition());
    // A positive product puts the craft ahead of the camera along the craft's own look, so the
    // camera is behind it. Distance and height are not checked.
    EXPECT_GT(Vector::Dot(toCraft, world.GetLook()), 0.0f);
}

// The Options menu's "InvertYAxis" swaps the nose's up and down for the keys, the mouse and the
// pad alike, and nothing else.
TEST_F(GameFlowTest, InvertYAxisSwapsPlayer1sPitch)
{
    WriteDatabases({});
    Start();
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    auto* craft = dynamic_cast<FlightCharacterEntity*>(Named(KTGame::PlayerName));
    ASSERT_NE(craft, nullptr);
    // The option is changed through its registry value while the level runs. The following frames
    // have to pick it up without a reload.
    RegistryValue* invert = GetRegistry().FindValue("Shared_Game_Data\\Options", "InvertYAxis");
    ASSERT_NE(invert, nullptr);
    namespace K = platform::KeyCode;
    const struct
    {
        const char* name;
        void (*hold)(platform::ScriptedInputBackend&);
    } cases[] = {
        {"key up", [](platform::ScriptedInputBackend& in) { in.SetKey(K::Up, true); }},
        {"mouse down", [](platform::ScriptedInputBackend& in) { in.mouse.y = 40; }},
        {"pad's left stick up", [](platform::ScriptedInputBackend& in) { in.gamepads[0].state.thumbLY = 32767; }},
    };
    for (const auto& c : cases) {
        // The same input is flown twice, and the bool serves as the index: 0 holds the normal
        // pitch, 1 the inverted one.
        float pitch[2] = {};
        for (bool inverted : {false, true}) {
            invert->SetBool(inverted);
            std::fill(std::begin(m_input.keys), std::end(m_input.keys), uint8_t{0});
            m_input.gamepads[0].state = {};
            for (int i = 0; i < 5; ++i)
                GetEngine().Frame();
            for (int i = 0; i < 5; ++i) {
                c.hold(m_input);
                GetEngine().Frame();
            }
            pitch[inverted] = craft->GetInputAngles().x;
            // The reset at the top of the loop covers the keys and the pad but not the mouse, so
            // its offset is taken back here before the next run.
            m_input.mouse.y = 0;
        }
        // The first pitch has to differ from zero. Otherwise an input that did nothing would pass
        // the check below, as 0 equals -0.
        EXPECT_NE(pitch[0], 0.0f) << c.name;
        EXPECT_FLOAT_EQ(pitch[1], -pitch[0]) << c.name;
    }
    invert->SetBool(false);
}

TEST_F(GameFlowTest, ThePrimaryUsersPadPausesTheGameWhenLostAndResumesItWhenBack)
{
    WriteDatabases({});
    Start();
    std::vector<int> pauses;
    m_game.GetChannel()->FindEvent("Pause")->AddHandler(new PauseLog(pauses));
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    // The pad's first poll reported it attached.
    pauses.clear();
    // Two rounds of unplugging and plugging in leave one pair of entries: 1 for the loss and 0 for
    // the return, both from the round with user 0 as primary.
    for (int32_t primary : {0, 1}) {
        // Only the pad of the primary user counts; user 1 has none here.
        m_game.SetInputPrimaryUserIndex(primary);
        m_input.gamepads[0].connected = false;
        // The loss needs a frame of its own. If the pad came back before the next poll, the game
        // would see no change at all.
        GetEngine().Frame();
        m_input.gamepads[0].connected = true;
        GetEngine().Frame();
    }
    EXPECT_EQ(pauses, (std::vector<int>{1, 0}));
}

// A collection that counts the station as collected.
class StationCollected : public GameFlowServices {
public:
    void GatherCollectedNodes(EntityIDArray& hidden, EntityIDArray& reactivated) override
    {
        // Both ids are added on every call, also on calls made before the test has filled them in,
        // when they are still as constructed. The test sets them once the level runs.
        hidden.Add(m_station);
        reactivated.Add(m_checkpoint);
    }
    EntityID m_station;
    EntityID m_checkpoint;
};

TEST_F(GameFlowTest, ActivationForcesOnEveryEntityButACollectedNode)
{
    static StationCollected collections;
    InstallService(&GameServiceTable::m_flow, &collections);
    WriteDatabases({});
    Start();
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    Entity* station = Named("Station");
    Entity* checkpoint = Named(GameDatabaseWriter::Sector1Checkpoint);
    ASSERT_NE(station, nullptr);
    ASSERT_NE(checkpoint, nullptr);
    collections.m_station = station->GetEntityID();
    collections.m_checkpoint = checkpoint->GetEntityID();
    std::vector<std::string> forced;
    for (Entity* entity : {station, checkpoint}) {
        EventChannel* channel = entity->GetChannel();
        ASSERT_NE(channel, nullptr);
        // The handler logs under the entity's name, so one list shows which of the two received
        // the event and in which order.
        channel->FindEvent("ForceActivate")->AddHandler(new EventLog(forced, entity->GetName()));
    }
    // Both events have to end in the same result: one ForceActivate, at the checkpoint, logged in
    // state 4. The station is in the hidden list and gets none.
    for (const char* event : {"Activate", "RequestActivate"}) {
        forced.clear();
        for (Entity* entity : {station, checkpoint})
            entity->GetChannel()->SendEventEntity(event,
                                                  SceneManager::Instance().GetEntityFromLookup(entity->GetName()));
        EXPECT_EQ(forced, std::vector<std::string>{"Objective1_Spawn 4"}) << event;
    }
}

TEST_F(GameFlowTest, ACrashWhileRunningNamesTheLevelAndItsCheckpoint)
{
    WriteDatabases({});
    CommentStore store;
    ApplicationPlatform layers;
    layers.m_store = &store;
    SetApplicationPlatform(layers);
    Start();
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    // What the filter prints is captured and dropped. The test judges its return value and the
    // comment handed to the store.
    testing::internal::CaptureStderr();
    // The filter is called as a plain function, so no real crash happens and the test goes on
    // afterwards.
    EXPECT_EQ(CrashFilter(11, nullptr), 1);
    testing::internal::GetCapturedStderr();
    // The comma here and the newline below belong to the match, so a longer name that merely
    // begins the same way would not pass.
    EXPECT_NE(store.m_comment.find("Database = Sector_1,"), std::string::npos) << store.m_comment;
    EXPECT_NE(store.m_comment.find("Checkpoint = Objective1_Spawn\n"), std::string::npos) << store.m_comment;
    // The level unload of the tear-down asks the store for the user: not this one, gone by then.
    SetApplicationPlatform(ApplicationPlatform());
}

// A database of two levels: "Codes" with a checkpoint of each character code, and "Scenario"
// with a flight checkpoint beside an entity named "VR Scenario Manager".
TEST_F(GameFlowTest, TheCheckpointsCodeChoosesTheCameraOrTheCharacterType)
{
    WriteEngineDatabase("Checkpoints");
    RegistryDocumentWriter registry;
    // These two values decide the level and checkpoint of the start, which is the first entry of
    // the case table below.
    const RegistryDocumentWriter::NodeId startup = registry.AddKey(registry.RootKey(), "Startup");
    registry.AddString(startup, "Level", "Codes");
    registry.AddString(startup, "Checkpoint", "Fix");
    DatabaseWriter game;
    // The table of levels goes into the first sector. The loop below then adds a sector for page 1
    // and one for page 2, the page numbers the table gives to "Codes" and "Scenario".
    const int32_t levels = game.AddSector();
    game.AddRegistryAsset(levels, "Checkpoints", registry);
    SceneWriter levelScene;
    uint32_t serial = 1;
    GameDatabaseWriter::AddLevelSector(levelScene, serial, "Codes", "Checkpoints", 1);
    GameDatabaseWriter::AddLevelSector(levelScene, serial, "Scenario", "Checkpoints", 2);
    levelScene.AddToDatabase(game, levels, "Levels");
    const std::vector<float> at = DefaultSceneWriter::LookingAlong({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    for (uint16_t page = 1; page <= 2; ++page) {
        const int32_t sector = game.AddSector();
        DefaultSceneWriter::AddBoxModel(game, sector, "FCP_Model", 2.0f);
        game.AddAsset(sector, 10, 2, "FCP_Proxy", FlightCraftPhysicsAsset(2.0f));
        SceneWriter scene;
        if (page == 1) {
            GameDatabaseWriter::AddCheckpoint(scene, serial, page, "Fix", "FixedCamera", at);
            GameDatabaseWriter::AddCheckpoint(scene, serial, page, "Tcp", "TestCharacterPrototype", at);
            GameDatabaseWriter::AddCheckpoint(scene, serial, page, "Fcp", "FlightCharacterPrototype", at);
        } else {
            // This checkpoint has the same code as "Fcp" on page 1. The entity added next makes
            // the difference: with it on the page, the cases expect no player and the Fly camera.
            GameDatabaseWriter::AddCheckpoint(scene, serial, page, "ScenarioFcp", "FlightCharacterPrototype", at);
            GameDatabaseWriter::AddCheckpoint(scene, serial, page, "VR Scenario Manager", "FixedCamera", at);
        }
        scene.AddToDatabase(game, sector, page == 1 ? "CodesScene" : "ScenarioScene");
    }
    ASSERT_TRUE(game.WriteDatabase(m_data.Path(), "Checkpoints"));
    Start();

    enum class Placed { None, Test, Flight };
    const struct
    {
        const char* level;
        const char* checkpoint;
        Placed player;
        int32_t camera; // -1: the character's own choice
    } cases[] = {
        {"Codes", "Fix", Placed::None, static_cast<int32_t>(CameraType::Fixed)},
        {"Codes", "Tcp", Placed::Test, -1},
        {"Codes", "Fcp", Placed::Flight, static_cast<int32_t>(CameraType::Flight)},
        {"Scenario", "ScenarioFcp", Placed::None, static_cast<int32_t>(CameraType::Fly)},
    };
    for (const auto& c : cases) {
        // The first case sends nothing, as the game is still on its way to "Codes" and "Fix" from
        // the Startup values. The later cases start from a running level and have to ask for
        // theirs.
        if (m_game.GetState() == KTGame::StateRunning)
            m_game.GetChannel()->SendEventEntityTwoStrings("LoadLevel", m_game.GetHandle(), c.level, c.checkpoint);
        // The wait does not stop at the old level, because the request leaves the running state
        // during the send. The checkpoint name checked next confirms that the new level is the one
        // that runs.
        ASSERT_TRUE(RunUntil(KTGame::StateRunning)) << c.checkpoint;
        ASSERT_STREQ(m_game.GetCheckpointName(), c.checkpoint);
        Entity* player = Named(KTGame::PlayerName);
        switch (c.player) {
        case Placed::None:
            EXPECT_EQ(player, nullptr) << c.checkpoint;
            break;
        case Placed::Test:
            EXPECT_NE(dynamic_cast<TestCharacterPrototypeEntity*>(player), nullptr) << c.checkpoint;
            break;
        case Placed::Flight:
            EXPECT_NE(dynamic_cast<FlightCharacterPrototypeEntity*>(player), nullptr) << c.checkpoint;
            break;
        }
        // The game's own handle on the local player has to agree with the scene in every case,
        // including null where no character was placed.
        EXPECT_EQ(m_game.GetLocalPlayerCharacter(), player) << c.checkpoint;
        auto* camera = dynamic_cast<CameraBehaviorEntity*>(Named(CameraBehaviorEntity::MainCameraName));
        ASSERT_NE(camera, nullptr);
        if (c.camera >= 0) {
            EXPECT_EQ(camera->GetCurrentBehavior(), c.camera) << c.checkpoint;
        }
    }
}

// Another page arriving while the level's page loads only brings its entities; the level
// still starts on its own page.
TEST_F(GameFlowTest, AnotherPagesArrivalWhileTheLevelLoadsOnlyCreatesItsEntities)
{
    WriteDatabases({});
    Start();
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    m_game.GetChannel()->SendEventEntityTwoStrings("LoadLevel", m_game.GetHandle(), "FrontEnd", "Checkpoint");
    // The first frame unloads Sector_1 and the second starts loading the front end, so the page is
    // under way when the check below looks.
    GetEngine().Frame();
    GetEngine().Frame();
    // On a busy machine the stream thread can serve the level's page within these frames;
    // then no other page can arrive while it loads.
    if (m_game.GetState() != KTGame::StateLoadingLevel)
        GTEST_SKIP() << "the level's page arrived within two frames";
    // The old level's checkpoint has to be gone first. Otherwise finding it later would not prove
    // that the extra page created it.
    ASSERT_EQ(Named(GameDatabaseWriter::Sector1Checkpoint), nullptr);
    m_events.clear();

    // The Sector_1 page, loaded at once, reports before the FrontEnd page the game waits for.
    ASSERT_TRUE(AssetDatabase::Instance().LoadSectorPage("Voidrunners", GameDatabaseWriter::Sector1Page,
                                                         &KTGame::GetLevelArena(), true));
    EXPECT_EQ(m_game.GetState(), KTGame::StateLoadingLevel);
    EXPECT_NE(Named(GameDatabaseWriter::Sector1Checkpoint), nullptr) << "the page's entities exist";
    EXPECT_EQ(Named(KTGame::PlayerName), nullptr);
    EXPECT_EQ(Named(CameraBehaviorEntity::MainCameraName), nullptr) << "no level started";

    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    EXPECT_STREQ(m_game.GetDatabaseName(), "FrontEnd");
    EXPECT_EQ(m_game.GetCurrentPage(), GameDatabaseWriter::FrontEndPage);
    const std::vector<std::string> expected = {"SectorLoaded 3", "LevelLoaded 3", "SectorLoaded 4"};
    // The first SectorLoaded, in state 3, is the extra page's and does not change the state.
    // LevelLoaded and the last SectorLoaded belong to the front end. The request itself was
    // cleared from the log above.
    EXPECT_EQ(m_events, expected);
}

// Requests the game cannot serve are ignored with one line on standard error, the state kept.
TEST_F(GameFlowTest, RefusedRequestsKeepTheStateAndSayWhy)
{
    WriteDatabases({});
    Start();
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    // 64 characters are too many for a level name and for a checkpoint name. The string has to
    // outlive the table below, which keeps plain pointers into it.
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
        // The capture surrounds a single send, so the line counted below can only come from this
        // request.
        testing::internal::CaptureStderr();
        m_game.GetChannel()->SendEventEntityTwoStrings("LoadLevel", m_game.GetHandle(), c.level, c.checkpoint);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(m_game.GetState(), KTGame::StateRunning) << c.line;
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        // One newline means one line: a request is refused once and does not trip a second message
        // further on.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    testing::internal::CaptureStderr();
    m_game.GetChannel()->SendEventEntityString("LoadLevelSelection", m_game.GetHandle(), "Sector11StoryMission11");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(m_game.GetState(), KTGame::StateRunning);
    EXPECT_NE(err.find("no level selection"), std::string::npos) << err;
    // The pending level is still the one from the last accepted request, so a refused name has not
    // been stored there.
    EXPECT_STREQ(m_game.GetPendingLevel(), "Sector_1");
}

// A game database whose table of levels did not load says so once, in that asset's line: the
// start's request for its first level, which no sector entity names now, adds no line of its own.
TEST_F(GameFlowTest, ALevelTableThatDidNotLoadIsSaidOnlyByItsAsset)
{
    // The engine database is written before the cut is set, because the cut counts from the assets
    // added so far. With n assets added, the next one has index n, and the second, the table of
    // levels, has n + 1.
    WriteEngineDatabase();
    // The table of levels is the game database's second asset, after its Registry.
    DatabaseWriter::SetCutAsset(DatabaseWriter::GetAssetsAdded() + 1);
    DatabaseWriter game;
    GameDatabaseWriter::Add(game, GameDatabaseWriter::FrontEndName, "Checkpoint");
    // The cut is a static setting of the writer and would reach into databases written later, so
    // it is switched off at once.
    DatabaseWriter::SetCutAsset(-1);
    ASSERT_EQ(DatabaseWriter::GetCutAssetName(), "Levels");
    ASSERT_TRUE(game.WriteDatabase(m_data.Path(), GameDatabaseWriter::DatabaseName));

    testing::internal::CaptureStderr();
    Start();
    const bool asked = RunUntil([this] { return !m_events.empty(); });
    // The condition is never true, so this runs to its limit. It gives a second message the time
    // to appear before the lines are counted.
    RunUntil([] { return false; }, 5);
    // The capture ends before the ASSERT below, which returns early on failure and would leave
    // standard error redirected.
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(asked);
    EXPECT_EQ(m_events.front(), "LoadLevel 1");
    // The request was logged but not accepted: otherwise the state would be waiting for the level
    // to load.
    EXPECT_NE(m_game.GetState(), KTGame::StateLevelRequested);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("(Scene, key"), std::string::npos) << err;
    EXPECT_NE(err.find("not loaded: it has no data"), std::string::npos) << err;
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
    ASSERT_TRUE(engine.WriteDatabase(m_data.Path(), "Engine"));
    DatabaseWriter game;
    SceneWriter scene;
    uint32_t serial = 1;
    // The table names page 5, but the game database gets just the one sector that holds this
    // table.
    GameDatabaseWriter::AddLevelSector(scene, serial, "Missing", "Broken", 5);
    scene.AddToDatabase(game, game.AddSector(), "Levels");
    ASSERT_TRUE(game.WriteDatabase(m_data.Path(), "Broken"));
    testing::internal::CaptureStderr();
    Start();
    // The wait is bounded, since the running state is not expected to come.
    EXPECT_FALSE(RunUntil(KTGame::StateRunning, 20));
    const std::string err = testing::internal::GetCapturedStderr();
    // The game stays in the loading state. It neither falls back to another level nor counts the
    // level as loaded, and standard error names the page and its database.
    EXPECT_EQ(m_game.GetState(), KTGame::StateLoadingLevel);
    EXPECT_NE(err.find("page 5 of Broken"), std::string::npos) << err;
}

TEST(GameFlowChannelTest, TheChannelDeclaresItsTwentyOneEventsInOrderUnderTheGameChannel)
{
    // The database holds a channel of the event system; it goes first.
    AssetDatabase::ResetForTests();
    EventSystem::ResetForTests();
    EntityClassChannel::ForgetAllForTests();
    // The order is the channel's own, written out here rather than read from the game.
    std::istringstream order("LoadDatabase LoadLevel LoadLevelSelection ReloadLevel LoadSector UnloadSector "
                             "GenerateLevel GenerateLevelFromSelection UpdateMixGroupVolumes UpdateVideoSettings "
                             "UpdateInputSensitivity UpdateControllerConfiguration "
                             "UpdateMouseAndKeyboardConfiguration WarpPlayer CreateAvatar LevelLoaded SectorLoaded "
                             "SectorUnloaded NPCEncounteredChange Pause ScreenResolutionChanged");
    // The iterator splits the text at white space, and a default-constructed one marks its end.
    const std::vector<std::string> expected{std::istream_iterator<std::string>(order),
                                            std::istream_iterator<std::string>()};
    // This guards the list above: a name lost or run together there shows up here and not as a
    // puzzling mismatch below.
    ASSERT_EQ(expected.size(), 21u);
    std::vector<std::string> names;
    for (int32_t i = 0; i < KTGame::EventCount; ++i)
        names.push_back(KTGame::GetEventName(i));
    EXPECT_EQ(names, expected);
    // The index just past the last event gives null, which marks the end for a caller walking the
    // names.
    EXPECT_EQ(KTGame::GetEventName(KTGame::EventCount), nullptr);
    EventChannel* channel = KTGame::ChannelInstance()->GetChannel();
    ASSERT_NE(channel, nullptr);
    EXPECT_STREQ(channel->GetName(), "KTGameEntityChannel");
    EXPECT_STREQ(channel->GetParent()->GetName(), "GameEntityChannel");
    for (const std::string& name : expected)
        EXPECT_NE(channel->FindEvent(name.c_str()), nullptr) << name;
}

// Keeps the save buffers it is given, writing to each its whole size.
class BufferSlots : public GameFlowServices {
public:
    void RegisterSaveBuffers(uint8_t* const* headers, int32_t headerCount, uint8_t* body, uint8_t* options) override
    {
        // Each call replaces what was kept, so the members show the latest registration. The game
        // calls again with null pointers to take its buffers back, hence the null checks before
        // the writes.
        m_headers.assign(headers, headers + headerCount);
        m_body = body;
        m_options = options;
        // Filling a buffer to its full size makes one that is shorter than its constant overrun,
        // which a memory checker can report.
        for (uint8_t* header : m_headers)
            if (header != nullptr)
                std::memset(header, 1, KTGame::SaveHeaderSize);
        if (body != nullptr)
            std::memset(body, 2, KTGame::SaveBodySize);
        if (options != nullptr)
            std::memset(options, 3, KTGame::OptionsSize);
    }
    std::vector<uint8_t*> m_headers;
    uint8_t* m_body = nullptr;
    uint8_t* m_options = nullptr;
};

TEST(GameFlowBufferTest, TheSaveBuffersGoToTheSlotsAndAreTakenBackBeforeTheyAreFreed)
{
    BufferSlots slots;
    InstallService(&GameServiceTable::m_flow, &slots);
    {
        // The block ends the game's life before the last checks, so the pointers have to be taken
        // back by then.
        KTGame game;
        EntityData data(game.GetEntityID());
        game.Initialize(data);
        ASSERT_EQ(slots.m_headers.size(), 5u);
        std::vector<uint8_t*> distinct = slots.m_headers;
        distinct.push_back(slots.m_body);
        distinct.push_back(slots.m_options);
        std::sort(distinct.begin(), distinct.end());
        // Sorting brings equal pointers together, and unique returns the end if none are. The five
        // headers, the body and the options thus have seven different addresses.
        EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
        EXPECT_EQ(std::count(distinct.begin(), distinct.end(), nullptr), 0);
        game.Uninitialize();
    }
    // There are still five header entries, all null: the game clears every slot and does not hand
    // over an empty list.
    EXPECT_EQ(slots.m_headers, std::vector<uint8_t*>(5, nullptr));
    EXPECT_EQ(slots.m_body, nullptr);
    EXPECT_EQ(slots.m_options, nullptr);
    // The slots object is a local, so the table has to let go of it before the test returns.
    InstallService(&GameServiceTable::m_flow, nullptr);
}

TEST(GameFlowMessageTest, TheFilterAdmitsGameMessagesAndTheTickDropsThem)
{
    KTGame game;
    EntityData data(game.GetEntityID());
    game.Initialize(data);
    // Builds a 20-byte message with the high byte first: the magic in bytes 2 and 3, the type in
    // bytes 4 to 7. Bytes 5 and 6 stay zero, which is enough here, as the types used are below
    // 256. Type 12 becomes 0, 0, 0, 12.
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
        // Types 0 to 18 are let through except 3, 6 and 11. That makes 19 - 3 = 16, the number of
        // messages expected in the queue below.
        const bool accepted = type != 3 && type != 6 && type != 11 && type <= 18;
        const std::vector<uint8_t> bytes = message(0x9A35, type);
        EXPECT_EQ(game.FilterMessage(bytes.data(), static_cast<uint32_t>(bytes.size())), accepted) << type;
    }
    // Type 12 is accepted with the right magic, so here the magic, off by one, is the only ground
    // for refusal.
    const std::vector<uint8_t> other = message(0x9A36, 12);
    EXPECT_FALSE(game.FilterMessage(other.data(), static_cast<uint32_t>(other.size())));
    EXPECT_EQ(game.GetQueuedMessageCount(), 16);
    // No time passes in this tick, so the queue is emptied whatever the length of the frame.
    game.Tick(0.0f);
    EXPECT_EQ(game.GetQueuedMessageCount(), 0);
    game.Uninitialize();
}

TEST(GameFlowMessageTest, ThePumpDropsEveryPendingMessage)
{
    NetworkMessagePump pump;
    std::vector<uint8_t> record(20 + 8, 0);
    // The length in the header matches the 8 bytes that follow the 20-byte header, and the next
    // two bytes hold the same magic as in the filter test.
    record[1] = 8;
    record[2] = 0x9A;
    record[3] = 0x35;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(pump.GetPendingMessages().Push(record.data()));
    // The queue is shown to hold something first, as finding it empty after the pump would
    // otherwise prove nothing.
    ASSERT_NE(pump.GetPendingMessages().Peek(), nullptr);
    pump.PumpPendingMessages();
    EXPECT_EQ(pump.GetPendingMessages().Peek(), nullptr);
    // The room is free again.
    EXPECT_TRUE(pump.GetPendingMessages().Push(record.data()));
}

// Records the blocks of one event.
class BlockLog : public EventHandler {
public:
    void Invoke(const EventPayload& payload) override
    {
        const auto* bytes = static_cast<const uint8_t*>(payload.m_block);
        // The bytes are copied, so the test can read them frames after the event has been sent.
        m_blocks.emplace_back(bytes, bytes + payload.m_size);
    }
    bool Matches(const EventHandler* candidate) const override { return candidate == this; }
    std::vector<std::vector<uint8_t>> m_blocks;
};

TEST_F(GameFlowTest, Player1sLightShotFromAttackWeaponsHitsTheHull)
{
    WriteDatabases({});
    Start();
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    auto* weapons = dynamic_cast<ProjectileManagerEntity*>(Named(GameDatabaseWriter::AttackWeaponsName));
    Entity* player = Named(KTGame::PlayerName);
    Entity* hull = Named("Hull");
    ASSERT_NE(weapons, nullptr);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(hull, nullptr);
    // The event owns the handler, and the test keeps just the pointer. It may be read as long as
    // the hull's channel exists.
    auto* hits = new BlockLog();
    hull->GetChannel()->FindEvent("OnProjectileCollisionDetected")->AddHandler(hits);

    Matrix at;
    player->GetWorldMatrix(at);
    Matrix target;
    hull->GetWorldMatrix(target);
    const Vector from = at.GetTranslation();
    // The muzzle sits at the player's position and looks from there to the hull, built from the
    // world up and the line between the two. The aim does not depend on where the craft's nose
    // points.
    Matrix muzzle(Vector(0.0f, 1.0f, 0.0f, 0.0f), Vector::Subtract(target.GetTranslation(), from));
    muzzle.SetTranslationFromVector(from);
    EntityHandle* shooter = SceneManager::Instance().GetEntity(player->GetEntityID());
    ASSERT_TRUE(
        weapons->FireProjectile(GameDatabaseWriter::AttackLightShot, &muzzle, 1, shooter, nullptr, nullptr, 0.0f));
    // The token is read straight after the shot, while the first entry of the pool's order is the
    // projectile just fired.
    const uint32_t token = weapons->GetPool(0)->m_order[0]->GetToken();
    // The loop ends at the first hit and after 30 frames at the latest, so a miss fails the size
    // check and does not hang.
    for (int i = 0; i < 30 && hits->m_blocks.empty(); ++i)
        GetEngine().Frame();
    ASSERT_EQ(hits->m_blocks.size(), 1u);
    uint32_t word = 0;
    // The projectile's token follows the four bytes of the handle. It is copied out with memcpy,
    // as a byte vector at offset 4 should not be read through a pointer to another type.
    std::memcpy(&word, hits->m_blocks[0].data() + 4, sizeof(word));
    EXPECT_EQ(word, token);
    // The hit's sparks are a short spray: three seconds of the effect list later, every particle
    // effect the shot started has finished (the fixture's frames do not run the list).
    auto particleEffects = [] {
        // The list holds effects of several kinds, so the cast picks out the particle effects and
        // the rest add nothing.
        int32_t count = 0;
        for (const EffectNode* node = EffectList::Instance().GetLiveHead(); node != nullptr; node = node->m_next)
            count += dynamic_cast<ParticleEffect*>(node->m_effect) != nullptr ? 1 : 0;
        return count;
    };
    const int32_t withHit = particleEffects();
    EXPECT_GE(withHit, 1);
    // 180 steps of 1/60 s make the three seconds. Each step needs both calls, Update and then
    // EndFrame.
    for (int i = 0; i < 180; ++i) {
        EffectList::Instance().Update(1.0f / 60.0f);
        EffectList::Instance().EndFrame();
    }
    // The count is compared with the one at the hit and not with zero, because other particle
    // effects of the level may still be live.
    EXPECT_EQ(particleEffects(), withHit - 1);
}

// The options buffer the game hands to the profile job carries the settings to the file and
// back: prepared, saved, changed, loaded and restored.
TEST_F(GameFlowTest, TheOptionsBufferGoesThroughTheProfileFile)
{
    TempFolder home;
    // The profile is written below XDG_DATA_HOME. Pointing it at a temporary folder keeps the test
    // away from the user's own profile.
    ScopedEnv dataHome("XDG_DATA_HOME", home.Path());
    WriteDatabases({});
    Start();
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    RegistryValue* width = GetRegistry().FindValue("Shared_Game_Data\\Options", "ScreenWidth");
    ASSERT_NE(width, nullptr);
    width->SetInt(1024);
    // The settings are copied into the options buffer here, and the job saves that buffer. A value
    // changed after this call is not in the file.
    m_game.PrepareProfileSettings();
    ProfileDataJob& job = ProfileDataJob::Instance();
    job.PerformSaveProfile();
    // The job works in the background, so its status and the file are read only after it has
    // become idle.
    job.WaitUntilIdle();
    EXPECT_EQ(job.GetProfileOperationStatus(), ProfileDataJob::StatusSucceeded);
    EXPECT_EQ(std::filesystem::file_size(home.Path() + "/Voidrunners/PRO-DATA.DAT"), 2048u);

    // The value is changed after the save, so that a restored 1024 can be told from one that was
    // never touched.
    width->SetInt(640);
    job.PerformLoadProfile();
    job.WaitUntilIdle();
    EXPECT_EQ(job.GetProfileOperationStatus(), ProfileDataJob::StatusSucceeded);
    EXPECT_EQ(width->GetInt(), 640) << "the values wait for RestoreProfileSettings";
    m_game.RestoreProfileSettings();
    EXPECT_EQ(width->GetInt(), 1024);

    // A file cut after the width is not a profile the game writes: it is set aside whole and
    // none of its values is taken.
    RegistryValue* height = GetRegistry().FindValue("Shared_Game_Data\\Options", "ScreenHeight");
    ASSERT_NE(height, nullptr);
    // 1234 serves as a marker: it is easy to find again in the saved bytes. The height gets its
    // own value, 777, so that the two cannot be mixed up.
    width->SetInt(1234);
    height->SetInt(777);
    m_game.PrepareProfileSettings();
    job.PerformSaveProfile();
    job.WaitUntilIdle();
    const std::string path = home.Path() + "/Voidrunners/PRO-DATA.DAT";
    std::vector<uint8_t> bytes(2048);
    std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), 2048);
    // 1234 is 0x04D2, stored as four bytes with the lowest first: D2 04 00 00.
    const uint8_t widthBytes[4] = {0xD2, 0x04, 0, 0};
    const auto at = std::search(bytes.begin(), bytes.end(), widthBytes, widthBytes + 4);
    ASSERT_NE(at, bytes.end());
    // The cut keeps the width's four bytes and drops all that follows: with the width at offset
    // 100, the file would end at 104. A reader that took values one by one would still find a
    // whole width.
    std::filesystem::resize_file(path, static_cast<uintmax_t>(at - bytes.begin() + 4));
    width->SetInt(640);
    height->SetInt(600);
    testing::internal::CaptureStderr();
    job.PerformLoadProfile();
    job.WaitUntilIdle();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(job.GetProfileOperationStatus(), ProfileDataJob::StatusFailed);
    // Restoring after a failed load has to change nothing. 640 and 600 stay, and neither the saved
    // 1234 nor 777 comes back, even though the buffer had been prepared with them.
    m_game.RestoreProfileSettings();
    EXPECT_EQ(width->GetInt(), 640);
    EXPECT_EQ(height->GetInt(), 600);
    EXPECT_NE(err.find("damaged"), std::string::npos) << err;
    // The damaged file keeps its cut length under the new name, and the profile's own path is free
    // again.
    EXPECT_EQ(std::filesystem::file_size(path + ProfileDataJob::DamagedSuffix),
              static_cast<uintmax_t>(at - bytes.begin() + 4));
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Player1's object script fits the weapon pod at level start: made from its template into
// attachment slot 0 and held on the craft's left hardpoint. Attaching is the script's last
// step, so a pod on the hardpoint means the script ran through without an error.
TEST_F(GameFlowTest, Player1sObjectScriptFitsTheWeaponPodOnItsHardpoint)
{
    // The scripts see the module "Engine" as the game's set-up opens it.
    struct ModuleOpener
    {
        // The opener is set before the engine starts, so it is in place when the scripts are
        // loaded. The destructor takes it back however the test ends, as a failed ASSERT leaves
        // the body early.
        ModuleOpener() { ScriptManager::Instance().SetModuleOpener(&luaopen_Engine); }
        ~ModuleOpener() { ScriptManager::Instance().SetModuleOpener(nullptr); }
    } opener;
    WriteDatabases({});
    Start();
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    auto* craft = dynamic_cast<CharacterEntity*>(Named(KTGame::PlayerName));
    ASSERT_NE(craft, nullptr);
    EntityHandle* pod = craft->GetAttachment(0);
    ASSERT_NE(pod, nullptr);
    // The slot and the lookup by name have to give the same handle, so the pod in the slot is the
    // one in the scene and not a second copy.
    EXPECT_EQ(pod, SceneManager::Instance().GetEntityFromLookup("Player1_Pod"));
    ASSERT_NE(pod->GetEntity(), nullptr);
    EXPECT_TRUE(pod->GetEntity()->IsEnabled());
    const int32_t hardpoint = craft->FindBoneIndex("Hardpoint_L");
    ASSERT_GE(hardpoint, 0);
    // This points into the craft's own array. No frame runs between the search and the last check,
    // so the array does not change meanwhile.
    const BoneAttachment* held = nullptr;
    const Array<BoneAttachment>& attached = craft->GetAttachments();
    for (int32_t i = 0; i < attached.GetSize(); ++i) {
        // The entry is found by its child, as the position in this array need not be the slot
        // number.
        if (attached[i].m_child == pod)
            held = &attached[i];
    }
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->m_parentBone, hardpoint);
}

TEST_F(GameFlowTest, Player1sObjectScriptFliesItFromTheAttackActions)
{
    WriteDatabases({});
    Start();
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    auto* craft = dynamic_cast<FlightCharacterEntity*>(Named(KTGame::PlayerName));
    ASSERT_NE(craft, nullptr);
    // Frames until the game's clock has advanced by the seconds, each after the hold.
    auto RunFor = [](float seconds, auto hold) {
        // A frame counts for at least a millisecond, so a clock that does not advance cannot hold
        // the loop forever: one second takes at most about a thousand frames. The hold runs before
        // each frame, so its input is there when the frame polls.
        for (float elapsed = 0.0f; elapsed < seconds;) {
            hold();
            GetEngine().Frame();
            elapsed += std::max(EngineContext::Current().GetDeltaSeconds(), 1e-3f);
        }
    };
    Matrix world;
    const float heading = Heading(craft->GetWorldMatrix(world).GetLook());

    // "Attack_TurnLeft" (the left key) turns the nose left, away from the hull ahead.
    RunFor(1.0f, [this] { m_input.SetKey(platform::KeyCode::Left, true); });
    EXPECT_LT(craft->GetInputAngles().y, 0.0f);
    const float turned = Heading(craft->GetWorldMatrix(world).GetLook());
    // The difference is wrapped as in the binding test. A left turn is negative, and at least half
    // a radian is expected after one second.
    EXPECT_LT(std::remainder(turned - heading, 2.0f * static_cast<float>(M_PI)), -0.5f);
    // The hold of the next run is empty and releases nothing, so the key has to be let go here.
    // Half a second later the turn input has to be back at exactly zero.
    m_input.SetKey(platform::KeyCode::Left, false);
    RunFor(0.5f, [] {});
    EXPECT_EQ(craft->GetInputAngles().y, 0.0f);

    // "Attack_Thrust" (space) held for 2 s: full thrust, and the craft goes forward.
    craft->GetWorldMatrix(world);
    const Vector start = world.GetTranslation();
    const Vector look = world.GetLook();
    RunFor(2.0f, [this] { m_input.SetKey(platform::KeyCode::Space, true); });
    EXPECT_FLOAT_EQ(craft->GetInputMovement().z, 1.0f);
    craft->GetWorldMatrix(world);
    // The way travelled is projected on the look at the start. This measures progress along the
    // old heading, so sideways drift adds nothing to the 10 units.
    EXPECT_GT(Vector::Dot(Vector::Subtract(world.GetTranslation(), start), look), 10.0f);
    m_input.SetKey(platform::KeyCode::Space, false);
    RunFor(0.1f, [] {});
    EXPECT_EQ(craft->GetInputMovement().z, 0.0f);
}

TEST_F(GameFlowTest, TheRaiderEngagesPlayer1AndItsShotReachesIt)
{
    // The level script puts the craft on their teams, as the game does.
    WriteDatabases({.withHud = true, .withLevelScript = true});
    Start();
    ASSERT_TRUE(RunUntil(KTGame::StateRunning));
    // The level script places Player1 on its first frame.
    for (int frame = 0; frame < 10 && Named(KTGame::PlayerName) == nullptr; ++frame)
        GetEngine().Frame();
    Entity* player = Named(KTGame::PlayerName);
    auto* raider = dynamic_cast<FlightCharacterEntity*>(Named(GameDatabaseWriter::RaiderName));
    ASSERT_NE(player, nullptr);
    ASSERT_NE(raider, nullptr);
    auto* hits = new BlockLog();
    // The handler goes on before the frames are stepped below, so a first hit during the approach
    // is not lost.
    player->GetChannel()->FindEvent("OnProjectileCollisionDetected")->AddHandler(hits);
    // Distance and target are compared through handles, so the player's handle is fetched from the
    // scene by its id.
    EntityHandle* playerHandle = SceneManager::Instance().GetEntity(player->GetEntityID());
    const float distance = raider->GetDistanceToEntity(playerHandle);
    float closest = distance;
    // The loop goes on until a shot has hit and the raider has come 10 units nearer, or until 20
    // seconds have passed. From a distance of 100 it would need to get down to 90. Either may
    // happen first, so neither ends the loop alone.
    for (float elapsed = 0.0f; elapsed < 20.0f && (hits->m_blocks.empty() || closest > distance - 10.0f);) {
        GetEngine().Frame();
        elapsed += std::max(EngineContext::Current().GetDeltaSeconds(), 1e-3f);
        // The smallest distance is kept, so a raider that attacks and flies off again still counts
        // as having closed in.
        closest = std::min(closest, raider->GetDistanceToEntity(playerHandle));
    }
    EXPECT_EQ(raider->GetAITargetHandle(), playerHandle);
    EXPECT_LT(closest, distance - 10.0f);
    EXPECT_FALSE(hits->m_blocks.empty()) << "no shot reached Player1; closest " << closest << " of " << distance;
}

} // namespace
