#pragma once

#include "game/ScenarioManager.h"

#include <cstdint>
#include <vector>

class EntityHandle;

// The record of the game's scenario manager: the scenario manager's, with nothing of its own.
struct VRScenarioManagerData : ScenarioManagerData
{
    static constexpr const char* TypeName = "JX.Data.Level.VRScenarioManagerData";
};

// The game's match rules between defenders (team 1) and attackers (team 2) around a payload
// whose locks can be destroyed: the match clock and a game time that also runs while paused,
// a player table with respawn times, a scoreboard of human and network players, the AI
// respawn queue and limits, the payload locks and the winner. The match scripts decide when
// the match ends; the manager counts.
//
// Rows are keyed by handle and hold handle tokens, so a stale handle finds no row.
class VRScenarioManager : public ScenarioManager {
public:
    static constexpr int32_t MaxPlayers = 256;
    static constexpr int32_t MaxScoreboard = 32;
    static constexpr int32_t MaxRespawnQueue = 32;
    static constexpr size_t PayloadLockCapacity = 96;
    static constexpr float MatchLength = 900.0f;
    static constexpr float DefaultRespawnDelay = 3.0f;
    static constexpr float DefaultAIDelayMin = 3.0f;
    static constexpr float NoRespawnTime = -1.0f;
    static constexpr int32_t TeamDefenders = 1;
    static constexpr int32_t TeamAttackers = 2;
    // Radar kinds of the recharge stations.
    static constexpr int32_t RadarRecharger = 7;
    static constexpr int32_t RadarRechargerNearest = 8;
    static constexpr const char* RespawnTimeVariable = "RespawnTime";
    static constexpr const char* InvalidPlayerName = "<invalid player>";

    static constexpr int32_t EventCount = 7;
    static constexpr const char* Events[EventCount] = {
        "MatchTimerExpired", "PayloadDestroyed",  "AttackersDestroyed", "TurretKill",
        "PlayerKill",        "NetworkPlayerKill", "MatchComplete",
    };

    VRScenarioManager() = default;
    ~VRScenarioManager() override = default;

    // "JX.Data.Level.VRScenarioManagerData"; IsA is also true for the scenario manager's and
    // the script entity's types.
    VR_ENTITY_TYPE_MEMBERS();

    // The scenario manager's set-up; no payload locks; the seven events on the own channel
    // with the three kill handlers; ticks while paused; the match ends 900 s after the
    // network clock's now; respawn counts, AI group size and limits 0; game time 0; AI
    // delay 3..0 (always 3).
    void Initialize(const EntityData& data) override;
    // The kill handlers go, then the script entity's release.
    int32_t Uninitialize() override;
    // The scenario manager's tick; game time += dt; a waiting AI group respawns once full.
    void Tick(float dt) override;
    // Game time += dt only.
    void TickPaused(float dt) override;

    // The registry entry, then a player row (respawn time -1), then a scoreboard row when
    // the entity is a flight craft whose player is truly human or a network player.
    void AssignPlayerToTeam(EntityHandle* handle, int32_t team, int32_t targetType) override;

    // The row's respawn time, and the entity's "RespawnTime" float net variable when the
    // entity is a local network object. Nothing without a row.
    void SetRespawnTime(EntityHandle* handle, float time);
    // game time + the team's delay (team 2 the attackers', any other the defenders'); nothing
    // for an AI flight craft while the AI respawn in groups.
    void ResetRespawnTime(EntityHandle* handle);
    // The row's respawn time; 0 without a row.
    float GetRespawnTime(const EntityHandle* handle) const;
    // True without a row; else 0 < respawn time <= game time.
    bool CanRespawn(const EntityHandle* handle) const;
    // Whether the AI limits allow one more respawn of the entity; an allowed one is counted.
    bool CheckRespawnLimits(EntityHandle* handle);

    // The AI respawn queue: an entity joins once (the 33rd is ignored); removal moves the
    // last entry into the gap.
    void AddToRespawnQueue(EntityHandle* handle);
    bool RemoveFromRespawnQueue(EntityHandle* handle);
    int32_t GetRespawnQueueCount() const { return m_respawnQueue.GetCount(); }
    // The first n queued entities (all for n < 1 or past the queue) leave the queue and get
    // the time (< 0: game time + a random AI delay; 0: game time), with check only those the
    // limits allow; how many got a time.
    int32_t RespawnGroup(int32_t n, float time, bool check);
    // The entity leaves the queue and gets the time (< 0: game time + a random AI delay);
    // false when check is set and the limits refuse.
    bool ForceRespawn(EntityHandle* handle, float time, bool check);
    // min when max <= min, else spread over [min, max] by the shared random generator.
    float GetRandomAIDelay();

