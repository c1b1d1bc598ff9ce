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

// The program that forks a saver for each kill, with a pipe each way.
class SaverServer {
public:
    SaverServer()
    {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char* argv[] = {const_cast<char*>(VR_SAVE_CRASH_CHILD), nullptr};
        if (posix_spawn(&m_pid, VR_SAVE_CRASH_CHILD, &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        m_in = fdopen(in[1], "w");
        m_out = fdopen(out[0], "r");
    }
    ~SaverServer()
    {
        if (m_in != nullptr)
            fclose(m_in);
        if (m_out != nullptr)
            fclose(m_out);
        if (m_pid > 0)
            waitpid(m_pid, nullptr, 0);
    }
    SaverServer(const SaverServer&) = delete;
    SaverServer& operator=(const SaverServer&) = delete;

    // A saver that starts at the generation, once it is set up and has made that many whole
    // saves: its pid, or -1.
    pid_t Start(uint32_t firstGeneration, int saves)
    {
        if (m_pid <= 0 || m_in == nullptr || m_out == nullptr)
            return -1;
        std::fprintf(m_in, "%u %d\n", firstGeneration, saves);
        std::fflush(m_in);
        int saver = -1;
        return std::fscanf(m_out, "%d", &saver) == 1 ? saver : -1;
    }
    // The saver's wait status once it has ended, or -1.
    int Ended()
    {
        int status = -1;
        return std::fscanf(m_out, "%d", &status) == 1 ? status : -1;
    }

private:
    pid_t m_pid = -1;
    FILE* m_in = nullptr;
    FILE* m_out = nullptr;
};

// Waits for the manager's operation; a question it asks (a damaged slot) is answered no, so a
// torn save fails the case rather than waiting for an answer for ever.
int32_t Finish(SaveDataManager& manager)
{
    while (!manager.IsOperationComplete()) {
        const int32_t status = manager.GetOperationStatus();
        if (status == SaveDataManager::StatusDataCorrupt || status == SaveDataManager::StatusConfirmOverwrite)
            manager.SetErrorStateUserActionNo();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return manager.GetOperationStatus();
}

// A child saves into one slot on the host file system over and over; it is killed at a
// random moment (every other one only after a whole save, so a slow disk still leaves saves to
// load), and after each kill a load through the manager finds one whole generation: its header
// and body from the same save, and never an empty slot once a save was made.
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

    SaverServer server;
    constexpr int Kills = 60;
    bool saved = false;
    uint32_t last = 0;
    int loaded = 0;
    for (int kill = 0; kill < Kills; ++kill) {
        const pid_t child = server.Start(static_cast<uint32_t>(kill) * 1000000u + 1u, kill % 2);
        ASSERT_GT(child, 0) << "kill " << kill;
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        const int status = server.Ended();
        ASSERT_NE(status, -1) << "kill " << kill << ": the server said nothing of the saver";
        ASSERT_TRUE(WIFSIGNALED(status)) << "kill " << kill << ": the child ended by itself";

        manager.PerformLoadHeaders();
        ASSERT_EQ(Finish(manager), SaveDataManager::StatusSuccess) << "kill " << kill;
        if (!manager.HasSaveData(0)) {
            ASSERT_FALSE(saved) << "kill " << kill << ": the slot is empty after a save";
            continue;
        }
        manager.SetSaveSlot(0);
        manager.PerformLoad();
        ASSERT_EQ(Finish(manager), SaveDataManager::StatusSuccess) << "kill " << kill;
        const uint32_t header = save_crash::Generation(headers[0]);
        const uint32_t generation = save_crash::Generation(body);
        ASSERT_NE(generation, 0u) << "kill " << kill << ": a torn body";
        ASSERT_EQ(header, generation) << "kill " << kill << ": header and body of different saves";
        ASSERT_GE(generation, last) << "kill " << kill << ": an older save came back";
        last = generation;
        saved = true;
        ++loaded;
    }
    EXPECT_GE(loaded, Kills / 2) << "every other kill came after a whole save";
}

} // namespace
