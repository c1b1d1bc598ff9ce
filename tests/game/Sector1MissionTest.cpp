#include "DefaultGameFixture.h"

#include "anim/ModelEntity.h"
#include "characters/FlightCharacterEntity.h"
#include "core/Thread.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/Event.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventHandler.h"
#include "engine/scene/SceneManager.h"
#include "game/AchievementManager.h"
#include "game/KTGame.h"
#include "game/ProgressionManager.h"
#include "game/SaveDataManager.h"
#include "game/StatsManager.h"
#include "game/VRLevelStats.h"
#include "gameplay/InventoryEntity.h"
#include "gameplay/ProjectileManagerEntity.h"
#include "platform/store/LocalStorePlatform.h"
#include "script/ScriptManager.h"
#include "script/State.h"
#include "script/StateMachine.h"
#include "support/GameDatabaseWriter.h"
#include "support/InventoryDocumentWriter.h"
#include "ui/UIManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The script manager's count of failed protected calls, where it keeps one.
template <typename Scripts> int32_t ScriptErrors(const Scripts& scripts)
{
    if constexpr (requires { scripts.GetErrorCount(); })
        return scripts.GetErrorCount();
    else
        return 0;
}

// Counts the events it hears.
class HitCounter : public EventHandler {
public:
    void Invoke(const EventPayload&) override { ++m_count; }
    bool Matches(const EventHandler* candidate) const override { return candidate == this; }
    int32_t m_count = 0;
};

// The game on the game database the data tool writes (Sector_1 with its level script, its
// mission, the inventory and the sounds) in a data folder of its own, saves and the local store
// under a temporary home, the module "Engine" open for the scripts.
class Sector1MissionTest : public DefaultGameTest {
protected:
    void SetUp() override
    {
        DefaultGameTest::SetUp();
        ASSERT_TRUE(m_store.Init());
        AchievementManager::Instance().Start();
        AchievementManager::Instance().LoadAchievementData();
        WriteDatabases({.withHud = true, .withLevelScript = true, .withInventory = true, .withSounds = true});
        ASSERT_TRUE(Start());
        ASSERT_TRUE(RunUntil([this] { return m_game.GetState() == KTGame::StateRunning; }));
        // The mission's first tick gives every craft its "Alive" and "HitPoints".
        ASSERT_TRUE(RunUntil([this] { return Craft("Raider3")->GetNetVarHandle("HitPoints") >= 0; }));
    }

    void TearDown() override
    {
        if (m_started) {
            EXPECT_EQ(ScriptErrors(ScriptManager::Instance()), 0);
        }
        StopEngine();
        AchievementManager::Instance().Shutdown();
        m_store.Shutdown();
        DefaultGameTest::TearDown();
    }

    // One frame of the game with the achievements' and the store's pumps.
    bool Frame() override
    {
        const bool running = GetEngine().Frame();
        AchievementManager::Instance().Update();
        m_store.RunCallbacks();
        Thread::Sleep(1);
        return running;
    }

    // Frames until the condition holds; the save workers get up to half a minute on a loaded
    // machine.
    template <std::invocable Condition> bool RunUntil(Condition done)
    {
        return RunUntilWithin(done, std::chrono::seconds(30));
    }

    EntityHandle* Handle(const char* name) const { return SceneManager::Instance().GetEntityFromLookup(name); }
    FlightCharacterEntity* Craft(const char* name) const
    {
        EntityHandle* handle = Handle(name);
        return dynamic_cast<FlightCharacterEntity*>(handle != nullptr ? handle->GetEntity() : nullptr);
    }
    static float Health(Entity* craft) { return craft->GetNetVarFloat("HitPoints"); }
    static int32_t Alive(Entity* craft) { return craft->GetNetVarInt("Alive"); }
    static VRLevelStats* Stats()
    {
        return static_cast<VRLevelStats*>(StatsManager::Instance().GetLevelStats("Sector1StoryMission1"));
    }
    InventoryEntity* Inventory() const
    {
        EntityHandle* handle = Handle(KTGame::InventoryEntityName);
        return dynamic_cast<InventoryEntity*>(handle != nullptr ? handle->GetEntity() : nullptr);
    }
    // Keeps the player's craft through the shots of a long fight.
    void Armour()
    {
        FlightCharacterEntity* player = Craft(KTGame::PlayerName);
        player->SetNetVarFloat(player->GetNetVarHandle("HitPoints"), 1.0e6f);
    }

