// Takes arbitrary bytes as a save slot's files, HEADER.DAT then SAVE.DAT (each filled with
// zeros to its size, as a whole read leaves it), and restores them into a game of three missions:
// the header gives a name that ends inside its field, and a body the game takes is saved
// again as bytes that restore and save to the same.
#include "game/KTGame.h"
#include "game/SaveDataManager.h"
#include "game/StatsManager.h"
#include "game/VRLevelStats.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr const char* Missions[] = {"Tutorial3_Turret", "Sector1StoryMission1", "Sector1StoryMission2"};

KTGame& Game()
{
    static KTGame* game = [] {
        auto* made = new KTGame();
        made->CreateSaveBuffers();
        for (const char* mission : Missions)
            StatsManager::Instance().AddLevelStats(new VRLevelStats(mission));
        SaveDataManager::Instance().SetSaveSlot(0);
        return made;
    }();
    return *game;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KTGame& game = Game();
    const size_t headerSize = size < KTGame::SaveHeaderSize ? size : KTGame::SaveHeaderSize;
    uint8_t* header = game.GetSaveHeaderBuffer(0);
    std::memset(header, 0, KTGame::SaveHeaderSize);
    std::memcpy(header, data, headerSize);
    game.RestoreSaveHeaderData();
    if (strnlen(game.GetSaveHeaderMissionName(0), KTGame::NameSize) >= KTGame::NameSize)
        std::abort();

    const size_t bodySize = size - headerSize < KTGame::SaveBodySize ? size - headerSize : KTGame::SaveBodySize;
    uint8_t* body = game.GetSaveBodyBuffer();
    std::memset(body, 0, KTGame::SaveBodySize);
    std::memcpy(body, data + headerSize, bodySize);
    // A body it refuses is not applied (RestoreSaveData says so and returns).
    if (!KTGame::IsSaveBodyValid(body, KTGame::SaveBodySize))
        return 0;
    game.RestoreSaveData(1);
    game.PrepareSaveData();
    const std::vector<uint8_t> first(body, body + KTGame::SaveBodySize);
    game.RestoreSaveData(1);
    game.PrepareSaveData();
    if (std::memcmp(first.data(), body, KTGame::SaveBodySize) != 0)
        std::abort();
    return 0;
}
