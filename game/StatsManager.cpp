/*
 * Holds mission statistics in two places: stored records in m_items and one live record for the
 * mission being played. CreateRestorePoint copies live values into the stored record, and
 * RestoreLevelStats copies them back, so progress since the last restore point is dropped. Both
 * copies need a record already added through AddLevelStats for which IsCurrentLevelStats is true.
 * Stored and live records are owned raw pointers, released together in DeleteLevelStats.
 */
#include "game/StatsManager.h"

#include "core/StringUtil.h"
#include "engine/entity/EntityClass.h"
#include "engine/services/ServiceTable.h"
#include "game/GameServiceTable.h"
#include "game/VRLevelStats.h"

#include <strings.h>

StatsManager::StatsManager() = default;

StatsManager::~StatsManager()
{
    DeleteLevelStats();
}

VR_ENTITY_DESCRIPTOR(StatsManager, void, "StatsManagerEntity", IdentityOnly, nullptr)
VR_ENTITY_IS_A(StatsManager)

void StatsManager::Setup()
{
    ManagerEntity::Setup();
    // Set-up drops the live record but leaves the stored ones in m_items alone.
    delete m_currentLevelStats;
    m_currentLevelStats = nullptr;
    m_saveMissionName[0] = '\0';
}

bool StatsManager::AddLevelStats(LevelStats* stats)
{
    if (stats == nullptr)
        return false;
    if (m_items.GetCapacity() == 0)
        m_items.Init(StatsCapacity);
    // On refusal the record is deleted here, so a caller must not touch its pointer after false.
    if (!m_items.Add(stats)) {
        delete stats;
        return false;
    }
    return true;
}

LevelStats* StatsManager::GetLevelStats(const char* missionName) const
{
    if (missionName == nullptr)
        return nullptr;
    for (int32_t i = 0; i < m_items.GetSize(); ++i) {
        auto* stats = static_cast<LevelStats*>(m_items[i]);
        if (strcasecmp(stats->GetMissionName(), missionName) == 0)
            return stats;
    }
    return nullptr;
}

LevelStats* StatsManager::GetLevelStatsAtIndex(int32_t index) const
{
    return index >= 0 && index < m_items.GetSize() ? static_cast<LevelStats*>(m_items[index]) : nullptr;
}

void StatsManager::CreateCurrentLevelStats(const char* missionName)
{
    // Pointers obtained earlier from GetCurrentLevelStats dangle after this.
    delete m_currentLevelStats;
    m_currentLevelStats = new VRLevelStats(missionName);
}

LevelStats* StatsManager::FindCurrentRecord() const
{
    for (int32_t i = 0; i < m_items.GetSize(); ++i) {
        auto* stats = static_cast<LevelStats*>(m_items[i]);
        if (stats->IsCurrentLevelStats())
            return stats;
    }
    return nullptr;
}

void StatsManager::CreateRestorePoint()
{
    if (m_currentLevelStats == nullptr)
        return;
    if (LevelStats* record = FindCurrentRecord())
        record->CopyFrom(*m_currentLevelStats);
}

void StatsManager::RestoreLevelStats()
{
    if (m_currentLevelStats == nullptr)
        return;
    if (const LevelStats* record = FindCurrentRecord()) {
        m_currentLevelStats->CopyFrom(*record);
        // CopyFrom leaves the name as it was, so the name needs its own step.
        m_currentLevelStats->SetMissionName(record->GetMissionName());
    }
}

void StatsManager::ResetAll()
{
    for (int32_t i = 0; i < m_items.GetSize(); ++i)
        static_cast<LevelStats*>(m_items[i])->Reset();
    if (m_currentLevelStats != nullptr)
        m_currentLevelStats->Reset();
    m_saveMissionName[0] = '\0';
}

void StatsManager::SetSaveMissionName(const char* name)
{
    StringCopy(m_saveMissionName, name != nullptr ? name : "", sizeof(m_saveMissionName));
}

void StatsManager::DeleteLevelStats()
{
    for (int32_t i = 0; i < m_items.GetSize(); ++i)
        delete static_cast<LevelStats*>(m_items[i]);
    m_items.Free();
    delete m_currentLevelStats;
    // Nulling matters because the destructor calls this again after FreeLists; a stale pointer
    // would be deleted twice.
    m_currentLevelStats = nullptr;
}

void StatsManager::FreeLists()
{
    DeleteLevelStats();
    ManagerEntity::FreeLists();
}

StatsManager& StatsManager::Instance()
{
    return ServiceOf(&GameServiceTable::m_stats, []() -> StatsManager& {
        // The static sits inside the lambda, so the manager is built when the lambda first runs,
        // not at program start.
        static StatsManager manager;
        return manager;
    });
}