    // The light gun fired by the shooter, turned to look along -z (clear of the level's
    // bodies), at the target held 30 units ahead of it and facing it, until the target's
    // "HitPoints" falls; the number of hits the target's channel carried, 0 when none landed.
    int32_t HitOnce(const char* shooterName, const char* targetName)
    {
        FlightCharacterEntity* shooter = Craft(shooterName);
        FlightCharacterEntity* target = Craft(targetName);
        auto* weapons =
            dynamic_cast<ProjectileManagerEntity*>(Handle(GameDatabaseWriter::AttackWeaponsName)->GetEntity());
        if (shooter == nullptr || target == nullptr || weapons == nullptr)
            return 0;
        auto* hits = new HitCounter();
        target->GetChannel()->FindEvent(ModelEntityChannel::ProjectileCollisionEvent)->AddHandler(hits);
        Matrix aim;
        shooter->GetWorldMatrix(aim);
        const Vector at = aim.GetTranslation();
        aim.SetIdentity();
        aim.SetOrientation(Vector(0.0f, 1.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, -1.0f, 0.0f));
        aim.SetTranslationFromVector(at);
        Matrix facing = aim;
        facing.SetOrientation(Vector(0.0f, 1.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f, 0.0f));
        facing.SetTranslationFromVector(Vector::Sum(at, Vector(0.0f, 0.0f, -30.0f, 0.0f)));
        const float before = Health(target);
        for (int attempt = 0; attempt < 20 && Health(target) >= before; ++attempt) {
            shooter->Reset(aim, false);
            target->Reset(facing, false);
            weapons->FireWeapon(GameDatabaseWriter::AttackLightShot, Handle(shooterName), 1, nullptr, nullptr, 0.0f);
            for (int frame = 0; frame < 10 && Health(target) >= before; ++frame) {
                shooter->Reset(aim, false);
                target->Reset(facing, false);
                Frame();
            }
        }
        const int32_t count = hits->m_count;
        target->GetChannel()->FindEvent(ModelEntityChannel::ProjectileCollisionEvent)->RemoveHandler(*hits);
        return Health(target) < before ? count : 0;
    }

    // Hits until the raider's "Alive" is 0.
    bool Destroy(const char* raider)
    {
        for (int hit = 0; hit < 10 && Alive(Craft(raider)) != 0; ++hit)
            if (HitOnce(KTGame::PlayerName, raider) == 0)
                return false;
        return Alive(Craft(raider)) == 0;
    }

    // Player1 put into "Objective2"; true once slot 0's files are written.
    bool ReachObjective2()
    {
        Entity* objective = Handle(GameDatabaseWriter::Objective2Name)->GetEntity();
        Matrix world;
        objective->GetWorldMatrix(world);
        Craft(KTGame::PlayerName)->Reset(world, false);
        return RunUntil([this] {
            return std::filesystem::exists(SlotFile("SAVE.DAT")) && SaveDataManager::Instance().IsOperationComplete();
        });
    }

    std::string SlotFile(const char* name) const { return m_home.Path() + "/data/Voidrunners/Voidrunners1/" + name; }

    platform::LocalStorePlatform m_store{m_home.Path() + "/store", 31};
};

