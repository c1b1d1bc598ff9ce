/*
 * Runs a priority queue of notices. AddItem finds the place, Update spends time only on the front
 * notice and retires it when it runs out, and Draw stacks the first m_numToDisplay entries.
 */
#include "ui/UINotificationGroup.h"

#include "ui/UIComponentPool.h"

UINotificationGroup::UINotificationGroup(int32_t id) : UINotification(id)
{
    m_list.reserve(InitialCapacity);
    m_frame.SetVisible(true);
}

bool UINotificationGroup::AddItem(UINotification* notification, bool attach)
{
    // Groups are refused, so queues cannot nest.
    if (notification == nullptr || dynamic_cast<const UINotificationGroup*>(notification) != nullptr)
        return false;
    size_t at = 0;
    // Visible notices are never overtaken, and equal priorities keep their arrival order: adding 3
    // to hidden 5, 3, 1 gives 5, 3, 3, 1.
    while (at < m_list.size() && (m_list[at]->IsVisible() || m_list[at]->GetPriority() >= notification->GetPriority()))
        ++at;
    m_list.insert(m_list.begin() + static_cast<ptrdiff_t>(at), notification);
    notification->SetVisible(false);
    // The group ticks and draws its notices itself, under the frame tree too.
    if (attach)
        m_frame.AttachOwnerDrawnFrame(notification->GetFrame());
    return true;
}

void UINotificationGroup::HandDefaults(UINotificationText& note) const
{
    note.SetPosition(m_defaultPosition.x, m_defaultPosition.y, m_defaultPosition.z);
    UITextItem* text = note.GetTextItem();
    text->SetTextArea(m_textArea[0], m_textArea[1]);
    text->SetAlignment(m_textAlignment[0], m_textAlignment[1]);
}

UINotification* UINotificationGroup::GetNotification(int32_t index) const
{
    return index >= 0 && index < GetNumNotifications() ? m_list[static_cast<size_t>(index)] : nullptr;
}

void UINotificationGroup::Update(float dt)
{
    if (!IsVisible())
        return;
    // When the front notice expires, the next one starts in the same call and is charged the same
    // dt.
    while (!m_list.empty()) {
        UINotification* first = m_list.front();
        if (!first->IsVisible())
            first->SetVisible(true);
        first->Update(dt);
        if (first->GetDisplayTime() > 0.0f)
            return;
        first->SetVisible(false);
        // Detached and taken off the list before release, so the list keeps no pointer to a
        // recycled notice.
        m_frame.DetachFrame(first->GetFrame());
        m_list.erase(m_list.begin());
        if (first->GetDeleteWhenDone())
            ReleaseComponent(first);
    }
}

void UINotificationGroup::Draw()
{
    if (!IsVisible())
        return;
    // The front notice's y anchors the stack: from 10, with heights 20 and 30, the notices land at
    // 10, 30 and 60.
    float y = m_list.empty() ? 0.0f : m_list.front()->GetPosition().y;
    for (size_t i = 0; i < m_list.size() && static_cast<int32_t>(i) < m_numToDisplay; ++i) {
        UINotification* n = m_list[i];
        const Vector at = n->GetPosition();
        n->SetPosition(at.x, y, at.z);
        n->SetVisible(true);
        n->Draw();
        y += n->GetStackHeight();
    }
}

void UINotificationGroup::Clear()
{
    // Notices without the flag are only dropped from the list, not released.
    for (UINotification* n : m_list)
        if (n->GetDeleteWhenDone())
            ReleaseComponent(n);
    m_list.clear();
    m_frame.SetColor(0, 0, 0, 0);
    m_frame.SetSize(0.0f, 0.0f);
}
