#pragma once

#include "core/Array.h"
#include "core/TokenedObject.h"

#include <cstdint>

class LevelSelection;
using LevelSelectionArray = Array<LevelSelection*>;

// One mission of the campaign: its names, the missions that must be complete before it
// (not owned) and whether it is visible, selectable and complete.
class LevelSelection : public TokenedObject {
public:
    static constexpr uint32_t NameSize = 64;
    static constexpr uint32_t SaveIconNameSize = 32;

    // Names longer than their fields are cut (they come from the campaign table).
    LevelSelection(const char* missionName, const char* saveIconFilename);
    virtual ~LevelSelection();
    LevelSelection(const LevelSelection&) = delete;
    LevelSelection& operator=(const LevelSelection&) = delete;

    // Clears visible, selectable and complete.
    virtual void Reset();
    // Frees the prerequisite list.
    virtual void FreePrerequisites();
    // Visible when every prerequisite is complete (or there is none).
    virtual bool TestVisible() const;
    // Selectable when not complete and visible.
    virtual bool TestSelectable() const;
    // Never complete.
    virtual bool TestComplete() const;

    const char* GetMissionName() const { return m_missionName; }
    const char* GetSaveIconFilename() const { return m_saveIconFilename; }
    // The level (the SectorEntity to load).
    const char* GetDatabaseName() const { return m_levelName; }
    const char* GetCheckpointName() const { return m_checkpointName; }
    void SetDatabaseName(const char* name);
    void SetCheckpointName(const char* name);

    bool IsVisible() const { return m_visible; }
    void SetIsVisible(bool visible) { m_visible = visible; }
    bool IsSelectable() const { return m_selectable; }
    void SetIsSelectable(bool selectable) { m_selectable = selectable; }
    bool IsComplete() const { return m_complete; }
    void SetIsComplete(bool complete) { m_complete = complete; }

    // With a current selection name on the game object, the mission names are equal (any
    // case); otherwise the level name is the game's current level.
    bool IsCurrentLevelSelection() const;

    // The prerequisite list, made with room for capacity entries.
    void CreatePrerequisites(int32_t capacity);
    // Appends unless null or already there.
    void AddPrerequisite(LevelSelection* selection);
    int32_t GetNumPrerequisites() const { return m_prerequisites.GetSize(); }
    // Null outside the list.
    LevelSelection* GetPrerequisite(int32_t index) const;

protected:
    bool ArePrerequisitesComplete() const;

private:
    LevelSelectionArray m_prerequisites;
    char m_missionName[NameSize] = {};
    char m_levelName[NameSize] = {};
    char m_checkpointName[NameSize] = {};
    char m_saveIconFilename[SaveIconNameSize] = {};
    bool m_visible = false;
    bool m_selectable = false;
    bool m_complete = false;
};
