#pragma once

#include "engine/entity/EntityClass.h"
#include "game/ManagerEntity.h"

// The campaign progression manager: the level selections and the visible, selectable and
// completed lists.
class ProgressionManager : public ManagerEntity {
public:
    ProgressionManager();
    ~ProgressionManager() override;

    // "ProgressionManagerEntity": identity only, it creates nothing.
    // IsA: true for its own descriptor only.
    VR_ENTITY_IDENTITY_MEMBERS();

    PointerArray& GetVisibleList() { return m_visible; }
    PointerArray& GetSelectableList() { return m_selectable; }
    PointerArray& GetCompletedList() { return m_completed; }

protected:
    void FreeLists() override;

private:
    PointerArray m_visible;
    PointerArray m_selectable;
    PointerArray m_completed;
};

// The one progression manager, made on first use and destroyed at exit.
ProgressionManager& GetProgressionManager();
