// Saves generation after generation into slot 1 of the data home it is given, until it is
// killed. Each generation's header and body carry its number and a pattern made from it, so
// that a reader can tell whether both files come from the same whole save.
//
// One process serves every kill: for each line "<first generation> <saves>" read from stdin it
// forks a saver (so no kill pays for the program's start) and prints the saver's pid once its
// manager is set up and that many saves are whole; when the saver has ended it prints its wait
// status. It ends at the end of its input.
#include "game/SaveDataManager.h"
#include "support/SaveCrashPattern.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The saver: tells `ready` when it is set up and `before` saves are whole, then saves until
// killed.
[[noreturn]] void Save(uint32_t generation, unsigned long before, int ready)
{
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
    manager.PerformLoadHeaders();
    manager.WaitUntilIdle();
    manager.SetSaveSlot(0);
    for (unsigned long saves = 0;; ++generation, ++saves) {
        if (saves == before) {
            const char byte = 1;
            if (write(ready, &byte, 1) != 1)
                _exit(2);
            close(ready);
        }
        save_crash::Fill(headers[0], generation);
        save_crash::Fill(body, generation);
        manager.PerformSave();
        while (!manager.IsOperationComplete()) {
            if (manager.GetOperationStatus() == SaveDataManager::StatusConfirmOverwrite)
                manager.SetErrorStateUserActionYes();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (manager.GetOperationStatus() != SaveDataManager::StatusSuccess) {
            std::fprintf(stderr, "save %u ended with status %d\n", generation, manager.GetOperationStatus());
            _exit(1);
        }
    }
}

} // namespace

int main()
{
    unsigned long generation = 0;
    unsigned long before = 0;
    while (std::scanf("%lu %lu", &generation, &before) == 2) {
        int ready[2];
        if (pipe(ready) != 0)
            return 1;
        std::fflush(stdout);
        const pid_t saver = fork();
        if (saver == 0) {
            close(ready[0]);
            Save(static_cast<uint32_t>(generation), before, ready[1]);
        }
        close(ready[1]);
        char byte = 0;
        const bool set_up = saver > 0 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        std::printf("%d\n", set_up ? static_cast<int>(saver) : -1);
        std::fflush(stdout);
        int status = 0;
        if (saver > 0)
            waitpid(saver, &status, 0);
        std::printf("%d\n", status);
        std::fflush(stdout);
    }
    return 0;
}
