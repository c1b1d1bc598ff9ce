/*
 * Does the bookkeeping of a match: respawn times, kill scores, payload locks and the winner. Kill
 * events on the entity's own channel update player and score rows, and a killed AI craft joins a
 * queue that Tick releases in groups. A respawn here is just a time written to a player row;
 * CanRespawn compares it with m_gameTime. Rows are made by AssignPlayerToTeam, so events for a
 * handle not yet assigned leave no count. Match end uses the network clock, which is separate from
 * m_gameTime.
 */
#include "game/VRScenarioManager.h"

#include "characters/FlightCharacterEntity.h"
#include "characters/Player.h"
#include "core/Random.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/GameNetworkChannel.h"
#include "engine/events/EventChannel.h"

#include <algorithm>
#include <cfloat>

namespace {

// The player of a flight craft, or null for any other entity.
const Player* FlightPlayerOf(const EntityHandle* handle)
{
    const Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    // The type test must come before the static_cast below, which checks nothing itself.
    if (entity == nullptr || !entity->IsA(FlightCharacterEntity::TypeDescriptor()))
        return nullptr;
    return static_cast<const FlightCharacterEntity*>(entity)->GetPlayer();
}

bool IsAIFlightCraft(const EntityHandle* handle)
{
    const Player* player = FlightPlayerOf(handle);
    return player != nullptr && player->GetKind() == Player::KindAI;
}

// Removes the value by moving the last one into its place; false when it is not there.
bool RemoveSwap(std::vector<uint32_t>& list, uint32_t value)
{
    // Order is not kept, which spares shifting the rest: removing 5 from 5, 6, 7 leaves 7, 6.
    auto it = std::find(list.begin(), list.end(), value);
    if (it == list.end())
        return false;
    *it = list.back();
    list.pop_back();
    return true;
}

void AddOnce(std::vector<uint32_t>& list, uint32_t value)
{
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

// Gives the entity's own token, not the handle's. The lock lists use this kind, while rows and the
// respawn queue use TokenOf, so the two must not be mixed. 0 means no entity.
uint32_t EntityTokenOf(const EntityHandle* handle)
{
    const Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    return entity != nullptr ? entity->GetToken() : 0;
}

} // namespace

VR_ENTITY_CLASS(VRScenarioManager, VRScenarioManagerData, VRScenarioManagerData::TypeName, Game, nullptr,
                ScenarioManager, ScriptEntity)

void VRScenarioManager::Initialize(const EntityData& data)
{
    ScenarioManager::Initialize(data);
    m_payloadLocksRemaining = 0;
    m_payloadLocks.clear();
    m_payloadLocks.reserve(PayloadLockCapacity);
    m_destroyedLocks.clear();
    m_destroyedLocks.reserve(PayloadLockCapacity);
    // Event names are added before the kill handlers subscribe to three of them.
    if (m_channel != nullptr)
        for (const char* name : Events)
            m_channel->AddEvent(name);
    SubscribeKillHandlers(true);
    SetFlag(FlagTicksPaused, true);
    // With the network clock at 100 the match ends at 1000.
    m_matchEndTime = GameNetworkChannel::Instance().GetTime() + MatchLength;
    m_totalRespawns = 0;
    m_aiGroupSize = 0;
    m_aiMaxCountTotal = 0;
    m_aiMaxCountEach = 0;
    m_gameTime = 0.0f;
    m_aiDelayMin = DefaultAIDelayMin;
    // A maximum below the minimum switches the random spread off, so GetRandomAIDelay returns the
    // minimum, 3.
    m_aiDelayMax = 0.0f;
}

int32_t VRScenarioManager::Uninitialize()
{
    // Handlers are removed before the base class releases its part, and with the same name and
    // method pairs used to subscribe.
    SubscribeKillHandlers(false);
    return ScenarioManager::Uninitialize();
}

void VRScenarioManager::SubscribeKillHandlers(bool subscribe)
{
    if (m_channel == nullptr)
        return;
    if (subscribe) {
        m_channel->Subscribe("TurretKill", this, &VRScenarioManager::OnTurretKill);
        m_channel->Subscribe("PlayerKill", this, &VRScenarioManager::OnPlayerKill);
        m_channel->Subscribe("NetworkPlayerKill", this, &VRScenarioManager::OnNetworkPlayerKill);
    } else {
        m_channel->Unsubscribe("TurretKill", this, &VRScenarioManager::OnTurretKill);
        m_channel->Unsubscribe("PlayerKill", this, &VRScenarioManager::OnPlayerKill);
        m_channel->Unsubscribe("NetworkPlayerKill", this, &VRScenarioManager::OnNetworkPlayerKill);
    }
}

void VRScenarioManager::Tick(float dt)
{
    ScenarioManager::Tick(dt);
    m_gameTime += dt;
    // The queue holds at most 32, so a group that can start fits an int.
    if (m_aiGroupSize > 0 && static_cast<uint32_t>(m_respawnQueue.GetCount()) >= m_aiGroupSize)
        RespawnGroup(static_cast<int32_t>(m_aiGroupSize), -1.0f, true);
}

void VRScenarioManager::TickPaused(float dt)
{
    m_gameTime += dt;
}

// Rows.

VRScenarioManager::PlayerRow* VRScenarioManager::FindPlayer(const EntityHandle* handle)
{
    const uint32_t token = TokenOf(handle);
    // Token 0 stands for no handle, so it ends the search at once instead of matching a row.
    for (int32_t i = 0; token != 0 && i < m_players.GetCount(); ++i)
        if (m_players.ElementAt(i)->m_token == token)
            return m_players.ElementAt(i);
    return nullptr;
}

const VRScenarioManager::PlayerRow* VRScenarioManager::FindPlayer(const EntityHandle* handle) const
{
    return const_cast<VRScenarioManager*>(this)->FindPlayer(handle);
}

VRScenarioManager::ScoreRow* VRScenarioManager::FindScore(const EntityHandle* handle)
{
    const uint32_t token = TokenOf(handle);
    for (int32_t i = 0; token != 0 && i < m_scoreboard.GetCount(); ++i)
        if (m_scoreboard.ElementAt(i)->m_token == token)
            return m_scoreboard.ElementAt(i);
    return nullptr;
}

void VRScenarioManager::AssignPlayerToTeam(EntityHandle* handle, int32_t team, int32_t targetType)
{
    ScenarioManager::AssignPlayerToTeam(handle, team, targetType);
    const uint32_t token = TokenOf(handle);
    if (token == 0)
        return;
    // Existing rows are kept, so a change of team does not clear a player's counters or respawn
    // time. The new row's values follow the field order of PlayerRow.
    if (FindPlayer(handle) == nullptr)
        m_players.Append({token, NoRespawnTime, 0, 0, 0});
    const Player* player = FlightPlayerOf(handle);
    if (player == nullptr || FindScore(handle) != nullptr)
        return;
    // The base kind is tested here, whereas IsAIFlightCraft tests GetKind. AI craft of base kind
    // get a player row but no score row.
    const int32_t kind = player->GetBaseKind();
    if (kind == Player::KindLocalHuman || kind == Player::KindNetworkHuman)
        m_scoreboard.Append({token, 0, 0});
}

int32_t VRScenarioManager::GetTurretKills(const EntityHandle* handle) const
{
    const PlayerRow* row = FindPlayer(handle);
    return row != nullptr ? row->m_turretKills : 0;
}

int32_t VRScenarioManager::GetPayloadLocksDestroyed(const EntityHandle* handle) const
{
    const PlayerRow* row = FindPlayer(handle);
    return row != nullptr ? row->m_payloadLocksDestroyed : 0;
}

int32_t VRScenarioManager::GetRespawnCount(const EntityHandle* handle) const
{
    const PlayerRow* row = FindPlayer(handle);
    return row != nullptr ? row->m_respawns : 0;
}

// Respawns.

void VRScenarioManager::SetRespawnTime(EntityHandle* handle, float time)
{
    PlayerRow* row = FindPlayer(handle);
    if (row == nullptr)
        return;
    // The row is written first, so the time holds for CanRespawn even when the entity behind the
    // handle has gone.
    row->m_respawnTime = time;
    Entity* entity = handle->GetEntity();
    if (entity == nullptr)
        return;
    // Stored, flagged and notified only on a local object, for a float variable, when it changes.
    entity->SetNetVarFloat(entity->GetNetVarHandle(RespawnTimeVariable), time);
}

void VRScenarioManager::ResetRespawnTime(EntityHandle* handle)
{
    // In group mode an AI craft waits for RespawnGroup to give it a time; setting one here would
    // let it return before its group is full.
    if (IsAIFlightCraft(handle) && m_aiGroupSize != 0)
        return;
    const float delay = FindTeam(handle) == TeamAttackers ? m_attackersDelay : m_defendersDelay;
    // At game time 12 with a delay of 3 the row gets 15, and CanRespawn turns true once the game
    // time reaches 15.
    SetRespawnTime(handle, m_gameTime + delay);
}

float VRScenarioManager::GetRespawnTime(const EntityHandle* handle) const
{
    const PlayerRow* row = FindPlayer(handle);
    return row != nullptr ? row->m_respawnTime : 0.0f;
}

bool VRScenarioManager::CanRespawn(const EntityHandle* handle) const
{
    const PlayerRow* row = FindPlayer(handle);
    // The test above 0 keeps NoRespawnTime (-1) from reading as a time long past. A handle without
    // a row is not held back.
    return row == nullptr || (row->m_respawnTime > 0.0f && row->m_respawnTime <= m_gameTime);
}

bool VRScenarioManager::CheckRespawnLimits(EntityHandle* handle)
{
    PlayerRow* row = FindPlayer(handle);
    if (row == nullptr)
        return true;
    // A limit of 0 means no limit. Both limits are tested before either count moves, so a refusal
    // costs nothing. With 2 for each entity, the first two calls pass and the third is refused. A
    // passing call uses up a respawn, so call this once per respawn and not as a plain query.
    if (m_aiMaxCountEach > 0 && static_cast<uint32_t>(row->m_respawns) >= m_aiMaxCountEach)
        return false;
    if (m_aiMaxCountTotal > 0 && static_cast<uint32_t>(m_totalRespawns) >= m_aiMaxCountTotal)
        return false;
    ++row->m_respawns;
    ++m_totalRespawns;
    return true;
}

int32_t VRScenarioManager::FindQueued(uint32_t token) const
{
    for (int32_t i = 0; token != 0 && i < m_respawnQueue.GetCount(); ++i)
        if (*m_respawnQueue.ElementAt(i) == token)
            return i;
    return -1;
}

void VRScenarioManager::AddToRespawnQueue(EntityHandle* handle)
{
    const uint32_t token = TokenOf(handle);
    // The search keeps an entity from holding two places, which would count it twice toward the
    // group size.
    if (token != 0 && FindQueued(token) < 0)
        m_respawnQueue.Append(token);
}

bool VRScenarioManager::RemoveFromRespawnQueue(EntityHandle* handle)
{
    return m_respawnQueue.RemoveSwap(FindQueued(TokenOf(handle)));
}

float VRScenarioManager::GetRandomAIDelay()
{
    // No random number is drawn here, so the shared generator's sequence does not advance.
    if (m_aiDelayMax <= m_aiDelayMin)
        return m_aiDelayMin;
    const float r = static_cast<float>(Random::GetShared().Next()) * (1.0f / static_cast<float>(Random::MaxValue));
    // For a range of 3 to 5, r of 0.5 gives 4.
    return m_aiDelayMin + r * (m_aiDelayMax - m_aiDelayMin);
}

int32_t VRScenarioManager::RespawnGroup(int32_t n, float time, bool check)
{
    const int32_t queued = m_respawnQueue.GetCount();
    if (n < 1 || n > queued)
        n = queued;
    // The delay is drawn once before the loop, so the whole group gets the same time.
    if (time < 0.0f)
        time = GetRandomAIDelay() + m_gameTime;
    else if (time == 0.0f)
        time = m_gameTime;
    int32_t respawned = 0;
    // Walking down is needed because RemoveSwap fills the gap from the end. With A, B, C, D and n
    // of 2, removing B gives A, D, C, then removing A gives C, D. Walking up would reach entries
    // moved in from outside the group.
    for (int32_t i = n - 1; i >= 0; --i) {
        // A handle that has gone leaves the queue without a respawn.
        EntityHandle* handle = HandleOf(*m_respawnQueue.ElementAt(i));
        if (handle != nullptr && (!check || CheckRespawnLimits(handle))) {
            SetRespawnTime(handle, time);
            ++respawned;
        }
        // Entries refused by the limits leave the queue too, so they cannot block later groups.
        m_respawnQueue.RemoveSwap(i);
    }
    return respawned;
}

bool VRScenarioManager::ForceRespawn(EntityHandle* handle, float time, bool check)
{
    if (time < 0.0f)
        time = m_gameTime + GetRandomAIDelay();
    // Leaving the queue comes before the limit test, so a refused entity is no longer waiting
    // either.
    RemoveFromRespawnQueue(handle);
    if (check && !CheckRespawnLimits(handle))
        return false;
    // A time of 0 is stored as given here, unlike in RespawnGroup, which turns it into the current
    // game time.
    SetRespawnTime(handle, time);
    return true;
}

// Payload locks and recharge stations.

void VRScenarioManager::RegisterPayloadLockEntity(EntityHandle* handle)
{
    const uint32_t token = EntityTokenOf(handle);
    // A repeated registration must stop here, or the remaining count would exceed the number of
    // listed locks.
    if (token == 0 || std::find(m_payloadLocks.begin(), m_payloadLocks.end(), token) != m_payloadLocks.end())
        return;
    m_payloadLocks.push_back(token);
    ++m_payloadLocksRemaining;
}

void VRScenarioManager::PayloadLockEntityDestroyed(EntityHandle* lock, EntityHandle* player)
{
    const uint32_t token = EntityTokenOf(lock);
    if (token != 0) {
        // The count drops only when the lock was listed, so a second report for it or one for an
        // unregistered lock leaves the count alone.
        if (RemoveSwap(m_payloadLocks, token))
            --m_payloadLocksRemaining;
        AddOnce(m_destroyedLocks, token);
    }
    // The credit sits outside the token test, so the player gets it even when the lock's entity
    // has gone.
    if (PlayerRow* row = FindPlayer(player))
        ++row->m_payloadLocksDestroyed;
}

void VRScenarioManager::MarkNearestRechargeStation(const Vector* point)
{
    FixedArray<TrackedEntry, MaxTracked>& tracked = GetTrackedEntries();
    // Old marks are cleared before the search, so at most one station ends up as nearest, and none
    // when no point is given or no station qualifies.
    for (int32_t i = 0; i < tracked.GetCount(); ++i)
        if (tracked.ElementAt(i)->m_radarKind == RadarRechargerNearest)
            SetTrackedKind(*tracked.ElementAt(i), RadarRecharger);
    if (point == nullptr)
        return;
    TrackedEntry* nearest = nullptr;
    float best = FLT_MAX;
    for (int32_t i = 0; i < tracked.GetCount(); ++i) {
        TrackedEntry& entry = *tracked.ElementAt(i);
        if (entry.m_radarKind != RadarRecharger && entry.m_radarKind != RadarRechargerNearest)
            continue;
        const Entity* entity = EntityOf(entry.m_token);
        if (entity == nullptr || !entity->IsEnabled())
            continue;
        Matrix world;
        // Squared distances order the same way as real ones and avoid a square root. The strict
        // comparison below keeps the first of two equal stations.
        const float d2 = Vector::Subtract(entity->GetWorldMatrix(world).GetTranslation(), *point).LengthSquared();
        if (d2 < best) {
            best = d2;
            nearest = &entry;
        }
    }
    if (nearest != nullptr)
        SetTrackedKind(*nearest, RadarRechargerNearest);
}

// The match.

void VRScenarioManager::DeclareWinner(int32_t team)
{
    // The result is stored before the event goes out, so a handler that asks for the winner
    // already sees it.
    m_matchOver = 1;
    m_winningTeam = team;
    if (m_channel != nullptr)
        m_channel->SendEvent("MatchComplete", nullptr, 0);
}

float VRScenarioManager::GetMatchDuration() const
{
    return std::max(m_matchEndTime, 0.0f);
}

float VRScenarioManager::GetMatchTimeRemaining() const
{
    // With the end at 1000 and the clock at 400, 600 remain; past the end the result stays 0.
    return std::max(m_matchEndTime - GameNetworkChannel::Instance().GetTime(), 0.0f);
}

float VRScenarioManager::GetGameTime() const
{
    return std::max(m_gameTime, 0.0f);
}

const char* VRScenarioManager::GetScenarioPlayerStats(int32_t index, int32_t& kills, int32_t& deaths) const
{
    const ScoreRow* row = m_scoreboard.ElementAt(index);
    kills = row != nullptr ? row->m_kills : 0;
    deaths = row != nullptr ? row->m_deaths : 0;
    // The name is looked up through the handle at call time. When the craft has gone, its kills
    // and deaths are still returned, with the invalid name.
    const Player* player = row != nullptr ? FlightPlayerOf(HandleOf(row->m_token)) : nullptr;
    return player != nullptr ? player->GetName() : InvalidPlayerName;
}

// Kill events.

void VRScenarioManager::OnTurretKill(EntityHandle* killer)
{
    if (PlayerRow* row = FindPlayer(killer))
        ++row->m_turretKills;
}

void VRScenarioManager::OnPlayerKill(EntityHandle* victim, EntityHandle* killer)
{
    // A craft that destroys itself gets a death but no kill. Handles without a score row, such as
    // AI craft, are skipped on their side while the other side still counts.
    if (ScoreRow* row = FindScore(victim))
        ++row->m_deaths;
    if (killer != victim)
        if (ScoreRow* row = FindScore(killer))
            ++row->m_kills;
    // Human victims do not enter the queue; it exists for AI craft waiting on a group.
    if (IsAIFlightCraft(victim))
        AddToRespawnQueue(victim);
}

void VRScenarioManager::OnNetworkPlayerKill(EntityHandle* sender, EntityHandle* killer, EntityHandle* victim)
{
    (void)sender;
    // The killer comes before the victim here, the reverse of OnPlayerKill. This handler touches
    // just the scoreboard and queues no respawn.
    if (ScoreRow* row = FindScore(killer))
        ++row->m_kills;
    if (victim != killer)
        if (ScoreRow* row = FindScore(victim))
            ++row->m_deaths;
}
