/*
 * Holds a mission's names, its three progress flags and the list of missions that gate it. The
 * Test methods work out an answer from the prerequisites' complete flags and store nothing; the
 * flags themselves change through Reset and the setters. IsCurrentLevelSelection compares the
 * stored names with those of the running game.
 */
#include "game/LevelSelection.h"

#include "core/StringUtil.h"
#include "game/KTGame.h"

#include <strings.h>

LevelSelection::LevelSelection(const char* missionName, const char* saveIconFilename)
{
    StringCopy(m_missionName, missionName != nullptr ? missionName : "", sizeof(m_missionName));
    StringCopy(m_saveIconFilename, saveIconFilename != nullptr ? saveIconFilename : "", sizeof(m_saveIconFilename));
}

LevelSelection::~LevelSelection()
{
    m_prerequisites.Free();
}

void LevelSelection::Reset()
{
    m_visible = false;
    m_selectable = false;
    m_complete = false;
}

void LevelSelection::FreePrerequisites()
{
    m_prerequisites.Free();
}

bool LevelSelection::TestVisible() const
{
    return ArePrerequisitesComplete();
}

bool LevelSelection::TestSelectable() const
{
    // Reads the stored flag, not TestComplete(), so SetIsComplete(true) is what takes a mission
    // off offer.
    return !m_complete && TestVisible();
}

bool LevelSelection::TestComplete() const
{
    return false;
}

void LevelSelection::SetDatabaseName(const char* name)
{
    StringCopy(m_levelName, name != nullptr ? name : "", sizeof(m_levelName));
}

void LevelSelection::SetCheckpointName(const char* name)
{
    StringCopy(m_checkpointName, name != nullptr ? name : "", sizeof(m_checkpointName));
}

bool LevelSelection::IsCurrentLevelSelection() const
{
    const KTGame* game = KTGame::Instance();
    if (game == nullptr)
        return false;
    const char* current = game->GetMissionName();
    // A mission name on the game decides alone, even when the level names would match; null or
    // empty falls through to the level name.
    if (current != nullptr && current[0] != '\0')
        return strcasecmp(m_missionName, current) == 0;
    const char* level = game->GetDatabaseName();
    return level != nullptr && strcasecmp(m_levelName, level) == 0;
}

void LevelSelection::CreatePrerequisites(int32_t capacity)
{
    // A negative capacity becomes 0.
    m_prerequisites.Init(capacity > 0 ? capacity : 0);
}

void LevelSelection::AddPrerequisite(LevelSelection* selection)
{
    if (selection != nullptr)
        m_prerequisites.AddUnique(selection);
}

LevelSelection* LevelSelection::GetPrerequisite(int32_t index) const
{
    return index >= 0 && index < m_prerequisites.GetSize() ? m_prerequisites[index] : nullptr;
}

bool LevelSelection::ArePrerequisitesComplete() const
{
    // Looks one step deep, at the stored flag of each direct prerequisite, so those flags must be
    // up to date before visibility is tested.
    for (int32_t i = 0; i < m_prerequisites.GetSize(); ++i)
        if (!m_prerequisites[i]->IsComplete())
            return false;
    return true;
}
