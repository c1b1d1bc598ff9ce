/*
 * Tracks who fights for which team, where each team may spawn and what the radar shows. Entities
 * are stored as tokens and resolved when needed, so an entity that has gone is skipped instead of
 * leaving a dangling pointer. Each tick turns the team registry into living lists by team and
 * target type, which the getters then serve as a snapshot until the next tick. The most recently
 * constructed manager is the current one that the rest of the game reaches.
 */
#include "game/ScenarioManager.h"

#include "core/Random.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "game/ScenarioRadar.h"
#include "gameplay/CheckpointEntity.h"
#include "script/ScriptWorldServices.h"

namespace {

ScenarioManager* g_current = nullptr;

// The network-object setting and flag a scenario manager sets at Initialize.
constexpr int32_t ScenarioNetworkSetting = 1;
constexpr float ScenarioNetworkSettingValue = 10.0f;
constexpr uint8_t ScenarioNetworkFlag = 1;

bool IsCheckpoint(const Entity* entity)
{
    return entity != nullptr && entity->IsA(CheckpointEntity::TypeDescriptor());
}

Vector TranslationOf(const Entity& entity)
{
    Matrix world;
    return entity.GetWorldMatrix(world).GetTranslation();
}

} // namespace

VR_ENTITY_CLASS(ScenarioManager, ScenarioManagerData, ScenarioManagerData::TypeName, Game, nullptr, ScriptEntity)

ScenarioManager::ScenarioManager()
{
    ClearLivingLists();
    g_current = this;
}

ScenarioManager::~ScenarioManager()
{
    // Only the current manager clears the pointer, so an older one destroyed after its successor
    // was made does not unset the successor.
    if (g_current == this)
        g_current = nullptr;
}

ScenarioManager* ScenarioManager::GetCurrent()
{
    return g_current;
}

EntityHandle* ScenarioManager::HandleOf(uint32_t token)
{
    // Token 0 stands for no entity, matching what TokenOf gives for a null handle.
    return token != 0 ? EntityHandle::FromToken(token) : nullptr;
}

Entity* ScenarioManager::EntityOf(uint32_t token)
{
    EntityHandle* handle = HandleOf(token);
    return handle != nullptr ? handle->GetEntity() : nullptr;
}

uint32_t ScenarioManager::TokenOf(const EntityHandle* handle)
{
    return handle != nullptr ? handle->GetToken() : 0;
}

void ScenarioManager::Initialize(const EntityData& data)
{
    ScriptEntity::Initialize(data);
    SetNetworkSetting(ScenarioNetworkSetting, ScenarioNetworkSettingValue);
    SetNetworkFlag(ScenarioNetworkFlag);
    m_localPlayerTeam = 0;
    ClearLivingLists();
}

void ScenarioManager::Tick(float dt)
{
    ScriptEntity::Tick(dt);
    RebuildLivingLists();
}

void ScenarioManager::ClearLivingLists()
{
    for (LivingList& list : m_living) {
        list.m_count = 0;
        for (int32_t i = 0; i < MaxLiving; ++i) {
            list.m_tokens[i] = 0;
            list.m_positions[i] = Vector::ZeroVector;
        }
    }
}

void ScenarioManager::RebuildLivingLists()
{
    // Resetting the counts is enough: tokens and positions past them are stale, but GetLiving
    // never reads that far.
    for (LivingList& list : m_living)
        list.m_count = 0;
    for (int32_t i = 0; i < m_registry.GetCount(); ++i) {
        const RegistryEntry& entry = *m_registry.ElementAt(i);
        Entity* entity = EntityOf(entry.m_token);
        if (entity == nullptr || !entity->IsEnabled())
            continue;
        const int32_t alive = entity->GetNetVarHandle(AliveVariable);
        // The type is checked before the value is read as an integer. An entity without the
        // variable, with another type or with a value of zero is not counted as living.
        if (alive < 0 || entity->GetNetVariable(alive).m_type != NetworkObject::NetVariableInt ||
            entity->GetNetInt(alive) == 0)
            continue;
        if (entry.m_targetType != TargetTypeFixed && entry.m_targetType != TargetTypeFlight)
            continue;
        if (entry.m_team < 0 || entry.m_team >= TeamCount)
            continue;
        // Each team takes a stride of two lists, so team 1 with a type value of 2 lands at 1 * 2 +
        // 2 - 1 = 3. The two range checks above keep the index valid, and ListOf must use the same
        // formula.
        LivingList& list = m_living[entry.m_team * 2 + entry.m_targetType - 1];
        // Once a list is full, later registry entries are left out for this tick, so those
        // registered first take precedence.
        if (list.m_count >= MaxLiving)
            continue;
        list.m_tokens[list.m_count] = entry.m_token;
        list.m_positions[list.m_count] = TranslationOf(*entity);
        ++list.m_count;
    }
}

