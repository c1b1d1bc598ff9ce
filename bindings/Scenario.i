// The match scripts' scenario manager: teams, spawn points and radar-tracked entities, and the
// game's match rules (payload locks, respawns, the clock, the winner and the scoreboard).

%{
#include "game/ScenarioManager.h"
#include "game/VRScenarioManager.h"

// Numbers of the match that scripts pass by the module's constants.
typedef int ScenarioTargetType;
typedef int RadarTrackingType;

struct ScenarioPlayerStatsRow
{
    const char* m_name;
    int32_t m_kills;
    int32_t m_deaths;
};

namespace EngineCommands {

ScenarioManager* CastToScenarioManager(EntityHandle* handle)
{
    return CastEntity<ScenarioManager>(handle);
}

VRScenarioManager* CastToVRScenarioManager(EntityHandle* handle)
{
    return CastEntity<VRScenarioManager>(handle);
}

} // namespace EngineCommands
%}

%apply int { ScenarioTargetType, RadarTrackingType };
struct ScenarioPlayerStatsRow;

// A scoreboard row reaches scripts as three results: the player's name, kills and deaths.
%typemap(out) ScenarioPlayerStatsRow
%{lua_pushstring(L, $1.m_name);
lua_pushnumber(L, static_cast<lua_Number>($1.m_kills));
lua_pushnumber(L, static_cast<lua_Number>($1.m_deaths));
SWIG_arg += 3;%}

class ScenarioManager : public ScriptEntity {
public:
    ~ScenarioManager();
    void AssignPlayerToTeam(EntityHandle* handle, int team, ScenarioTargetType targetType);
    int FindTeam(EntityHandle* handle) const;
    // The handle form is tested first: a userdata or nil second argument takes it.
    void RegisterSpawnPoint(char const* name, int team);
    void RegisterSpawnPoint(EntityHandle* handle, int team);
    void UnregisterSpawnPoint(char const* name);
    void UnregisterSpawnPoint(EntityHandle* handle);
    void RegisterTrackedEntity(EntityHandle* handle, RadarTrackingType kind);
    void UnregisterTrackedEntity(EntityHandle* handle);
    int GetLocalPlayerTeam();
    void SetLocalPlayerTeam(int team);
};

class VRScenarioManager : public ScenarioManager {
public:
    ~VRScenarioManager();
    void RegisterPayloadLockEntity(EntityHandle* handle);
    void PayloadLockEntityDestroyed(EntityHandle* lock, EntityHandle* player);
    void DeclareDefendersWin();
    void DeclareAttackersWin();
    void DeclareMatchIsADraw();
    int GetScenarioPlayerCount() const;
    void MarkNearestRechargeStation(Vector const* point);
    %extend {
        void SetRespawnTimer_Defenders(float seconds) { $self->SetRespawnTimerDefenders(seconds); }
        void SetRespawnTimer_Attackers(float seconds) { $self->SetRespawnTimerAttackers(seconds); }
    }
    bool CanRespawn(EntityHandle* handle) const;
    void ResetRespawnTime(EntityHandle* handle);
    void SetRespawnTime(EntityHandle* handle, float time);
    float GetRespawnTime(EntityHandle* handle);
    %extend {
        void SetAIRespawnConditions_Delay(float min, float max) { $self->SetAIRespawnDelay(min, max); }
        void SetAIRespawnConditions_Delay(float min) { $self->SetAIRespawnDelay(min, 0.0f); }
        void SetAIRespawnConditions_GroupSize(unsigned int size) { $self->SetAIRespawnGroupSize(size); }
        void SetAIRespawnConditions_MaxCountTotal(unsigned int count) { $self->SetAIRespawnMaxCountTotal(count); }
        void SetAIRespawnConditions_MaxCountEach(unsigned int count) { $self->SetAIRespawnMaxCountEach(count); }
        int RespawnGroup(int count, float time, bool check) { return $self->RespawnGroup(count, time, check); }
        int RespawnGroup(int count, float time) { return $self->RespawnGroup(count, time, true); }
        int RespawnGroup(int count) { return $self->RespawnGroup(count, -1.0f, true); }
        bool ForceRespawn(EntityHandle* handle, float time, bool check) { return $self->ForceRespawn(handle, time, check); }
        bool ForceRespawn(EntityHandle* handle, float time) { return $self->ForceRespawn(handle, time, false); }
        bool ForceRespawn(EntityHandle* handle) { return $self->ForceRespawn(handle, -1.0f, false); }
    }
    float GetMatchDuration();
    float GetMatchTimeRemaining();
    float GetGameTime();
    int GetWinningTeam();
    %extend {
        // Rows from 1; a row outside the scoreboard reads "<invalid player>", 0, 0.
        ScenarioPlayerStatsRow GetScenarioPlayerStats(int row)
        {
            ScenarioPlayerStatsRow stats = {nullptr, 0, 0};
            stats.m_name = $self->GetScenarioPlayerStats(row > 0 ? row - 1 : -1, stats.m_kills, stats.m_deaths);
            return stats;
        }
    }
};

namespace EngineCommands {
ScenarioManager* CastToScenarioManager(EntityHandle* handle);
VRScenarioManager* CastToVRScenarioManager(EntityHandle* handle);
}
