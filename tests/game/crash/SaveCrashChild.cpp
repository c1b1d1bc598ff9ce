// Saves generation after generation into slot 1 of the data home it is given, until it is
// killed. Each generation's header and body carry its number and a pattern made from it, so
// that a reader can tell whether both files come from the same whole save. Prints "ready"
// once the manager is set up.
#include "game/SaveDataManager.h"
#include "support/SaveCrashPattern.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    uint32_t generation = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1;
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
    std::printf("ready\n");
    std::fflush(stdout);
    for (;; ++generation) {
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
            return 1;
        }
    }
}