const ScenarioManager::LivingList* ScenarioManager::ListOf(int32_t team, int32_t targetType) const
{
    if (team < 0 || team >= TeamCount || (targetType != TargetTypeFixed && targetType != TargetTypeFlight))
        return nullptr;
    return &m_living[team * 2 + targetType - 1];
}

int32_t ScenarioManager::GetLivingCount(int32_t team, int32_t targetType) const
{
    const LivingList* list = ListOf(team, targetType);
    return list != nullptr ? list->m_count : 0;
}

// The position dates from the last rebuild while the handle is resolved now, so the entity may
// have moved since. Position is left unchanged when the index or list is invalid.
EntityHandle* ScenarioManager::GetLiving(int32_t team, int32_t targetType, int32_t index, Vector& position) const
{
    const LivingList* list = ListOf(team, targetType);
    if (list == nullptr || index < 0 || index >= list->m_count)
        return nullptr;
    position = list->m_positions[index];
    return HandleOf(list->m_tokens[index]);
}

void ScenarioManager::AssignPlayerToTeam(EntityHandle* handle, int32_t team, int32_t targetType)
{
    const uint32_t token = TokenOf(handle);
    if (token == 0)
        return;
    for (int32_t i = 0; i < m_registry.GetCount(); ++i) {
        RegistryEntry& entry = *m_registry.ElementAt(i);
        if (entry.m_token == token) {
            // Updating in place keeps one entry per token, which FindTeam relies on when it stops
            // at the first match.
            entry.m_team = static_cast<int16_t>(team);
            entry.m_targetType = static_cast<int16_t>(targetType);
            return;
        }
    }
    m_registry.Append({token, static_cast<int16_t>(team), static_cast<int16_t>(targetType)});
}

int32_t ScenarioManager::FindTeam(const EntityHandle* handle) const
{
    const uint32_t token = TokenOf(handle);
    if (token == 0)
        return 0;
    for (int32_t i = 0; i < m_registry.GetCount(); ++i)
        if (m_registry.ElementAt(i)->m_token == token)
            return m_registry.ElementAt(i)->m_team;
    // The local player's character has a team even before it is registered; any other unknown
    // handle gets 0.
    return handle == ScriptWorldServices::Instance().GetLocalPlayerCharacter() ? m_localPlayerTeam : 0;
}

int32_t ScenarioManager::GetEnemiesOfTeam(int32_t team, EntityHandle** out, int32_t capacity) const
{
    int32_t written = 0;
    for (int32_t i = 0; i < m_registry.GetCount() && written < capacity; ++i) {
        const RegistryEntry& entry = *m_registry.ElementAt(i);
        // Team 0 has no allies here: every registered entity that still exists is returned,
        // including those of team 0.
        if (team != 0 && entry.m_team == team)
            continue;
        EntityHandle* handle = HandleOf(entry.m_token);
        if (handle != nullptr && handle->GetEntity() != nullptr)
            out[written++] = handle;
    }
    return written;
}

EntityHandle* ScenarioManager::GetRegistered(int32_t index, int32_t& team, int32_t& targetType) const
{
    const RegistryEntry* entry = m_registry.ElementAt(index);
    team = entry != nullptr ? entry->m_team : 0;
    targetType = entry != nullptr ? entry->m_targetType : 0;
    return entry != nullptr ? HandleOf(entry->m_token) : nullptr;
}

int32_t ScenarioManager::FindSpawnPoint(uint32_t token) const
{
    for (int32_t i = 0; i < m_spawnPoints.GetCount(); ++i)
        if (m_spawnPoints.ElementAt(i)->m_token == token)
            return i;
    return -1;
}

void ScenarioManager::RegisterSpawnPoint(EntityHandle* handle, int32_t team)
{
    if (handle == nullptr || !IsCheckpoint(handle->GetEntity()))
        return;
    const uint32_t token = TokenOf(handle);
    const int32_t existing = FindSpawnPoint(token);
    // Registering a checkpoint again moves it to the new team instead of adding it twice, which
    // would also double its chance of being drawn.
    if (existing >= 0)
        m_spawnPoints.ElementAt(existing)->m_team = team;
    else
        m_spawnPoints.Append({token, team});
}

