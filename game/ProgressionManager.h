#pragma once

#include "engine/entity/EntityClass.h"
#include "game/LevelSelection.h"
#include "game/ManagerEntity.h"

// The campaign progression manager: the level selections in campaign order (owned) and the
// lists of the selections whose visible, selectable and complete flags the last
// DetermineAllStatus changed.
class ProgressionManager : public ManagerEntity {
public:
    // The one progression manager, made on first use and destroyed at exit.
    static ProgressionManager& Instance();

    static constexpr int32_t SelectionCapacity = 40;

    ProgressionManager();
    ~ProgressionManager() override;

    // "ProgressionManagerEntity": identity only, it creates nothing.
    // IsA: true for its own descriptor only.
    VR_ENTITY_IDENTITY_MEMBERS();

    // Takes ownership; the list is made with room for SelectionCapacity on first use. False
    // (the selection deleted) for null or when the list cannot take it.
    bool AddLevelSelection(LevelSelection* selection);
    // The first selection of that mission name, any letter case; null when none.
    LevelSelection* GetLevelSelection(const char* missionName) const;
    // The first selection for which IsCurrentLevelSelection holds; null when none.
    LevelSelection* GetCurrentLevelSelection() const;
    int32_t GetNumLevelSelections() const { return m_items.GetSize(); }
    // Null outside the list (as every indexed getter below).
    LevelSelection* GetLevelSelectionAtIndex(int32_t index) const;

    // Three passes over the selections in campaign order: completed, visible, selectable.
    // Each empties its change list (made in heap "Engine" on first use), then appends every
    // selection whose test result differs from its flag and stores the result.
    void DetermineAllStatus();
    int32_t GetNumVisibleLevelSelections() const { return m_visible.GetSize(); }
    LevelSelection* GetVisibleLevelSelectionAtIndex(int32_t index) const;
    int32_t GetNumSelectableLevelSelections() const { return m_selectable.GetSize(); }
    LevelSelection* GetSelectableLevelSelectionAtIndex(int32_t index) const;
    int32_t GetNumCompletedLevelSelections() const { return m_completed.GetSize(); }
    LevelSelection* GetCompletedLevelSelectionAtIndex(int32_t index) const;

    // Every selection reset, the three change lists emptied.
    void Reset();
    // Every selection deleted and the lists freed (also at Uninitialize).
    void DeleteLevelSelections();

protected:
    void FreeLists() override;

private:
    enum class Pass { Completed, Visible, Selectable };
    void RunPass(Pass pass, LevelSelectionArray& changes);

    LevelSelectionArray m_visible;
    LevelSelectionArray m_selectable;
    LevelSelectionArray m_completed;
};
