#include "game/KTGame.h"

#include "core/RegistryHandle.h"
#include "engine/app/Application.h"
#include "engine/entity/StaticConfig.h"
#include "engine/services/RenderServices.h"
#include "engine/services/ServiceTable.h"
#include "game/GameServiceTable.h"
#include "game/ScoreRankingManager.h"
#include "gameplay/CollectionEntity.h"
#include "input/ControlActions.h"
#include "input/InputConstants.h"
#include "input/InputManager.h"

GameFlowServices& GameFlowServices::Instance()
{
    return ServiceOf(&GameServiceTable::m_flow, []() -> GameFlowServices& {
        static GameFlowServices s_none;
        return s_none;
    });
}

void GameFlowServices::SetUpLeaderboards()
{
    ScoreRankingManager::Instance().Initialize();
}

void GameFlowServices::ShutDownLeaderboards()
{
    ScoreRankingManager::Instance().Shutdown();
}

void GameFlowServices::ApplyVideoSettings()
{
    if (RendererService* renderer = RendererService::Instance())
        renderer->RequestResolutionChange();
}

void GameFlowServices::ApplyInputSensitivity()
{
    const RegistryHandle* sensitivity = StaticConfig::Find("Shared_Game_Data\\Options", "PointerSensitivity");
    if (sensitivity != nullptr)
        InputManager::Instance().SetPointerSensitivity(VIDevice::Mouse, 0, sensitivity->GetFloat());
}

void GameFlowServices::ApplyControllerConfiguration()
{
    const RegistryHandle* config = StaticConfig::Find("Shared_Game_Data\\Options", "ControllerConfig");
    ApplyControllerConfigDefaults(config != nullptr ? config->GetInt() : 1);
}

void GameFlowServices::ApplyMouseAndKeyboardBindings(bool reset)
{
    const platform::Window* window = GetApplicationPlatform().m_window;
    const bool swapped = window != nullptr && window->AreMouseButtonsSwapped();
    if (reset)
        ControlBindingsResetToDefaults(swapped);
    else
        ControlBindingsApplyDefaults(swapped);
}

void GameFlowServices::GatherCollectedNodes(EntityIDArray& hidden, EntityIDArray& reactivated)
{
    CollectionEntity::GatherAllCollectedNodes(hidden, reactivated);
}
