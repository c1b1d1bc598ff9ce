/*
 * Moves one highlight among the items of a menu and routes picks to the item that has it. Pointer
 * hover, stepping and lookup by id all end in HighlightIndex, which dims the old item, lights the
 * new one and records its index. This needs the group's own active flag, so the group must be
 * highlighted before navigation works. Groups may nest, and hits and picks pass down through the
 * same virtual calls.
 */
#include "ui/UISelectableGroup.h"

UISelectableGroup::UISelectableGroup(int32_t id) : UISelectable(id)
{
    m_frame.SetVisible(true);
}

bool UISelectableGroup::AddItem(UISelectable* item, bool attach)
{
    if (item == nullptr || m_count >= Capacity || item == this ||
        (item->IsGroup() && static_cast<const UISelectableGroup*>(item)->Holds(this)))
        return false;
    m_items[m_count++] = item;
    if (attach)
        m_frame.AttachFrame(item->GetFrame());
    // m_highlighted does not point at the new item, so a highlight it brought along would be a
    // second one.
    item->SetHighlighted(false);
    return true;
}

bool UISelectableGroup::Holds(const UISelectable* item) const
{
    for (int32_t i = 0; i < m_count; ++i)
        if (m_items[i] == item ||
            (m_items[i]->IsGroup() && static_cast<const UISelectableGroup*>(m_items[i])->Holds(item)))
            return true;
    return false;
}

void UISelectableGroup::Update(float dt)
{
    for (int32_t i = 0; i < m_count; ++i)
        m_items[i]->Update(dt);
}

void UISelectableGroup::Draw()
{
    if (IsVisible() && m_hotSpot)
        m_hotSpot->Draw();
    for (int32_t i = 0; i < m_count; ++i)
        m_items[i]->Draw();
}

void UISelectableGroup::Clear()
{
    UISelectable::Clear();
    for (int32_t i = 0; i < m_count; ++i) {
        m_frame.DetachFrame(m_items[i]->GetFrame());
        m_items[i] = nullptr;
    }
    m_count = 0;
    m_highlighted = -1;
}

bool UISelectableGroup::SetHighlighted(bool highlighted)
{
    const bool result = UISelectable::SetHighlighted(highlighted);
    // m_highlighted survives the loss of focus: with index 2 of 4 items, false dims all four and
    // keeps the 2, and a later true lights item 2 again.
    if (result)
        for (int32_t i = 0; i < m_count; ++i)
            m_items[i]->SetHighlighted(i == m_highlighted && highlighted);
    return result;
}

bool UISelectableGroup::UpdateHighlight(float x, float y)
{
    // Runs first because the group's own hot spot may grant the focus that HighlightIndex asks for
    // below.
    UISelectable::UpdateHighlight(x, y);
    if (!IsHighlightable())
        return false;
    for (int32_t i = 0; i < m_count; ++i) {
        UISelectable* item = m_items[i];
        if (item->IsGroup())
            item->UpdateHighlight(x, y);
        if (item->IsInHotSpot(x, y)) {
            // The answer is dropped because it is false for the item already highlighted, which
            // still counts as a hit.
            HighlightIndex(i);
            return true;
        }
    }
    return false;
}

bool UISelectableGroup::IsInHotSpot(float x, float y)
{
    if (m_hotSpot && m_hotSpot->Contains(x, y))
        return true;
    for (int32_t i = 0; i < m_count; ++i)
        if (m_items[i]->IsInHotSpot(x, y))
            return true;
    return false;
}

bool UISelectableGroup::Click(float x, float y)
{
    UISelectable* item = GetHighlighted();
    if (!IsActive() || !IsHighlightable() || item == nullptr || !item->IsActive() || !item->IsSelectable())
        return false;
    return item->Click(x, y);
}

bool UISelectableGroup::Activate()
{
    UISelectable* item = GetHighlighted();
    if (!IsActive() || !IsHighlightable() || item == nullptr || !item->IsActive() || !item->IsSelectable())
        return false;
    return item->Activate();
}

bool UISelectableGroup::HighlightIndex(int32_t index)
{
    if (!IsActive() || index == m_highlighted)
        return false;
    if (index == -1) {
        if (UISelectable* item = GetHighlighted())
            item->SetHighlighted(false);
        m_highlighted = -1;
        return false;
    }
    // Refusals come before the old item is dimmed, so a failed move keeps the highlight. The range
    // test must stay ahead of the array access.
    if (index < 0 || index >= m_count || !m_items[index]->IsHighlightable())
        return false;
    if (UISelectable* previous = GetHighlighted())
        previous->SetHighlighted(false);
    m_items[index]->SetHighlighted(true);
    m_highlighted = index;
    return true;
}

bool UISelectableGroup::Step(int32_t direction)
{
    if (!IsActive() || m_highlighted < 0 || m_highlighted >= m_count)
        return false;
    for (int32_t candidate = m_highlighted + direction;; candidate += direction) {
        if (m_wrap) {
            // The remainder keeps its sign in C++, hence the added count: stepping back from 0
            // among 5 items, -1 % 5 is -1, and adding 5 gives 4. The guard above rules out a count
            // of 0, and coming round to the start ends the loop.
            candidate = (candidate % m_count + m_count) % m_count;
            if (candidate == m_highlighted)
                return false;
        } else if (candidate < 0 || candidate >= m_count) {
            return false;
        }
        if (m_items[candidate]->IsHighlightable() && HighlightIndex(candidate))
            return true;
    }
}

bool UISelectableGroup::HighlightNext()
{
    return Step(1);
}

bool UISelectableGroup::HighlightPrevious()
{
    return Step(-1);
}

bool UISelectableGroup::HighlightItem(int32_t id)
{
    const int32_t index = GetIndexOfId(id);
    return IsActive() && index != -1 && HighlightIndex(index);
}

int32_t UISelectableGroup::GetIndexOfId(int32_t id) const
{
    // Looks at direct items only, not into nested groups; among equal ids the first added wins.
    for (int32_t i = 0; i < m_count; ++i)
        if (m_items[i]->GetId() == id)
            return i;
    return -1;
}

UISelectable* UISelectableGroup::FindItem(int32_t id) const
{
    const int32_t index = GetIndexOfId(id);
    return index >= 0 ? m_items[index] : nullptr;
}