void ScenarioManager::RegisterSpawnPoint(const char* name, int32_t team)
{
    RegisterSpawnPoint(SceneManager::Instance().GetEntityFromLookup(name), team);
}

void ScenarioManager::UnregisterSpawnPoint(EntityHandle* handle)
{
    // Only checkpoints are ever registered, so an entry whose entity has gone may go too.
    if (handle == nullptr || (handle->GetEntity() != nullptr && !IsCheckpoint(handle->GetEntity())))
        return;
    m_spawnPoints.RemoveSwap(FindSpawnPoint(TokenOf(handle)));
}

void ScenarioManager::UnregisterSpawnPoint(const char* name)
{
    UnregisterSpawnPoint(SceneManager::Instance().GetEntityFromLookup(name));
}

// Draws among the team's checkpoints until one has no character too close, dropping each blocked
// one, so it ends after at most one try per candidate. The respawning entity is ignored so that it
// cannot block its own spawn. Out is written only on success.
bool ScenarioManager::GetRandomSpawnPoint(int32_t team, const Entity* respawning, Matrix& out) const
{
    Entity* candidates[MaxSpawnPoints] = {};
    int32_t count = 0;
    for (int32_t i = 0; i < m_spawnPoints.GetCount(); ++i) {
        const SpawnPoint& point = *m_spawnPoints.ElementAt(i);
        if (point.m_team != team)
            continue;
        if (Entity* entity = EntityOf(point.m_token))
            candidates[count++] = entity;
    }
    const SceneManager& scene = SceneManager::Instance();
    while (count > 0) {
        const int32_t k = count == 1 ? 0 : Random::GetShared().Next() % count;
        const Vector at = TranslationOf(*candidates[k]);
        bool clear = true;
        for (int32_t c = 0; c < scene.GetNumCharacterEntities() && clear; ++c) {
            const Entity* character = scene.GetCharacterEntityByIndex(c);
            if (character == nullptr || character == respawning)
                continue;
            // Compares squared lengths to avoid a square root; a character exactly at the limit
            // still leaves the point clear.
            clear = Vector::Subtract(TranslationOf(*character), at).LengthSquared() >= SpawnClearDistanceSquared;
        }
        if (clear) {
            candidates[k]->GetWorldMatrix(out);
            return true;
        }
        // The last candidate fills the gap. With four left and number 1 blocked, number 3 moves to
        // place 1 and three remain.
        candidates[k] = candidates[--count];
    }
    return false;
}

void ScenarioManager::RegisterTrackedEntity(EntityHandle* handle, int32_t radarKind)
{
    const uint32_t token = TokenOf(handle);
    if (token == 0)
        return;
    for (int32_t i = 0; i < m_tracked.GetCount(); ++i) {
        TrackedEntry& entry = *m_tracked.ElementAt(i);
        if (entry.m_token == token) {
            // An entity already tracked only changes its kind, and SetTrackedKind leaves the radar
            // alone when the kind is the same.
            SetTrackedKind(entry, radarKind);
            return;
        }
    }
    const int32_t before = m_tracked.GetCount();
    if (m_tracked.Append({token, radarKind}) != before)
        ShowTrackedEntityOnRadar(handle, radarKind);
}

void ScenarioManager::SetTrackedKind(TrackedEntry& entry, int32_t radarKind)
{
    if (entry.m_radarKind == radarKind)
        return;
    entry.m_radarKind = radarKind;
    SetTrackedEntityKindOnRadar(HandleOf(entry.m_token), radarKind);
}

void ScenarioManager::UnregisterTrackedEntity(EntityHandle* handle)
{
    const uint32_t token = TokenOf(handle);
    if (token == 0)
        return;
    for (int32_t i = 0; i < m_tracked.GetCount(); ++i) {
        if (m_tracked.ElementAt(i)->m_token == token) {
            // RemoveSwap may reorder the entries, which does no harm as the loop ends here; a
            // token is held at most once.
            m_tracked.RemoveSwap(i);
            RemoveTrackedEntityFromRadar(handle);
            return;
        }
    }
}

EntityHandle* ScenarioManager::GetTracked(int32_t index, int32_t& radarKind) const
{
    // Relies on ElementAt giving null for an index outside the array; the kind is then 0.
    const TrackedEntry* entry = m_tracked.ElementAt(index);
    radarKind = entry != nullptr ? entry->m_radarKind : 0;
    return entry != nullptr ? HandleOf(entry->m_token) : nullptr;
}
