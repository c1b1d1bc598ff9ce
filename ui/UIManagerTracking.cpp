/*
 * Puts flight characters on the HUD radar and gives human players a stats block. The creation
 * handlers and the whole-scene pass both end in TrackCharacter, which picks the block and then
 * takes a blip, while the StopTrackingCharacter overloads undo that work. Blip ids come from the
 * shared counter m_nextTrackingId, which advances only when the radar returns a blip and restarts
 * at 101 on a whole-scene pass.
 */
#include "characters/FlightCharacterEntity.h"
#include "characters/Player.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "script/ScriptWorldServices.h"
#include "script/State.h"
#include "script/StateMachine.h"
#include "ui/UIMainCamera.h"
#include "ui/UIManager.h"

#include <cstring>

namespace {

constexpr float OwnTeamStatsY = -45.0f;
constexpr float FirstEnemyStatsY = 100.0f;
constexpr float OtherEnemyStatsY = 140.0f;

EntityHandle* LocalPlayer()
{
    return ScriptWorldServices::Instance().GetLocalPlayerCharacter();
}

} // namespace

bool UIManager::HasScenarioManager() const
{
    // The token is resolved on each call, so the answer turns false once the entity no longer
    // resolves.
    return EntityOfToken(m_scenarioManager) != nullptr && ScriptWorldServices::Instance().HasScenario();
}

int32_t UIManager::FindTeam(EntityHandle* handle) const
{
    return HasScenarioManager() ? ScriptWorldServices::Instance().FindTeam(handle) : 0;
}

UICharacterStats* UIManager::CreateStatsBlock(int32_t id, float y, int32_t side)
{
    // This only looks the HUD frame up, so TrackCharacter creates it before asking for a block.
    UIFrame* hud = FindFrame(HudFrameId);
    UICharacterStats* stats = CreateCharacterStats(id, hud);
    if (stats != nullptr) {
        stats->SetPosition(0.0f, y, 0.0f);
        stats->SetSide(side);
    }
    return stats;
}

// The own team shares block 51. The first enemy gets 52, the second 53, and a third is handed the
// existing 53 again.
UICharacterStats* UIManager::StatsBlockFor(bool ownTeam)
{
    if (ownTeam) {
        UICharacterStats* own = FindCharacterStats(OwnTeamStatsId);
        return own != nullptr ? own : CreateStatsBlock(OwnTeamStatsId, OwnTeamStatsY, UICharacterStats::SideOwnTeam);
    }
    if (FindCharacterStats(FirstEnemyStatsId) == nullptr)
        return CreateStatsBlock(FirstEnemyStatsId, FirstEnemyStatsY, UICharacterStats::SideOtherTeam);
    if (UICharacterStats* other = FindCharacterStats(OtherEnemyStatsId))
        return other;
    return CreateStatsBlock(OtherEnemyStatsId, OtherEnemyStatsY, UICharacterStats::SideOtherTeam);
}

UICharacterStats* UIManager::TrackCharacter(EntityHandle* handle, UICharacterStats* stats)
{
    EntityHandle* local = LocalPlayer();
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    // The type check has to pass before the static_cast below. Whatever block the caller gave is
    // returned untouched.
    if (handle == local || entity == nullptr || !entity->IsA(FlightCharacterEntity::TypeDescriptor()))
        return stats;
    auto* character = static_cast<FlightCharacterEntity*>(entity);
    const int32_t localTeam = FindTeam(local);
    const int32_t team = FindTeam(handle);
    if (FindFrame(HudFrameId) == nullptr)
        CreateFrame(HudFrameId);

    const Player* player = character->GetPlayer();
    const int32_t playerKind = player != nullptr ? player->GetKind() : Player::KindNone;
    // A block passed in is used for any kind of player. Without a scenario both teams are 0 and
    // compare equal, so a human then gets the own-team block.
    if (stats == nullptr && (playerKind == Player::KindLocalHuman || playerKind == Player::KindNetworkHuman))
        stats = StatsBlockFor(team == localTeam);
    if (stats != nullptr)
        stats->Track(handle);

    // Equality alone is not enough here, since 0 means no team: teams 2 and 2 give kind 1, while 2
    // and 5, or 0 and 0, give 3.
    const int32_t kind = localTeam != 0 && team != 0 && localTeam == team ? 1 : 3;
    if (UIEntityRadarComponent* blip = m_radar.TrackEntity(m_nextTrackingId)) {
        blip->SetEntity(handle, kind);
        ++m_nextTrackingId;
    }
    return stats;
}

