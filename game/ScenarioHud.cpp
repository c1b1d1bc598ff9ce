/*
 * Starts a scenario level: it sets the player's team and spawn point, brings up the HUD, then
 * gives the local player and the AI craft their teams. The steps depend on their order, since the
 * UI script must start before the radar and reticle are shown, and teams and living variables must
 * be set before the UI tracks the characters. Without a UI manager the scenario part still runs.
 */
#include "characters/FlightCharacterEntity.h"
#include "characters/Player.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/GameNetworkChannel.h"
#include "engine/scene/SceneManager.h"
#include "game/KTGame.h"
#include "game/ScenarioManager.h"
#include "game/UIFlow.h"
#include "gameplay/CheckpointEntity.h"
#include "script/State.h"
#include "script/StateMachine.h"
#include "ui/UIManager.h"

#include <cstring>

void KTGame::StartScenarioAndHud()
{
    SceneManager& scene = GetSceneManager();
    ScenarioManager* scenario = ScenarioManager::GetCurrent();
    // The current manager must also be found in the scene by name, otherwise the level is left
    // untouched.
    if (scenario == nullptr || scene.GetEntityFromLookup(ScenarioManagerName) == nullptr)
        return;

    scenario->SetLocalPlayerTeam(PlayerTeam);
    scenario->RegisterSpawnPoint(m_currentCheckpoint, PlayerTeam);
    const auto* checkpoint = dynamic_cast<const CheckpointEntity*>(CurrentCheckpoint());
    // An avatar is made only offline, when there is no local player yet and the checkpoint's code
    // is exactly FCP. This comes before the character loop, which hands out the teams.
    if (!GameNetworkIdentity::Instance().m_networkGame && m_localPlayer == nullptr && checkpoint != nullptr &&
        std::strcmp(checkpoint->GetCharacterCode(), "FCP") == 0)
        CreateLocalAvatar();

    // The UI script first: starting it frees the screens' items.
    UIManager* ui = GetRunningUIManager();
    if (ui != nullptr) {
        ui->SetupUIScript(HudStatesName, HudScriptName);
        if (StateMachine* machine = ui->GetStateMachine())
            machine->ChangeState(machine->GetState(HudStateName));
        // The radar in the safe rectangle's bottom left corner.
        const SafeRect safe = GetRunningSafeRect();
        // The top edge is the safe bottom less the radar's height: a bottom of 700 and a size of
        // 100 would give 600.
        ui->GetRadar()->SetupBGSprite(static_cast<float>(safe.m_left), static_cast<float>(safe.m_bottom) - RadarSize,
                                      0.0f, RadarTextureName, 255, 255, 255, 255, RadarSize, RadarSize, RadarInnerSize,
                                      RadarInnerSize, RadarViewSize, RadarViewSize);
        // Both shown over the screen, the radar first.
        ui->GetScreenFrame()->AttachFrame(ui->GetRadar()->GetFrame());
        ui->GetRadar()->SetVisible(true);
        UIReticle* reticle = ui->GetReticle();
        ui->GetScreenFrame()->AttachFrame(reticle->GetFrame());
        reticle->SetVisible(true);
        reticle->SetTexture(ReticleTextureName);
        reticle->SetTextureSecondary(SecondaryReticleTextureName);
        reticle->EnableSoftLock(true, SoftLockManagerName, SoftLockTypeName);
    }

    for (int32_t i = 0; i < scene.GetNumCharacterEntities(); ++i) {
        EntityHandle* handle = scene.GetCharacterEntityHandleByIndex(i);
        auto* craft = dynamic_cast<FlightCharacterEntity*>(handle != nullptr ? handle->GetEntity() : nullptr);
        if (craft == nullptr)
            continue;
        const Player* player = craft->GetPlayer();
        const bool ai = player != nullptr && player->GetKind() == Player::KindAI;
        // Leaves out craft that are neither the local player's nor flown by an AI, such as those
        // without a player.
        if (handle != m_localPlayer && !ai)
            continue;
        scenario->AssignPlayerToTeam(handle, handle == m_localPlayer ? PlayerTeam : AITeam,
                                     ScenarioManager::TargetTypeFlight);
        // Net variable 0 of a new craft; the radar and the living lists read it.
        const int32_t alive = craft->CreateNetVarInt(AliveVariableName, 1);
        craft->SetNetVarInt(alive, 1);
    }

    if (ui != nullptr)
        ui->TrackAllCharacters();
}
