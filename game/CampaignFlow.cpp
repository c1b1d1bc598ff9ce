#include "audio/SoundManager.h"
#include "core/HeapScope.h"
#include "core/Random.h"
#include "core/RegistryHandle.h"
#include "core/StringUtil.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/StaticConfig.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SectorEntity.h"
#include "game/CampaignTable.h"
#include "game/KTGame.h"
#include "game/ProfileDataJob.h"
#include "game/ProgressionManager.h"
#include "game/SaveDataManager.h"
#include "game/VRLevelSelection.h"
#include "input/OptionsSerializer.h"
#include "render/Renderer.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

constexpr const char* OptionsKey = "Shared_Game_Data\\Options";
constexpr const char* DifficultyNames[] = {"Easy", "Medium", "Difficult"};
constexpr int32_t DifficultyCount = 3;

struct MixGroupOption
{
    const char* option;
    const char* group;
};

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
    for (int32_t i = 0; i < headerCount; ++i)
        if (headers != nullptr && headers[i] != nullptr)
            saves.RegisterHeaderFile("HEADER.DAT", headers[i], static_cast<int32_t>(KTGame::SaveHeaderSize));
    if (body != nullptr) {
        saves.RegisterBodyFile("SAVE.DAT", body, static_cast<int32_t>(KTGame::SaveBodySize));
        saves.SetBodyValidator([](void*, int32_t, const uint8_t* bytes,
                                  int32_t size) { return KTGame::IsSaveBodyValid(bytes, static_cast<uint32_t>(size)); },
                               nullptr);
    } else {
        saves.SetBodyValidator(nullptr, nullptr);
    }
    ProfileDataJob::Instance().SetBuffer(options, options != nullptr ? static_cast<int32_t>(KTGame::OptionsSize) : 0);
}

void GameFlowServices::CancelSaveOperation()
{
    SaveDataManager::Instance().CancelOperation();
}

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
    for (const MixGroupOption& mix : MixGroupOptions)
        if (const RegistryHandle* volume = StaticConfig::Find(OptionsKey, mix.option))
            sound.SetMixGroupVolume(mix.group, volume->GetFloat());
}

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

void KTGame::LoadDifficultySector(int32_t difficulty)
{
    if (difficulty < 0 || difficulty >= DifficultyCount)
        return;
    HeapScope heap("Engine");
    const char* name = DifficultyNames[difficulty];
    const size_t length = std::strlen(name);
    PointerArray sectors(MaxDifficultySectors);
    SceneManager::Instance().GetEntitiesOfType(SectorEntity::TypeDescriptor(), sectors);
    for (int32_t i = 0; i < sectors.GetSize() && m_difficultySectorCount < MaxDifficultySectors; ++i) {
        auto* handle = static_cast<EntityHandle*>(sectors[i]);
        const Entity* entity = handle->GetEntity();
        if (entity != nullptr && strncasecmp(entity->GetName(), name, length) == 0)
            m_difficultySectors[m_difficultySectorCount++] = handle;
    }
    if (m_difficultySectorCount == 0)
        return;
    const int32_t chosen = Random::GetShared().Next() % m_difficultySectorCount;
    EntityHandle* handle = m_difficultySectors[chosen];
    Entity* entity = handle->GetEntity();
    if (entity != nullptr && entity->IsA(SectorEntity::TypeDescriptor()))
        static_cast<SectorEntity*>(entity)->Load(false);
}

EntityHandle* KTGame::GetDifficultySector(int32_t index) const
{
    return index >= 0 && index < m_difficultySectorCount ? m_difficultySectors[index] : nullptr;
}

void KTGame::ResetSaveData()
{
    ResetCampaignProgress();
    GiveDefaultLoadout();
}

void KTGame::PrepareProfileSettings()
{
    if (m_options == nullptr)
        return;
    OptionsSerializer().Write(m_options, OptionsSize);
    ProfileDataJob::Instance().MarkBufferFilled();
}

void KTGame::RestoreProfileSettings()
{
    if (m_options == nullptr)
        return;
    // Only what the profile gave: a cut file leaves the values past its end as they are.
    const int32_t length = std::clamp<int32_t>(ProfileDataJob::Instance().GetBufferDataLength(), 0, OptionsSize);
    int32_t modeCount = 0;
    const platform::DisplayMode* modes = Renderer::Instance().GetDisplayModes(modeCount);
    OptionsSerializer().Read(m_options, static_cast<size_t>(length), modes, modeCount);
    GameFlowServices& flow = GameFlowServices::Instance();
    flow.ApplyMixGroupVolumes();
    flow.ApplyControllerConfiguration();
    flow.ApplyMouseAndKeyboardBindings(false);
    flow.ApplyInputSensitivity();
}
