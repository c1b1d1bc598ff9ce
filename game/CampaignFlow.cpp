/*
 * Carries out what the game flow asks of saving, the campaign table, difficulty, sound and level
 * selection by passing each request to the manager that owns it. Apart from the constant mix group
 * table it keeps no state here. The save buffers belong to the caller, and registering a new set
 * first clears the old one.
 */
#include "audio/SoundManager.h"
#include "core/RegistryHandle.h"
#include "core/StringUtil.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/StaticConfig.h"
#include "engine/scene/SceneManager.h"
#include "game/CampaignTable.h"
#include "game/GameFlowServices.h"
#include "game/KTGame.h"
#include "game/ProfileDataJob.h"
#include "game/ProgressionManager.h"
#include "game/SaveDataManager.h"
#include "game/VRLevelSelection.h"

#include <cstring>

namespace {

constexpr const char* OptionsKey = "Shared_Game_Data\\Options";

struct MixGroupOption
{
    const char* option;
    const char* group;
};

// Pairs the name of a saved option with the mix group it drives; the two differ, as "SoundVolume"
// sets "Ingame".
constexpr MixGroupOption MixGroupOptions[] = {
    {"MusicVolume", "MUSIC"},
    {"SoundVolume", "Ingame"},
    {"UIVolume", "UI"},
};

} // namespace

void GameFlowServices::RegisterSaveBuffers(uint8_t* const* headers, int32_t headerCount, uint8_t* body,
                                           uint8_t* options)
{
    // Every save thread is joined before the buffers change hands.
    SaveDataManager& saves = SaveDataManager::Instance();
    saves.Clear();
    // Null headers are skipped, so fewer than headerCount files may be registered.
    for (int32_t i = 0; i < headerCount; ++i)
        if (headers != nullptr && headers[i] != nullptr)
            saves.RegisterHeaderFile("HEADER.DAT", headers[i], static_cast<int32_t>(KTGame::SaveHeaderSize));
    if (body != nullptr) {
        saves.RegisterBodyFile("SAVE.DAT", body, static_cast<int32_t>(KTGame::SaveBodySize));
        saves.SetBodyValidator([](void*, int32_t, const uint8_t* bytes,
                                  int32_t size) { return KTGame::IsSaveBodyValid(bytes, static_cast<uint32_t>(size)); },
                               nullptr);
    } else {
        // Without a body buffer the validator is removed too, so none stays behind from an earlier
        // registration.
        saves.SetBodyValidator(nullptr, nullptr);
    }
    ProfileDataJob::Instance().SetBuffer(options, options != nullptr ? static_cast<int32_t>(KTGame::OptionsSize) : 0);
}

void GameFlowServices::CancelSaveOperation()
{
    SaveDataManager::Instance().CancelOperation();
}

// The leading :: picks the free function; without it the method would call itself without end.
void GameFlowServices::BuildCampaignTable()
{
    ::BuildCampaignTable();
}

void GameFlowServices::ApplyDifficulty(int32_t difficulty)
{
    if (KTGame* game = KTGame::Instance())
        game->LoadDifficultySector(difficulty);
}

void GameFlowServices::ApplyMixGroupVolumes()
{
    SoundManager& sound = SoundManager::Instance();
    // An option missing from the configuration leaves its group at the volume it already has.
    for (const MixGroupOption& mix : MixGroupOptions)
        if (const RegistryHandle* volume = StaticConfig::Find(OptionsKey, mix.option))
            sound.SetMixGroupVolume(mix.group, volume->GetFloat());
}

// On false the three outputs are left untouched. Both text buffers must hold KTGame::NameSize
// characters, the limit given to the copies. The difficulty is -1 for a selection that is not a
// VRLevelSelection.
bool GameFlowServices::FindLevelSelection(const char* name, char* level, char* checkpoint, int32_t& difficulty)
{
    const LevelSelection* selection = ProgressionManager::Instance().GetLevelSelection(name);
    if (selection == nullptr)
        return false;
    StringCopy(level, selection->GetDatabaseName(), KTGame::NameSize);
    StringCopy(checkpoint, selection->GetCheckpointName(), KTGame::NameSize);
    const auto* campaign = dynamic_cast<const VRLevelSelection*>(selection);
    difficulty = campaign != nullptr ? campaign->GetRandomMissionDifficulty() : -1;
    return true;
}
