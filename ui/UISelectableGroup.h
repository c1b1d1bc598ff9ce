#pragma once

#include "ui/UISelectable.h"

// Up to 32 selectables with one highlight moved among them (a menu). The group's own active
// flag is its focus: a group without it ignores navigation. Items stay in their pools.
class UISelectableGroup : public UISelectable {
public:
    static constexpr int32_t Capacity = 32;

    explicit UISelectableGroup(int32_t id = -1);

    void Clear() override;
    void Update(float dt) override;
    void Draw() override;
    bool IsGroup() const override { return true; }
    bool UpdateHighlight(float x, float y) override;
    bool IsInHotSpot(float x, float y) override;
    bool Click(float x, float y) override;
    bool Activate() override;
    bool SetHighlighted(bool highlighted) override;

    // Stores the item (un-highlighted) and, with attach, hangs its frame under the group's;
    // false, nothing stored, for null, once the group holds Capacity, and for this group or a
    // group that holds it (the walks over the items would never end).
    bool AddItem(UISelectable* item, bool attach);
    // Whether the item is one of the items, or one of theirs.
    bool Holds(const UISelectable* item) const;
    // Moves the highlight on (or back) to the next item that can be highlighted, wrapping
    // when the group wraps; false without a highlighted item or when none takes it.
    bool HighlightNext();
    bool HighlightPrevious();
    // Highlights item i; -1 clears the highlight. False while the group is inactive, for the
    // item already highlighted, an index outside the items, or an item that cannot be.
    bool HighlightIndex(int32_t index);
    bool HighlightItem(int32_t id);
    int32_t GetIndexOfId(int32_t id) const;
    UISelectable* FindItem(int32_t id) const;
    UISelectable* GetHighlighted() const { return m_highlighted >= 0 ? m_items[m_highlighted] : nullptr; }
    int32_t GetHighlightedIndex() const { return m_highlighted; }
    int32_t GetItemCount() const { return m_count; }
    void SetWrap(bool wrap) { m_wrap = wrap; }
    bool GetWrap() const { return m_wrap; }

private:
    bool Step(int32_t direction);

    UISelectable* m_items[Capacity] = {};
    int32_t m_count = 0;
    int32_t m_highlighted = -1;
    bool m_wrap = true;
};
