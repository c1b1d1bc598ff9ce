/*
 * Answers the questions that models and scripts ask of the game by passing them on to the object
 * that knows: the game, the scenario manager, the inventory database, the emitters or the effect
 * list. The two classes add no fields of their own; the current scenario manager is looked up on
 * each call, so its coming and going between levels needs no notice here. Without a scenario or a
 * game object, the queries return null, 0 or false, so callers need no test of their own first.
 */
#include "game/GameScriptServices.h"

#include "anim/AnimatedModelEntity.h"
#include "characters/CharacterEntity.h"
#include "characters/Player.h"
#include "engine/app/GameLocale.h"
#include "engine/entity/EntityHandle.h"
#include "game/KTGame.h"
#include "game/ScenarioManager.h"
#include "gameplay/InventoryDatabase.h"
#include "gameplay/PathAttachEmitterEntities.h"
#include "render/EffectList.h"

EntityHandle* GameWorldServices::GetLocalPlayerCharacter() const
{
    const KTGame* game = KTGame::Instance();
    return game != nullptr ? game->GetLocalPlayerHandle() : nullptr;
}

// -1 stands for no player, which keeps it apart from user 0.
int32_t GameWorldServices::GetPlayerInputUser(const Player* player) const
{
    return player != nullptr ? player->GetInputUser() : -1;
}

bool GameWorldServices::HasScenario() const
{
    return ScenarioManager::GetCurrent() != nullptr;
}

int32_t GameWorldServices::FindTeam(const EntityHandle* handle) const
{
    const ScenarioManager* scenario = ScenarioManager::GetCurrent();
    return scenario != nullptr ? scenario->FindTeam(handle) : 0;
}

int32_t GameWorldServices::GetRegisteredCount() const
{
    const ScenarioManager* scenario = ScenarioManager::GetCurrent();
    return scenario != nullptr ? scenario->GetRegisteredCount() : 0;
}

EntityHandle* GameWorldServices::GetRegistered(int32_t index, int32_t& team) const
{
    // Cleared first, so the caller reads team 0 rather than an old value when there is no
    // scenario.
    team = 0;
    const ScenarioManager* scenario = ScenarioManager::GetCurrent();
    int32_t targetType = 0;
    return scenario != nullptr ? scenario->GetRegistered(index, team, targetType) : nullptr;
}

// Makes the same lookup as GetRegistered but keeps only the target type; the handle and team are
// dropped. The result stays 0 without a scenario.
int32_t GameWorldServices::GetRegisteredTargetType(int32_t index) const
{
    const ScenarioManager* scenario = ScenarioManager::GetCurrent();
    int32_t team = 0;
    int32_t targetType = 0;
    if (scenario != nullptr)
        scenario->GetRegistered(index, team, targetType);
    return targetType;
}

int32_t GameWorldServices::GetTrackedCount() const
{
    const ScenarioManager* scenario = ScenarioManager::GetCurrent();
    return scenario != nullptr ? scenario->GetTrackedCount() : 0;
}

EntityHandle* GameWorldServices::GetTracked(int32_t index, int32_t& kind) const
{
    // Set before the lookup for the same reason as the team in GetRegistered.
    kind = 0;
    const ScenarioManager* scenario = ScenarioManager::GetCurrent();
    return scenario != nullptr ? scenario->GetTracked(index, kind) : nullptr;
}

// The team lists are the scenario's living entries, so a count can shrink between this call and
// GetTeamListEntry; expect a null entry.
int32_t GameWorldServices::GetTeamListCount(int32_t team, int32_t kind) const
{
    const ScenarioManager* scenario = ScenarioManager::GetCurrent();
    return scenario != nullptr ? scenario->GetLivingCount(team, kind) : 0;
}

// Without a scenario, position is left as the caller passed it, so test the returned handle before
// using it.
EntityHandle* GameWorldServices::GetTeamListEntry(int32_t team, int32_t kind, int32_t index, Vector& position) const
{
    const ScenarioManager* scenario = ScenarioManager::GetCurrent();
    return scenario != nullptr ? scenario->GetLiving(team, kind, index, position) : nullptr;
}

bool GameWorldServices::HasLiveNetworkVariable(const Entity* entity) const
{
    // The order matters: the count is tested before variable 0 is touched, and its type before it
    // is read as an integer.
    return entity != nullptr && entity->GetNetVariableCount() > 0 &&
        entity->GetNetVariable(0).m_type == NetworkObject::NetVariableInt && entity->GetNetInt(0) != 0;
}

void GameScriptServices::FormatTime(int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds,
                                    int32_t format, char* out, size_t size)
{
    GameLocale::FormatTime(hours, minutes, seconds, milliseconds, format, out, size);
}

// The pointer is untyped in the interface; the caller has to cast it back to InventoryDatabase.
void* GameScriptServices::GetInventoryDatabase()
{
    return &InventoryDatabase::Instance();
}

int32_t GameScriptServices::GetParticleEmitterCount() const
{
    return ParticleEmitterEntity::GetEmitterCount();
}

// Scripts work with handles, so the emitter is turned into one through its entity id; an index
// without an emitter gives null.
EntityHandle* GameScriptServices::GetParticleEmitter(int32_t index) const
{
    ParticleEmitterEntity* emitter = ParticleEmitterEntity::GetEmitter(index);
    return emitter != nullptr ? EntityHandle::Get(emitter->GetEntityID()) : nullptr;
}

// On false without a scenario, out has not been written.
bool GameScriptServices::GetScenarioSpawnPoint(int32_t team, Entity* character, Matrix& out)
{
    const ScenarioManager* scenario = ScenarioManager::GetCurrent();
    return scenario != nullptr && scenario->GetRandomSpawnPoint(team, character, out);
}

void GameScriptServices::Teleport(Entity* character, const Matrix& matrix, bool flag)
{
    // The cast gives null for a null entity or one that is not a character, and the call then does
    // nothing.
    if (auto* entity = dynamic_cast<CharacterEntity*>(character))
        entity->Reset(matrix, flag);
}

uint32_t GameScriptServices::SpawnParticleEffect(void* asset, const Matrix& matrix)
{
    const int32_t id = EffectList::Instance().Spawn(static_cast<AssetHandle>(asset), matrix);
    // The list's signed id is tested before the conversion: a result of -1 becomes 0 here, where a
    // bare cast would give 4294967295.
    return id > 0 ? static_cast<uint32_t>(id) : 0;
}

bool GameScriptServices::PlayAnimTree(Entity* entity, void* animTree, int32_t slot, bool restart)
{
    // The type test is what makes the static_cast below valid. True means that the entity was of
    // the right type and was asked to play, not that the tree is known to have started.
    if (entity == nullptr || !entity->IsA(AnimatedModelEntity::TypeDescriptor()))
        return false;
    static_cast<AnimatedModelEntity*>(entity)->PlayAnimTree(static_cast<AssetHandle>(animTree), slot, restart);
    return true;
}

bool GameScriptServices::IsCharacter(const Entity* entity) const
{
    return entity != nullptr && entity->IsA(CharacterEntity::TypeDescriptor());
}

bool GameScriptServices::HasNetworkPlayer(const Entity* character) const
{
    // Also turns away null, so the cast below always has a character; a character with no player
    // gives false.
    if (!IsCharacter(character))
        return false;
    const Player* player = static_cast<const CharacterEntity*>(character)->GetPlayer();
    return player != nullptr && player->GetBaseKind() == Player::KindNetworkHuman;
}
