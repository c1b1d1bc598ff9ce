#include "BindingTestSupport.h"

#include "mission/MissionScript.h"
#include "tests/game/CampaignSceneFixture.h"

#include "core/Thread.h"
#include "game/AchievementManager.h"
#include "game/ProfileDataJob.h"
#include "game/SaveDataManager.h"
#include "game/ScoreRankingManager.h"
#include "game/VRLevelStats.h"
#include "platform/store/LocalStorePlatform.h"
#include "support/ScopedEnv.h"
#include "support/ServiceSlots.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The campaign scene with the game object's save buffers, the save slots in a temporary data
// home, the local store layer under the same folder (a board where two players have times),
// and the module "Engine" in the script manager.
class MissionScriptTest : public CampaignSceneTest {
protected:
    void SetUp() override
    {
        CampaignSceneTest::SetUp();
        ASSERT_FALSE(m_temp.Path().empty());
        std::filesystem::create_directories(StoreRoot() + "/leaderboards");
        std::ofstream(StoreRoot() + "/leaderboards/Sector1a") << "2 80\n3 120\n";
        ASSERT_TRUE(m_store.Init());
        ScoreRankingManager::Instance().Initialize();
        AchievementManager::Instance().Start();
        m_game->ResetSaveData();
        m_game->CreateSaveBuffers();
        SaveDataManager::Instance().SetHost(&m_host);

        m_missionSlots.Install(&ServiceTable::m_scriptService, &Scripts());
        m_missionSlots.Install(&ServiceTable::m_game, m_game.get());
        Scripts().SetModuleOpener(&luaopen_Engine);
        Scripts().Initialize();
        ASSERT_NE(Scripts().GetState(), nullptr);
        ASSERT_TRUE(Scripts().RunString(MissionScript));
    }

    void TearDown() override
    {
        Scripts().Shutdown();
        Scripts().SetModuleOpener(nullptr);
        AchievementManager::Instance().Shutdown();
        ScoreRankingManager::Instance().Shutdown();
        m_store.Shutdown();
        SaveDataManager::Instance().Clear();
        // Nothing may keep the game object's buffers or the game object past its end.
        ProfileDataJob::Instance().SetBuffer(nullptr, 0);
        m_missionSlots.Restore();
        SaveDataManager::Instance().SetHost(nullptr);
        SaveDataManager::Instance().SetSaveSlot(-1);
        CampaignSceneTest::TearDown();
    }

    // One frame: the managers' pumps, the store's callbacks, the script's step and a collector step.
    bool Frame()
    {
        ScoreRankingManager::Instance().Update();
        AchievementManager::Instance().Update();
        m_store.RunCallbacks();
        if (!Scripts().RunString("Mission:Update()"))
            return false;
        // The state's collector runs only in steps, as a game frame runs them.
        Scripts().CollectGarbage();
        Thread::Sleep(1);
        return true;
    }
    std::string Seen(const char* key) { return LuaEval(Scripts().GetState(), "Seen." + std::string(key)); }

    static ScriptManager& Scripts() { return ScriptManager::Instance(); }
    std::string StoreRoot() const { return m_temp.Path() + "/store"; }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The game's user index 0; the rest as the game answers.
    class Host final : public SaveDataHost {
    public:
        int32_t GetInputPrimaryUserIndex() const override { return 0; }
        void QueuePause() override { }
    };

    TempFolder m_temp;
    ScopedEnv m_home{"HOME", m_temp.Path()};
    ScopedEnv m_dataHome{"XDG_DATA_HOME", m_temp.Path() + "/data"};
    platform::LocalStorePlatform m_store{m_temp.Path() + "/store", 31};
    Host m_host;
    ServiceSlots m_missionSlots;
};

TEST_F(MissionScriptTest, SavesLoadsPostsItsTimeAndUnlocksAnAchievement)
{
    // Frames until the script is done; the workers get up to half a minute on a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline && LuaEval(Scripts().GetState(), "Mission.step") != "done")
        ASSERT_TRUE(Frame()) << "the script stopped at " << LuaEval(Scripts().GetState(), "Mission.step");
    ASSERT_EQ(LuaEval(Scripts().GetState(), "Mission.step"), "done");
    // The next frame's pump hands the unlock to the worker, which stores it.
    AchievementManager::Instance().Update();
    EXPECT_TRUE(AchievementManager::Instance().WaitUntilSent(5000));
    m_store.RunCallbacks();

    EXPECT_EQ(Seen("started"), "0");
    EXPECT_EQ(Seen("saved"), "1");
    EXPECT_EQ(Seen("hasData"), "true");
    EXPECT_EQ(Seen("loaded"), "1");
    EXPECT_EQ(Seen("statistics"), "95 true 300 1 1 true");
    EXPECT_EQ(Seen("submitted"), "1");
    EXPECT_EQ(Seen("board"), "1");
    // The user (id 1, "Player") sits second between the two times of the board; the store knows
    // no names of the others.
    EXPECT_EQ(Seen("rows"), "1::80 2:Player:95 3::120");
    EXPECT_EQ(Seen("rank"), "2");
    EXPECT_EQ(Seen("unlocked"), "true");
    EXPECT_EQ(Seen("again"), "false");

    // The slot's files, the board and the achievement in the store's files.
    const std::string slot = m_temp.Path() + "/data/Voidrunners/Voidrunners1/";
    EXPECT_EQ(std::filesystem::file_size(slot + "HEADER.DAT"), KTGame::SaveHeaderSize);
    EXPECT_EQ(std::filesystem::file_size(slot + "SAVE.DAT"), KTGame::SaveBodySize);
    EXPECT_NE(Read(StoreRoot() + "/leaderboards/Sector1a").find("1 95\n"), std::string::npos);
    EXPECT_NE(Read(StoreRoot() + "/users/1/achievements").find("Pilot\n"), std::string::npos);
}

} // namespace
