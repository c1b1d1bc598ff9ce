#include "DefaultGameFixture.h"

#include "core/Matrix.h"
#include "core/Random.h"
#include "game/InputScriptRun.h"
#include "game/KTGame.h"
#include "script/ScriptManager.h"
#include "support/BuildPaths.h"
#include "support/GameDatabaseWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Where the craft are after a run, and what the run saw.
struct RunResult
{
    std::vector<float> m_places; // the world matrices of Player1 and Raider1, row by row
    int32_t m_runningFrame = 0; // the frame that reached the running state
    int32_t m_scriptErrors = 0;
    float m_engineTime = 0.0f;
};

// Whole runs of the game on the default game database, each from start-up to shutdown.
class ScriptedRunTest : public DefaultGameTest {
protected:
    // The databases once; each run prepares and finishes the singletons itself.
    void SetUp() override { WriteDatabases({}); }
    void TearDown() override { }

    // Plays the input script for frames frames; atRunning runs once the level runs.
    RunResult Play(int32_t frames, const char* atRunning = nullptr, const char* script = VR_EXAMPLE_INPUT)
    {
        RunResult result;
        InputScriptRun run;
        EXPECT_TRUE(run.Load(script));
        Prepare(&run);
        // Draws from the generators before the run, which must not matter.
        Random::GetShared() = Random(static_cast<uint32_t>(std::rand()));

        EXPECT_TRUE(Start());
        for (int32_t frame = 1; frame <= frames; ++frame) {
            EXPECT_EQ(run.GetFrame(), frame);
            GetEngine().Frame();
            if (result.m_runningFrame == 0 && m_game.GetState() == KTGame::StateRunning) {
                result.m_runningFrame = frame;
                if (atRunning != nullptr) {
                    EXPECT_TRUE(ScriptManager::Instance().RunString(atRunning));
                }
            }
        }
        for (const char* name : {KTGame::PlayerName, GameDatabaseWriter::RaiderName}) {
            Entity* entity = Named(name);
            EXPECT_NE(entity, nullptr) << name;
            Matrix world;
            if (entity != nullptr)
                entity->GetWorldMatrix(world);
            const float* values = reinterpret_cast<const float*>(&world);
            result.m_places.insert(result.m_places.end(), values, values + 16);
        }
        result.m_scriptErrors = ScriptManager::Instance().GetErrorCount();
        result.m_engineTime = GetEngine().GetCurrentTime();
        Finish();
        return result;
    }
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
    const std::string empty = m_data.Path() + "/empty.input";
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