TEST_F(Sector1MissionTest, EveryCraftStartsAliveAndWholeAndAHitTakesTheShotsDamage)
{
    for (const char* name : {"Player1", "Raider1", "Raider2", "Raider3"}) {
        FlightCharacterEntity* craft = Craft(name);
        ASSERT_NE(craft, nullptr) << name;
        // "Alive" first: the radar and the living lists read variable 0.
        EXPECT_EQ(craft->GetNetVarHandle("Alive"), 0) << name;
        EXPECT_EQ(Alive(craft), 1) << name;
    }
    EXPECT_EQ(Health(Craft("Player1")), 100.0f);
    EXPECT_EQ(Health(Craft("Raider2")), 30.0f);

    const int32_t hits = HitOnce(KTGame::PlayerName, "Raider2");
    ASSERT_GT(hits, 0);
    ASSERT_LT(hits, 3);
    EXPECT_EQ(Health(Craft("Raider2")), 30.0f - 10.0f * static_cast<float>(hits));
    EXPECT_EQ(Alive(Craft("Raider2")), 1);
    EXPECT_TRUE(Craft("Raider2")->IsEnabled());
    // A raider's shot hurts the player: the fitted shield takes the shots first, the hull the rest.
    FlightCharacterEntity* player = Craft(KTGame::PlayerName);
    const float shield = player->GetNetVarFloat("MaxShield");
    EXPECT_EQ(shield, InventorySceneWriter::ShopShieldBonus * 100.0f);
    const int32_t taken = HitOnce("Raider1", KTGame::PlayerName);
    ASSERT_GT(taken, 0);
    EXPECT_EQ(player->GetNetVarFloat("CurrentShield"), 0.0f);
    EXPECT_EQ(Health(player), 100.0f + shield - 10.0f * static_cast<float>(taken));
}

TEST_F(Sector1MissionTest, ADestroyedRaiderIsDisabledCountedAndPaysItsBounty)
{
    Armour();
    const int32_t credits = Inventory()->GetCredits();
    const int32_t xp = Stats()->GetCounter(VRLevelStats::XPEarned);
    const int32_t kills = Stats()->GetCounter(VRLevelStats::KraalFightersDestroyedClass0);

    ASSERT_TRUE(Destroy("Raider2"));
    FlightCharacterEntity* raider = Craft("Raider2");
    EXPECT_EQ(Health(raider), 0.0f);
    EXPECT_FALSE(raider->IsEnabled());
    EXPECT_EQ(Stats()->GetCounter(VRLevelStats::KraalFightersDestroyedClass0), kills + 1);
    EXPECT_EQ(Stats()->GetCounter(VRLevelStats::XPEarned), xp + 50);
    EXPECT_EQ(Inventory()->GetCredits(), credits + 150);
    // Its death is told, and no more hits count.
    EXPECT_GT(UIManager::Instance().GetPrimaryNotifier()->GetNumNotifications(), 0);
    for (int i = 0; i < 30; ++i)
        Frame();
    EXPECT_EQ(Inventory()->GetCredits(), credits + 150);
    EXPECT_EQ(Stats()->GetCounter(VRLevelStats::KraalFightersDestroyedClass0), kills + 1);
}

TEST_F(Sector1MissionTest, DestroyingAllThreeRaidersWinsTheMission)
{
    Armour();
    const int32_t credits = Inventory()->GetCredits();
    const int32_t xp = Stats()->GetCounter(VRLevelStats::XPEarned);
    const int32_t kills = Stats()->GetCounter(VRLevelStats::KraalFightersDestroyedClass0);
    for (const char* raider : {"Raider1", "Raider2", "Raider3"})
        ASSERT_TRUE(Destroy(raider)) << raider;

    EXPECT_EQ(Inventory()->GetCredits(), credits + 100 + 150 + 200);
    VRLevelStats* stats = Stats();
    EXPECT_EQ(stats->GetCounter(VRLevelStats::KraalFightersDestroyedClass0), kills + 3);
    EXPECT_EQ(stats->GetCounter(VRLevelStats::XPEarned), xp + 150);
    EXPECT_TRUE(stats->ArePrimaryObjectivesComplete());
    EXPECT_GE(stats->GetCompletionTime(), 0);
    StateMachine* screens = UIManager::Instance().GetStateMachine();
    ASSERT_NE(screens, nullptr);
    ASSERT_NE(screens->GetCurrentState(), nullptr);
    EXPECT_STREQ(screens->GetCurrentState()->GetName(), "UI_WinScreen");
    LevelSelection* selection = ProgressionManager::Instance().GetLevelSelection("Sector1StoryMission1");
    ASSERT_NE(selection, nullptr);
    EXPECT_TRUE(selection->IsComplete());

    // The achievement reaches the store's files.
    EXPECT_FALSE(AchievementManager::Instance().UnlockAchievement("Pilot"));
    ASSERT_TRUE(RunUntil([this] {
        return ReadText(m_home.Path() + "/store/users/1/achievements").find("Pilot\n") != std::string::npos;
    }));
}

