#pragma once

#include "core/Matrix.h"
#include "core/Vector.h"
#include "engine/entity/EntityClass.h"
#include "game/FixedArray.h"
#include "script/ScriptEntity.h"

#include <cstdint>

class EntityHandle;

// The record of a scenario manager: the script entity's, with nothing of its own.
struct ScenarioManagerData : ScriptEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.ScenarioManagerData";
};

// The level entity that knows who plays on which team in a match: a registry of characters
// with their team and target type, the lists of living characters per team and target type
// rebuilt every tick, the spawn points of each team, and the entities shown on the HUD
// radar. One exists at a time: the constructor publishes it as the current one.
//
// Entries hold handle tokens, so an entry whose handle is gone resolves to null and is
// skipped; entries are compared by handle.
class ScenarioManager : public ScriptEntity {
public:
    static constexpr int32_t MaxRegistered = 256;
    static constexpr int32_t MaxSpawnPoints = 32;
    static constexpr int32_t LivingListCount = 6;
    static constexpr int32_t MaxLiving = 160;
    static constexpr int32_t MaxTracked = 256;
    static constexpr int32_t TeamCount = 3;
    // Target types the living lists hold.
    static constexpr int32_t TargetTypeFixed = 1;
    static constexpr int32_t TargetTypeFlight = 2;
    // A spawn point is blocked by a character closer than this (squared distance below it).
    static constexpr float SpawnClearDistanceSquared = 15.0f * 15.0f;
    // The net variable a listed character must hold non-zero, of the integer kind.
    static constexpr const char* AliveVariable = "Alive";

    ScenarioManager();
    ~ScenarioManager() override;

    // "JX.Data.Level.ScenarioManagerData"; IsA is also true for the script entity's type.
    VR_ENTITY_TYPE_MEMBERS();

    // The script entity's set-up, the network settings (value 1 = 10.0, flag = 1), local
    // player team 0, empty living lists.
    void Initialize(const EntityData& data) override;
    // The object script, then the living lists rebuilt.
    void Tick(float dt) override;

    // The entity's entry gets the team and target type; a new one is appended unless the
    // registry is full. Nothing for a null handle.
    virtual void AssignPlayerToTeam(EntityHandle* handle, int32_t team, int32_t targetType);
    // The registry team of the handle; else the local player team for the local player's
    // character; else 0.
    int32_t FindTeam(const EntityHandle* handle) const;
    // The handles of the registered entities whose team differs from the team (all of them
    // for team 0), at most capacity; how many were written. Gone entries are left out.
    int32_t GetEnemiesOfTeam(int32_t team, EntityHandle** out, int32_t capacity) const;

    // Registry entries in order: the handle (null once gone), team and target type.
    int32_t GetRegisteredCount() const { return m_registry.GetCount(); }
    EntityHandle* GetRegistered(int32_t index, int32_t& team, int32_t& targetType) const;

    // The living list of (team 0-2, target type 1-2): its count, and entry i's handle (null
    // once gone) with the position it had when the list was built.
    int32_t GetLivingCount(int32_t team, int32_t targetType) const;
    EntityHandle* GetLiving(int32_t team, int32_t targetType, int32_t index, Vector& position) const;

    // Only a checkpoint entity becomes a spawn point; one already registered takes the new
    // team. The name form looks the entity up in the scene (any letter case).
    void RegisterSpawnPoint(EntityHandle* handle, int32_t team);
    void RegisterSpawnPoint(const char* name, int32_t team);
    void UnregisterSpawnPoint(EntityHandle* handle);
    void UnregisterSpawnPoint(const char* name);
    int32_t GetSpawnPointCount() const { return m_spawnPoints.GetCount(); }
    // A clear spawn point of the team drawn at random: its world matrix into out. A point is
    // clear when no scene character but the respawning one is within 15 units. False when
    // the team has none or all are blocked.
    bool GetRandomSpawnPoint(int32_t team, const Entity* respawning, Matrix& out) const;

    // Shows the entity on the radar with the kind; one already tracked takes the new kind.
    void RegisterTrackedEntity(EntityHandle* handle, int32_t radarKind);
    void UnregisterTrackedEntity(EntityHandle* handle);
    int32_t GetTrackedCount() const { return m_tracked.GetCount(); }
    // Tracked entry i: the handle (null once gone) and its radar kind.
    EntityHandle* GetTracked(int32_t index, int32_t& radarKind) const;

    int32_t GetLocalPlayerTeam() const { return m_localPlayerTeam; }
    void SetLocalPlayerTeam(int32_t team) { m_localPlayerTeam = team; }

    // The current scenario manager, or null.
    static ScenarioManager* GetCurrent();

protected:
    struct TrackedEntry
    {
        uint32_t m_token = 0;
        int32_t m_radarKind = 0;
    };

    // The handle a stored token names, or null once it is gone; the entity of it, or null.
    static EntityHandle* HandleOf(uint32_t token);
    static Entity* EntityOf(uint32_t token);
    static uint32_t TokenOf(const EntityHandle* handle);

    // The tracked entries, which the match rules re-kind through SetTrackedKind.
    FixedArray<TrackedEntry, MaxTracked>& GetTrackedEntries() { return m_tracked; }
    // The entry and the entity's blips on the HUD radar take the kind.
    static void SetTrackedKind(TrackedEntry& entry, int32_t radarKind);

private:
    struct RegistryEntry
    {
        uint32_t m_token = 0;
        int16_t m_team = 0;
        int16_t m_targetType = 0;
    };
    struct SpawnPoint
    {
        uint32_t m_token = 0;
        int32_t m_team = 0;
    };
    struct LivingList
    {
        int32_t m_count = 0;
        uint32_t m_tokens[MaxLiving] = {};
        Vector m_positions[MaxLiving];
    };

    void RebuildLivingLists();
    void ClearLivingLists();
    const LivingList* ListOf(int32_t team, int32_t targetType) const;
    int32_t FindSpawnPoint(uint32_t token) const;

    int32_t m_localPlayerTeam = 0;
    FixedArray<RegistryEntry, MaxRegistered> m_registry;
    FixedArray<SpawnPoint, MaxSpawnPoints> m_spawnPoints;
    LivingList m_living[LivingListCount];
    FixedArray<TrackedEntry, MaxTracked> m_tracked;
};
