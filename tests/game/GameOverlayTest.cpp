#include "support/EngineTestFixture.h"

#include "core/NamedHeapManager.h"
#include "core/RegistryHandle.h"
#include "core/RegistryValue.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/StaticConfig.h"
#include "game/KTGame.h"
#include "input/InputManager.h"
#include "platform/input/ScriptedInputBackend.h"
#include "render/RenderCommands.h"
#include "ui/OverlayRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The game object alone, over scripted input devices, drawing its debug overlay.
class GameOverlayTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        RenderCommands::ResetForTests();
        // The pad slot the game tests before used reads this backend from now on.
        m_input.controllers = {{true, 0, false}};
        m_input.gamepads[0] = {};
        InputManager::Instance().SetBackend(&m_input);
        InputManager::Instance().Initialize();
        EntityData data(m_game.GetEntityID());
        m_game.Initialize(data);
    }

    void TearDown() override
    {
        m_game.Uninitialize();
        InputManager::Instance().Shutdown();
        InputManager::Instance().SetBackend(nullptr);
        StaticConfig::BindDefaults();
        RenderCommands::ResetForTests();
        EngineTest::TearDown();
    }

    // One tick with F8 held or not, then the end of frame's overlay as text lines.
    std::vector<std::string> Frame(float dt, bool f8)
    {
        m_input.SetKey(KTGame::VersionKeyScanCode, f8);
        InputManager::Instance().Update(dt);
        m_game.Tick(dt);
        RenderCommands::Discard();
        m_game.EndFrame();
        return OverlayRecord();
    }

    // The lines of the overlay that start with the prefix.
    static std::vector<std::string> Lines(const std::vector<std::string>& lines, const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const std::string& line : lines)
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        return found;
    }

    static void Switch(const char* key, const char* name, bool on)
    {
        StaticConfig::Find(key, name)->GetValue()->SetBool(on);
    }

    platform::ScriptedInputBackend m_input;
    KTGame m_game;
};

TEST_F(GameOverlayTest, F8ShowsTheVersionForThreeSecondsFadingOut)
{
    const std::string version = m_game.GetVersionText();
    ASSERT_EQ(version.rfind("Version: ", 0), 0u) << version;
    EXPECT_TRUE(Lines(Frame(0.1f, false), "text").empty());
    Frame(0.1f, true);
    EXPECT_FLOAT_EQ(m_game.GetVersionTimer(), KTGame::VersionDisplaySeconds);
    // A second press while it shows does nothing.
    Frame(1.5f, false);
    const std::vector<std::string> half = Frame(0.0f, true);
    EXPECT_FLOAT_EQ(m_game.GetVersionTimer(), 1.5f);
    const auto texts = Lines(half, "text");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(version), std::string::npos);
    EXPECT_EQ(Lines(half, "color").back(), "color 255 255 255 127") << "half way, half faded";
    Frame(1.5f, false);
    EXPECT_TRUE(Lines(Frame(0.1f, false), "text").empty());
}

TEST_F(GameOverlayTest, MemoryInfoShowsABarPerArenaAndHeapColouredByUse)
{
    NamedHeapManager::Instance().CreateGameHeaps();
    Switch("Debug", "ShowMemoryInfo", true);
    // The Level arena at 85 % of its block: yellow.
    static uint8_t level[100];
    KTGame::GetLevelArena().Init(level, sizeof(level), nullptr, 0);
    KTGame::GetLevelArena().SetUsed(85);
    const std::vector<std::string> lines = Frame(0.0f, false);

    std::vector<std::string> names;
    for (const std::string& line : Lines(lines, "text")) {
        const std::string text = line.substr(line.find(' ', line.find(' ', 5) + 1) + 1);
        names.push_back(text.substr(0, text.find(' ')));
    }
    // Two bars an arena (primary, overflow), one a heap; the game's own heaps, "Engine" first.
    const std::vector<std::string> expected = {"EngineDB", "EngineDB", "Game",     "Game",     "Level", "Level",
                                               "Engine",   "Effects",  "FMOD",     "Havok",    "Lua",   "Overflow",
                                               "Network",  "UI",       "Virtual:", "Physical:"};
    EXPECT_EQ(names, expected);
    const auto at = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("Level 85/100") != std::string::npos;
    });
    ASSERT_NE(at, lines.end());
    // The bar's colour, then its fill, then its text.
    EXPECT_EQ(*(at - 2), "color 255 255 0 255");
    KTGame::GetLevelArena().Init(nullptr, 0, nullptr, 0);
}

} // namespace
