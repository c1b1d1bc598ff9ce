#pragma once

#include "game/ManagerEntity.h"

// The campaign progression manager: the level selections and the visible, selectable and
// completed lists.
class ProgressionManager : public ManagerEntity {
public:
    ProgressionManager();
    ~ProgressionManager() override;

    const EntityTypeFactory* GetType() const override;
    // True for its own descriptor only.
    bool IsA(const EntityTypeFactory* type) const override;

    PointerArray& GetVisibleList() { return m_visible; }
    PointerArray& GetSelectableList() { return m_selectable; }
    PointerArray& GetCompletedList() { return m_completed; }

    // "ProgressionManagerEntity": identity only, it creates nothing.
    static const EntityTypeFactory* TypeDescriptor();

protected:
    void FreeLists() override;

private:
    PointerArray m_visible;
    PointerArray m_selectable;
    PointerArray m_completed;
};

// The one progression manager, made on first use and destroyed at exit.
ProgressionManager& GetProgressionManager();