TEST_F(Sector1MissionTest, EnteringObjective2SavesSlot0)
{
    ASSERT_TRUE(ReachObjective2());
    EXPECT_EQ(std::filesystem::file_size(SlotFile("HEADER.DAT")), KTGame::SaveHeaderSize);
    EXPECT_EQ(std::filesystem::file_size(SlotFile("SAVE.DAT")), KTGame::SaveBodySize);
    EXPECT_EQ(SaveDataManager::Instance().GetOperationStatus(), SaveDataManager::StatusSuccess);
    EXPECT_TRUE((Stats()->GetCounter(VRLevelStats::BonusObjectivesCompleted) & 1) != 0);
    EXPECT_STREQ(m_game.GetCheckpointName(), GameDatabaseWriter::Objective2Name);
    // The save names the mission, so that the menu's Continue goes on in it.
    EXPECT_STREQ(m_game.GetSaveHeaderMissionName(0), "Sector1StoryMission1");
}

TEST_F(Sector1MissionTest, ThePlayersDeathLoadsTheCheckpointsSave)
{
    ASSERT_TRUE(ReachObjective2());
    const int32_t saved = Inventory()->GetCredits();
    const int32_t savedXP = Stats()->GetCounter(VRLevelStats::XPEarned);
    // Credits earned after the save are lost with the craft.
    Inventory()->AddCredits(500);
    Stats()->IncrementCounter(VRLevelStats::XPEarned, 70);
    FlightCharacterEntity* player = Craft(KTGame::PlayerName);
    player->SetNetVarFloat(player->GetNetVarHandle("HitPoints"), 10.0f);
    ASSERT_GT(HitOnce("Raider1", KTGame::PlayerName), 0);
    EXPECT_EQ(Alive(player), 0);
    EXPECT_FALSE(player->IsEnabled());

    ASSERT_TRUE(RunUntil([this] { return m_game.GetState() == KTGame::StateLevelRequested; }));
    ASSERT_TRUE(RunUntil([this] { return m_game.GetState() == KTGame::StateRunning; }));
    // The level script places the player's craft on its first frame.
    ASSERT_TRUE(RunUntil([this] { return Craft(KTGame::PlayerName) != nullptr; }));
    FlightCharacterEntity* again = Craft(KTGame::PlayerName);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->IsEnabled());
    Matrix at;
    again->GetWorldMatrix(at);
    Matrix objective;
    Handle(GameDatabaseWriter::Objective2Name)->GetEntity()->GetWorldMatrix(objective);
    EXPECT_LT(Vector::Subtract(at.GetTranslation(), objective.GetTranslation()).Length(), 1.0f);
    EXPECT_EQ(Inventory()->GetCredits(), saved);
    EXPECT_EQ(Stats()->GetCounter(VRLevelStats::XPEarned), savedXP);
    EXPECT_TRUE((Stats()->GetCounter(VRLevelStats::BonusObjectivesCompleted) & 1) != 0);
    // The new level's mission runs: the craft is whole again.
    ASSERT_TRUE(RunUntil([this] { return Craft(KTGame::PlayerName)->GetNetVarHandle("HitPoints") >= 0; }));
    EXPECT_EQ(Health(Craft(KTGame::PlayerName)), 100.0f);
}

} // namespace