// The block is taken first, so with no free slot the character does not reach the radar either.
UICharacterStats* UIManager::TrackCharacter(EntityHandle* handle, int32_t statsId, UIFrame* parent)
{
    UICharacterStats* stats = CreateCharacterStats(statsId, parent);
    return stats != nullptr ? TrackCharacter(handle, stats) : nullptr;
}

void UIManager::StopTrackingCharacter(EntityHandle* handle, bool release)
{
    if (handle == nullptr)
        return;
    // Done before the block search, because a character without a human player can have a blip and
    // no block.
    m_radar.StopTrackingEntity(handle);
    for (UICharacterStats& stats : m_characterStats.m_items) {
        // The id test skips free slots, and the search ends at the first block showing this
        // character.
        if (stats.GetId() != FreeId && stats.GetCharacter() == handle) {
            if (release)
                ReleaseComponent(&stats);
            return;
        }
    }
}

void UIManager::StopTrackingCharacter(int32_t statsId)
{
    StopTrackingCharacter(FindCharacterStats(statsId));
}

void UIManager::StopTrackingCharacter(UICharacterStats* stats)
{
    // A block already back in the pool has the id -2 and must not be released twice.
    if (stats == nullptr || stats->GetId() == FreeId)
        return;
    // The character is read before ReleaseComponent clears the block.
    if (EntityHandle* character = stats->GetCharacter())
        m_radar.StopTrackingEntity(character);
    ReleaseComponent(stats);
}

// Characters take the first ids and the scenario's entities continue from there: three character
// blips use 101 to 103, so the next one gets 104.
void UIManager::TrackAllCharacters()
{
    m_nextTrackingId = FirstTrackingId;
    SceneManager& scene = SceneManager::Instance();
    for (int32_t i = 0; i < scene.GetNumCharacterEntities(); ++i)
        TrackCharacter(scene.GetCharacterEntityHandleByIndex(i));
    if (!HasScenarioManager())
        return;
    const ScriptWorldServices& world = ScriptWorldServices::Instance();
    const int32_t count = world.GetTrackedCount();
    for (int32_t i = 0; i < count; ++i) {
        int32_t kind = 0;
        EntityHandle* handle = world.GetTracked(i, kind);
        // A skipped entry uses up no id.
        if (handle == nullptr || handle->GetEntity() == nullptr)
            continue;
        UIEntityRadarComponent* blip = m_radar.TrackEntity(m_nextTrackingId);
        if (blip == nullptr)
            return;
        blip->SetEntity(handle, kind);
        ++m_nextTrackingId;
    }
}

bool UIManager::IsHudState() const
{
    const StateMachine* machine = GetStateMachine();
    const State* state = machine != nullptr ? machine->GetCurrentState() : nullptr;
    const char* name = state != nullptr ? state->GetName() : nullptr;
    // The null test comes first because strcmp needs a real string; no machine, state or name
    // counts as not being on the HUD.
    return name != nullptr && (std::strcmp(name, "UI_HUD") == 0 || std::strcmp(name, "UI_WinScreen") == 0);
}

void UIManager::OnCreateAvatar(EntityHandle* character)
{
    if (character != nullptr && character != LocalPlayer() && IsHudState())
        TrackCharacter(character);
}

// Entities that are not flight characters are dropped by the type check in TrackCharacter.
void UIManager::OnTemplateEntityCreated(EntityHandle* entity)
{
    OnCreateAvatar(entity);
}
