#include "game/SaveDataManager.h"

#include "support/BuildPaths.h"
#include "support/SaveCrashPattern.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Starts the child with its stdout on a pipe; waits for its "ready". The child's pid, or -1.
pid_t StartChild(uint32_t firstGeneration)
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string generation = std::to_string(firstGeneration);
    char* argv[] = {const_cast<char*>(VR_SAVE_CRASH_CHILD), const_cast<char*>(generation.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, VR_SAVE_CRASH_CHILD, &actions, nullptr, argv, environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char line[8] = {};
    if (pid > 0 && read(out[0], line, 6) != 6)
        pid = -1;
    close(out[0]);
    return pid;
}

// A child saves into one slot on the host file system over and over; it is killed at a
// random moment, and after each kill a load through the manager finds one whole generation:
// its header and body from the same save, and never an empty slot once a save was made.
TEST(SaveCrashTest, AKilledSaveLeavesTheOldSaveOrTheNewOneNeverAMix)
{
    TempFolder temp;
    ScopedEnv home("HOME", temp.Path());
    ScopedEnv dataHome("XDG_DATA_HOME", temp.Path() + "/data");
    const uint32_t seed = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay(0, 15000);

    save_crash::Host host;
    SaveDataManager manager;
    manager.SetHost(&host);
    std::vector<uint8_t> headers[SaveDataManager::MaxSaveSlots];
    for (auto& header : headers) {
        header.assign(save_crash::HeaderSize, 0);
        manager.RegisterHeaderFile("HEADER.DAT", header.data(), save_crash::HeaderSize);
    }
    std::vector<uint8_t> body(save_crash::BodySize, 0);
    manager.RegisterBodyFile("SAVE.DAT", body.data(), save_crash::BodySize);

    // Each kill starts a sanitized child program; sixty keep the case within CI's time.
    constexpr int Kills = 60;
    bool saved = false;
    uint32_t last = 0;
    int loaded = 0;
    for (int kill = 0; kill < Kills; ++kill) {
        const pid_t child = StartChild(static_cast<uint32_t>(kill) * 1000000u + 1u);
        ASSERT_GT(child, 0) << "kill " << kill;
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "kill " << kill << ": the child ended by itself";

        manager.PerformLoadHeaders();
        manager.WaitUntilIdle();
        ASSERT_EQ(manager.GetOperationStatus(), SaveDataManager::StatusSuccess) << "kill " << kill;
        if (!manager.HasSaveData(0)) {
            ASSERT_FALSE(saved) << "kill " << kill << ": the slot is empty after a save";
            continue;
        }
        manager.SetSaveSlot(0);
        manager.PerformLoad();
        manager.WaitUntilIdle();
        ASSERT_EQ(manager.GetOperationStatus(), SaveDataManager::StatusSuccess) << "kill " << kill;
        const uint32_t header = save_crash::Generation(headers[0]);
        const uint32_t generation = save_crash::Generation(body);
        ASSERT_NE(generation, 0u) << "kill " << kill << ": a torn body";
        ASSERT_EQ(header, generation) << "kill " << kill << ": header and body of different saves";
        ASSERT_GE(generation, last) << "kill " << kill << ": an older save came back";
        last = generation;
        saved = true;
        ++loaded;
    }
    EXPECT_GT(loaded, Kills / 2) << "most kills came after a first save";
}

} // namespace