    // Payload locks: a lock counts once; a destroyed lock leaves the list (one fewer
    // remaining when it was registered), joins the destroyed list once, and the player's row
    // is credited.
    void RegisterPayloadLockEntity(EntityHandle* handle);
    void PayloadLockEntityDestroyed(EntityHandle* lock, EntityHandle* player);
    int32_t GetPayloadLocksRemaining() const { return m_payloadLocksRemaining; }
    int32_t GetDestroyedLockCount() const { return static_cast<int32_t>(m_destroyedLocks.size()); }

    // Tracked recharge stations (kinds 7 and 8) all become 7, then the enabled one nearest
    // the point (the first of equals) becomes 8; without a point only the reset.
    void MarkNearestRechargeStation(const Vector* point);

    // The match over with the winner (1, 2, or 0 for a draw), then "MatchComplete" sent on
    // the own channel at once with no arguments.
    void DeclareDefendersWin() { DeclareWinner(TeamDefenders); }
    void DeclareAttackersWin() { DeclareWinner(TeamAttackers); }
    void DeclareMatchIsADraw() { DeclareWinner(0); }
    // The winner while the match is over, else 0.
    int32_t GetWinningTeam() const { return m_matchOver != 0 ? m_winningTeam : 0; }
    bool IsMatchOver() const { return m_matchOver != 0; }

    // Times, never below 0: the match end on the network clock, what is left of it, the game
    // time.
    float GetMatchDuration() const;
    float GetMatchTimeRemaining() const;
    float GetGameTime() const;

    // Scoreboard row index (from 0): kills, deaths and the name of the row's player;
    // "<invalid player>" (and 0, 0 outside the rows) when it has none.
    const char* GetScenarioPlayerStats(int32_t index, int32_t& kills, int32_t& deaths) const;
    int32_t GetScenarioPlayerCount() const { return m_scoreboard.GetCount(); }

    // The respawn delays of the teams and the AI respawn conditions.
    void SetRespawnTimerDefenders(float seconds) { m_defendersDelay = seconds; }
    void SetRespawnTimerAttackers(float seconds) { m_attackersDelay = seconds; }
    void SetAIRespawnDelay(float min, float max = 0.0f)
    {
        m_aiDelayMin = min;
        m_aiDelayMax = max;
    }
    void SetAIRespawnGroupSize(uint32_t size) { m_aiGroupSize = size; }
    void SetAIRespawnMaxCountTotal(uint32_t count) { m_aiMaxCountTotal = count; }
    void SetAIRespawnMaxCountEach(uint32_t count) { m_aiMaxCountEach = count; }

    // Player row counters of the handle (0 without a row).
    int32_t GetTurretKills(const EntityHandle* handle) const;
    int32_t GetPayloadLocksDestroyed(const EntityHandle* handle) const;
    int32_t GetRespawnCount(const EntityHandle* handle) const;

private:
    struct PlayerRow
    {
        uint32_t m_token = 0;
        float m_respawnTime = NoRespawnTime;
        int32_t m_payloadLocksDestroyed = 0;
        int32_t m_turretKills = 0;
        int32_t m_respawns = 0;
    };
    struct ScoreRow
    {
        uint32_t m_token = 0;
        int32_t m_deaths = 0;
        int32_t m_kills = 0;
    };

    PlayerRow* FindPlayer(const EntityHandle* handle);
    const PlayerRow* FindPlayer(const EntityHandle* handle) const;
    ScoreRow* FindScore(const EntityHandle* handle);
    int32_t FindQueued(uint32_t token) const;
    void DeclareWinner(int32_t team);
    void SubscribeKillHandlers(bool subscribe);

    void OnTurretKill(EntityHandle* killer);
    void OnPlayerKill(EntityHandle* victim, EntityHandle* killer);
    void OnNetworkPlayerKill(EntityHandle* sender, EntityHandle* killer, EntityHandle* victim);

    float m_aiDelayMin = DefaultAIDelayMin;
    float m_aiDelayMax = 0.0f;
    uint32_t m_aiGroupSize = 0;
    uint32_t m_aiMaxCountTotal = 0;
    uint32_t m_aiMaxCountEach = 0;
    float m_matchEndTime = 0.0f;
    float m_gameTime = 0.0f;
    float m_defendersDelay = DefaultRespawnDelay;
    float m_attackersDelay = DefaultRespawnDelay;
    int32_t m_payloadLocksRemaining = 0;
    int32_t m_winningTeam = 0;
    int32_t m_matchOver = 0;
    FixedArray<PlayerRow, MaxPlayers> m_players;
    FixedArray<ScoreRow, MaxScoreboard> m_scoreboard;
    // Entity tokens, so a lock destroyed and freed resolves to nothing.
    std::vector<uint32_t> m_payloadLocks;
    std::vector<uint32_t> m_destroyedLocks;
    FixedArray<uint32_t, MaxRespawnQueue> m_respawnQueue;
    int32_t m_totalRespawns = 0;
};
