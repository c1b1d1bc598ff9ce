/*
 * Forwards the level flow's requests to the managers that do the work: saves, leaderboards,
 * campaign, scenario, options and UI. Callers go through Instance and virtual methods, so a
 * service installed in the game's table can replace these answers. The class has no fields;
 * whatever a call changes lives in the managers. Where the game object, the current scenario
 * manager or the running UI manager is absent, the methods that look it up do nothing or return
 * false.
 */
#include "game/GameFlowServices.h"

#include "core/StringUtil.h"
#include "engine/services/ServiceTable.h"
#include "game/CampaignTable.h"
#include "game/GameServiceTable.h"
#include "game/KTGame.h"
#include "game/OptionSettings.h"
#include "game/ProfileDataJob.h"
#include "game/ProgressionManager.h"
#include "game/SaveDataManager.h"
#include "game/SavingIndicator.h"
#include "game/ScenarioManager.h"
#include "game/ScoreRankingManager.h"
#include "game/UIFlow.h"
#include "game/VRLevelSelection.h"
#include "gameplay/CollectionEntity.h"
#include "ui/UIManager.h"

// The function handed over supplies the fallback for an empty table slot. That fallback is a plain
// GameFlowServices, so its calls run the bodies below; just the methods left empty in the class do
// nothing.
GameFlowServices& GameFlowServices::Instance()
{
    return ServiceOf(&GameServiceTable::m_flow, []() -> GameFlowServices& {
        static GameFlowServices s_none;
        return s_none;
    });
}

// The saves

void GameFlowServices::RegisterSaveBuffers(uint8_t* const* headers, int32_t headerCount, uint8_t* body,
                                           uint8_t* options)
{
    // Every save thread is joined before the buffers change hands.
    SaveDataManager& saves = SaveDataManager::Instance();
    saves.Clear();
    // The headers all go under one file name, told apart by their buffers. A null entry is
    // skipped, so fewer than headerCount may be registered.
    for (int32_t i = 0; i < headerCount; ++i)
        if (headers != nullptr && headers[i] != nullptr)
            saves.RegisterHeaderFile("HEADER.DAT", headers[i], static_cast<int32_t>(KTGame::SaveHeaderSize));
    // Without a body the validator is taken away too, so that none stays behind for a buffer that
    // is about to go.
    if (body != nullptr) {
        saves.RegisterBodyFile("SAVE.DAT", body, static_cast<int32_t>(KTGame::SaveBodySize));
        saves.SetBodyValidator([](void*, int32_t, const uint8_t* bytes,
                                  int32_t size) { return KTGame::IsSaveBodyValid(bytes, static_cast<uint32_t>(size)); },
                               nullptr);
    } else {
        saves.SetBodyValidator(nullptr, nullptr);
    }
    // The size follows the pointer: null options give size 0, never a length without a buffer.
    ProfileDataJob::Instance().SetBuffer(options, options != nullptr ? static_cast<int32_t>(KTGame::OptionsSize) : 0);
}

void GameFlowServices::CancelSaveOperation()
{
    SaveDataManager::Instance().CancelOperation();
}

void GameFlowServices::SetUpLeaderboards()
{
    ScoreRankingManager::Instance().Initialize();
}

void GameFlowServices::ShutDownLeaderboards()
{
    ScoreRankingManager::Instance().Shutdown();
}

// The campaign and the scenario

void GameFlowServices::BuildCampaignTable()
{
    ::BuildCampaignTable();
}

void GameFlowServices::ApplyDifficulty(int32_t difficulty)
{
    // Before the game object exists there are no sectors to load, and the request is dropped
    // rather than kept for later.
    if (KTGame* game = KTGame::Instance())
        game->LoadDifficultySector(difficulty);
}

bool GameFlowServices::FindLevelSelection(const char* name, char* level, char* checkpoint, int32_t& difficulty)
{
    const LevelSelection* selection = ProgressionManager::Instance().GetLevelSelection(name);
    if (selection == nullptr)
        return false;
    // Both destinations must hold KTGame::NameSize characters, the bound given to each copy. For
    // an unknown name the return above leaves all three outputs as they were.
    StringCopy(level, selection->GetDatabaseName(), KTGame::NameSize);
    StringCopy(checkpoint, selection->GetCheckpointName(), KTGame::NameSize);
    const auto* campaign = dynamic_cast<const VRLevelSelection*>(selection);
    // Just a VRLevelSelection carries a mission difficulty. Another kind of selection still
    // succeeds but gives -1, which lies outside the 0..2 range of real difficulties.
    difficulty = campaign != nullptr ? campaign->GetRandomMissionDifficulty() : -1;
    return true;
}

bool GameFlowServices::DrawScenarioSpawnPoint(Matrix& world)
{
    // Without a scenario manager the test stops before the draw, so world is not written; callers
    // must look at the result before using the matrix.
    const ScenarioManager* scenario = ScenarioManager::GetCurrent();
    return scenario != nullptr && scenario->GetRandomSpawnPoint(scenario->GetLocalPlayerTeam(), nullptr, world);
}

void GameFlowServices::AddScenarioLocalPlayer(EntityHandle* character)
{
    // The team is read from the same manager that DrawScenarioSpawnPoint asks, so the character is
    // entered for the team whose spawn points were drawn.
    if (ScenarioManager* scenario = ScenarioManager::GetCurrent())
        scenario->AssignPlayerToTeam(character, scenario->GetLocalPlayerTeam(), ScenarioManager::TargetTypeFlight);
}

void GameFlowServices::GatherCollectedNodes(EntityIDArray& hidden, EntityIDArray& reactivated)
{
    CollectionEntity::GatherAllCollectedNodes(hidden, reactivated);
}

// The options' settings

void GameFlowServices::ApplyMixGroupVolumes()
{
    OptionSettings::ApplyMixGroupVolumes();
}

void GameFlowServices::ApplyVideoSettings()
{
    OptionSettings::ApplyVideoSettings();
}

void GameFlowServices::ApplyInputSensitivity()
{
    OptionSettings::ApplyInputSensitivity();
}

void GameFlowServices::ApplyControllerConfiguration()
{
    OptionSettings::ApplyControllerConfiguration();
}

void GameFlowServices::ApplyMouseAndKeyboardBindings(bool reset)
{
    OptionSettings::ApplyMouseAndKeyboardBindings(reset);
}

// The UI

void GameFlowServices::StopUIScript()
{
    // Starting a null script is how the running one is stopped.
    if (UIManager* ui = GetRunningUIManager())
        ui->StartUIScript(nullptr, nullptr);
}

bool GameFlowServices::ShowSavingIndicator(int32_t id, const char* text)
{
    return SavingIndicator::Show(id, text);
}

bool GameFlowServices::SetSavingIndicatorAlpha(int32_t id, float alpha)
{
    return SavingIndicator::SetAlpha(id, alpha);
}

void GameFlowServices::ReleaseSavingIndicator(int32_t id)
{
    SavingIndicator::Release(id);
}
