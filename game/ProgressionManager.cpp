/*
 * Keeps the campaign's level selections and works out which of their flags have changed.
 * Selections enter through AddLevelSelection, and DetermineAllStatus then runs RunPass three times
 * over that one list, each time filling a different change list. The change lists hold bare
 * pointers to selections owned by the main list, so they must be emptied or freed whenever the
 * selections are deleted. The lookups are linear scans that return borrowed pointers.
 */
#include "game/ProgressionManager.h"

#include "core/HeapScope.h"
#include "engine/entity/EntityClass.h"
#include "engine/services/ServiceTable.h"
#include "game/GameServiceTable.h"

#include <strings.h>

namespace {

// The bounds test also covers an empty change list: with a size of 0, index 0 already gives null.
LevelSelection* At(const LevelSelectionArray& list, int32_t index)
{
    return index >= 0 && index < list.GetSize() ? list[index] : nullptr;
}

} // namespace

ProgressionManager::ProgressionManager() = default;

// Called directly because the virtual FreeLists would no longer reach this class from a base
// destructor.
ProgressionManager::~ProgressionManager()
{
    DeleteLevelSelections();
}

VR_ENTITY_DESCRIPTOR(ProgressionManager, void, "ProgressionManagerEntity", IdentityOnly, nullptr)
VR_ENTITY_IS_A(ProgressionManager)

bool ProgressionManager::AddLevelSelection(LevelSelection* selection)
{
    if (selection == nullptr)
        return false;
    if (m_items.GetCapacity() == 0)
        m_items.Init(SelectionCapacity);
    // A refused selection is deleted here, so the caller must not touch its pointer after a false
    // return.
    if (!m_items.Add(selection)) {
        delete selection;
        return false;
    }
    return true;
}

LevelSelection* ProgressionManager::GetLevelSelection(const char* missionName) const
{
    if (missionName == nullptr)
        return nullptr;
    for (int32_t i = 0; i < m_items.GetSize(); ++i) {
        auto* selection = static_cast<LevelSelection*>(m_items[i]);
        if (strcasecmp(selection->GetMissionName(), missionName) == 0)
            return selection;
    }
    return nullptr;
}

LevelSelection* ProgressionManager::GetCurrentLevelSelection() const
{
    for (int32_t i = 0; i < m_items.GetSize(); ++i) {
        auto* selection = static_cast<LevelSelection*>(m_items[i]);
        if (selection->IsCurrentLevelSelection())
            return selection;
    }
    return nullptr;
}

LevelSelection* ProgressionManager::GetLevelSelectionAtIndex(int32_t index) const
{
    return index >= 0 && index < m_items.GetSize() ? static_cast<LevelSelection*>(m_items[index]) : nullptr;
}

LevelSelection* ProgressionManager::GetVisibleLevelSelectionAtIndex(int32_t index) const
{
    return At(m_visible, index);
}

LevelSelection* ProgressionManager::GetSelectableLevelSelectionAtIndex(int32_t index) const
{
    return At(m_selectable, index);
}

LevelSelection* ProgressionManager::GetCompletedLevelSelectionAtIndex(int32_t index) const
{
    return At(m_completed, index);
}

// The result is stored on the selection at once, so a test in a later pass that reads an earlier
// flag sees the new value. A selection whose flag is false and whose test gives true is set and
// listed; if the next run gives true again, it is not listed.
void ProgressionManager::RunPass(Pass pass, LevelSelectionArray& changes)
{
    const int32_t count = m_items.GetSize();
    // Each selection may change in the same pass, so the list needs room for the full count before
    // anything is added.
    if (changes.GetCapacity() < count) {
        HeapScope heap("Engine");
        changes.Init(count);
    }
    changes.Clear();
    for (int32_t i = 0; i < count; ++i) {
        auto* selection = static_cast<LevelSelection*>(m_items[i]);
        bool result = false;
        bool stored = false;
        switch (pass) {
        case Pass::Completed:
            result = selection->TestComplete();
            stored = selection->IsComplete();
            if (result != stored)
                selection->SetIsComplete(result);
            break;
        case Pass::Visible:
            result = selection->TestVisible();
            stored = selection->IsVisible();
            if (result != stored)
                selection->SetIsVisible(result);
            break;
        case Pass::Selectable:
            result = selection->TestSelectable();
            stored = selection->IsSelectable();
            if (result != stored)
                selection->SetIsSelectable(result);
            break;
        }
        if (result != stored)
            changes.Add(selection);
    }
}

void ProgressionManager::DetermineAllStatus()
{
    RunPass(Pass::Completed, m_completed);
    RunPass(Pass::Visible, m_visible);
    RunPass(Pass::Selectable, m_selectable);
}

// Only flags and change lists go back; the selections stay in the main list, so DetermineAllStatus
// can run again straight afterwards.
void ProgressionManager::Reset()
{
    for (int32_t i = 0; i < m_items.GetSize(); ++i)
        static_cast<LevelSelection*>(m_items[i])->Reset();
    m_visible.Clear();
    m_selectable.Clear();
    m_completed.Clear();
}

void ProgressionManager::DeleteLevelSelections()
{
    for (int32_t i = 0; i < m_items.GetSize(); ++i)
        delete static_cast<LevelSelection*>(m_items[i]);
    // The change lists point at the selections just deleted, so they go together with the main
    // list.
    m_items.Free();
    m_completed.Free();
    m_selectable.Free();
    m_visible.Free();
}

void ProgressionManager::FreeLists()
{
    DeleteLevelSelections();
    ManagerEntity::FreeLists();
}

ProgressionManager& ProgressionManager::Instance()
{
    return ServiceOf(&GameServiceTable::m_progression, []() -> ProgressionManager& {
        static ProgressionManager manager;
        return manager;
    });
}
